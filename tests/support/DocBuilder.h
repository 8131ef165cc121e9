#pragma once
// Documents, models and meshes made in code for tests and benchmarks. Every mesh comes out
// built the way the readers build one: corners in ring order, rings linked, normals and
// centroids, edges paired, edge geometry and the vertices' corner lists.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/PMdoc.h"
#include "core/geometry/Point3.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"

namespace tvtest {

// A new document holding an empty model.
std::unique_ptr<PMdoc> MakeDocument();

// Adds an object with the given vertices and faces (vertex indices, counter-clockwise seen
// from the side the normal points to) to `model` and builds it. Faces may have any number of
// corners (a face of four or more may start at its second corner after linking).
PMobject* AddMeshObject(PMmodel& model, const std::vector<Point3>& vertices,
                        const std::vector<std::vector<int>>& faces, const std::wstring& name = L"");

// A closed tetrahedron with outward faces.
PMobject* AddTetrahedron(PMmodel& model, double size = 1.0);
// A closed axis-aligned cube of six quads from (0,0,0) to (size,size,size), outward
// counter-clockwise faces; with `reversed` every face runs the other way (normals inward).
PMobject* AddCube(PMmodel& model, double size = 1.0, bool reversed = false);
// An open strip of `quads` unit squares in the plane z = 0 along x (normals +z).
PMobject* AddOpenStrip(PMmodel& model, int quads);
// Two triangles sharing the edge (0,0,0)-(1,0,0): the first in the plane z = 0, the second
// turned about the shared edge by `openingDegrees` from the first (180 = flat, smaller =
// folded up, towards +z).
PMobject* AddTwoTriangles(PMmodel& model, double openingDegrees = 180.0);
// A grid of (n x n) squares, each split into two triangles, in the plane z = 0 (2 n^2 faces).
PMobject* AddTriangleGrid(PMmodel& model, int n, double cell = 1.0);
// A closed unit UV sphere about the origin, poles on the y axis: `rings` latitude bands of
// `segments` quads, each split into two triangles, the bands at the poles as triangle fans
// (2 x segments x (rings - 1) faces, outward). Vertices: the north pole (0,1,0), then the
// rings from north to south, each from +x turning towards -z, then the south pole. Symmetric
// about x = 0 when `segments` is even, so mirror pairs exist. Named "sphere".
PMobject* AddUvSphere(PMmodel& model, int rings, int segments);
// A closed unit UV sphere like AddUvSphere, its latitude bands left as quads: `segments`
// triangles round each pole and `segments` quads in each of the rings - 2 bands between
// (2 x segments + (rings - 2) x segments faces, outward). Named "sphere".
PMobject* AddQuadSphere(PMmodel& model, int rings, int segments);
// A closed torus of `major` x `minor` quads, outward, about the y axis: ring radius 2, tube
// radius 0.7. Vertices ring by ring round the axis (from +x turning towards -z), each ring's
// from its outer side turning up towards +y. Named "torus".
PMobject* AddTorus(PMmodel& model, int major, int minor);

// The (n + 1) x (n + 1) corners of a rough height field, row by row: each moved by up to 0.3
// in x and y and lifted by up to 2.5, drawn from `random` in that order.
std::vector<Point3> RandomHeightFieldCorners(int n, std::mt19937& random);

// Appends a material with the name and colour; returns its index in the model's list.
int AddMaterial(PMmodel& model, const std::wstring& name, float r = 1.f, float g = 1.f,
                float b = 1.f);

// Appends a material whose texture is a side x side image: red and green ramps across and
// down, blue in a checkerboard of 32-pixel squares. Returns its index in the model's list.
int AddTexturedMaterial(PMmodel& model, const std::wstring& name, int side = 256);

// Bounding box and corner shades, as after loading.
void FinishModel(PMmodel& model);

}  // namespace tvtest

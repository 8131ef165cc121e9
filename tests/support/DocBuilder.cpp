/*
 * Builds test documents and meshes in code, giving each mesh the same built state the readers
 * produce. AddMeshObject is the common path: it creates vertices, faces and corners from index
 * lists, links and measures each face, fills the vertices' corner lists, then pairs edges and
 * computes their geometry. The shape makers only generate vertex and index lists for it, and the
 * material helpers append to the model's material list and return the new index. FinishModel
 * computes the bounding box and corner shades on a model that has already been filled.
 */
#include "support/DocBuilder.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/material/PMmaterial.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMvertex.h"

namespace tvtest {

std::unique_ptr<PMdoc> MakeDocument() {
  auto doc = std::make_unique<PMdoc>();
  doc->model = new PMmodel(doc.get());
  return doc;
}

PMobject* AddMeshObject(PMmodel& model, const std::vector<Point3>& vertices,
                        const std::vector<std::vector<int>>& faces, const std::wstring& name) {
  // The object joins the model before its faces are built, so if a bad index throws, the object
  // stays in the model with only the faces built so far.
  auto* object = new PMobject(&model);
  model.objects.push_back(object);
  object->name = name;
  object->vertices.reserve(vertices.size());
  for (const Point3& p : vertices) object->vertices.push_back(new PMvertex(p.x, p.y, p.z));
  object->faces.reserve(faces.size());
  for (const std::vector<int>& indices : faces) {
    auto* face = new PMface(object);
    object->faces.push_back(face);
    face->corners.reserve(indices.size());
    for (int i : indices) {
      if (i < 0 || static_cast<size_t>(i) >= vertices.size())
        throw std::out_of_range("face refers to a missing vertex");
      face->corners.push_back(new PMhalfedge(object->vertices[i], face));
    }
    face->LinkCorners();
    face->ComputeNormal();
    face->ComputeCentroid();
  }
  // Corner lists are filled only after every face has been linked, in face order and then corner
  // order.
  for (PMface* face : object->faces)
    for (PMhalfedge* c : face->corners) c->vertex->corners.push_back(c);
  object->BuildEdges();
  for (PMedge* e : object->edges) e->UpdateGeometry();
  return object;
}

PMobject* AddTetrahedron(PMmodel& model, double size) {
  const double s = size;
  return AddMeshObject(model, {{0, 0, 0}, {s, 0, 0}, {0, s, 0}, {0, 0, s}},
                       {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}, L"tetrahedron");
}

PMobject* AddCube(PMmodel& model, double size, bool reversed) {
  const double s = size;
  std::vector<Point3> v = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0},
                           {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}};
  std::vector<std::vector<int>> f = {
      {0, 3, 2, 1},  // bottom, -z
      {4, 5, 6, 7},  // top, +z
      {0, 1, 5, 4},  // front, -y
      {2, 3, 7, 6},  // back, +y
      {1, 2, 6, 5},  // right, +x
      {0, 4, 7, 3},  // left, -x
  };
  if (reversed)
    for (auto& face : f) face = {face[3], face[2], face[1], face[0]};
  return AddMeshObject(model, v, f, L"cube");
}

PMobject* AddOpenStrip(PMmodel& model, int quads) {
  std::vector<Point3> v;
  for (int i = 0; i <= quads; ++i) {
    v.push_back({static_cast<double>(i), 0, 0});
    v.push_back({static_cast<double>(i), 1, 0});
  }
  std::vector<std::vector<int>> f;
  // Vertex 2i lies at (i,0) and 2i+1 at (i,1), so each quad runs counter-clockwise seen from +z.
  // Example: quads = 2 gives 6 vertices and faces {0,2,3,1} and {2,4,5,3}.
  for (int i = 0; i < quads; ++i) f.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
  return AddMeshObject(model, v, f, L"strip");
}

PMobject* AddTwoTriangles(PMmodel& model, double openingDegrees) {
  // The second triangle's free corner turns about the x axis: at 180 it lies at y = -1 in the
  // plane, at 90 straight up at z = 1.
  const double a = (180.0 - openingDegrees) * 3.141592653589793 / 180.0;
  // Example: at 0 degrees a = pi, so the apex lands on (0.5,1,0), the position of vertex 2,
  // folding the second triangle flat onto the first.
  const Point3 apex(0.5, -std::cos(a), std::sin(a));
  return AddMeshObject(model, {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, apex}, {{0, 1, 2}, {1, 0, 3}},
                       L"two triangles");
}

PMobject* AddTriangleGrid(PMmodel& model, int n, double cell) {
  std::vector<Point3> v;
  v.reserve(static_cast<size_t>(n + 1) * (n + 1));
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) v.push_back({i * cell, j * cell, 0});
  std::vector<std::vector<int>> f;
  f.reserve(static_cast<size_t>(2) * n * n);
  const int row = n + 1;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // a is the cell's lower-left corner, b lower-right, c upper-right and d upper-left; both
      // triangles share the diagonal a-c. Example: n = 2, cell i = j = 1 gives a = 4, b = 5, c =
      // 8, d = 7.
      const int a = j * row + i, b = a + 1, c = a + row + 1, d = a + row;
      f.push_back({a, b, c});
      f.push_back({a, c, d});
    }
  return AddMeshObject(model, v, f, L"grid");
}

namespace {

// The north pole, the rings from north to south (each from +x turning towards -z), the south
// pole.
std::vector<Point3> UvSphereVertices(int rings, int segments) {
  const double pi = std::numbers::pi;
  // The sphere has 2 + (rings - 1) x segments vertices; each ring r sits at polar angle pi r /
  // rings from +y.
  std::vector<Point3> v{{0, 1, 0}};
  for (int r = 1; r < rings; ++r) {
    const double t = pi * r / rings;
    for (int s = 0; s < segments; ++s) {
      const double p = 2 * pi * s / segments;
      v.push_back({std::sin(t) * std::cos(p), std::cos(t), -std::sin(t) * std::sin(p)});
    }
  }
  v.push_back({0, -1, 0});
  return v;
}

// A sphere of `rings` rings: triangle fans round the poles, and between the rings quads, or
// each quad as two triangles.
PMobject* AddSphere(PMmodel& model, int rings, int segments, bool quads) {
  const std::vector<Point3> v = UvSphereVertices(rings, segments);
  const int south = static_cast<int>(v.size()) - 1;
  // s wraps modulo segments, so s + 1 at the last segment closes the band. Example: rings = 4,
  // segments = 6 gives at(1,6) = 1 and south = 19.
  auto at = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
  std::vector<std::vector<int>> f;
  for (int s = 0; s < segments; ++s) f.push_back({0, at(1, s), at(1, s + 1)});
  for (int r = 1; r + 1 < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      if (quads) {
        f.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1)});
      } else {
        f.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
        f.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
      }
    }
  // Fan corners are taken in the opposite order to the north fan, so the south faces also face
  // outward.
  for (int s = 0; s < segments; ++s) f.push_back({south, at(rings - 1, s + 1), at(rings - 1, s)});
  return AddMeshObject(model, v, f, L"sphere");
}

}  // namespace

PMobject* AddUvSphere(PMmodel& model, int rings, int segments) { return AddSphere(model, rings, segments, false); }

PMobject* AddQuadSphere(PMmodel& model, int rings, int segments) { return AddSphere(model, rings, segments, true); }

std::vector<Point3> RandomHeightFieldCorners(int n, std::mt19937& random) {
  // Each draw lies in [0, 0.999999] in steps of 1e-6. Three draws are taken per corner in x, y, z
  // order, so one seed always gives the same field.
  auto unit = [&] { return static_cast<double>(random() % 1000000u) / 1000000.0; };
  std::vector<Point3> v;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) v.push_back({i + 0.3 * unit(), j + 0.3 * unit(), 2.5 * unit()});
  return v;
}

PMobject* AddTorus(PMmodel& model, int major, int minor) {
  const double pi = std::numbers::pi;
  std::vector<Point3> v;
  for (int i = 0; i < major; ++i)
    for (int j = 0; j < minor; ++j) {
      const double a = 2 * pi * i / major, b = 2 * pi * j / minor;
      const double r = 2.0 + 0.7 * std::cos(b);
      v.push_back({r * std::cos(a), 0.7 * std::sin(b), -r * std::sin(a)});
    }
  // Both indices wrap, closing the surface around the axis and around the tube; there are major x
  // minor vertices and faces.
  auto at = [&](int i, int j) { return (i % major) * minor + (j % minor); };
  std::vector<std::vector<int>> f;
  for (int i = 0; i < major; ++i)
    for (int j = 0; j < minor; ++j) f.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
  return AddMeshObject(model, v, f, L"torus");
}

int AddMaterial(PMmodel& model, const std::wstring& name, float r, float g, float b) {
  auto* m = new PMmaterial();
  m->name = name;
  m->SetColor(r, g, b);
  model.materials.push_back(m);
  return static_cast<int>(model.materials.size()) - 1;
}

int AddTexturedMaterial(PMmodel& model, const std::wstring& name, int side) {
  const int m = AddMaterial(model, name);
  auto* image = new RGBImage(side, side);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      // Pixels are stored row by row, three bytes each. Red and green are the column and row
      // truncated to a byte, so a column of 300 gives 44.
      unsigned char* p = &image->pixels[(std::size_t(j) * side + i) * 3];
      p[0] = static_cast<unsigned char>(i);
      p[1] = static_cast<unsigned char>(j);
      // Example: i = 40, j = 10 gives 1 + 0 = 1, which is odd, so blue is 230.
      p[2] = static_cast<unsigned char>(((i / 32) + (j / 32)) % 2 ? 230 : 60);
    }
  model.materials[m]->SetImage(image);
  return m;
}

void FinishModel(PMmodel& model) {
  model.UpdateBoundingBox();
  model.ComputeCornerShades();
}

}  // namespace tvtest

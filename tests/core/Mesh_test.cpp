/*
 * Unit tests for the mesh records: vertices, corners (halfedges), edges, faces, objects and the
 * model. Most tests build small meshes through the DocBuilder helpers in a fresh document, then
 * check defaults, how face rings are linked, normals, edge pairing and fold angles, the bounding
 * box, corner shades, flap angles, the copying of objects and models, and the CornerMap. CheckMesh
 * and CheckModel confirm the structure holds together after each build or copy. Tests that change
 * a global (g_pmdoc, iMaxFlapBaseAngle, the worker thread limit) set it back right after the call
 * under test, so later tests start from the usual values.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/CornerMap.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/WorkerThreads.h"
#include "support/CleanUpReference.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"

using tvtest::AddCube;
using tvtest::AddMeshObject;
using tvtest::AddOpenStrip;
using tvtest::AddTetrahedron;
using tvtest::AddTwoTriangles;
using tvtest::CheckMesh;
using tvtest::CheckModel;
using tvtest::MakeDocument;

namespace {

// Counts the edges that have a second halfedge, that is, edges shared by two corners. Open edges
// keep halfB null and add nothing, because the bool converts to 0 or 1.
int CountPaired(const PMobject& o) {
  int n = 0;
  for (const PMedge* e : o.edges) n += e->halfB != nullptr;
  return n;
}

TEST(MeshRecords, Defaults) {
  PMvertex v(1, 2, 3);
  EXPECT_TRUE(v.corners.empty());
  EXPECT_EQ(v.clone, nullptr);
  PMhalfedge h(&v, nullptr);
  PMedge e(&h, nullptr, &v, &v);
  EXPECT_TRUE(e.mountain);
  EXPECT_EQ(e.number, -1);
  EXPECT_EQ(e.designation, 0);
  EXPECT_EQ(e.linked, nullptr);
  PMface f(nullptr);
  EXPECT_EQ(f.material, -1);
  // Every entry of a new face's pose matrix starts at zero.
  for (double x : f.pose.matrix().m) EXPECT_EQ(x, 0.0);
  EXPECT_EQ(f.part, nullptr);
  PMobject o(nullptr);
  EXPECT_TRUE(o.visible);
  EXPECT_TRUE(o.shown);
  EXPECT_TRUE(o.name.empty());
  // The model's defaults are read from a document made by MakeDocument, so the model's doc pointer
  // is that document.
  auto doc = MakeDocument();
  PMmodel& m = *doc->model;
  EXPECT_EQ(m.upAxis, 1);
  EXPECT_EQ(m.doc, doc.get());
  EXPECT_EQ(m.orientation.m[0], 1.0);
  EXPECT_EQ(m.orientation.m[4], 1.0);
  EXPECT_EQ(m.orientation.m[1], 0.0);
  EXPECT_FLOAT_EQ(m.greyMaterial.ambient[0], 0.6f);
  EXPECT_FLOAT_EQ(m.greyMaterial.diffuse[3], 1.0f);
  EXPECT_FLOAT_EQ(m.greyMaterial.specular[3], 1.0f);
  EXPECT_FLOAT_EQ(m.greyMaterial.emission[0], 0.0f);
}

TEST(MeshRecords, NewCornersTakeTheWidthOfTheirOwnDocument) {
  auto installed = std::make_unique<PMdoc>();
  installed->defaultFlapWidth = 9.0;
  // The global document gets a different width (9) so that a corner reading g_pmdoc would show up
  // as 9 instead of 4. It is put back before any check, so a failure cannot leave it changed.
  PMdoc* previous = g_pmdoc;
  g_pmdoc = installed.get();
  auto doc = MakeDocument();
  doc->defaultFlapWidth = 4.0;
  PMobject* o = AddTetrahedron(*doc->model);
  g_pmdoc = previous;
  for (PMface* f : o->faces)
    for (PMhalfedge* c : f->corners) EXPECT_EQ(c->flap.width, 4.0);
  // Later changes of the document's width leave existing flaps alone.
  doc->defaultFlapWidth = 8.0;
  EXPECT_EQ(o->faces[0]->corners[0]->flap.width, 4.0);
  // A corner made after the change reads the document's current width, 8, so the width is taken
  // when the corner is built.
  PMhalfedge added(o->vertices[0], o->faces[0]);
  EXPECT_EQ(added.flap.width, 8.0);
}

struct QuadCase {
  const char* name;
  std::vector<Point3> corners;
  // Expected index of the vertex at corner 0 once LinkCorners has run.
  int firstVertex;  // index of the vertex the face starts at after linking
};

TEST(MeshBuilding, LinkCornersRotatesAlongTheShorterDiagonal) {
  // In "P0-P2 longer", P0-P2 has length sqrt(17), about 4.12, and P1-P3 has length sqrt(10), about
  // 3.16, so the ring turns by one and starts at vertex 1. In the second case P0-P2 is sqrt(2)
  // against sqrt(17) for P1-P3, so the ring stays put. Equal diagonals also leave it alone, and
  // the pentagon is judged on its first four corners, like the first case.
  const QuadCase cases[] = {
      {"P0-P2 longer", {{0, 0, 0}, {3, 0, 0}, {4, 1, 0}, {0, 1, 0}}, 1},
      {"P1-P3 longer", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-3, 1, 0}}, 0},
      {"equal diagonals", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0},
      {"pentagon uses its first four", {{0, 0, 0}, {3, 0, 0}, {4, 1, 0}, {0, 1, 0}, {-1, 0.5, 0}}, 1},
  };
  for (const QuadCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = MakeDocument();
    std::vector<int> face;
    // The face lists the vertices in order, 0 to n-1.
    for (size_t i = 0; i < c.corners.size(); ++i) face.push_back(static_cast<int>(i));
    PMobject* o = AddMeshObject(*doc->model, c.corners, {face});
    const PMface* f = o->faces[0];
    EXPECT_EQ(f->corners[0]->vertex, o->vertices[c.firstVertex]);
    // The ring itself is unchanged.
    const size_t n = f->corners.size();
    // Corner i holds vertex (first + i) mod n, so only the start of the ring moves and the cyclic
    // order is kept.
    for (size_t i = 0; i < n; ++i)
      EXPECT_EQ(f->corners[i]->vertex, o->vertices[(c.firstVertex + i) % n]);
    EXPECT_TRUE(CheckMesh(*o));
  }
  // Triangles never rotate.
  auto doc = MakeDocument();
  // Even a triangle with very unequal sides keeps its given first corner.
  PMobject* t = AddMeshObject(*doc->model, {{0, 0, 0}, {10, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  EXPECT_EQ(t->faces[0]->corners[0]->vertex, t->vertices[0]);
}

TEST(MeshBuilding, NormalAreaCentroid) {
  auto doc = MakeDocument();
  // A 2 x 2 square in the plane z = 2. The normal is +z, and planeD is -2 because n·p + d = 0 must
  // hold at z = 2. The area is 4 and the centroid is (1, 1, 2).
  PMobject* o = AddMeshObject(*doc->model, {{0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}}, {{0, 1, 2, 3}});
  PMface* f = o->faces[0];
  EXPECT_NEAR(f->normal.z, 1.0, 1e-15);
  EXPECT_NEAR(f->planeD, -2.0, 1e-15);
  EXPECT_DOUBLE_EQ(f->Area(), 4.0);
  EXPECT_DOUBLE_EQ(f->centroid.x, 1.0);
  EXPECT_DOUBLE_EQ(f->centroid.z, 2.0);
  // A degenerate face keeps its previous normal.
  for (PMvertex* v : o->vertices) v->x = v->y = 0;
  f->ComputeNormal();
  EXPECT_NEAR(f->normal.z, 1.0, 1e-15);
  EXPECT_EQ(f->Area(), 0.0);
}

TEST(MeshBuilding, NormalComesFromTheLargestFanTriangle) {
  auto doc = MakeDocument();
  // A non-planar quad: the fan triangle (P0, P2, P3) is the larger and lies in z = 0.
  PMobject* o = AddMeshObject(*doc->model, {{0, 0, 0}, {0.1, -0.1, 0.1}, {4, 0, 0}, {0, 4, 0}},
                              {{0, 1, 2, 3}});
  const PMface* f = o->faces[0];
  // P1-P3 has length about 4.10 and P0-P2 has length 4, so the ring is not turned. Of the two fan
  // triangles from corner 0, (P0, P2, P3) has area 8 and lies exactly in z = 0, which makes the
  // normal exactly +z.
  EXPECT_EQ(f->corners[0]->vertex, o->vertices[0]);
  EXPECT_NEAR(f->normal.x, 0.0, 1e-15);
  EXPECT_NEAR(f->normal.z, 1.0, 1e-15);
}

TEST(MeshBuilding, TwoTrianglesGiveFiveEdgesWithBoundariesLast) {
  auto doc = MakeDocument();
  PMobject* o = AddTwoTriangles(*doc->model);
  // Two triangles have six corners. One pair shares an edge, so there are five edges, and the
  // single shared edge comes first.
  ASSERT_EQ(o->edges.size(), 5u);
  EXPECT_NE(o->edges[0]->halfB, nullptr);
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(o->edges[i]->halfB, nullptr);
    EXPECT_EQ(o->edges[i]->angle, 0.0);
    EXPECT_TRUE(o->edges[i]->mountain);
  }
  // With the default opening, the shared edge reads as a flat fold (180 degrees) of length 1. Open
  // edges read 0 and count as mountain.
  EXPECT_DOUBLE_EQ(o->edges[0]->angle, 180.0);
  EXPECT_TRUE(o->edges[0]->mountain);
  EXPECT_DOUBLE_EQ(o->edges[0]->length, 1.0);
  EXPECT_TRUE(CheckMesh(*o));
}

TEST(MeshBuilding, FoldAnglesAndSenses) {
  struct Case {
    const char* name;
    double opening, angle;
    bool mountain;
  } cases[] = {{"folded up", 90, 90, false}, {"folded down", 270, 90, true},
               {"sharp", 30, 30, false},     {"flat", 180, 180, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = MakeDocument();
    PMobject* o = AddTwoTriangles(*doc->model, c.opening);
    EXPECT_NEAR(o->edges[0]->angle, c.angle, 1e-9);
    EXPECT_EQ(o->edges[0]->mountain, c.mountain);
  }
}

TEST(MeshBuilding, ClosedCubeIsAllConvexAndReversedAllConcave) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "outward");
    auto doc = MakeDocument();
    // A cube of side 2 has 12 edges, every one paired, at 90 degrees and length 2. Reversing the
    // winding turns every convex fold into a valley.
    PMobject* o = AddCube(*doc->model, 2.0, reversed);
    ASSERT_EQ(o->edges.size(), 12u);
    for (const PMedge* e : o->edges) {
      EXPECT_NE(e->halfB, nullptr);
      EXPECT_NEAR(e->angle, 90.0, 1e-9);
      EXPECT_EQ(e->mountain, !reversed);
      EXPECT_DOUBLE_EQ(e->length, 2.0);
    }
    EXPECT_TRUE(CheckMesh(*o));
  }
}

TEST(MeshBuilding, TetrahedronAndOpenStrip) {
  auto doc = MakeDocument();
  PMobject* tet = AddTetrahedron(*doc->model);
  EXPECT_EQ(tet->edges.size(), 6u);
  EXPECT_EQ(CountPaired(*tet), 6);
  for (const PMedge* e : tet->edges) EXPECT_TRUE(e->mountain);
  // The strip of 3 gives 10 edges, of which 2 are paired. Inner edges are flat (180 degrees) and
  // open edges read 0.
  PMobject* strip = AddOpenStrip(*doc->model, 3);
  EXPECT_EQ(strip->edges.size(), 10u);
  EXPECT_EQ(CountPaired(*strip), 2);
  for (const PMedge* e : strip->edges)
    EXPECT_EQ(e->angle, e->halfB ? 180.0 : 0.0);
  EXPECT_TRUE(CheckModel(*doc->model));
}

TEST(MeshBuilding, ClosedFanAndLargeGridPairEveryInnerEdge) {
  auto doc = MakeDocument();
  const int n = 500;
  std::vector<Point3> v = {{0, 0, 1}};
  std::vector<std::vector<int>> faces;
  // A closed fan of 500 triangles around the apex (0, 0, 1), with rim points on the unit circle
  // (6.283... is 2π). Each spoke is shared by two neighbouring faces, and the last face wraps back
  // to rim point 1.
  for (int i = 0; i < n; ++i) {
    const double t = 6.283185307179586 * i / n;
    v.push_back({std::cos(t), std::sin(t), 0});
    faces.push_back({0, 1 + i, 1 + (i + 1) % n});
  }
  PMobject* fan = AddMeshObject(*doc->model, v, faces);
  // This gives 500 paired spokes plus 500 open rim edges, 1000 in all. The check at each of the
  // first n indices shows that paired edges are listed before open ones.
  EXPECT_EQ(fan->edges.size(), static_cast<size_t>(2 * n));
  EXPECT_EQ(CountPaired(*fan), n);
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) EXPECT_NE(fan->edges[i]->halfB, nullptr);
  EXPECT_TRUE(CheckMesh(*fan));

  PMobject* grid = tvtest::AddTriangleGrid(*doc->model, 40);
  // 40 x 40 cells: 3 x 1600 + 80 edges in all, of which the 160 on the border are open.
  EXPECT_EQ(grid->edges.size(), 4880u);
  EXPECT_EQ(CountPaired(*grid), 4880 - 160);
  EXPECT_TRUE(CheckMesh(*grid));
}

TEST(MeshBuilding, ThirdCornerOnAnEdgeStaysUnpairedAndWarns) {
  auto doc = MakeDocument();
  // Faces 0 and 1 both run 1 -> 0 along the edge; face 2 runs 0 -> 1 and pairs with face 0.
  testing::internal::CaptureStdout();
  PMobject* o = AddMeshObject(*doc->model, {{0, 0, 0}, {1, 0, 0}, {0.5, -1, 0}, {0.5, 0, 1}, {0.5, 1, 0}},
                              {{1, 0, 2}, {1, 0, 3}, {0, 1, 4}});
  const std::string out = testing::internal::GetCapturedStdout();
  // The warning goes to standard output, which is captured here, and must appear exactly once,
  // with this exact text.
  EXPECT_EQ(out, "Warning: two or more halfedges are assigned to one halfedge\n");
  EXPECT_EQ(CountPaired(*o), 1);
  // Face 0 comes first, so face 2's corner (0 -> 1) pairs with it. Face 1's corner, which runs the
  // same way as face 0's, is left without a twin.
  EXPECT_EQ(o->faces[2]->corners[0]->twin, o->faces[0]->corners[0]);
  EXPECT_EQ(o->faces[1]->corners[0]->twin, nullptr);
  // Three triangles have nine corners, and one pair merges two of them into a single edge, leaving
  // 8.
  EXPECT_EQ(o->edges.size(), 8u);  // one paired edge, seven boundary edges
  EXPECT_TRUE(CheckMesh(*o));
}

// Random faces over a handful of vertices: edges shared by many faces either way round, corners
// repeated, corners ending where they start. Every object's edges come out as the ordered maps
// make them (the same corners paired, the same edges in the same order), and so do the warnings.
TEST(MeshBuilding, TangledFacesPairAsTheOrderedMapsDo) {
  // A fixed seed makes every run build the same tangled faces.
  std::mt19937 random(5);
  for (int round = 0; round < 8; ++round) {
    // The number of faces grows much faster than the number of vertices, so later rounds pile more
    // faces onto each edge.
    const int vertices = 3 + round, faces = 40 + 60 * round;
    std::vector<Point3> v;
    for (int i = 0; i < vertices; ++i) v.push_back({std::cos(i * 0.7), std::sin(i * 1.3), 0.1 * i});
    std::vector<std::vector<int>> f;
    for (int k = 0; k < faces; ++k) {
      // Each face gets 3 to 5 corners, picked at random, so the same vertex may appear twice in a
      // row.
      std::vector<int> corners(3 + random() % 3);
      for (int& c : corners) c = static_cast<int>(random() % vertices);
      f.push_back(corners);
    }
    std::string warnings[2];
    std::string described[2];
    // The same faces are built twice by hand instead of through AddMeshObject, so edges are made
    // only by the routine under test: the reference builder in round 0's second pass, BuildEdges
    // in the first.
    for (int reference = 0; reference < 2; ++reference) {
      auto doc = MakeDocument();
      auto* o = new PMobject(doc->model);
      doc->model->objects.push_back(o);
      for (const Point3& p : v) o->vertices.push_back(new PMvertex(p.x, p.y, p.z));
      for (const auto& corners : f) {
        auto* face = new PMface(o);
        o->faces.push_back(face);
        for (int c : corners) face->corners.push_back(new PMhalfedge(o->vertices[c], face));
        // Each ring is linked, which may turn it, before any edges are built, just as in normal
        // building.
        face->LinkCorners();
      }
      testing::internal::CaptureStdout();
      if (reference)
        tvtest::ReferenceBuildEdges(o);
      else
        o->BuildEdges();
      warnings[reference] = testing::internal::GetCapturedStdout();
      // Edges are built but the vertex corner lists are not, so CheckMesh is told to skip them.
      EXPECT_TRUE(CheckMesh(*o, {true, false})) << "round " << round;
      described[reference] = tvtest::DescribeModel(*doc->model);
    }
    // FirstDifference gives an empty string when the two model descriptions agree.
    EXPECT_EQ(tvtest::FirstDifference(described[1], described[0]), "") << "round " << round;
    EXPECT_EQ(warnings[0], warnings[1]) << "round " << round;
    // From round 3 on, at least one warning is required, so the path that refuses a third corner
    // is actually exercised.
    if (round > 2) {
      EXPECT_NE(warnings[0], "") << "round " << round;
    }
  }
}

TEST(MeshBuilding, CornerEndingAtItsOwnVertexIsNeverItsOwnTwin) {
  auto doc = MakeDocument();
  // Faces {0, 1, 1, 2} and {2, 2, 0} each repeat a vertex, which makes a corner that starts and
  // ends at the same vertex.
  PMobject* o = AddMeshObject(*doc->model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                              {{0, 1, 1, 2}, {0, 2, 3}, {2, 2, 0}});
  EXPECT_TRUE(CheckMesh(*o));
  for (const PMface* f : o->faces)
    for (const PMhalfedge* c : f->corners) {
      EXPECT_NE(c->twin, c);
      // Such a corner gets no twin at all, and its edge has length 0.
      if (c->vertex == c->next->vertex) {
        EXPECT_EQ(c->twin, nullptr);
        EXPECT_EQ(c->edge->length, 0.0);
      }
    }
}

TEST(MeshBuilding, ZeroLengthSharedEdgeHasFiniteGeometry) {
  auto doc = MakeDocument();
  PMobject* o = AddMeshObject(*doc->model, {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 1}},
                              {{0, 1, 2}, {1, 0, 3}});
  // Collapse the shared edge after building.
  o->vertices[1]->x = 0;
  for (PMface* f : o->faces) f->ComputeNormal();
  for (PMedge* e : o->edges) e->UpdateGeometry();
  const PMedge* shared = o->faces[1]->corners[0]->edge;
  EXPECT_EQ(shared->length, 0.0);
  EXPECT_TRUE(std::isfinite(shared->angle));
  EXPECT_TRUE(shared->mountain);
}

TEST(MeshBuilding, BoundingBoxAndUpAxis) {
  struct Case {
    const char* name;
    Point3 extent;
    int upAxis;
  } cases[] = {{"tall", {1, 5, 1}, 1},
               {"y just 1 % of x", {100, 1, 50}, 1},
               {"flat, x wider", {100, 0.5, 50}, 0},
               {"flat, z wider", {50, 0.5, 100}, 2},
               {"flat square", {10, 0, 10}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = MakeDocument();
    const Point3 e = c.extent;
    AddMeshObject(*doc->model, {{0, 0, 0}, {e.x, 0, 0}, {e.x, e.y, e.z}}, {{0, 1, 2}});
    doc->model->UpdateBoundingBox();
    EXPECT_EQ(doc->model->upAxis, c.upAxis);
    // The model's size is the largest extent of the box, and its centre lies halfway along each
    // extent.
    EXPECT_DOUBLE_EQ(doc->model->size, std::max(e.x, std::max(e.y, e.z)));
    EXPECT_DOUBLE_EQ(doc->model->center.x, e.x / 2);
  }
}

TEST(MeshBuilding, HiddenObjectsAreLeftOutOfBoxAndVisibleCount) {
  auto doc = MakeDocument();
  PMmodel& m = *doc->model;
  AddCube(m, 1.0);
  PMobject* far = AddCube(m, 1.0);
  for (PMvertex* v : far->vertices) v->x += 100;
  // The far cube is hidden through shown. Its vertices, shifted by 100, must not widen the box, so
  // bbMax.x stays at the near cube's 1.0.
  far->shown = false;
  m.UpdateBoundingBox();
  EXPECT_DOUBLE_EQ(m.bbMax.x, 1.0);
  // CountFaces(false) counts every face. CountFaces(true) leaves out an object once either shown
  // or visible is false.
  EXPECT_EQ(m.CountFaces(false), 12);
  EXPECT_EQ(m.CountFaces(true), 6);
  far->shown = true;
  far->visible = false;
  EXPECT_EQ(m.CountFaces(true), 6);
}

TEST(MeshBuilding, FindMaterialByName) {
  auto doc = MakeDocument();
  PMmodel& m = *doc->model;
  tvtest::AddMaterial(m, L"wood");
  tvtest::AddMaterial(m, L"paint");
  tvtest::AddMaterial(m, L"paint");
  // With two materials named "paint", the first in the list is returned. The match is
  // case-sensitive, and an empty name finds nothing.
  EXPECT_EQ(m.FindMaterialByName(L"paint"), m.materials[1]);
  EXPECT_EQ(m.FindMaterialByName(L"Paint"), nullptr);
  EXPECT_EQ(m.FindMaterialByName(L""), nullptr);
}

TEST(MeshBuilding, CornerShadesOfACube) {
  auto doc = MakeDocument();
  PMobject* o = AddCube(*doc->model, 1.0);
  tvtest::FinishModel(*doc->model);
  // Bottom face, corner at the origin: three convex 90-degree edges meet there, so
  // l = (3 x 180 + 270) / 3 / 360 = 0.75; the light point is (1, 1, 1) at distance sqrt(3).
  const PMface* bottom = o->faces[0];
  const PMhalfedge* c = nullptr;
  for (const PMhalfedge* h : bottom->corners)
    if (h->vertex == o->vertices[0]) c = h;
  ASSERT_NE(c, nullptr);
  // The expected value uses l = 0.75 and the distance sqrt(3) from the comment above. The third
  // channel is 0.95 of the first two.
  const double expected = (1 - 0.2 * std::sqrt(3.0)) * (2 * 0.75 * (1 - 0.1 * (0 - 0 + 1)));
  EXPECT_NEAR(c->shade[0], expected, 1e-6);
  EXPECT_NEAR(c->shade[1], expected, 1e-6);
  EXPECT_NEAR(c->shade[2], 0.95 * expected, 1e-6);
  // Top face at (1,1,1): clipped to 1.
  for (const PMhalfedge* h : o->faces[1]->corners) {
    // Vertex 6 is the corner at (1, 1, 1), where the shade is clipped to 1.
    if (h->vertex == o->vertices[6]) {
      EXPECT_FLOAT_EQ(h->shade[0], 1.0f);
    }
  }
}

TEST(MeshBuilding, CornerShadesStayFiniteWithoutCornerListsOrVisibleObjects) {
  auto doc = MakeDocument();
  PMobject* o = AddTetrahedron(*doc->model);
  // The vertex corner lists are cleared and the only object is hidden. The box then covers nothing
  // and the model's size is not finite, yet every shade must still come out finite.
  for (PMvertex* v : o->vertices) v->corners.clear();
  o->visible = false;
  tvtest::FinishModel(*doc->model);
  EXPECT_FALSE(std::isfinite(doc->model->size));
  for (const PMface* f : o->faces)
    for (const PMhalfedge* c : f->corners)
      for (float s : c->shade) EXPECT_TRUE(std::isfinite(s));
  EXPECT_TRUE(CheckMesh(*o, {.edgesBuilt = true, .vertexLists = false}));
}

// Tens of thousands of copies of one triangle on the same three vertices (an imported object
// whose faces all name one triangle): every corner gets the shade a lone copy would get, in
// time that does not grow with the square of the corners at one vertex (the test has a
// time-out of its own).
TEST(MeshBuilding, CornerShadesOfDuplicateFacesOnSharedVertices) {
  auto doc = MakeDocument();
  // 60000 faces, all on the same three vertices, so each vertex carries 60000 corners.
  std::vector<std::vector<int>> faces(60000, std::vector<int>{0, 1, 2});
  PMobject* o = tvtest::AddMeshObject(*doc->model, {{0.2, 0, 0}, {1.2, 0, 0}, {0.7, 1, 0.3}}, faces);
  tvtest::FinishModel(*doc->model);
  auto lone = MakeDocument();
  PMobject* one = tvtest::AddMeshObject(*lone->model, {{0.2, 0, 0}, {1.2, 0, 0}, {0.7, 1, 0.3}}, {{0, 1, 2}});
  tvtest::FinishModel(*lone->model);
  // Samples the first, a middle and the last face, each against the single-triangle model.
  for (std::size_t f : {std::size_t{0}, std::size_t{31234}, faces.size() - 1})
    for (std::size_t c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(o->faces[f]->corners[c]->shade[k], one->faces[0]->corners[c]->shade[k]);
  // Shaded again in ranges of faces on several threads (odd sizes, each range remembering the
  // crowded vertices on its own): every corner as before.
  for (const auto& [threads, least] : {std::pair<unsigned, std::size_t>{4, 7}, {3, 1001}}) {
    // Every shade is reset to -1 first, so values left over from the earlier pass cannot satisfy
    // the check.
    for (PMface* f : o->faces)
      for (PMhalfedge* h : f->corners) std::fill(std::begin(h->shade), std::end(h->shade), -1.0f);
    // Two settings with odd least sizes, 7 and 1001, split the faces unevenly. The limit returns
    // to 0 right after shading.
    SetWorkerThreadLimit(threads, least);
    doc->model->ComputeCornerShades();
    SetWorkerThreadLimit(0);
    int differ = 0;
    for (PMface* f : o->faces)
      for (std::size_t c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) differ += f->corners[c]->shade[k] != one->faces[0]->corners[c]->shade[k];
    EXPECT_EQ(differ, 0) << threads << " threads";
  }
}

TEST(MeshBuilding, UpdateFlapAnglesSetsBothSidesFromTheirLimits) {
  auto doc = MakeDocument();
  PMobject* o = AddTwoTriangles(*doc->model, 90);
  const int saved = iMaxFlapBaseAngle;
  // The setting is given in degrees (30) and restored right after UpdateFlapAngles. The flap
  // angles are compared in radians, π/6.
  iMaxFlapBaseAngle = 30;
  doc->model->UpdateFlapAngles();
  iMaxFlapBaseAngle = saved;
  const double limit = 3.141592653589793 / 6;
  for (const PMface* f : o->faces)
    for (const PMhalfedge* c : f->corners) {
      // Open edges take the setting; across the sharp fold the limit is the neighbour's
      // 60-degree corner capped by the setting as well.
      EXPECT_NEAR(c->flap.angleA, limit, 1e-12);
      EXPECT_NEAR(c->flap.angleB, limit, 1e-12);
    }
}

TEST(MeshCopy, ObjectCopyRelinksEverythingThroughClones) {
  auto doc = MakeDocument();
  PMobject* src = AddTwoTriangles(*doc->model, 120);
  PMhalfedge* srcCorner = src->faces[0]->corners[0];
  // Source fields are set to values that differ from their defaults, so each check below shows
  // whether the field was copied or reset.
  srcCorner->pos2d = Point2(5, 6);
  srcCorner->flap.width = 7;
  srcCorner->flap.angleA = 0.3;
  srcCorner->flap.present = true;
  srcCorner->flap.kind = 2;
  srcCorner->flap.shapeMark = true;
  srcCorner->flap.squareEnd = true;
  srcCorner->partner = srcCorner->twin;
  srcCorner->u = 0.25;
  src->edges[0]->designation = 2;
  src->edges[0]->number = 12;
  src->edges[1]->linked = src->edges[2];
  src->faces[1]->material = 3;
  src->faces[1]->highlighted = true;
  src->visible = false;
  src->severalParts = true;

  // The copy constructor records each source corner paired with its copy in the map.
  CornerMap copies;
  auto copy = std::make_unique<PMobject>(doc->model, src, &copies);
  EXPECT_TRUE(CheckMesh(*copy, {.edgesBuilt = true, .vertexLists = false}));
  EXPECT_EQ(copy->name, src->name);
  // visible is copied, but severalParts starts false in the copy.
  EXPECT_FALSE(copy->visible);
  EXPECT_FALSE(copy->severalParts);
  ASSERT_EQ(copy->edges.size(), src->edges.size());
  // Every source vertex and edge keeps a clone pointer to its copy at the same index.
  for (size_t i = 0; i < src->vertices.size(); ++i) EXPECT_EQ(src->vertices[i]->clone, copy->vertices[i]);
  for (size_t i = 0; i < src->edges.size(); ++i) {
    EXPECT_EQ(src->edges[i]->clone, copy->edges[i]);
    EXPECT_EQ(copy->edges[i]->halfA, copies.Get(src->edges[i]->halfA));
    EXPECT_EQ(copy->edges[i]->halfB, copies.Get(src->edges[i]->halfB));
  }
  for (size_t f = 0; f < src->faces.size(); ++f)
    for (size_t c = 0; c < src->faces[f]->corners.size(); ++c) {
      const PMhalfedge* s = src->faces[f]->corners[c];
      const PMhalfedge* d = copy->faces[f]->corners[c];
      EXPECT_EQ(copies.Get(s), d);
      EXPECT_EQ(d->vertex, s->vertex->clone);
      EXPECT_EQ(d->face, copy->faces[f]);
    }
  const PMedge* shared = copy->edges[0];
  EXPECT_EQ(shared->halfA->twin, shared->halfB);
  EXPECT_EQ(shared->designation, 2);
  EXPECT_EQ(shared->number, 12);
  EXPECT_EQ(copy->edges[3]->halfB, nullptr);
  EXPECT_EQ(copy->edges[1]->linked, copy->edges[2]);

  // In the copied corner, pos2d, partner and tkedge are reset. u, the width, angleA, present and
  // squareEnd carry over. Flap kind and shapeMark are reset, and the flap's owner is the copied
  // corner itself.
  const PMhalfedge* d = copy->faces[0]->corners[0];
  EXPECT_EQ(d->pos2d, Point2(0, 0));
  EXPECT_EQ(d->partner, nullptr);
  EXPECT_EQ(d->tkedge, nullptr);
  EXPECT_EQ(d->u, 0.25);
  EXPECT_EQ(d->flap.width, 7);
  EXPECT_EQ(d->flap.angleA, 0.3);
  EXPECT_TRUE(d->flap.present);
  EXPECT_TRUE(d->flap.squareEnd);
  EXPECT_EQ(d->flap.kind, 0);
  EXPECT_FALSE(d->flap.shapeMark);
  EXPECT_EQ(d->flap.owner, d);
  EXPECT_EQ(copy->faces[1]->material, 3);
  // Highlighting is not copied, while material and normal are.
  EXPECT_FALSE(copy->faces[1]->highlighted);
  EXPECT_EQ(copy->faces[1]->normal, src->faces[1]->normal);
}

// A face whose ring was never put through LinkCorners may come out of the copy turned by one
// (its long diagonal first): the copy's edges must still join the copies of their own corners,
// not the corners at the same places in the list.
TEST(MeshCopy, EdgesFollowTheirCornersWhenTheCopiedFaceTurns) {
  auto doc = MakeDocument();
  auto* src = new PMobject(doc->model);
  doc->model->objects.push_back(src);
  for (const Point3& p : {Point3(-2, 0, 0), Point3(0, -1, 0), Point3(2, 0, 0), Point3(0, 1, 0), Point3(2, 2, 0)})
    src->vertices.push_back(new PMvertex(p.x, p.y, p.z));
  for (const std::vector<int>& ring : {std::vector<int>{0, 1, 2, 3}, std::vector<int>{3, 2, 4}}) {
    auto* face = new PMface(src);
    src->faces.push_back(face);
    for (int v : ring) face->corners.push_back(new PMhalfedge(src->vertices[v], face));
    const std::size_t n = face->corners.size();
    // next and prev are linked by hand instead of by LinkCorners, so the rhombus keeps vertex 0
    // first even though its diagonal P0-P2 (length 4) is longer than P1-P3 (length 2).
    for (std::size_t i = 0; i < n; ++i) {
      face->corners[i]->next = face->corners[(i + 1) % n];
      face->corners[i]->prev = face->corners[(i + n - 1) % n];
    }
    face->ComputeNormal();
  }
  src->BuildEdges();
  // Guards the premise: if the face would not turn, the test would prove nothing.
  ASSERT_TRUE(src->faces[0]->TurnsWhenLinkedFrom(0));

  CornerMap copies;
  auto copy = std::make_unique<PMobject>(doc->model, src, &copies);
  EXPECT_TRUE(CheckMesh(*copy, {.edgesBuilt = true, .vertexLists = false}));
  // The rhombus turned: its first corner is the copy of the source's second.
  EXPECT_EQ(copy->faces[0]->corners[0], copies.Get(src->faces[0]->corners[1]));
  ASSERT_EQ(copy->edges.size(), src->edges.size());
  for (std::size_t i = 0; i < src->edges.size(); ++i) {
    const PMedge* s = src->edges[i];
    const PMedge* d = copy->edges[i];
    // For both sides of each edge, the copy's halfedge must be the mapped copy of the same source
    // corner, span the cloned vertices in the same direction, and point back to the copied edge.
    for (auto [sh, dh] : {std::pair{s->halfA, d->halfA}, std::pair{s->halfB, d->halfB}}) {
      if (!sh) {
        EXPECT_EQ(dh, nullptr);
        continue;
      }
      ASSERT_NE(dh, nullptr);
      EXPECT_EQ(dh, copies.Get(sh));
      EXPECT_EQ(dh->vertex, sh->vertex->clone);
      EXPECT_EQ(dh->next->vertex, sh->next->vertex->clone);
      EXPECT_EQ(dh->edge, d);
    }
  }
}

TEST(MeshCopy, CornerMapKeepsEveryPairApart) {
  // Corner-sized places over several regions of memory; the map never reads a corner.
  struct Place {
    // Storage with a corner's size and alignment that is never constructed. Only the addresses
    // serve as keys.
    alignas(PMhalfedge) unsigned char bytes[sizeof(PMhalfedge)];
  };
  std::vector<Place> storage(120000);
  auto key = [&](std::size_t i) { return reinterpret_cast<PMhalfedge*>(&storage[i]); };
  CornerMap map;
  EXPECT_EQ(map.Get(key(0)), nullptr);
  for (std::size_t i = 0; i < 60000; ++i) map.Set(key(i), key(60000 + i));
  // A null key is ignored: the size stays at 60000.
  map.Set(nullptr, key(1));  // no pair for no corner
  EXPECT_EQ(map.size(), 60000u);
  // Setting an existing key again replaces its value and adds no entry.
  for (std::size_t i = 0; i < 60000; i += 3) map.Set(key(i), key(i + 1));  // a pair replaced
  EXPECT_EQ(map.size(), 60000u);
  for (std::size_t i = 0; i < 60000; ++i) ASSERT_EQ(map.Get(key(i)), i % 3 == 0 ? key(i + 1) : key(60000 + i)) << i;
  // Addresses used only as values are not keys.
  for (std::size_t i = 60000; i < 120000; ++i) ASSERT_EQ(map.Get(key(i)), nullptr) << i;
  EXPECT_EQ(map.Get(nullptr), nullptr);
  map.Clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.Get(key(3)), nullptr);
  map.Set(key(3), key(4));
  EXPECT_EQ(map.Get(key(3)), key(4));
  EXPECT_EQ(map.Get(key(2)), nullptr);
  // Setting a null value removes the key, which empties the map.
  map.Set(key(3), nullptr);
  EXPECT_TRUE(map.empty());
  // A map's own corner records, made and freed as a model makes them.
  std::vector<std::unique_ptr<PMhalfedge>> corners;
  // Real corner records, mapped in reverse order, show that keys at live heap addresses work as
  // well.
  for (int i = 0; i < 1000; ++i) corners.push_back(std::make_unique<PMhalfedge>(static_cast<PMvertex*>(nullptr), static_cast<PMface*>(nullptr)));
  for (int i = 0; i < 1000; ++i) map.Set(corners[i].get(), corners[999 - i].get());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(map.Get(corners[i].get()), corners[999 - i].get());
}

TEST(MeshCopy, ModelCopyKeepsObjectsAndMirrorLinksButNoMaterials) {
  auto doc = MakeDocument();
  PMmodel& m = *doc->model;
  PMobject* a = AddCube(m);
  PMobject* b = AddCube(m);
  tvtest::AddMaterial(m, L"paper", 0.2f, 0.3f, 0.4f);
  // The two objects link to each other's edges, so the model copy has to map links across objects.
  a->edges[0]->linked = b->edges[5];
  b->edges[5]->linked = a->edges[0];
  m.facesFlipped = true;
  m.vFlipped = true;
  m.orientation.m[1] = 0.5;
  m.upAxis = 2;
  m.highlightedMaterial = m.materials[0];

  // The model copy takes the objects but no materials. Its grey material is left uncoloured, it
  // has no document, and upAxis returns to 1 although the source has 2.
  auto copy = std::make_unique<PMmodel>(&m);
  EXPECT_TRUE(CheckModel(*copy, {.edgesBuilt = true, .vertexLists = false}));
  ASSERT_EQ(copy->objects.size(), 2u);
  EXPECT_TRUE(copy->materials.empty());
  EXPECT_FLOAT_EQ(copy->greyMaterial.ambient[0], 1.0f);  // left uncoloured
  EXPECT_EQ(copy->doc, nullptr);
  EXPECT_EQ(copy->upAxis, 1);
  // The flip flags and orientation are copied. highlightedMaterial still points at the source
  // model's material.
  EXPECT_TRUE(copy->facesFlipped);
  EXPECT_TRUE(copy->vFlipped);
  EXPECT_FALSE(copy->uFlipped);
  EXPECT_EQ(copy->orientation.m[1], 0.5);
  EXPECT_EQ(copy->highlightedMaterial, m.materials[0]);
  // Cross-object links point at the copies in the new model, in both directions.
  EXPECT_EQ(copy->objects[0]->edges[0]->linked, copy->objects[1]->edges[5]);
  EXPECT_EQ(copy->objects[1]->edges[5]->linked, copy->objects[0]->edges[0]);
}

TEST(MeshCopy, LoneObjectCopyNeverLinksToAnOldCopy) {
  auto doc = MakeDocument();
  PMobject* a = AddCube(*doc->model);
  PMobject* b = AddCube(*doc->model);
  // a's edge links to an edge of b, whose clone pointer is then left set by a copy that has since
  // been destroyed.
  a->edges[0]->linked = b->edges[0];
  {
    // An earlier copy of b leaves b's clone links pointing at records deleted since.
    PMobject stale(doc->model, b);
  }
  // A lone object copy must not follow b's stale clone, so the copied link comes out null.
  PMobject copy(doc->model, a);
  EXPECT_EQ(copy.edges[0]->linked, nullptr);
}

}  // namespace

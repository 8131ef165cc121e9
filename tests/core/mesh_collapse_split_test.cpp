// Edge collapse, edge split at the midpoint, straight edge chains and vertex fans.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

#include "core/PMdoc.h"
#include "core/mesh/EdgeChains.h"
#include "core/mesh/EdgeCollapse.h"
#include "core/mesh/EdgeSplit.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/MirrorPairing.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"

namespace {

using tvtest::CheckMesh;
using tvtest::CheckModel;

// Tests mesh edits on objects built by tvtest helpers. CollapseEdge merges an edge's two ends.
// SplitEdgeAtMidpoint adds a vertex halfway along an edge and turns the faces around it into
// triangles. The chain helpers find straight continuations, fan sizes and marks that run along a
// line. Edges and vertices are found by position through At and EdgeBetween, because edits change
// the object's lists. Counts compares sizes before and after an edit. Each edit is followed by
// CheckMesh or CheckModel.
bool At(const PMvertex* v, const Point3& r) {
  // The exact tolerance works because every coordinate the tests use is an integer or a half, and
  // both are exact in double.
  return std::abs(v->x - r.x) < 1e-12 && std::abs(v->y - r.y) < 1e-12 && std::abs(v->z - r.z) < 1e-12;
}

PMedge* EdgeBetween(const PMobject* o, const Point3& p, const Point3& q) {
  for (PMedge* e : o->edges)
    if ((At(e->v1, p) && At(e->v2, q)) || (At(e->v1, q) && At(e->v2, p))) return e;
  return nullptr;
}

bool HasVertexAt(const PMobject* o, const Point3& p) {
  return std::any_of(o->vertices.begin(), o->vertices.end(), [&](const PMvertex* v) { return At(v, p); });
}

// A grid of n x n unit quads in z = 0, each (i, j), (i+1, j), (i+1, j+1), (i, j+1).
PMobject* QuadGrid(PMmodel& model, int n) {
  std::vector<Point3> v;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) v.push_back({double(i), double(j), 0});
  std::vector<std::vector<int>> f;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i;
      // For n = 3 and a = 0 the face is {0, 1, 5, 4}: counter-clockwise seen from +z.
      f.push_back({a, a + 1, a + n + 2, a + n + 1});
    }
  return tvtest::AddMeshObject(model, v, f);
}

struct Counts {
  std::size_t faces, vertices, edges;
};

Counts CountsOf(const PMobject* o) { return {o->faces.size(), o->vertices.size(), o->edges.size()}; }

// ---- collapse ----

struct CollapseCase {
  const char* name;
  Point3 p, q;         // the edge, on a grid of 3 x 3 squares cut into triangles
  Point3 cutFrom, cutTo;  // an edge designated as cut first (equal ends: none)
  Point3 survivor;
};

class Collapse : public ::testing::TestWithParam<CollapseCase> {};

TEST_P(Collapse, RemovesOneVertexThreeEdgesTwoFacesAndPlacesTheSurvivor) {
  const CollapseCase c = GetParam();
  auto doc = tvtest::MakeDocument();
  PMobject* o = tvtest::AddTriangleGrid(*doc->model, 3);
  tvtest::FinishModel(*doc->model);
  RebuildVertexHalfedgeLists(o);
  // A case whose cut ends both sit at the first vertex has no cut edge. Any other case marks its
  // edge with designation 1.
  if (!At(o->vertices[0], c.cutFrom) || !At(o->vertices[0], c.cutTo))
    EdgeBetween(o, c.cutFrom, c.cutTo)->designation = 1;
  const Counts before = CountsOf(o);
  ASSERT_TRUE(CollapseEdge(EdgeBetween(o, c.p, c.q)));
  const Counts after = CountsOf(o);
  // An inner collapse removes the edge, merges each triangle's two other sides into one edge, and
  // drops those two triangles. Counts go V - 1, E - 3, F - 2, keeping V - E + F unchanged.
  EXPECT_EQ(after.faces, before.faces - 2);
  EXPECT_EQ(after.vertices, before.vertices - 1);
  EXPECT_EQ(after.edges, before.edges - 3);
  EXPECT_TRUE(HasVertexAt(o, c.survivor));
  EXPECT_TRUE(CheckMesh(*o));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Collapse,
    ::testing::Values(CollapseCase{"inner_meet_halfway", {1, 1, 0}, {2, 1, 0}, {0, 0, 0}, {0, 0, 0}, {1.5, 1, 0}},
                      CollapseCase{"boundary_end_stays", {0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}},
                      CollapseCase{"cut_end_stays", {1, 1, 0}, {2, 1, 0}, {2, 1, 0}, {2, 2, 0}, {2, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CollapseEdge, TheMergedSideKeepsTheMarkOfEitherSide) {
  auto doc = tvtest::MakeDocument();
  PMobject* o = tvtest::AddTriangleGrid(*doc->model, 3);
  tvtest::FinishModel(*doc->model);
  // The triangles on (1,1)-(2,1) have their third corners at (2,2) and (1,0).
  EdgeBetween(o, {2, 1, 0}, {2, 2, 0})->designation = 2;
  EdgeBetween(o, {1, 0, 0}, {1, 1, 0})->designation = 2;
  ASSERT_TRUE(CollapseEdge(EdgeBetween(o, {1, 1, 0}, {2, 1, 0})));
  // The edge that absorbed the marked side keeps designation 2, whichever of the two merged sides
  // carried it.
  EXPECT_EQ(EdgeBetween(o, {1.5, 1, 0}, {2, 2, 0})->designation, 2);
  EXPECT_EQ(EdgeBetween(o, {1, 0, 0}, {1.5, 1, 0})->designation, 2);
  // The merged edge's two half-edges must still be each other's twins.
  EXPECT_EQ(EdgeBetween(o, {1.5, 1, 0}, {2, 2, 0})->halfB->twin, EdgeBetween(o, {1.5, 1, 0}, {2, 2, 0})->halfA);
  EXPECT_TRUE(CheckMesh(*o));
}

TEST(CollapseEdge, CutsQuadsIntoTrianglesFirst) {
  auto doc = tvtest::MakeDocument();
  PMobject* o = QuadGrid(*doc->model, 3);
  tvtest::FinishModel(*doc->model);
  // The two quads beside the edge first become four triangles, giving 11 faces. The collapse then
  // removes two, leaving 9, and the 16 grid vertices become 15.
  ASSERT_TRUE(CollapseEdge(EdgeBetween(o, {1, 1, 0}, {2, 1, 0})));
  EXPECT_EQ(o->faces.size(), 9u);  // two quads became four triangles, two of them went
  EXPECT_EQ(o->vertices.size(), 15u);
  EXPECT_TRUE(CheckMesh(*o));
}

TEST(CollapseEdge, RefusesWhatWouldBreakTheSurface) {
  struct Case {
    const char* name;
    std::function<PMedge*(PMdoc&)> make;
    bool splitRefusedToo = false;  // the midpoint split must refuse it as well
  };
  const Case cases[] = {
      {"tetrahedron: two faces would meet back to back",
       [](PMdoc& d) { return tvtest::AddTetrahedron(*d.model)->edges[0]; }},
      {"inner edge between two boundary vertices",
       [](PMdoc& d) { return EdgeBetween(tvtest::AddTriangleGrid(*d.model, 1), {0, 0, 0}, {1, 1, 0}); }},
      {"lone triangle",
       [](PMdoc& d) {
         return tvtest::AddMeshObject(*d.model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}})->edges[0];
       }},
      {"pentagon on the edge",
       [](PMdoc& d) {
         PMobject* o = tvtest::AddMeshObject(*d.model, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {3, 2, 0}, {2, 4, 0}, {-1, 4, 0}},
                                             {{0, 1, 2}, {1, 3, 4, 5, 2}});
         return EdgeBetween(o, {2, 0, 0}, {0, 2, 0});
       },
       true},
      {"document with a pattern",
       [](PMdoc& d) {
         // Any pattern sheet on the document makes both edits refuse.
         d.sheet = new TKsheet;
         return EdgeBetween(tvtest::AddTriangleGrid(*d.model, 3), {1, 1, 0}, {2, 1, 0});
       },
       true},
  };
  for (const Case& c : cases) {
    auto doc = tvtest::MakeDocument();
    PMedge* e = c.make(*doc);
    ASSERT_NE(e, nullptr) << c.name;
    // Finished after the case builds its object, so the make functions can return edges from an
    // unfinished model.
    tvtest::FinishModel(*doc->model);
    PMobject* o = doc->model->objects[0];
    const Counts before = CountsOf(o);
    EXPECT_FALSE(CollapseEdge(e)) << c.name;
    if (c.splitRefusedToo) {
      EXPECT_FALSE(SplitEdgeAtMidpoint(e)) << c.name;
    }
    const Counts after = CountsOf(o);
    EXPECT_EQ(after.faces, before.faces) << c.name;
    EXPECT_EQ(after.vertices, before.vertices) << c.name;
    EXPECT_TRUE(CheckMesh(*o)) << c.name;
  }
  // Null edges are refused rather than dereferenced.
  EXPECT_FALSE(SplitEdgeAtMidpoint(nullptr));
  EXPECT_FALSE(CollapseEdge(nullptr));
}

// ---- split ----

struct SplitCase {
  const char* name;
  bool quads;
  Point3 p, q;
  Counts after;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

// The original edge carries designation 2, and both halves must inherit it.
TEST_P(Split, AddsAMidpointAndSplitsTheFacesOnBothSides) {
  const SplitCase c = GetParam();
  auto doc = tvtest::MakeDocument();
  PMobject* o = c.quads ? QuadGrid(*doc->model, 3) : tvtest::AddTriangleGrid(*doc->model, 3);
  tvtest::FinishModel(*doc->model);
  PMedge* e = EdgeBetween(o, c.p, c.q);
  e->designation = 2;
  ASSERT_TRUE(SplitEdgeAtMidpoint(e));
  const Counts after = CountsOf(o);
  EXPECT_EQ(after.faces, c.after.faces);
  EXPECT_EQ(after.vertices, c.after.vertices);
  EXPECT_EQ(after.edges, c.after.edges);
  const Point3 m((c.p.x + c.q.x) / 2, (c.p.y + c.q.y) / 2, 0);
  ASSERT_NE(EdgeBetween(o, c.p, m), nullptr);
  ASSERT_NE(EdgeBetween(o, m, c.q), nullptr);
  EXPECT_EQ(EdgeBetween(o, c.p, m)->designation, 2);
  EXPECT_EQ(EdgeBetween(o, m, c.q)->designation, 2);
  // Every face at the midpoint must be a triangle.
  for (const PMface* f : o->faces)
    for (const PMhalfedge* h : f->corners)
      if (At(h->vertex, m)) {
        EXPECT_EQ(f->corners.size(), 3u);
      }
  EXPECT_TRUE(CheckMesh(*o));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Split,
    ::testing::Values(SplitCase{"inner", false, {1, 1, 0}, {2, 1, 0}, {20, 17, 36}},
                      SplitCase{"boundary", false, {0, 0, 0}, {1, 0, 0}, {19, 17, 35}},
                      SplitCase{"between_quads", true, {1, 1, 0}, {2, 1, 0}, {13, 17, 29}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitEdgeAtMidpoint, TextureCoordinatesAtTheMidpointAreTheMeanOfEachSide) {
  auto doc = tvtest::MakeDocument();
  PMobject* o = tvtest::AddTriangleGrid(*doc->model, 1);
  for (PMface* f : o->faces)
    for (PMhalfedge* h : f->corners) {
      // With u = 10x and v = 10y, the midpoint of (0,0)-(1,1) must get u = v = 5 on each side.
      h->u = h->vertex->x * 10;
      h->v = h->vertex->y * 10;
    }
  ASSERT_TRUE(SplitEdgeAtMidpoint(EdgeBetween(o, {0, 0, 0}, {1, 1, 0})));
  for (const PMface* f : o->faces)
    for (const PMhalfedge* h : f->corners) {
      EXPECT_DOUBLE_EQ(h->u, h->vertex->x * 10);
      EXPECT_DOUBLE_EQ(h->v, h->vertex->y * 10);
    }
  EXPECT_TRUE(CheckMesh(*o));
}

// ---- mirror links after freeing edges ----

TEST(CollapseEdge, MirrorLinksStayValidForTheNextUndoPush) {
  auto doc = tvtest::MakeDocument();
  PMobject* right = tvtest::AddTriangleGrid(*doc->model, 3);
  // Its mirror image across x = 0, faces turned to keep them outward.
  std::vector<Point3> v;
  // The x coordinates are negated to make the mirror image.
  for (const PMvertex* p : right->vertices) v.push_back({-p->x, p->y, p->z});
  std::vector<std::vector<int>> f;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      // Vertex (i, j) has index j * 4 + i in the 4 x 4 grid of vertices.
      const int a = j * 4 + i;
      f.push_back({a, a + 5, a + 1});
      f.push_back({a, a + 4, a + 5});
    }
  tvtest::AddMeshObject(*doc->model, v, f);
  // The right object moves to x in [1, 4] and the mirror to [-4, -1]. So (2,1)-(3,1) below was
  // (1,1)-(2,1) before the shift, and (3,2)-(4,2) lies on the outer boundary.
  for (PMvertex* p : right->vertices) p->x += 1;  // keep the two apart
  for (PMobject* o : doc->model->objects)
    for (PMvertex* p : o->vertices)
      if (o != right) p->x -= 1;
  // Edge geometry is recomputed after the vertices move and before the model is finished and
  // paired.
  doc->model->UpdateEdgeGeometry();
  tvtest::FinishModel(*doc->model);
  PairMirrorEdges(doc->model);
  ASSERT_NE(right->edges[0]->linked, nullptr);

  // Each push copies every mirror link: none may point at a freed edge.
  ASSERT_TRUE(CollapseEdge(EdgeBetween(right, {2, 1, 0}, {3, 1, 0})));
  doc->PushModelUndo();
  ASSERT_TRUE(SplitEdgeAtMidpoint(EdgeBetween(right, {3, 2, 0}, {4, 2, 0})));
  doc->PushModelUndo();

  // Every edge pointer still alive in the model. Each remaining link must be one of them.
  std::unordered_set<const PMedge*> live;
  for (const PMobject* o : doc->model->objects) live.insert(o->edges.begin(), o->edges.end());
  for (const PMobject* o : doc->model->objects)
    for (const PMedge* e : o->edges)
      if (e->linked) {
        EXPECT_TRUE(live.count(e->linked));
      }
  EXPECT_TRUE(CheckModel(*doc->model));
}

// ---- chains and fans ----

// A vertex Q at the origin with spokes to P (-1, 0), S1 (135 degrees), S3 (at `degrees`) and
// S2 (-135 degrees): four triangles close round it.
PMobject* Fan(PMmodel& model, double degrees) {
  // The vertices are Q (0), P (1), S1 (2), S3 (3) and S2 (4). At 0 degrees, S3 lies at (1, 0),
  // straight on from P through Q.
  const double r = degrees * 3.14159265358979323846 / 180.0;
  const double s = std::sqrt(0.5);
  return tvtest::AddMeshObject(model, {{0, 0, 0}, {-1, 0, 0}, {-s, s, 0}, {std::cos(r), std::sin(r), 0}, {-s, -s, 0}},
                               {{0, 4, 3}, {0, 3, 2}, {0, 2, 1}, {0, 1, 4}});
}

PMhalfedge* CornerFrom(PMobject* o, const PMvertex* from, const PMvertex* to) {
  for (PMface* f : o->faces)
    for (PMhalfedge* h : f->corners)
      if (h->vertex == from && h->next->vertex == to) return h;
  return nullptr;
}

TEST(EdgeChains, StraightContinuationTurnsByLessThanAQuarter) {
  for (double degrees : {0.0, 60.0, 85.0, 95.0, 120.0}) {
    auto doc = tvtest::MakeDocument();
    PMobject* o = Fan(*doc->model, degrees);
    PMhalfedge* h = CornerFrom(o, o->vertices[1], o->vertices[0]);  // P -> Q
    ASSERT_NE(h, nullptr);
    // The turn from P-Q to Q-S3 equals `degrees`. Below 90 the continuation must lead to S3; at 95
    // and 120 there must be none.
    PMhalfedge* r = FindStraightContinuation(h);
    if (degrees < 90.0) {
      ASSERT_NE(r, nullptr) << degrees;
      EXPECT_EQ(r->next->vertex, o->vertices[3]) << degrees;
    } else {
      EXPECT_EQ(r, nullptr) << degrees;
    }
  }
}

TEST(EdgeChains, FanOfThreeInnerFacesIsNotExceeded) {
  auto doc = tvtest::MakeDocument();
  PMobject* tetra = tvtest::AddTetrahedron(*doc->model);
  for (PMface* f : tetra->faces)
    for (PMhalfedge* h : f->corners) EXPECT_FALSE(VertexFanExceedsThree(h));
  PMobject* fan = Fan(*doc->model, 0);
  PMhalfedge* atCentre = fan->faces[0]->corners[0];
  ASSERT_EQ(atCentre->vertex, fan->vertices[0]);
  EXPECT_TRUE(VertexFanExceedsThree(atCentre));  // four faces
  PMhalfedge* atRim = fan->faces[0]->corners[1];
  EXPECT_TRUE(VertexFanExceedsThree(atRim));  // an open boundary
}

TEST(EdgeChains, MarkRunsAlongTheStraightLineThroughBothEnds) {
  // Tool 1 spreads the designation, tool 3 spreads the subdivision mark, and tool 0 spreads
  // neither.
  for (int tool : {0, 1, 3}) {
    auto doc = tvtest::MakeDocument();
    PMobject* o = tvtest::AddTriangleGrid(*doc->model, 4);
    PMedge* e = EdgeBetween(o, {1, 2, 0}, {2, 2, 0});
    e->designation = 1;
    e->subdivMark = true;
    PropagateEdgeMarkAlongChain(e, tool);
    int designated = 0, marked = 0;
    for (const PMedge* x : o->edges) {
      designated += x->designation == 1;
      marked += x->subdivMark;
      // The walk's processed flags must all be cleared again afterwards.
      EXPECT_FALSE(x->processed);
      if (x->designation == 1 || x->subdivMark) {
        EXPECT_TRUE(x->v1->y == 2 && x->v2->y == 2);
      }
    }
    // On a 4-wide grid, the line y = 2 holds four edges, all of which should take the spread mark.
    EXPECT_EQ(designated, tool == 1 ? 4 : 1) << tool;
    EXPECT_EQ(marked, tool == 3 ? 4 : 1) << tool;
  }
}

}  // namespace

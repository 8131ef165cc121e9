// Edge subdivision: quad splits, corner hand-over, rounds of splitting and smoothing, edge
// swaps, and what the whole run leaves behind (marks, mirror links, an undo push).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include "core/PMdoc.h"
#include "core/mesh/EdgeSubdivision.h"
#include "core/mesh/EdgeSwap.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/QuadSplit.h"
#include "core/pattern/MirrorPairing.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"

namespace {

using tvtest::CheckMesh;
using tvtest::CheckModel;

// The edge between the vertices at the two positions, or null.
PMedge* EdgeBetween(const PMobject* o, const Point3& p, const Point3& q) {
  auto at = [](const PMvertex* v, const Point3& r) {
    return std::abs(v->x - r.x) < 1e-12 && std::abs(v->y - r.y) < 1e-12 && std::abs(v->z - r.z) < 1e-12;
  };
  for (PMedge* e : o->edges)
    if ((at(e->v1, p) && at(e->v2, q)) || (at(e->v1, q) && at(e->v2, p))) return e;
  return nullptr;
}

bool HasVertexAt(const PMobject* o, const Point3& p) {
  return std::any_of(o->vertices.begin(), o->vertices.end(), [&](const PMvertex* v) {
    return std::abs(v->x - p.x) < 1e-12 && std::abs(v->y - p.y) < 1e-12 && std::abs(v->z - p.z) < 1e-12;
  });
}

int BoundaryEdges(const PMobject* o) {
  return static_cast<int>(std::count_if(o->edges.begin(), o->edges.end(), [](const PMedge* e) { return !e->halfB; }));
}

// ---- quad split and corner hand-over ----

TEST(QuadSplit, CutsAQuadAlongItsFirstDiagonalAndLeavesTrianglesAlone) {
  auto doc = tvtest::MakeDocument();
  PMobject* strip = tvtest::AddOpenStrip(*doc->model, 2);
  PMface* quad = strip->faces[0];
  for (int i = 0; i < 4; ++i) {
    quad->corners[i]->u = i;
    quad->corners[i]->v = 10 + i;
  }
  PMvertex* v0 = quad->corners[0]->vertex;
  PMvertex* v2 = quad->corners[2]->vertex;
  PMedge* outer = quad->corners[1]->edge;
  const std::size_t edges = strip->edges.size();

  ASSERT_TRUE(SplitQuad(quad, true));

  ASSERT_EQ(strip->faces.size(), 3u);
  EXPECT_EQ(strip->edges.size(), edges + 1);
  EXPECT_TRUE(CheckMesh(*strip));
  PMface* f1 = strip->faces[1];
  PMface* f2 = strip->faces[2];
  ASSERT_EQ(f1->corners.size(), 3u);
  ASSERT_EQ(f2->corners.size(), 3u);
  PMedge* diagonal = strip->edges.back();
  EXPECT_EQ(diagonal->v1, v2);
  EXPECT_EQ(diagonal->v2, v0);
  EXPECT_EQ(diagonal->halfA, f1->corners[2]);
  EXPECT_EQ(diagonal->halfB, f2->corners[0]);
  EXPECT_EQ(diagonal->number, -1);
  EXPECT_EQ(diagonal->designation, 0);
  EXPECT_EQ(diagonal->angle, 180.0);
  // The old corners' places went to the new ones, edge records included.
  EXPECT_EQ(f1->corners[1]->edge, outer);
  EXPECT_TRUE(outer->halfA == f1->corners[1] || outer->halfB == f1->corners[1]);
  const double us[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f1->corners[i]->u, us[0][i]);
    EXPECT_EQ(f2->corners[i]->u, us[1][i]);
    EXPECT_EQ(f2->corners[i]->v, 10 + us[1][i]);
  }

  PMface* triangle = strip->faces[1];
  EXPECT_FALSE(SplitQuad(triangle, true));
  EXPECT_EQ(strip->faces.size(), 3u);
}

TEST(QuadSplit, SplitAllQuadsKeepsAClosedCubeClosed) {
  auto doc = tvtest::MakeDocument();
  PMobject* cube = tvtest::AddCube(*doc->model);
  SplitAllQuads(cube);
  EXPECT_EQ(cube->faces.size(), 12u);
  EXPECT_EQ(cube->edges.size(), 18u);
  EXPECT_EQ(BoundaryEdges(cube), 0);
  EXPECT_TRUE(CheckMesh(*cube));
}

// ---- one round ----

struct RoundCase {
  const char* name;
  int shape;                             // 0: one triangle, 1: three quads cut into six triangles
  std::vector<std::pair<int, int>> marked;  // vertex index pairs
  std::size_t faces;                     // after one round
  bool changed;
};

PMobject* RoundShape(PMmodel& model, int shape) {
  if (shape == 0) return tvtest::AddMeshObject(model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  PMobject* strip = tvtest::AddOpenStrip(model, 3);  // vertices (i, 0) = 2i and (i, 1) = 2i + 1
  SplitAllQuads(strip);
  return strip;
}

class Round : public ::testing::TestWithParam<RoundCase> {};

TEST_P(Round, FacesAfterSplittingTheMarkedEdges) {
  const RoundCase c = GetParam();
  auto doc = tvtest::MakeDocument();
  PMobject* o = RoundShape(*doc->model, c.shape);
  tvtest::FinishModel(*doc->model);
  for (auto [i, j] : c.marked) {
    const PMvertex* a = o->vertices[i];
    const PMvertex* b = o->vertices[j];
    PMedge* e = EdgeBetween(o, {a->x, a->y, a->z}, {b->x, b->y, b->z});
    ASSERT_NE(e, nullptr);
    e->subdivMark = true;
  }
  EXPECT_EQ(SubdivideEdgesOnce(o), c.changed);
  EXPECT_EQ(o->faces.size(), c.faces);
  EXPECT_TRUE(CheckMesh(*o));
  EXPECT_EQ(BoundaryEdges(o) % 1, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Round,
    ::testing::Values(
        // A lone marked edge has no end inside a chain: nothing is split.
        RoundCase{"triangle_one", 0, {{0, 1}}, 1, false},
        RoundCase{"triangle_two", 0, {{0, 1}, {1, 2}}, 3, true},
        RoundCase{"triangle_three", 0, {{0, 1}, {1, 2}, {2, 0}}, 4, true},
        RoundCase{"strip_one", 1, {{0, 2}}, 6, false},
        RoundCase{"strip_two", 1, {{0, 2}, {2, 4}}, 8, true},
        RoundCase{"strip_three", 1, {{0, 2}, {2, 4}, {4, 6}}, 9, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SubdivisionRound, SmoothsTheChainVertexAndSplitsAtTheOldMidpoints) {
  auto doc = tvtest::MakeDocument();
  PMobject* o = tvtest::AddMeshObject(*doc->model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  tvtest::FinishModel(*doc->model);
  EdgeBetween(o, {0, 0, 0}, {1, 0, 0})->subdivMark = true;
  EdgeBetween(o, {1, 0, 0}, {0, 1, 0})->subdivMark = true;
  EdgeBetween(o, {1, 0, 0}, {0, 1, 0})->designation = 1;
  EdgeBetween(o, {0, 1, 0}, {0, 0, 0})->designation = 2;
  ASSERT_TRUE(SubdivideEdgesOnce(o));
  // The middle of the chain: 0.75 of itself and 0.125 of each neighbour.
  EXPECT_TRUE(HasVertexAt(o, {0.75, 0.125, 0}));
  EXPECT_FALSE(HasVertexAt(o, {1, 0, 0}));
  // Midpoints of the positions before smoothing; the ends of the chain stay.
  EXPECT_TRUE(HasVertexAt(o, {0.5, 0, 0}));
  EXPECT_TRUE(HasVertexAt(o, {0.5, 0.5, 0}));
  EXPECT_TRUE(HasVertexAt(o, {0, 0, 0}));
  // Halves of the split sides stay marked; the unsplit side keeps its keep-joined mark.
  PMedge* half = EdgeBetween(o, {0, 0, 0}, {0.5, 0, 0});
  ASSERT_NE(half, nullptr);
  EXPECT_TRUE(half->subdivMark);
  PMedge* side = EdgeBetween(o, {0, 1, 0}, {0, 0, 0});
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->designation, 2);
  EXPECT_FALSE(side->subdivMark);
  EXPECT_TRUE(CheckMesh(*o));
}

TEST(SubdivisionRound, OneSplitSideCarriesCutAndKeepMarksOfTheOldSides) {
  auto doc = tvtest::MakeDocument();
  // Three triangles of a strip: the chain (0,0)-(1,0)-(2,0) splits one side of two triangles.
  PMobject* o = RoundShape(*doc->model, 1);
  tvtest::FinishModel(*doc->model);
  EdgeBetween(o, {0, 0, 0}, {1, 0, 0})->subdivMark = true;
  EdgeBetween(o, {1, 0, 0}, {2, 0, 0})->subdivMark = true;
  EdgeBetween(o, {0, 0, 0}, {1, 1, 0})->designation = 2;  // a diagonal, unsplit side
  EdgeBetween(o, {1, 0, 0}, {1, 1, 0})->designation = 1;
  EdgeBetween(o, {2, 1, 0}, {3, 1, 0})->designation = 2;  // a face that is only copied
  ASSERT_TRUE(SubdivideEdgesOnce(o));
  EXPECT_EQ(EdgeBetween(o, {0, 0, 0}, {1, 1, 0})->designation, 2);
  EXPECT_EQ(EdgeBetween(o, {1, 0, 0}, {1, 1, 0})->designation, 1);
  EXPECT_EQ(EdgeBetween(o, {2, 1, 0}, {3, 1, 0})->designation, 2);
  PMedge* inner = EdgeBetween(o, {0.5, 0, 0}, {1, 1, 0});
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->designation, 0);
  EXPECT_FALSE(inner->subdivMark);
}

TEST(SubdivisionRound, SplitsOnlyEdgesLongerThanTheLimit) {
  for (double length : {4.0, 6.0}) {
    auto doc = tvtest::MakeDocument();
    const double l = length;
    PMobject* o = tvtest::AddMeshObject(*doc->model, {{0, 0, 0}, {l, 0, 0}, {2 * l, 0, 0}, {l, 100, 0}},
                                        {{0, 1, 3}, {1, 2, 3}});
    tvtest::FinishModel(*doc->model);
    ASSERT_EQ(doc->model->size, 100.0);
    EdgeBetween(o, {0, 0, 0}, {l, 0, 0})->subdivMark = true;
    EdgeBetween(o, {l, 0, 0}, {2 * l, 0, 0})->subdivMark = true;
    EXPECT_EQ(SubdivideEdgesOnce(o), length > 5.0) << length;
    EXPECT_EQ(o->faces.size(), length > 5.0 ? 4u : 2u) << length;
  }
}

TEST(SubdivisionRound, NeverTearsTheMeshNextToAPolygonOfFiveCorners) {
  auto doc = tvtest::MakeDocument();
  // A triangle (0, 1, 2) and a pentagon sharing the side 1-2.
  PMobject* o = tvtest::AddMeshObject(*doc->model,
                                      {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {3, 2, 0}, {2, 4, 0}, {-1, 4, 0}},
                                      {{0, 1, 2}, {1, 3, 4, 5, 2}});
  tvtest::FinishModel(*doc->model);
  EdgeBetween(o, {0, 0, 0}, {2, 0, 0})->subdivMark = true;
  EdgeBetween(o, {2, 0, 0}, {0, 2, 0})->subdivMark = true;
  const int boundary = BoundaryEdges(o);
  SubdivideEdgesOnce(o);
  EXPECT_EQ(BoundaryEdges(o), boundary + 1);  // only the split outer side gained a half
  EXPECT_EQ(o->faces.size(), 3u);
  // The shared side stayed whole: the pentagon still has a neighbour across it.
  const PMface* pentagon = nullptr;
  for (const PMface* f : o->faces)
    if (f->corners.size() == 5) pentagon = f;
  ASSERT_NE(pentagon, nullptr);
  int twins = 0;
  for (const PMhalfedge* h : pentagon->corners) twins += h->twin != nullptr;
  EXPECT_EQ(twins, 1);
  EXPECT_TRUE(CheckMesh(*o));
}

// ---- swaps ----

// Two triangles over the long diagonal P-Q of a rhombus whose short diagonal XA-XB is raised.
PMobject* Rhombus(PMmodel& model, double h) {
  return tvtest::AddMeshObject(model, {{0, 0, 0}, {4, 0, 0}, {2, 1, h}, {2, -1, h}}, {{0, 1, 2}, {1, 0, 3}});
}

TEST(EdgeSwap, TurnsTheSharedEdgeAndKeepsTheOuterRecords) {
  auto doc = tvtest::MakeDocument();
  PMobject* o = Rhombus(*doc->model, 0.5);
  PMedge* e = EdgeBetween(o, {0, 0, 0}, {4, 0, 0});
  for (PMface* f : o->faces)
    for (PMhalfedge* h : f->corners) {
      h->u = h->vertex->x;
      h->v = h->vertex->y;
    }
  const std::set<PMedge*> before(o->edges.begin(), o->edges.end());
  ASSERT_TRUE(SwapEdge(o, e));
  EXPECT_TRUE(CheckMesh(*o));
  EXPECT_EQ(std::set<PMedge*>(o->edges.begin(), o->edges.end()), before);
  EXPECT_EQ(e->v1->x, 2.0);
  EXPECT_EQ(e->v2->x, 2.0);
  EXPECT_NEAR(e->length, 2.0, 1e-12);
  EXPECT_GT(e->angle, 150.0);
  for (PMface* f : o->faces)
    for (PMhalfedge* h : f->corners) {
      EXPECT_EQ(h->u, h->vertex->x);
      EXPECT_EQ(h->v, h->vertex->y);
    }
}

TEST(EdgeSwap, RefusesWhenTheOtherDiagonalIsAlreadyAnEdge) {
  auto doc = tvtest::MakeDocument();
  PMobject* tetra = tvtest::AddTetrahedron(*doc->model);
  for (PMedge* e : tetra->edges) EXPECT_FALSE(SwapEdge(tetra, e));
  EXPECT_TRUE(CheckMesh(*tetra));
  PMobject* strip = tvtest::AddOpenStrip(*doc->model, 1);
  EXPECT_FALSE(SwapEdge(strip, strip->edges[0]));  // no second side
}

TEST(EdgeSwap, SmoothingSwapsOnlyBetweenFacesOfOneMaterial) {
  for (bool sameMaterial : {true, false}) {
    auto doc = tvtest::MakeDocument();
    PMobject* o = Rhombus(*doc->model, 0.5);
    tvtest::FinishModel(*doc->model);
    if (!sameMaterial) o->faces[1]->material = 0;
    // Marked sides through P make both triangles neighbours of a chain.
    EdgeBetween(o, {0, 0, 0}, {2, 1, 0.5})->subdivMark = true;
    EdgeBetween(o, {0, 0, 0}, {2, -1, 0.5})->subdivMark = true;
    SmoothByEdgeSwaps(o);
    EXPECT_EQ(EdgeBetween(o, {0, 0, 0}, {4, 0, 0}) == nullptr, sameMaterial);
    EXPECT_TRUE(CheckMesh(*o));
  }
}

// ---- the whole run ----

TEST(SubdivideMarkedEdges, MarkedEdgesEndAsCutsAndTheMeshStaysWhole) {
  auto doc = tvtest::MakeDocument();
  PMobject* strip = tvtest::AddOpenStrip(*doc->model, 4);
  tvtest::FinishModel(*doc->model);
  for (int i = 0; i < 4; ++i) EdgeBetween(strip, {double(i), 0, 0}, {i + 1.0, 0, 0})->subdivMark = true;
  ASSERT_TRUE(SubdivideMarkedEdges(doc->model));
  EXPECT_TRUE(CheckModel(*doc->model));
  int marked = 0;
  for (const PMedge* e : strip->edges) {
    if (!e->subdivMark) continue;
    ++marked;
    EXPECT_EQ(e->designation, 1);
  }
  EXPECT_GT(marked, 4);
  EXPECT_GT(strip->faces.size(), 8u);
  for (const PMface* f : strip->faces) EXPECT_EQ(f->corners.size(), 3u);
}

TEST(SubdivideMarkedEdges, FaceCountsOfAQuadStripWithOneTwoAndThreeMarkedEdges) {
  // Three unit quads, model size 3, split limit 0.15: marked chains halve until 0.125. Quads
  // with a marked side become two triangles first; every split of a chain edge on the strip's
  // border then adds one triangle.
  const struct {
    int marked;
    std::size_t faces;
  } cases[] = {{1, 4}, {2, 5 + 2 + 4 + 8}, {3, 6 + 3 + 6 + 12}};
  for (const auto& c : cases) {
    auto doc = tvtest::MakeDocument();
    PMobject* strip = tvtest::AddOpenStrip(*doc->model, 3);
    tvtest::FinishModel(*doc->model);
    for (int i = 0; i < c.marked; ++i) EdgeBetween(strip, {double(i), 0, 0}, {i + 1.0, 0, 0})->subdivMark = true;
    ASSERT_TRUE(SubdivideMarkedEdges(doc->model));
    EXPECT_EQ(strip->faces.size(), c.faces) << c.marked;
    EXPECT_TRUE(CheckMesh(*strip)) << c.marked;
    for (const PMedge* e : strip->edges)
      if (e->subdivMark) {
        EXPECT_EQ(e->designation, 1);
      }
  }
}

TEST(SubdivideMarkedEdges, RefusesWhileThereIsAPattern) {
  auto doc = tvtest::MakeDocument();
  PMobject* strip = tvtest::AddOpenStrip(*doc->model, 3);
  tvtest::FinishModel(*doc->model);
  for (int i = 0; i < 3; ++i) EdgeBetween(strip, {double(i), 0, 0}, {i + 1.0, 0, 0})->subdivMark = true;
  doc->sheet = new TKsheet;
  const std::vector<PMface*> faces = strip->faces;
  EXPECT_FALSE(SubdivideMarkedEdges(doc->model));
  EXPECT_FALSE(SubdivideEdgesOnce(strip));
  EXPECT_EQ(strip->faces, faces);
}

// A grid of triangles in x in [x0, x0 + 3], mirrored (faces turned to keep them outward) when
// `mirror` is set.
PMobject* Grid(PMmodel& model, double x0, bool mirror) {
  std::vector<Point3> v;
  for (int j = 0; j <= 3; ++j)
    for (int i = 0; i <= 3; ++i) v.push_back({mirror ? -(x0 + i) : x0 + i, double(j), 0});
  std::vector<std::vector<int>> f;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const int a = j * 4 + i, b = a + 1, c = a + 5, d = a + 4;
      if (mirror) {
        f.push_back({a, c, b});
        f.push_back({a, d, c});
      } else {
        f.push_back({a, b, c});
        f.push_back({a, c, d});
      }
    }
  return tvtest::AddMeshObject(model, v, f);
}

TEST(SubdivideMarkedEdges, MirrorLinksStayValidForTheNextUndoPush) {
  auto doc = tvtest::MakeDocument();
  PMobject* right = Grid(*doc->model, 1, false);
  PMobject* left = Grid(*doc->model, 1, true);
  tvtest::FinishModel(*doc->model);
  PairMirrorEdges(doc->model);
  int linkedBefore = 0;
  for (const PMedge* e : left->edges) linkedBefore += e->linked != nullptr;
  ASSERT_EQ(linkedBefore, static_cast<int>(left->edges.size()));
  left->visible = false;  // only the right object is subdivided
  for (int i = 0; i < 3; ++i) EdgeBetween(right, {1.0 + i, 1, 0}, {2.0 + i, 1, 0})->subdivMark = true;

  ASSERT_TRUE(SubdivideMarkedEdges(doc->model));
  doc->PushModelUndo();  // copies every mirror link: none may point at a freed edge

  std::unordered_set<const PMedge*> live;
  for (const PMobject* o : doc->model->objects) live.insert(o->edges.begin(), o->edges.end());
  int linkedAfter = 0;
  for (const PMobject* o : doc->model->objects)
    for (const PMedge* e : o->edges) {
      if (!e->linked) continue;
      EXPECT_TRUE(live.count(e->linked));
      EXPECT_EQ(e->linked->linked, e);
      ++linkedAfter;
    }
  EXPECT_GT(linkedAfter, 0);
  EXPECT_LT(linkedAfter, 2 * linkedBefore);  // the split edges have no image any more
  EXPECT_EQ(doc->modelUndo.size(), 1u);
  EXPECT_TRUE(CheckModel(*doc->model));
}

}  // namespace

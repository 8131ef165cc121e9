// Flaps: side-angle limits, outline walks, merging of collinear flaps and the default choice
// of the carrying side.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>
#include <numbers>

#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/Flaps.h"
#include "core/Settings.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/HostileShapes.h"
#include "support/PatternBuilder.h"
#include "support/PatternChecker.h"

namespace {

using tvtest::InstalledDocument;
constexpr double kDeg = std::numbers::pi / 180.0;

// Sets the flap options for one test and puts the previous values back.
struct FlapOptions {
  int maxAngle = iMaxFlapBaseAngle;
  bool alternate = bFlapAlternate;
  bool merge = g_autoMergeFlaps;
  ~FlapOptions() {
    iMaxFlapBaseAngle = maxAngle;
    bFlapAlternate = alternate;
    g_autoMergeFlaps = merge;
  }
};

struct Fixture {
  FlapOptions options;
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  InstalledDocument installed{doc.get()};
};

PMhalfedge* CornerFrom(PMobject* o, int from, int to) {
  for (PMface* f : o->faces)
    for (PMhalfedge* h : f->corners)
      if (h->vertex == o->vertices[from] && h->next->vertex == o->vertices[to]) return h;
  return nullptr;
}

// Faces around vertex 1 (at (1, 0, 0)): F above the edge 0-1 carries the flap; below it lie
// flat wedges with the given corner angles at vertex 1, the first of them the twin's face T,
// each glued to the next by a flat fold; then a face standing upright (a 90-degree fold).
PMobject* FanAroundVertex(PMmodel& model, const std::vector<double>& wedgesDeg) {
  std::vector<Point3> v = {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}};
  std::vector<std::vector<int>> faces = {{0, 1, 2}};
  double direction = 180;
  int previous = 0;  // the wedge's first side runs from vertex 1 towards this vertex
  for (double a : wedgesDeg) {
    direction += a;
    v.push_back({1 + std::cos(direction * kDeg), std::sin(direction * kDeg), 0});
    const int w = static_cast<int>(v.size()) - 1;
    faces.push_back({1, previous, w});
    previous = w;
  }
  v.push_back({1, 0, 1});
  faces.push_back({1, previous, static_cast<int>(v.size()) - 1});
  return tvtest::AddMeshObject(model, v, faces);
}

TEST(PatternFlaps, SideAngleLimitTable) {
  struct Row {
    const char* name;
    std::vector<double> wedges;
    int setting;
    bool boundary;
    bool atEnd;
    double wantDeg;
  };
  const Row rows[] = {
      {"30-degree corner before a sharp fold", {30}, 45, false, true, 30},
      {"flat faces add up to 60 degrees", {30, 30}, 45, false, true, 45},
      {"flat faces add up to 60 degrees, larger setting", {30, 30}, 90, false, true, 60},
      {"three flat wedges", {20, 20, 20}, 90, false, true, 60},
      {"no twin", {30}, 45, true, true, 45},
      {"start vertex: the twin's 75-degree corner at an open edge", {30}, 90, false, false, 75},
  };
  for (const bool partPerFace : {false, true}) {
    for (const Row& r : rows) {
      Fixture f;
      iMaxFlapBaseAngle = r.setting;
      PMobject* o = FanAroundVertex(*f.doc->model, r.wedges);
      // The faces the walk passes may lie in other parts than the twin's face.
      if (partPerFace) {
        std::vector<int> parts;
        for (std::size_t i = 0; i < o->faces.size(); ++i) parts.push_back(static_cast<int>(i));
        tvtest::LayOutObject(*f.doc, o, parts);
      }
      const PMhalfedge* h = r.boundary ? CornerFrom(o, 1, 2) : CornerFrom(o, 0, 1);
      ASSERT_NE(h, nullptr);
      if (!r.boundary) {
        ASSERT_NE(h->twin, nullptr);
      }
      const double got = FlapSideAngleLimit(h, r.atEnd) / kDeg;
      EXPECT_NEAR(got, r.wantDeg, 1e-9) << r.name << (partPerFace ? ", one part per face" : "");
    }
  }
}

// The limits of a whole model at once against the walk of each corner (FlapSideAngleLimit):
// ordinary meshes and fans the walk passes within a few hundred steps give the walk's values to
// the bit, broken links and angles that are not numbers included; round a vertex with very many
// thin flat faces, where the model's limits take the sums from running totals, they agree to
// rounding.
TEST(PatternFlaps, ModelLimitsAreEachCornersWalk) {
  struct Case {
    const char* name;
    std::function<void(PMmodel&)> build;
    int setting;
    bool exact;
  };
  auto field = [](PMmodel& m) {
    std::mt19937 random(3);
    const std::vector<Point3> v = tvtest::RandomHeightFieldCorners(8, random);
    std::vector<std::vector<int>> f;
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i) {
        const int p = j * 9 + i;
        f.push_back({p, p + 1, p + 10});
        f.push_back({p, p + 10, p + 9});
      }
    tvtest::AddMeshObject(m, v, f);
  };
  // Two corners stepping into one: the second fan's first spoke is linked to the first fan's.
  auto crossed = [](int n) {
    return [n](PMmodel& m) {
      PMobject* a = tvtest::AddFlatFan(m, n);
      PMobject* b = tvtest::AddFlatFan(m, n);
      a->faces[3]->corners[0]->twin = b->faces[5]->corners[0]->twin;
    };
  };
  // The side of a sharp cone (half-angle 10 degrees) of n faces: nearly flat folds all round
  // its tip, whose angles add up to about 62 degrees.
  auto cone = [](int n) {
    return [n](PMmodel& m) {
      std::vector<Point3> v{{0, 0, 1}};
      std::vector<std::vector<int>> f;
      const double r = std::tan(10 * kDeg);
      for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        v.push_back({r * std::cos(a), r * std::sin(a), 0});
        f.push_back({0, 1 + i, 1 + (i + 1) % n});
      }
      tvtest::AddMeshObject(m, v, f);
    };
  };
  const Case cases[] = {
      {"sphere", [](PMmodel& m) { tvtest::AddUvSphere(m, 9, 16); }, 45, true},
      {"cone tip of 200 faces", cone(200), 90, true},
      {"cone tip of 400 faces", cone(400), 90, false},
      {"sphere with flat pole fans", [](PMmodel& m) { tvtest::AddUvSphere(m, 40, 150); }, 45, true},
      {"torus", [](PMmodel& m) { tvtest::AddTorus(m, 16, 8); }, 45, true},
      {"flat triangle grid", [](PMmodel& m) { tvtest::AddTriangleGrid(m, 5); }, 90, true},
      {"open strip", [](PMmodel& m) { tvtest::AddOpenStrip(m, 4); }, 45, true},
      {"random height field", field, 60, true},
      {"nearly flat fold", [](PMmodel& m) { tvtest::AddTwoTriangles(m, 178.5); }, 90, true},
      {"just too sharp a fold", [](PMmodel& m) { tvtest::AddTwoTriangles(m, 177.9); }, 90, true},
      {"setting 0", [](PMmodel& m) { tvtest::AddTriangleGrid(m, 3); }, 0, true},
      {"flat wedges", [](PMmodel& m) { FanAroundVertex(m, {10, 20, 5, 40}); }, 90, true},
      {"closed fan of 100", [](PMmodel& m) { tvtest::AddFlatFan(m, 100); }, 45, true},
      {"open sector of 200 thin faces", [](PMmodel& m) { tvtest::AddFlatFan(m, 200, 30); }, 45, true},
      {"closed fan past a few hundred steps", [](PMmodel& m) { tvtest::AddFlatFan(m, 600); }, 170, true},
      {"open sector of 600 thin faces", [](PMmodel& m) { tvtest::AddFlatFan(m, 600, 30); }, 45, false},
      // Squares of its distances overflow: angles that are not numbers.
      {"a corner far away",
       [](PMmodel& m) {
         tvtest::AddMeshObject(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1e200, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
       },
       45, true},
      {"two corners stepping into one", crossed(12), 45, true},
      {"two corners stepping into one round long fans", crossed(300), 170, true},
      {"fan whose centre lists none of its corners",
       [](PMmodel& m) { tvtest::AddFlatFan(m, 600)->vertices[0]->corners.clear(); }, 170, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Fixture f;
    iMaxFlapBaseAngle = k.setting;
    k.build(*f.doc->model);
    std::vector<double> walked;
    for (PMobject* o : f.doc->model->objects)
      for (PMface* face : o->faces)
        for (PMhalfedge* c : face->corners) {
          walked.push_back(FlapSideAngleLimit(c, true));
          walked.push_back(FlapSideAngleLimit(c, false));
        }
    SetFlapAnglesToLimits(*f.doc->model);
    std::size_t i = 0, differ = 0;
    for (PMobject* o : f.doc->model->objects)
      for (PMface* face : o->faces)
        for (PMhalfedge* c : face->corners)
          for (const double got : {c->flap.angleA, c->flap.angleB}) {
            const double want = walked[i++];
            const bool same = k.exact ? (got == want || (std::isnan(got) && std::isnan(want)))
                                      : std::fabs(got - want) <= 1e-13;
            if (!same) ++differ;
          }
    EXPECT_EQ(differ, 0u);
  }
}

TEST(PatternFlaps, CornerAnglesNeverTurnIntoNaN) {
  Fixture f;
  PMobject* o = tvtest::AddMeshObject(*f.doc->model, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {{0, 1, 2}});
  for (PMhalfedge* h : o->faces[0]->corners) {
    EXPECT_FALSE(std::isnan(ComputeCornerAngle(h, true)));
    EXPECT_FALSE(std::isnan(ComputeCornerAngle(h, false)));
  }
  PMobject* right = tvtest::AddMeshObject(*f.doc->model, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  EXPECT_NEAR(ComputeCornerAngle(right->faces[0]->corners[0], true), std::numbers::pi / 2, 1e-12);
}

// Part A: two squares side by side; part B: the two squares below them. A's two bottom edges
// run along one line, on coplanar faces, both glued to B.
struct MergeFixture : Fixture {
  PMobject* o = tvtest::AddSheetPolygons(*doc->model, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                                       {{10, 0}, {20, 0}, {20, 10}, {10, 10}},
                                                       {{0, 10}, {10, 10}, {10, 20}, {0, 20}},
                                                       {{10, 10}, {20, 10}, {20, 20}, {10, 20}}});
  TKpart* a = nullptr;
  PMhalfedge* left = nullptr;   // A's bottom edge of the left square
  PMhalfedge* right = nullptr;  // A's bottom edge of the right square
  MergeFixture() {
    for (PMedge* e : o->edges) e->UpdateGeometry();
    tvtest::LayOutObject(*doc, o, {0, 0, 1, 1});
    a = doc->sheet->parts[0];
    for (TKedge* e : a->edges) {
      PMhalfedge* h = e->halfedgeA;
      if (h->partner || !h->twin) continue;
      (h->face == o->faces[0] ? left : right) = h;
    }
  }
  // The merged end lies between the two flaps: which flag each gets depends on the winding.
  bool MergedAtSharedEnd() const {
    return (left->flap.squareEnd && right->flap.squareStart) ||
           (left->flap.squareStart && right->flap.squareEnd);
  }
};

TEST(PatternFlaps, CollinearFlapsMergeAndUnmerge) {
  MergeFixture f;
  ASSERT_NE(f.left, nullptr);
  ASSERT_NE(f.right, nullptr);
  ASSERT_EQ(FollowOutlineNext(f.left) == f.right || FollowOutlineNext(f.right) == f.left, true);
  f.left->flap.present = true;
  f.right->flap.present = true;
  g_autoMergeFlaps = true;
  UpdatePartFlapMerging(f.a);
  EXPECT_TRUE(f.MergedAtSharedEnd());
  PMhalfedge* first = FollowOutlineNext(f.left) == f.right ? f.left : f.right;
  PMhalfedge* second = first == f.left ? f.right : f.left;
  EXPECT_EQ(first->flap.angleA, std::numbers::pi / 2);
  EXPECT_EQ(second->flap.angleB, std::numbers::pi / 2);
  EXPECT_FALSE(first->flap.squareStart) << "the far ends stay slanted";
  EXPECT_FALSE(second->flap.squareEnd);
  // The merged flaps meet in a straight top edge over the shared corner.
  EXPECT_NEAR(first->flap.outer1.x, second->flap.outer2.x, 1e-12);
  EXPECT_NEAR(first->flap.outer1.y, second->flap.outer2.y, 1e-12);

  g_autoMergeFlaps = false;
  UpdatePartFlapMerging(f.a);
  for (PMhalfedge* h : {f.left, f.right}) {
    EXPECT_FALSE(h->flap.squareStart);
    EXPECT_FALSE(h->flap.squareEnd);
  }
  EXPECT_NEAR(first->flap.angleA, FlapSideAngleLimit(first, true), 1e-15);
  EXPECT_NEAR(second->flap.angleB, FlapSideAngleLimit(second, false), 1e-15);
  EXPECT_NEAR(first->flap.angleA, iMaxFlapBaseAngle * kDeg, 1e-12);
}

TEST(PatternFlaps, FlapsDoNotMergeAcrossDifferentFoldsOrOpenEdges) {
  {
    MergeFixture f;
    f.left->flap.present = f.right->flap.present = true;
    f.left->edge->angle = 180.0;
    f.right->edge->angle = 179.98;  // differs by 0.02 degrees
    g_autoMergeFlaps = true;
    EXPECT_FALSE(CanMergeFlapWithNext(f.left) || CanMergeFlapWithNext(f.right));
    UpdatePartFlapMerging(f.a);
    EXPECT_FALSE(f.MergedAtSharedEnd());
    f.right->edge->angle = 179.995;
    UpdatePartFlapMerging(f.a);
    EXPECT_TRUE(f.MergedAtSharedEnd());
  }
  {
    // The same two edges, but the right one on an open boundary: no merge.
    Fixture f;
    PMobject* o = tvtest::AddSheetPolygons(*f.doc->model, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                                            {{10, 0}, {20, 0}, {20, 10}, {10, 10}},
                                                            {{0, 10}, {10, 10}, {10, 20}, {0, 20}}});
    tvtest::LayOutObject(*f.doc, o, {0, 0, 1});
    g_autoMergeFlaps = true;
    for (TKedge* e : f.doc->sheet->parts[0]->edges) e->halfedgeA->flap.present = true;
    UpdatePartFlapMerging(f.doc->sheet->parts[0]);
    PMhalfedge* glued = nullptr;
    for (TKedge* e : f.doc->sheet->parts[0]->edges)
      if (e->halfedgeA->twin && !e->halfedgeA->partner) glued = e->halfedgeA;
    ASSERT_NE(glued, nullptr);
    EXPECT_FALSE(glued->flap.squareStart || glued->flap.squareEnd);
  }
}

TEST(PatternFlaps, OutlineWalksGiveUpOnBrokenLinks) {
  MergeFixture f;
  PMhalfedge* h = f.left;
  PMhalfedge* n = h->next;
  PMhalfedge* saved = n->partner;
  // n's partner leads back to n (partner's next is n again): a loop that never reaches the
  // outline, as a damaged file could link it.
  n->partner = n->prev;
  EXPECT_EQ(FollowOutlineNext(h), nullptr);
  EXPECT_EQ(FollowOutlineNextBounded(h), nullptr);
  n->partner = saved;
  EXPECT_NE(FollowOutlineNext(h), nullptr);
}

TEST(PatternFlaps, DefaultAssignmentAlternatesAlongTheOutline) {
  for (const bool alternate : {false, true}) {
    Fixture f;
    bFlapAlternate = alternate;
    f.doc->defaultFlapWidth = 4.5;
    // A square in the middle of a plus sign, every edge glued to an arm. Each part's outline
    // loop decides the edges it meets, so the centre's part comes last to have the final say.
    PMobject* o = tvtest::AddSheetPolygons(*f.doc->model, {{{10, 10}, {20, 10}, {20, 20}, {10, 20}},
                                                            {{10, 0}, {20, 0}, {20, 10}, {10, 10}},
                                                            {{20, 10}, {30, 10}, {30, 20}, {20, 20}},
                                                            {{10, 20}, {20, 20}, {20, 30}, {10, 30}},
                                                            {{0, 10}, {10, 10}, {10, 20}, {0, 20}}});
    tvtest::LayOutObject(*f.doc, o, {4, 0, 1, 2, 3});
    AssignDefaultFlaps(f.doc->sheet);
    EXPECT_TRUE(tvtest::CheckPattern(*f.doc->sheet));
    TKpart* centre = f.doc->sheet->parts[4];
    std::vector<bool> carried;
    PMhalfedge* start = centre->edges[0]->halfedgeA;
    PMhalfedge* h = start;
    do {
      carried.push_back(h->flap.present);
      EXPECT_NE(h->flap.present, h->twin->flap.present) << "exactly one side carries";
      h = FollowOutlineNext(h);
    } while (h && h != start && carried.size() < 8);
    ASSERT_EQ(carried.size(), 4u);
    if (alternate) {
      EXPECT_EQ(carried, (std::vector<bool>{true, false, true, false}));
    } else {
      EXPECT_EQ(carried, (std::vector<bool>{true, true, true, true})) << "equal areas: the corner met carries";
    }
    for (TKpart* p : f.doc->sheet->parts) {
      EXPECT_EQ(p->x, 0);
      EXPECT_EQ(p->y, 0);
      for (PMface* face : p->faces)
        for (PMhalfedge* c : face->corners) EXPECT_EQ(c->flap.width, 4.5);
    }
  }
}

TEST(PatternFlaps, DefaultAssignmentGivesTheFlapToTheSmallerFace) {
  Fixture f;
  // A small triangle glued to a large square along x = 10; the square's part comes first.
  PMobject* o = tvtest::AddSheetPolygons(*f.doc->model, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                                          {{10, 0}, {12, 5}, {10, 10}}});
  tvtest::LayOutObject(*f.doc, o, {0, 1});
  AssignDefaultFlaps(f.doc->sheet);
  PMhalfedge* squareSide = nullptr;
  for (PMhalfedge* h : o->faces[0]->corners)
    if (h->twin) squareSide = h;
  ASSERT_NE(squareSide, nullptr);
  EXPECT_FALSE(squareSide->flap.present);
  EXPECT_TRUE(squareSide->twin->flap.present);
}

TEST(PatternFlaps, MergeableRunKeepsOneSideWhenAlternating) {
  MergeFixture f;
  bFlapAlternate = true;
  g_autoMergeFlaps = true;
  AssignDefaultFlaps(f.doc->sheet);
  EXPECT_EQ(f.left->flap.present, f.right->flap.present);
  EXPECT_TRUE(f.MergedAtSharedEnd());
  for (PMhalfedge* h : {f.left, f.right}) EXPECT_NE(h->flap.present, h->twin->flap.present);
}

}  // namespace

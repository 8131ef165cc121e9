// Welding coincident open edges, and the whole-model edge marks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/PMdoc.h"
#include "core/Undo.h"
#include "core/mesh/EdgeWelding.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"

namespace {

// Two triangles that share the geometric edge (0,0,0)-(1,0,0) but each have their own three
// vertices, so that edge is open on both. The second is folded up by 90 degrees; `shift` moves
// its copy of the shared edge along y; `sameDirection` makes its boundary run the same way as
// the first's.
PMobject* AddSplitPair(PMmodel& model, double shift = 0.0, bool sameDirection = false) {
  std::vector<Point3> v = {{0, 0, 0}, {1, 0, 0}, {0.5, -1, 0},  // first: z = 0
                           {1, shift, 0}, {0, shift, 0}, {0.5, 0, 1}};
  std::vector<std::vector<int>> faces = {{0, 1, 2}, {3, 4, 5}};
  if (sameDirection) faces[1] = {4, 3, 5};
  return tvtest::AddMeshObject(model, v, faces);
}

int OpenEdges(const PMobject* o) {
  return static_cast<int>(std::count_if(o->edges.begin(), o->edges.end(), [](const PMedge* e) { return !e->halfB; }));
}

TEST(EdgeWelding, TwoSplitTrianglesWeldIntoOneFold) {
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  PMobject* o = AddSplitPair(*doc->model);
  tvtest::FinishModel(*doc->model);
  ASSERT_EQ(o->vertices.size(), 6u);
  ASSERT_EQ(o->edges.size(), 6u);

  EXPECT_EQ(JoinIsolatedEdges(doc->model, false), 1);
  EXPECT_EQ(o->vertices.size(), 4u);
  EXPECT_EQ(o->edges.size(), 5u);
  EXPECT_EQ(OpenEdges(o), 4);
  const auto welded = std::find_if(o->edges.begin(), o->edges.end(), [](const PMedge* e) { return e->halfB; });
  ASSERT_NE(welded, o->edges.end());
  const PMedge* e = *welded;
  EXPECT_EQ(e->halfA->twin, e->halfB);
  EXPECT_EQ(e->halfB->twin, e->halfA);
  EXPECT_EQ(e->halfB->edge, e);
  EXPECT_NEAR(e->length, 1.0, 1e-12);
  EXPECT_NEAR(e->angle, 90.0, 1e-9);
  EXPECT_TRUE(tvtest::CheckModel(*doc->model));
  ASSERT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(ui->messages()[0].text, L"1個の辺を接合しました");
  EXPECT_EQ(ui->messages()[0].type & MB_ICONMASK, static_cast<unsigned>(MB_ICONINFORMATION));
}

TEST(EdgeWelding, EndsMustMeetCrosswiseWithinTheTolerance) {
  struct Row {
    const char* what;
    double shift;
    bool sameDirection;
    bool visible;
    int welds;
  };
  // The model is about 1.4 units across (the box of the two triangles), so the tolerance is
  // about 1.4e-6.
  const Row rows[] = {
      {"coincident", 0.0, false, true, 1},
      {"0.5e-6 apart", 0.5e-6, false, true, 1},
      {"2e-6 apart", 2e-6, false, true, 0},
      {"same direction", 0.0, true, true, 0},
      {"invisible object", 0.0, false, false, 0},
  };
  for (const Row& r : rows) {
    ScopedUiRecorder ui;
    auto doc = tvtest::MakeDocument();
    PMobject* o = AddSplitPair(*doc->model, r.shift, r.sameDirection);
    o->visible = r.visible;
    tvtest::FinishModel(*doc->model);
    if (!r.visible) {
      // The box covers displayed objects only; give it a visible neighbour far away.
      tvtest::AddTetrahedron(*doc->model, 1.0);
    }
    EXPECT_EQ(JoinIsolatedEdges(doc->model, false), r.welds) << r.what;
    EXPECT_EQ(OpenEdges(o), r.welds ? 4 : 6) << r.what;
    EXPECT_TRUE(tvtest::CheckModel(*doc->model)) << r.what;
  }
}

TEST(EdgeWelding, ReportsTheCountOnlyWhenAskedOrWhenSomethingWasWelded) {
  struct Row {
    bool alwaysReport;
    bool weldable;
    std::vector<std::wstring> texts;
  };
  const Row rows[] = {{false, false, {}},
                      {true, false, {L"0個の辺を接合しました"}},
                      {false, true, {L"1個の辺を接合しました"}}};
  for (const Row& r : rows) {
    ScopedUiRecorder ui;
    auto doc = tvtest::MakeDocument();
    AddSplitPair(*doc->model, r.weldable ? 0.0 : 0.5);
    tvtest::FinishModel(*doc->model);
    JoinIsolatedEdges(doc->model, r.alwaysReport);
    EXPECT_EQ(ui->texts(), r.texts);
  }
}

// A triangle grid whose every triangle has its own three vertices welds back into the shared
// mesh: every inner edge once, (n+1)^2 vertices.
TEST(EdgeWelding, FullySplitGridWeldsBackIntoOneMesh) {
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  const int n = 12;
  std::vector<Point3> vertices;
  std::vector<std::vector<int>> faces;
  auto add = [&](Point3 a, Point3 b, Point3 c) {
    const int k = static_cast<int>(vertices.size());
    vertices.insert(vertices.end(), {a, b, c});
    faces.push_back({k, k + 1, k + 2});
  };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const Point3 p(i, j, 0), q(i + 1, j, 0), r(i + 1, j + 1, 0), s(i, j + 1, 0);
      add(p, q, r);
      add(p, r, s);
    }
  PMobject* o = tvtest::AddMeshObject(*doc->model, vertices, faces);
  tvtest::FinishModel(*doc->model);
  EXPECT_EQ(JoinIsolatedEdges(doc->model, false), 3 * n * n - 2 * n);
  EXPECT_EQ(o->vertices.size(), static_cast<std::size_t>((n + 1) * (n + 1)));
  EXPECT_EQ(OpenEdges(o), 4 * n);
  EXPECT_TRUE(tvtest::CheckModel(*doc->model));
}

// Several open edges lie on one geometric edge: each takes the first partner after it in the
// object's edge list, as a scan of the list would.
TEST(EdgeWelding, TakesTheFirstPartnerAfterTheEdgeInListOrder) {
  // Reference: the plain scan over the edge list, on the same mesh, done before the weld.
  auto expectedPairs = [](const PMobject* o, double tol) {
    std::vector<std::pair<const PMedge*, const PMedge*>> pairs;
    std::vector<char> removed(o->edges.size(), 0), closed(o->edges.size(), 0);
    auto at = [](const PMvertex* v) { return Point3(v->x, v->y, v->z); };
    for (std::size_t i = 0; i < o->edges.size(); ++i) {
      const PMedge* w = o->edges[i];
      if (removed[i] || closed[i] || w->halfB) continue;
      for (std::size_t j = i + 1; j < o->edges.size(); ++j) {
        const PMedge* a = o->edges[j];
        if (removed[j] || closed[j] || a->halfB) continue;
        if (Distance(at(w->v1), at(a->v2)) <= tol && Distance(at(w->v2), at(a->v1)) <= tol) {
          removed[j] = 1;
          closed[i] = 1;
          pairs.emplace_back(w, a);
          break;
        }
      }
    }
    return pairs;
  };
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    ScopedUiRecorder ui;
    auto doc = tvtest::MakeDocument();
    // Fans of triangles around the edge (0,0,0)-(1,0,0), in both directions, in random order,
    // each with its own vertices; plus a unit box corner so the size is known.
    std::vector<Point3> vertices;
    std::vector<std::vector<int>> faces;
    const int fans = 3 + round % 4;
    for (int k = 0; k < fans; ++k) {
      const double angle = 6.283185307179586 * k / fans + 0.1;
      const Point3 apex(0.5, std::cos(angle), std::sin(angle));
      const bool forward = (random() & 1) != 0;
      const int base = static_cast<int>(vertices.size());
      vertices.push_back(forward ? Point3(0, 0, 0) : Point3(1, 0, 0));
      vertices.push_back(forward ? Point3(1, 0, 0) : Point3(0, 0, 0));
      vertices.push_back(apex);
      faces.push_back({base, base + 1, base + 2});
    }
    PMobject* o = tvtest::AddMeshObject(*doc->model, vertices, faces);
    std::shuffle(o->edges.begin(), o->edges.end(), random);
    tvtest::FinishModel(*doc->model);
    const auto expected = expectedPairs(o, doc->model->size * 1e-6);
    // Which corner ends up as the second half of each surviving edge tells the partner.
    std::vector<std::pair<const PMhalfedge*, const PMhalfedge*>> want;
    for (auto [w, a] : expected) want.emplace_back(w->halfA, a->halfA);
    EXPECT_EQ(JoinIsolatedEdges(doc->model, false), static_cast<int>(expected.size()));
    for (auto [wa, aa] : want) {
      EXPECT_EQ(wa->edge->halfB, aa) << "round " << round;
      EXPECT_EQ(aa->edge, wa->edge);
    }
    EXPECT_TRUE(tvtest::CheckModel(*doc->model, {true, true}));
  }
}

// The plain scan of every object's edge list, merging vertices by searching every face.
int ReferenceWeld(PMmodel* model) {
    model->UpdateBoundingBox();
    const double tol = model->size * 1e-6;
    auto at = [](const PMvertex* v) { return Point3(v->x, v->y, v->z); };
    auto weldable = [&](const PMedge* e) {
      return e->halfA && !e->halfB && e->v1 != e->v2 && !(Distance(at(e->v1), at(e->v2)) <= tol);
    };
    int count = 0;
    for (PMobject* o : model->objects) {
      std::vector<char> removed(o->edges.size(), 0);
      std::vector<PMvertex*> gone;
      auto merge = [&](PMvertex* from, PMvertex* to) {
        if (from == to) return;
        gone.push_back(from);
        for (PMface* f : o->faces)
          for (PMhalfedge* h : f->corners)
            if (h->vertex == from) h->vertex = to;
        for (PMedge* e : o->edges) {
          if (e->v1 == from) e->v1 = to;
          if (e->v2 == from) e->v2 = to;
        }
      };
      for (std::size_t i = 0; i < o->edges.size(); ++i) {
        PMedge* w = o->edges[i];
        if (removed[i] || !weldable(w)) continue;
        for (std::size_t j = i + 1; j < o->edges.size(); ++j) {
          PMedge* a = o->edges[j];
          if (removed[j] || !weldable(a)) continue;
          if (!(Distance(at(w->v1), at(a->v2)) <= tol && Distance(at(w->v2), at(a->v1)) <= tol)) continue;
          PMvertex* aEnd = a->v2;
          PMvertex* aStart = a->v1;
          merge(aEnd, w->v1);
          merge(aStart, w->v2);
          removed[j] = 1;
          w->halfB = a->halfA;
          w->halfB->edge = w;
          w->halfA->twin = w->halfB;
          w->halfB->twin = w->halfA;
          ++count;
          break;
        }
      }
      std::vector<PMedge*> edges;
      for (std::size_t i = 0; i < o->edges.size(); ++i)
        if (!removed[i]) edges.push_back(o->edges[i]);
        else delete o->edges[i];
      o->edges = edges;
      std::vector<PMvertex*> vertices;
      for (PMvertex* v : o->vertices)
        if (std::find(gone.begin(), gone.end(), v) == gone.end()) vertices.push_back(v);
        else delete v;
      o->vertices = vertices;
    }
    return count;
  }

// Where each edge's corners and vertices sit, by position in the object's lists.
std::vector<long> Shape(const PMobject* o) {
    std::vector<long> out;
    auto cornerAt = [&](const PMhalfedge* h) -> long {
      if (!h) return -1;
      const long f = std::find(o->faces.begin(), o->faces.end(), h->face) - o->faces.begin();
      const long c = std::find(h->face->corners.begin(), h->face->corners.end(), h) - h->face->corners.begin();
      return f * 8 + c;
    };
    auto vertexAt = [&](const PMvertex* v) -> long { return std::find(o->vertices.begin(), o->vertices.end(), v) - o->vertices.begin(); };
    for (const PMedge* e : o->edges) out.insert(out.end(), {cornerAt(e->halfA), cornerAt(e->halfB), vertexAt(e->v1), vertexAt(e->v2)});
    for (const PMface* f : o->faces)
      for (const PMhalfedge* h : f->corners) out.push_back(vertexAt(h->vertex));
    return out;
  }

// A short edge (ends within the tolerance) that a merge makes long enough is found by a later
// edge's search like any other: the weld still gives what the plain scan gives.
TEST(EdgeWelding, AnEdgeMadeLongEnoughByAMergeStillWelds) {
  const double k = 0.5 - 0.9e-6, r = 0.5 + 0.5e-6;  // tolerance 1e-6: the box is 1 high
  const std::vector<Point3> vertices = {
      {0, 0, 0}, {k, 0, 0}, {0.1, 1, 0},          // w0: (0,0,0) -> k
      {0.5, 0, 0}, {0, 0, 0}, {0.2, 1, 0.2},      // welds onto w0; its 0.5 end merges into k
      {r, 0, 0}, {k, 0, 0}, {0.3, 1, 0.4},        // w: r -> k
      {r, 0, 0}, {0.4, 1, 0.6}};                  // e: 0.5 -> r, short until 0.5 becomes k
  const std::vector<std::vector<int>> faces = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {3, 9, 10}};
  ScopedUiRecorder ui;
  auto a = tvtest::MakeDocument();
  auto b = tvtest::MakeDocument();
  PMobject* oa = tvtest::AddMeshObject(*a->model, vertices, faces);
  PMobject* ob = tvtest::AddMeshObject(*b->model, vertices, faces);
  tvtest::FinishModel(*a->model);
  tvtest::FinishModel(*b->model);
  ASSERT_EQ(ReferenceWeld(b->model), 2);
  EXPECT_EQ(JoinIsolatedEdges(a->model, false), 2);
  EXPECT_EQ(Shape(oa), Shape(ob));
}

// End points scattered round the grid cells' borders, each copy moved by up to 0.7 tolerances
// per axis, so that some pairs lie just inside and some just outside the tolerance: the weld
// gives exactly what the plain scan of the edge list gives.
TEST(EdgeWelding, MatchesThePlainScanWithEndsNearTheTolerance) {
  std::mt19937 random(21);
  for (int round = 0; round < 4; ++round) {
    // The size of an n x n grid is n; its grid lines are borders of the welding cells.
    const int n = 8;
    const double tol = n * 1e-6;
    std::uniform_real_distribution<double> jitter(-0.7 * tol, 0.7 * tol);
    std::vector<Point3> vertices;
    std::vector<std::vector<int>> faces;
    auto corner = [&](double x, double y) {
      vertices.push_back(Point3(x + jitter(random), y + jitter(random), jitter(random)));
      return static_cast<int>(vertices.size() - 1);
    };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        faces.push_back({corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)});
        faces.push_back({corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)});
      }
    vertices.push_back(Point3(0, 0, 0));  // fixes the box at exactly n x n
    vertices.push_back(Point3(n, n, 0));
    faces.push_back({static_cast<int>(vertices.size() - 2), static_cast<int>(vertices.size() - 1), 0});
    ScopedUiRecorder ui;
    auto a = tvtest::MakeDocument();
    auto b = tvtest::MakeDocument();
    PMobject* oa = tvtest::AddMeshObject(*a->model, vertices, faces);
    PMobject* ob = tvtest::AddMeshObject(*b->model, vertices, faces);
    tvtest::FinishModel(*a->model);
    tvtest::FinishModel(*b->model);
    const int expected = ReferenceWeld(b->model);
    EXPECT_GT(expected, 0);
    EXPECT_LT(expected, 3 * n * n - 2 * n);  // some ends are too far apart
    EXPECT_EQ(JoinIsolatedEdges(a->model, false), expected) << "round " << round;
    EXPECT_EQ(Shape(oa), Shape(ob)) << "round " << round;
  }
}

// Many copies of one triangle in one object: turned either way, on vertices of their own or
// on a few shared ones, some moved by less than the tolerance (so that merges move the ends of
// edges still waiting), in shuffled list order; a few copies, and hundreds (more than the
// end-point grid reads before it hands over to the groups of identical edges). The weld pairs
// exactly as the plain scan of the edge list does, copies of one edge included.
TEST(EdgeWelding, CopiesOfOneTriangleWeldAsThePlainScanDoes) {
  std::mt19937 random(33);
  for (int round = 0; round < 10; ++round) {
    const int copies = round < 4 ? 40 + 7 * round : 260 + 40 * round;
    const double tol = 1e-6;  // the box is 1 wide
    std::uniform_real_distribution<double> jitter(-0.4 * tol, 0.4 * tol);
    const Point3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0.5, 0.8, 0.3}};
    std::vector<Point3> vertices(corners, corners + 3);  // the shared ones
    std::vector<std::vector<int>> faces;
    for (int k = 0; k < copies; ++k) {
      int at[3] = {0, 1, 2};
      if ((random() % 3) != 0) {
        const bool moved = round % 2 == 1 && (random() & 1);
        for (int c = 0; c < 3; ++c) {
          Point3 p = corners[c];
          if (moved) p = p + Point3(jitter(random), jitter(random), jitter(random));
          vertices.push_back(p);
          at[c] = static_cast<int>(vertices.size() - 1);
        }
      }
      if (random() & 1)
        faces.push_back({at[0], at[2], at[1]});
      else
        faces.push_back({at[0], at[1], at[2]});
    }
    ScopedUiRecorder ui;
    auto a = tvtest::MakeDocument();
    auto b = tvtest::MakeDocument();
    PMobject* oa = tvtest::AddMeshObject(*a->model, vertices, faces);
    PMobject* ob = tvtest::AddMeshObject(*b->model, vertices, faces);
    std::mt19937 order(round);
    std::shuffle(oa->edges.begin(), oa->edges.end(), order);
    order.seed(round);
    std::shuffle(ob->edges.begin(), ob->edges.end(), order);
    tvtest::FinishModel(*a->model);
    tvtest::FinishModel(*b->model);
    const int expected = ReferenceWeld(b->model);
    EXPECT_EQ(JoinIsolatedEdges(a->model, false), expected) << "round " << round;
    EXPECT_EQ(Shape(oa), Shape(ob)) << "round " << round;
  }
}

// Tens of thousands of copies of one triangle, in one object or one per object (a triangle
// repeated on every layer), weld in time that grows like n log n: the test has a time-out of
// its own.
TEST(EdgeWelding, DuplicateTrianglesByTheTensOfThousands) {
  const Point3 corners[3] = {{0.2, 0, 0}, {1.2, 0, 0}, {0.7, 1, 0.3}};
  for (bool onePerObject : {false, true}) {
    const int kCopies = onePerObject ? 20000 : 40000;
    ScopedUiRecorder ui;
    auto doc = tvtest::MakeDocument();
    std::vector<Point3> vertices;
    std::vector<std::vector<int>> faces;
    for (int k = 0; k < kCopies; ++k) {
      const int base = static_cast<int>(vertices.size());
      vertices.insert(vertices.end(), corners, corners + 3);
      // Every tenth copy turned the other way: it welds onto the copy before it.
      if (k % 10 == 9)
        faces.push_back({base, base + 2, base + 1});
      else
        faces.push_back({base, base + 1, base + 2});
      if (onePerObject) {
        tvtest::AddMeshObject(*doc->model, vertices, faces);
        vertices.clear();
        faces.clear();
      }
    }
    if (!onePerObject) tvtest::AddMeshObject(*doc->model, vertices, faces);
    tvtest::FinishModel(*doc->model);
    EXPECT_EQ(JoinIsolatedEdges(doc->model, false), onePerObject ? 0 : 3 * (kCopies / 10));
    EXPECT_TRUE(tvtest::CheckModel(*doc->model, {true, true}));
  }
}

// Pattern edges that named a welded-away edge name the surviving one; layout undo entries too.
TEST(EdgeWelding, PatternEdgesFollowTheSurvivingEdge) {
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  PMobject* o = AddSplitPair(*doc->model);
  tvtest::FinishModel(*doc->model);
  tvtest::LayOutObject(*doc, o, {0, 1});
  for (TKpart* p : doc->sheet->parts)
    for (TKedge* e : p->edges) ASSERT_EQ(e->edge, e->halfedgeA->edge);
  doc->PushLayoutUndo(0);
  ASSERT_EQ(JoinIsolatedEdges(doc->model, false), 1);
  std::vector<TKsheet*> sheets = {doc->sheet};
  for (LayoutSnapshot* s : doc->layoutUndo) sheets.push_back(s->sheet);
  for (TKsheet* sheet : sheets)
    for (TKpart* p : sheet->parts)
      for (TKedge* e : p->edges) {
        EXPECT_EQ(e->edge, e->halfedgeA->edge);
        EXPECT_NE(std::find(o->edges.begin(), o->edges.end(), e->edge), o->edges.end());
      }
}

TEST(EdgeMarks, AllEdgesCutAndCutEdgesForSubdivision) {
  auto doc = tvtest::MakeDocument();
  PMobject* shown = tvtest::AddCube(*doc->model);
  PMobject* hidden = tvtest::AddTetrahedron(*doc->model);
  tvtest::FinishModel(*doc->model);
  MarkAllEdgesCut(doc->model);
  for (PMobject* o : {shown, hidden})
    for (PMedge* e : o->edges) EXPECT_EQ(e->designation, 1);
  EXPECT_EQ(doc->modelUndo.size(), 1u);

  hidden->visible = false;
  shown->edges[0]->designation = 2;
  MarkCutEdgesForSubdivision(doc->model);
  EXPECT_FALSE(shown->edges[0]->subdivMark);
  for (std::size_t i = 1; i < shown->edges.size(); ++i) EXPECT_TRUE(shown->edges[i]->subdivMark);
  for (PMedge* e : hidden->edges) EXPECT_FALSE(e->subdivMark);
}

}  // namespace

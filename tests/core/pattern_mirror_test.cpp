// Mirror-edge pairing, the exploded display positions and the face up vectors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/MirrorPairing.h"
#include "core/pattern/TKsheet.h"
#include "support/CleanUpReference.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

using tvtest::InstalledDocument;

struct Fixture {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  InstalledDocument installed{doc.get()};
};

Point3 At(const PMvertex* v) { return Point3(v->x, v->y, v->z); }

TEST(PatternMirror, BoxCentredOnTheMirrorPlanePairsItsSides) {
  struct Row {
    double shiftPercent;
    int pairs;
  };
  const Row rows[] = {{0.0, 4}, {1e-4, 4}, {1.0, 0}};
  for (const Row& r : rows) {
    Fixture f;
    PMobject* box = tvtest::AddCube(*f.doc->model, 2.0);
    for (PMvertex* v : box->vertices) v->x -= 1.0;  // centred on x = 0
    tvtest::FinishModel(*f.doc->model);
    const double size = f.doc->model->size;
    ASSERT_DOUBLE_EQ(size, 2.0);
    // Shift the half at negative x along y.
    for (PMvertex* v : box->vertices)
      if (v->x < 0) v->y += size * r.shiftPercent / 100.0;
    PairMirrorEdges(f.doc->model);
    int linked = 0;
    for (PMedge* e : box->edges) {
      if (!e->linked) continue;
      ++linked;
      EXPECT_EQ(e->linked->linked, e) << "links are mutual";
      EXPECT_NE(e->linked, e);
      // The partner's ends are this edge's ends mirrored, within the tolerance.
      const Point3 a = At(e->v1), b = At(e->v2);
      Point3 c = At(e->linked->v1), d = At(e->linked->v2);
      c.x = -c.x;
      d.x = -d.x;
      const double tol = 0.005 * size;
      EXPECT_TRUE((Distance(a, c) < tol && Distance(b, d) < tol) || (Distance(a, d) < tol && Distance(b, c) < tol));
    }
    EXPECT_EQ(linked, 2 * r.pairs) << "shift " << r.shiftPercent << " %";
    // The four edges across the plane have their midpoints on it and pair with nothing.
    for (PMedge* e : box->edges)
      if ((e->v1->x < 0) != (e->v2->x < 0)) {
        EXPECT_EQ(e->linked, nullptr);
      }
  }
}

TEST(PatternMirror, PairingClearsOldLinksAndNeedsTwoEdges) {
  Fixture f;
  PMobject* box = tvtest::AddCube(*f.doc->model, 1.0);  // from x = 0 to 1: no mirror image
  tvtest::FinishModel(*f.doc->model);
  for (PMedge* e : box->edges) e->linked = box->edges.front();
  PairMirrorEdges(f.doc->model);
  for (PMedge* e : box->edges) EXPECT_EQ(e->linked, nullptr);
  PMmodel empty(static_cast<PMdoc*>(nullptr));
  PairMirrorEdges(&empty);  // nothing to pair, nothing to sort
}

// Each edge's partner as the plain scan of its key window gives it: the reference for the search
// of wide windows.
std::map<const PMedge*, const PMedge*> ReferenceLinks(PMmodel& model) {
  tvtest::ReferencePairMirrorEdges(&model);
  std::map<const PMedge*, const PMedge*> links;
  for (const PMobject* o : model.objects)
    for (const PMedge* e : o->edges) links[e] = e->linked;
  return links;
}

// Copies of a few triangles on both sides of the plane, exact mirror images and images moved by
// less than the tolerance, turned either way, some on the plane, spread over three objects in
// shuffled order: hundreds of edges share one key, so the windows are wide, and a partner may
// lie far from its edge in the window. Every edge ends with the partner the plain scan gives
// it, the order among equal keys included.
TEST(PatternMirror, WideWindowsOfCopiesPairAsTheScanDoes) {
  std::mt19937 random(11);
  for (int round = 0; round < 6; ++round) {
    Fixture f;
    PMmodel& model = *f.doc->model;
    const Point3 shapes[3][3] = {{{0.2, 0, 0}, {1.2, 0, 0}, {0.7, 1, 0.3}},
                                 {{0.5, 0.5, 0.5}, {1.5, 0.2, 0.1}, {0.9, 1.4, 0.7}},
                                 {{-0.3, 0.1, 0}, {0.3, 0.1, 0}, {0, 1, 0.5}}};  // across the plane
    const double tol = 0.005 * 2.0;  // the box is about 2 wide
    std::uniform_real_distribution<double> jitter(-0.3 * tol, 0.3 * tol);
    std::vector<Point3> v[3];
    std::vector<std::vector<int>> faces[3];
    const int copies = 150 + 40 * round;
    for (int k = 0; k < copies; ++k) {
      const unsigned pick = random();
      const Point3* shape = shapes[pick % 3];
      // Every other round few copies are mirrored, so that a partner is often many places away
      // in its window.
      const unsigned mirrorOneIn = round % 2 ? 2 : 60;
      const bool mirrored = (pick >> 12) % mirrorOneIn == 0, turned = (pick >> 3) & 1, moved = (pick >> 4) % 5 == 0;
      const int object = static_cast<int>((pick >> 8) % 3);
      const int base = static_cast<int>(v[object].size());
      for (int c = 0; c < 3; ++c) {
        Point3 p = shape[c];
        if (mirrored) p.x = -p.x;
        if (moved) p = p + Point3(jitter(random), jitter(random), jitter(random));
        v[object].push_back(p);
      }
      if (mirrored != turned)
        faces[object].push_back({base, base + 2, base + 1});
      else
        faces[object].push_back({base, base + 1, base + 2});
    }
    for (int o = 0; o < 3; ++o) {
      if (faces[o].empty()) continue;
      PMobject* obj = tvtest::AddMeshObject(model, v[o], faces[o]);
      std::shuffle(obj->edges.begin(), obj->edges.end(), random);
    }
    tvtest::FinishModel(model);
    const auto expected = ReferenceLinks(model);
    // On one thread, and on several with ranges of a few edges (odd sizes, a range for every
    // thread, a window running across ranges): the same links.
    const struct {
      unsigned threads;
      std::size_t leastPerThread;
    } settings[] = {{1, 0}, {4, 7}, {3, 101}, {2, 1}};
    for (const auto& setting : settings) {
      SetWorkerThreadLimit(setting.threads, setting.leastPerThread);
      PairMirrorEdges(&model);
      SetWorkerThreadLimit(0);
      int linked = 0, differ = 0;
      for (const PMobject* o : model.objects)
        for (const PMedge* e : o->edges) {
          linked += e->linked != nullptr;
          differ += e->linked != expected.at(e);
        }
      EXPECT_GT(linked, round % 2 ? copies : 0) << "round " << round << ", " << setting.threads << " threads";
      EXPECT_EQ(differ, 0) << "round " << round << ", " << setting.threads << " threads";
    }
  }
}

// Edges whose corners lost their links take no part, wherever they lie among the ranges of the
// threads: the others pair as on one thread.
TEST(PatternMirror, BrokenEdgesAmongThreadsPairNothing) {
  Fixture f;
  PMmodel& model = *f.doc->model;
  std::vector<Point3> v;
  std::vector<std::vector<int>> faces;
  for (int k = 0; k < 40; ++k) {
    const double y = 0.1 * k;
    const int base = static_cast<int>(v.size());
    for (const Point3& p : {Point3(0.5, y, 0), Point3(1.5, y, 0), Point3(1, y + 0.05, 0.5)}) {
      v.push_back(p);
      v.push_back(Point3(-p.x, p.y, p.z));
    }
    faces.push_back({base, base + 2, base + 4});
    faces.push_back({base + 1, base + 5, base + 3});
  }
  PMobject* o = tvtest::AddMeshObject(model, v, faces);
  tvtest::FinishModel(model);
  std::vector<PMedge*> broken;
  for (std::size_t k = 0; k < o->edges.size(); k += 9) broken.push_back(o->edges[k]);
  std::vector<PMhalfedge*> held;
  for (PMedge* e : broken) {
    held.push_back(e->halfA);
    e->halfA = nullptr;
  }
  SetWorkerThreadLimit(1);
  PairMirrorEdges(&model);
  std::map<const PMedge*, const PMedge*> one;
  for (const PMedge* e : o->edges) one[e] = e->linked;
  SetWorkerThreadLimit(4, 5);
  PairMirrorEdges(&model);
  SetWorkerThreadLimit(0);
  int linked = 0;
  for (const PMedge* e : o->edges) {
    EXPECT_EQ(e->linked, one.at(e));
    linked += e->linked != nullptr;
  }
  EXPECT_GT(linked, 0);
  for (const PMedge* e : broken) EXPECT_EQ(e->linked, nullptr);
  for (std::size_t k = 0; k < broken.size(); ++k) broken[k]->halfA = held[k];
}

// A model without extent (every corner at one point) pairs nothing, however many copies.
TEST(PatternMirror, CopiesOfAPointPairNothing) {
  Fixture f;
  std::vector<Point3> v(3 * 3000, Point3(0, 0, 0));
  std::vector<std::vector<int>> faces;
  for (int k = 0; k < 3000; ++k) faces.push_back({3 * k, 3 * k + 1, 3 * k + 2});
  PMobject* o = tvtest::AddMeshObject(*f.doc->model, v, faces);
  tvtest::FinishModel(*f.doc->model);
  PairMirrorEdges(f.doc->model);
  for (const PMedge* e : o->edges) EXPECT_EQ(e->linked, nullptr);
}

// A strip of three unit squares: the first two one part (folded at x = 1), the third another.
struct StripFixture : Fixture {
  PMobject* strip = tvtest::AddSheetPolygons(
      *doc->model, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 0}, {2, 0}, {2, 1}, {1, 1}}, {{2, 0}, {3, 0}, {3, 1}, {2, 1}}});
  StripFixture() {
    for (PMedge* e : strip->edges) e->UpdateGeometry();
    tvtest::LayOutObject(*doc, strip, {0, 0, 1});
  }
  // The corner of face `face` at the model point (x, y, 0).
  PMhalfedge* Corner(int face, double x, double y) {
    for (PMhalfedge* h : strip->faces[face]->corners)
      if (h->vertex->x == x && h->vertex->y == y) return h;
    return nullptr;
  }
};

TEST(PatternMirror, ExplodedLevelZeroKeepsVertices) {
  StripFixture f;
  UpdateExplodedView(f.doc->model, 3);
  UpdateExplodedView(f.doc->model, 0);
  for (PMface* face : f.strip->faces)
    for (PMhalfedge* h : face->corners) EXPECT_EQ(h->exploded, At(h->vertex));
}

TEST(PatternMirror, ExplodedLevelThreePullsOutlineCornersIntoTheirParts) {
  StripFixture f;
  UpdateExplodedView(f.doc->model, 3);
  const double w = 0.075;  // mean edge length 1
  const double s = w / std::sqrt(2.0);
  // Model y is the sheet's -y: the squares lie at model y from -1 to 0.
  struct Row {
    int face;
    double x, y;
    Point3 offset;
  };
  const Row rows[] = {
      {0, 0, 0, {s, -s, 0}},   // outer corner of the first part
      {0, 1, 0, {0, -w, 0}},   // on the fold inside the first part: pulled straight in
      {1, 1, 0, {0, -w, 0}},   // the same fan seen from the other face
      {1, 2, 0, {-s, -s, 0}},  // first part's side of the cut at x = 2
      {2, 2, 0, {s, -s, 0}},   // second part's side: the cut opens
  };
  for (const Row& r : rows) {
    PMhalfedge* h = f.Corner(r.face, r.x, -r.y);
    if (!h) h = f.Corner(r.face, r.x, r.y);
    ASSERT_NE(h, nullptr);
    const Point3 moved = h->exploded - At(h->vertex);
    EXPECT_NEAR(moved.x, r.offset.x, 1e-12) << r.face << " " << r.x;
    EXPECT_NEAR(moved.y, r.offset.y, 1e-12) << r.face << " " << r.x;
    EXPECT_NEAR(moved.z, 0, 1e-12);
  }
}

TEST(PatternMirror, ExplodedLevelSevenShrinksPartsTowardsTheirCentroids) {
  StripFixture f;
  UpdateExplodedView(f.doc->model, 4);
  std::vector<Point3> pulled;
  for (PMhalfedge* h : f.strip->faces[2]->corners) pulled.push_back(h->exploded);
  UpdateExplodedView(f.doc->model, 7);
  const Point3 g(2.5, -0.5, 0);  // centroid of the lone third square
  for (std::size_t i = 0; i < pulled.size(); ++i) {
    const Point3 want = (pulled[i] - g) * 0.76 + g;
    const Point3 got = f.strip->faces[2]->corners[i]->exploded;
    EXPECT_NEAR(got.x, want.x, 1e-12);
    EXPECT_NEAR(got.y, want.y, 1e-12);
  }
}

TEST(PatternMirror, CornersInsideAPartStayOnTheirVertex) {
  Fixture f;
  std::vector<std::vector<Point2>> squares;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) squares.push_back({{i + 0.0, j + 0.0}, {i + 1.0, j + 0.0}, {i + 1.0, j + 1.0}, {i + 0.0, j + 1.0}});
  PMobject* grid = tvtest::AddSheetPolygons(*f.doc->model, squares);
  for (PMedge* e : grid->edges) e->UpdateGeometry();
  tvtest::LayOutObject(*f.doc, grid, {0, 0, 0, 0});
  UpdateExplodedView(f.doc->model, 3);
  int inner = 0;
  for (PMface* face : grid->faces)
    for (PMhalfedge* h : face->corners)
      if (h->vertex->x == 1 && h->vertex->y == -1) {
        ++inner;
        EXPECT_EQ(h->exploded, At(h->vertex));
      }
  EXPECT_EQ(inner, 4);
}

TEST(PatternMirror, UpVectorsExpressWorldUpInTheFacePlane) {
  Fixture f;
  PMobject* cube = tvtest::AddCube(*f.doc->model, 1.0);
  ComputeFaceUpVectors(f.doc->model);
  for (PMface* face : cube->faces) {
    const Point3 p0 = At(face->corners[0]->vertex);
    const Point3 u1 = (At(face->corners[1]->vertex) - p0) * (1.0 / Distance(At(face->corners[1]->vertex), p0));
    const Point3 u2 = (At(face->corners[2]->vertex) - p0) * (1.0 / Distance(At(face->corners[2]->vertex), p0));
    const Point3 v = u1 * face->upCoef[0] + u2 * face->upCoef[1];
    Point3 want(0, 1, 0);
    if (face->normal.y > 0.5) want = Point3(0, 0, -1);   // facing up
    if (face->normal.y < -0.5) want = Point3(0, 0, 1);   // facing down
    EXPECT_NEAR(v.x, want.x, 1e-12);
    EXPECT_NEAR(v.y, want.y, 1e-12);
    EXPECT_NEAR(v.z, want.z, 1e-12);
  }
}

TEST(PatternMirror, DegenerateFacesGetNoUpVector) {
  Fixture f;
  PMobject* o = tvtest::AddMeshObject(*f.doc->model, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {{0, 1, 2}});
  o->faces[0]->upCoef[0] = 5;
  ComputeFaceUpVectors(f.doc->model);
  EXPECT_EQ(o->faces[0]->upCoef[0], 0);
  EXPECT_EQ(o->faces[0]->upCoef[1], 0);
}

}  // namespace

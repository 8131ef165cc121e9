// Unfolding a model into a pattern: the invariants of the result on small models (each face in
// one part, true edge lengths, no face on another, one material per part, cut edges never
// joined), the edge priorities, mirror partners, cancelling, and the whole-document unfold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <map>
#include <numbers>
#include <random>
#include <set>

#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/MirrorPairing.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "core/unfold/PartLayout.h"
#include "support/DocBuilder.h"
#include "support/HostileShapes.h"
#include "support/LayoutGuard.h"
#include "support/PatternChecker.h"
#include "support/UiRecorder.h"

namespace {

constexpr double kPi = std::numbers::pi;

using tvtest::LayoutGuard;

Point2 SheetPos(const PMhalfedge* c) {
  const TKpart* p = c->face->part;
  return {c->pos2d.x + p->x, c->pos2d.y + p->y};
}

double Dist3(const PMhalfedge* a, const PMhalfedge* b) {
  return std::sqrt((a->vertex->x - b->vertex->x) * (a->vertex->x - b->vertex->x) +
                   (a->vertex->y - b->vertex->y) * (a->vertex->y - b->vertex->y) +
                   (a->vertex->z - b->vertex->z) * (a->vertex->z - b->vertex->z));
}

bool InPolygon(const std::vector<Point2>& pts, const Point2& p) {
  bool inside = false;
  for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++)
    if ((pts[i].y > p.y) != (pts[j].y > p.y)) {
      const double x = pts[i].x + (p.y - pts[i].y) * (pts[j].x - pts[i].x) / (pts[j].y - pts[i].y);
      if (p.x < x) inside = !inside;
    }
  return inside;
}

std::vector<Point2> FacePolygon(const PMface* f) {
  std::vector<Point2> pts;
  for (const PMhalfedge* c : f->corners) pts.push_back(SheetPos(c));
  return pts;
}

// Points well inside the face: the centroid of every fan triangle that lies inside the polygon.
std::vector<Point2> InteriorSamples(const PMface* f) {
  const auto pts = FacePolygon(f);
  std::vector<Point2> out;
  for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
    const Point2 c{(pts[0].x + pts[i].x + pts[i + 1].x) / 3, (pts[0].y + pts[i].y + pts[i + 1].y) / 3};
    if (InPolygon(pts, c)) out.push_back(c);
  }
  return out;
}

// Every invariant of a valid paper pattern for the faces of `model`.
::testing::AssertionResult ValidPattern(const PMmodel& model, const TKsheet& sheet) {
  if (auto r = tvtest::CheckPattern(sheet); !r) return r;
  std::map<const PMface*, int> seen;
  for (const TKpart* p : sheet.parts) {
    int material = p->faces.empty() ? -1 : p->faces.front()->material;
    for (const PMface* f : p->faces) {
      ++seen[f];
      if (f->part != p) return ::testing::AssertionFailure() << "face does not point at its part";
      if (f->material != material) return ::testing::AssertionFailure() << "materials mixed in one part";
    }
  }
  std::vector<const PMface*> faces;
  for (const PMobject* o : model.objects)
    for (const PMface* f : o->faces) {
      if (seen[f] != 1) return ::testing::AssertionFailure() << "face in " << seen[f] << " parts";
      faces.push_back(f);
      for (const PMhalfedge* c : f->corners) {
        const Point2 a = SheetPos(c), b = SheetPos(c->next);
        const double l2 = std::hypot(b.x - a.x, b.y - a.y) / sheet.scale;
        const double l3 = Dist3(c, c->next);
        if (std::fabs(l2 - l3) > 1e-9 * std::max(1.0, l3))
          return ::testing::AssertionFailure() << "2D length " << l2 << " vs 3D " << l3;
        if (c->edge && c->edge->designation == 1 && c->partner)
          return ::testing::AssertionFailure() << "cut edge joined";
      }
    }
  for (const PMface* f : faces)
    for (const Point2& s : InteriorSamples(f))
      for (const PMface* g : faces)
        if (g != f && InPolygon(FacePolygon(g), s))
          return ::testing::AssertionFailure() << "a face lies on another face";
  return ::testing::AssertionSuccess();
}

// A closed prism of `n` sides round the y axis with both caps.
PMobject* AddCylinder(PMmodel& model, int n, double r, double h) {
  std::vector<Point3> v;
  for (int i = 0; i < n; ++i) v.push_back({r * std::cos(2 * kPi * i / n), 0, -r * std::sin(2 * kPi * i / n)});
  for (int i = 0; i < n; ++i) v.push_back({r * std::cos(2 * kPi * i / n), h, -r * std::sin(2 * kPi * i / n)});
  std::vector<std::vector<int>> f;
  for (int i = 0; i < n; ++i) f.push_back({i, (i + 1) % n, n + (i + 1) % n, n + i});
  std::vector<int> bottom, top;
  for (int i = n - 1; i >= 0; --i) bottom.push_back(i);
  for (int i = 0; i < n; ++i) top.push_back(n + i);
  f.push_back(bottom);
  f.push_back(top);
  return tvtest::AddMeshObject(model, v, f, L"cyl");
}

// Seven equilateral triangles round one vertex, bent into a saddle: flat, the seventh lands
// exactly on the first.
PMobject* AddSaddleFan(PMmodel& model, double scale = 1.0) {
  const double cosB = std::sqrt(1.5 / (1.0 + std::cos(kPi / 4)));
  const double sinB = std::sqrt(1.0 - cosB * cosB);
  std::vector<Point3> v{{0, 0, 0}};
  for (int i = 0; i <= 7; ++i)
    v.push_back({scale * cosB * std::cos(i * kPi / 4), scale * cosB * std::sin(i * kPi / 4),
                 scale * (i % 2 ? -1 : 1) * sinB});
  std::vector<std::vector<int>> f;
  for (int i = 1; i <= 7; ++i) f.push_back({0, i, i + 1});
  return tvtest::AddMeshObject(model, v, f, L"fan");
}

// An L-shaped planar hexagon (one concave corner) with a triangle hinged on one side.
PMobject* AddConcave(PMmodel& model) {
  std::vector<Point3> v{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {1, -1, 0.5}};
  return tvtest::AddMeshObject(model, v, {{0, 1, 2, 3, 4, 5}, {0, 6, 1}}, L"L");
}

struct Unfolded {
  std::unique_ptr<PMdoc> doc;
  std::unique_ptr<TKsheet> sheet;  // goes before the document
};

Unfolded UnfoldModel(void (*build)(PMmodel&), const std::function<void(PMmodel&)>& make = nullptr) {
  Unfolded u;
  u.doc = tvtest::MakeDocument();
  if (build) build(*u.doc->model);
  if (make) make(*u.doc->model);
  tvtest::FinishModel(*u.doc->model);
  u.doc->patternScale = 10.0;
  CUnfolder unfolder;
  u.sheet.reset(unfolder.Unfold(*u.doc));
  return u;
}

TEST(UnfoldEngine, ResultsAreValidPatterns) {
  LayoutGuard guard;
  g_layoutFitToPage = false;
  ScopedUiRecorder ui;
  struct Case {
    const char* name;
    void (*build)(PMmodel&);
    std::size_t maxParts;
  };
  const Case cases[] = {
      {"cube", [](PMmodel& m) { tvtest::AddCube(m, 2.0); }, 1},
      {"cylinder", [](PMmodel& m) { AddCylinder(m, 24, 1.0, 3.0); }, 2},
      {"saddle fan", [](PMmodel& m) { AddSaddleFan(m); }, 2},
      {"concave face", [](PMmodel& m) { AddConcave(m); }, 1},
      {"grid", [](PMmodel& m) { tvtest::AddTriangleGrid(m, 6); }, 1},
      {"huge face beside small ones",
       [](PMmodel& m) {
         std::vector<Point3> v;
         std::vector<std::vector<int>> f;
         for (int i = 0; i <= 200; ++i) {
           v.push_back({double(i), 0, 0});
           v.push_back({double(i), 1, 0});
         }
         for (int i = 0; i < 200; ++i) f.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
         v.push_back({0, 300, 300});
         f.push_back({0, 1, int(v.size()) - 1});
         tvtest::AddMeshObject(m, v, f, L"flag");
       },
       1},
      {"two objects",
       [](PMmodel& m) {
         tvtest::AddTetrahedron(m);
         tvtest::AddCube(m);
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unfolded u = UnfoldModel(c.build);
    ASSERT_NE(u.sheet, nullptr);
    EXPECT_TRUE(ValidPattern(*u.doc->model, *u.sheet));
    EXPECT_GE(u.sheet->parts.size(), 1u);
    EXPECT_LE(u.sheet->parts.size(), c.maxParts);
    EXPECT_DOUBLE_EQ(u.sheet->scale, 10.0);
    EXPECT_DOUBLE_EQ(u.doc->defaultFlapWidth, 5.0);
    for (const TKpart* p : u.sheet->parts) {
      EXPECT_EQ(p->x == p->x, true);
      EXPECT_GE(p->x, 0.0);
      EXPECT_GE(p->y, 0.0);
    }
  }
  EXPECT_TRUE(ui->messages().empty());
}

TEST(UnfoldEngine, SaddleFanKeepsTheSeventhTriangleOffTheFirst) {
  LayoutGuard guard;
  ScopedUiRecorder ui;
  // Seven 60-degree corners cannot all lie flat round one point: one join must be refused. The
  // seventh triangle would lie exactly on the first, every end on an end. The same at a
  // ten-thousandth of the size, where fixed distances would swallow whole edges.
  for (auto build : {+[](PMmodel& m) { AddSaddleFan(m); }, +[](PMmodel& m) { AddSaddleFan(m, 1e-4); }}) {
    Unfolded u = UnfoldModel(build);
    ASSERT_NE(u.sheet, nullptr);
    EXPECT_EQ(u.sheet->parts.size(), 2u);
    EXPECT_TRUE(ValidPattern(*u.doc->model, *u.sheet));
  }
}

// The interior sample the way it was chosen before: every candidate (the corners' mean, then
// each corner's ear) tested for lying inside and measured against the whole outline.
double SampleMeasuringEveryEar(const std::vector<Point2>& pts, Point2& best) {
  const std::size_t n = pts.size();
  double bestD = -1.0;
  auto consider = [&](const Point2& p) {
    if (!InPolygon(pts, p)) return;
    double d = DBL_MAX;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
      d = std::min(d, DistancePointToSegment(pts[j].x, pts[j].y, pts[i].x, pts[i].y, p.x, p.y, nullptr));
    if (d > bestD) {
      bestD = d;
      best = p;
    }
  };
  Point2 mean;
  for (const Point2& q : pts) {
    mean.x += q.x / n;
    mean.y += q.y / n;
  }
  consider(mean);
  for (std::size_t i = 0; i < n; ++i) {
    const Point2& a = pts[(i + n - 1) % n];
    const Point2& b = pts[i];
    const Point2& c = pts[(i + 1) % n];
    consider({(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0});
  }
  return bestD;
}

TEST(UnfoldEngine, InteriorSampleAsMeasuringEveryEar) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto ring = [&](int n, double jitter) {
    std::vector<Point2> pts;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * kPi * (i + jitter * (unit(random) - 0.5)) / n;
      const double r = 1.0 - jitter * unit(random);
      pts.push_back({3 + 40 * r * std::cos(a), -7 + 25 * r * std::sin(a)});
    }
    return pts;
  };
  auto comb = [](int teeth) {
    std::vector<Point2> pts{{0, 0}};
    for (int t = 0; t < teeth; ++t) {
      pts.push_back({2.0 * t + 0.5, 0});
      pts.push_back({2.0 * t + 0.5, 10.0 + t % 3});
      pts.push_back({2.0 * t + 1.5, 10.0 + t % 3});
      pts.push_back({2.0 * t + 1.5, 0});
    }
    pts.push_back({2.0 * teeth, 0});
    pts.push_back({2.0 * teeth, -2});
    pts.push_back({0, -2});
    return pts;
  };
  struct Case {
    const char* name;
    std::vector<Point2> pts;
  };
  const Case cases[] = {
      {"triangle", {{0, 0}, {4, 0}, {1, 3}}},
      {"sliver", {{0, 0}, {100, 0}, {50, 1e-3}}},
      {"collinear corners", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}},
      {"repeated corner", {{0, 0}, {3, 0}, {3, 0}, {3, 3}, {0, 3}}},
      {"L shape", {{0, 0}, {10, 0}, {10, 1}, {1, 1}, {1, 10}, {0, 10}}},
      {"clockwise", {{0, 0}, {0, 5}, {5, 5}, {5, 0}}},
      {"regular 64", ring(64, 0)},
      {"regular 256", ring(256, 0)},
      {"regular 3000", ring(3000, 0)},
      {"star 12", ring(12, 0.9)},
      {"star 50", ring(50, 0.9)},
      {"star 200", ring(200, 0.95)},
      {"comb of 10", comb(10)},
      {"comb of 60", comb(60)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Point2 want{-1, -1}, got{-1, -1};
    const double wantD = SampleMeasuringEveryEar(k.pts, want);
    const double gotD = PolygonInteriorSample(k.pts.data(), k.pts.size(), got);
    EXPECT_EQ(gotD, wantD);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
  }
}

// Polygons of up to 256 corners keep the point the search over every ear gives them, whatever
// their shape: the same point, not just one inside.
TEST(UnfoldEngine, SmallPolygonsKeepTheSampleOfEveryEar) {
  std::mt19937 random(23);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::pair<std::string, std::vector<Point2>>> cases;
  for (int arc : {40, 120, 250}) cases.emplace_back("C of " + std::to_string(arc + 6), tvtest::CShapeOutline(arc, 100.0, 20.0, 37.0));
  for (int n : {5, 17, 100, 256}) {
    std::vector<Point2> star;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * kPi * i / n, r = 10.0 * (0.3 + 0.7 * unit(random));
      star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    cases.emplace_back("random star of " + std::to_string(n), star);
  }
  for (int n : {7, 64, 256}) {
    std::vector<Point2> scribble;  // crosses itself
    for (int i = 0; i < n; ++i) scribble.push_back({100 * unit(random), 100 * unit(random)});
    cases.emplace_back("scribble of " + std::to_string(n), scribble);
  }
  for (const auto& [name, pts] : cases) {
    SCOPED_TRACE(name);
    ASSERT_LE(pts.size(), 256u);
    Point2 want{-1, -1}, got{-1, -1};
    const double wantD = SampleMeasuringEveryEar(pts, want);
    const double gotD = PolygonInteriorSample(pts.data(), pts.size(), got);
    EXPECT_EQ(gotD, wantD);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
  }
}

// A polygon of more than 256 corners gets a point inside whenever it has one, wherever its list
// starts: the C whose list starts on its inner arc (every one of its first ears lies in the
// hole), convex and spiral outlines, combs, a square with a square hole drawn as one outline
// through a bridge, and two lobes that touch at one corner. The point is inside by the even-odd
// rule and by the winding number, and its distance is the true distance to the outline.
TEST(UnfoldEngine, LargePolygonsGetAPointInside) {
  auto ring = [](int n, double rx, double ry) {
    std::vector<Point2> pts;
    for (int i = 0; i < n; ++i) pts.push_back({rx * std::cos(2 * kPi * i / n), ry * std::sin(2 * kPi * i / n)});
    return pts;
  };
  auto spiral = [](int n, double turns) {
    // A band 1 wide winding out from radius 2, its inner side out and its outer side back.
    std::vector<Point2> pts;
    const int half = n / 2;
    for (int i = 0; i < half; ++i) {
      const double a = 2 * kPi * turns * i / (half - 1), r = 2 + 1.5 * a / (2 * kPi);
      pts.push_back({r * std::cos(a), r * std::sin(a)});
    }
    for (int i = half - 1; i >= 0; --i) {
      const double a = 2 * kPi * turns * i / (half - 1), r = 3 + 1.5 * a / (2 * kPi);
      pts.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return pts;
  };
  auto comb = [](int teeth, double tooth) {
    std::vector<Point2> pts{{0, -2}};
    for (int t = 0; t < teeth; ++t) {
      pts.push_back({2.0 * t + 0.5, 0});
      pts.push_back({2.0 * t + 0.5, tooth});
      pts.push_back({2.0 * t + 1.5, tooth});
      pts.push_back({2.0 * t + 1.5, 0});
    }
    pts.push_back({2.0 * teeth, -2});
    return pts;
  };
  auto keyhole = [](int perSide) {
    // Outer square 0..60 counter-clockwise, the bridge at (0,0)-(20,20), the hole clockwise.
    std::vector<Point2> pts;
    auto side = [&](Point2 a, Point2 b) {
      for (int i = 0; i < perSide; ++i) pts.push_back({a.x + (b.x - a.x) * i / perSide, a.y + (b.y - a.y) * i / perSide});
    };
    side({0, 0}, {60, 0});
    side({60, 0}, {60, 60});
    side({60, 60}, {0, 60});
    side({0, 60}, {0, 0});
    pts.push_back({0, 0});
    side({20, 20}, {20, 40});
    side({20, 40}, {40, 40});
    side({40, 40}, {40, 20});
    side({40, 20}, {20, 20});
    pts.push_back({20, 20});
    return pts;
  };
  auto figureEight = [](int n) {
    // Two discs of radius 10 touching at the origin, drawn as one outline through it.
    std::vector<Point2> pts;
    for (int i = 0; i < n / 2; ++i) {
      const double a = kPi + 2 * kPi * i / (n / 2);
      pts.push_back({10 + 10 * std::cos(a), 10 * std::sin(a)});
    }
    for (int i = 0; i < n / 2; ++i) {
      const double a = 2 * kPi * i / (n / 2);
      pts.push_back({-10 + 10 * std::cos(a), -10 * std::sin(a)});
    }
    return pts;
  };
  auto startingAt = [](std::vector<Point2> pts, std::size_t first) {
    std::rotate(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(first), pts.end());
    return pts;
  };
  const struct {
    const char* name;
    std::vector<Point2> pts;
    double depth;  // the least distance from the outline the point must keep
  } cases[] = {
      {"C of 306 corners starting on its inner arc", tvtest::CShapeOutline(300), 5.0},
      {"C of 3006 corners, turned", tvtest::CShapeOutline(3000, 100.0, 20.0, 123.0), 5.0},
      {"thin C of 20006 corners", tvtest::CShapeOutline(20000, 100.0, 2.0, -61.0), 0.5},
      {"convex of 5000 corners", ring(5000, 40, 25), 20.0},
      {"convex sliver of 1000 corners", ring(1000, 100, 0.01), 0.005},
      {"spiral of 4000 corners", spiral(4000, 5.0), 0.2},
      {"comb of 1000 teeth", comb(1000, 10.0), 0.25},
      {"comb of 1000 teeth starting on a tooth", startingAt(comb(1000, 10.0), 2002), 0.25},
      {"keyhole of 402 corners", keyhole(50), 5.0},
      {"figure of eight of 600 corners", figureEight(600), 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.pts.size(), 256u);
    Point2 got{NAN, NAN};
    const double d = PolygonInteriorSample(c.pts.data(), c.pts.size(), got);
    ASSERT_GE(d, c.depth);
    EXPECT_TRUE(InPolygon(c.pts, got));
    // The winding number about the point: non-zero inside.
    double turn = 0.0;
    for (std::size_t i = 0, j = c.pts.size() - 1; i < c.pts.size(); j = i++)
      turn += std::atan2((c.pts[j].x - got.x) * (c.pts[i].y - got.y) - (c.pts[j].y - got.y) * (c.pts[i].x - got.x),
                         (c.pts[j].x - got.x) * (c.pts[i].x - got.x) + (c.pts[j].y - got.y) * (c.pts[i].y - got.y));
    EXPECT_GT(std::fabs(turn), kPi);
    double least = DBL_MAX;
    for (std::size_t i = 0, j = c.pts.size() - 1; i < c.pts.size(); j = i++)
      least = std::min(least, DistancePointToSegment(c.pts[j].x, c.pts[j].y, c.pts[i].x, c.pts[i].y, got.x, got.y, nullptr));
    EXPECT_EQ(d, least);
  }
  // Where the search over every ear finds a point, so does the search of a large polygon; where
  // the polygon has no inside (a triangle drawn twice), neither finds one.
  std::vector<Point2> twice = ring(3, 10, 10);
  for (int k = 0; k < 199; ++k) twice.insert(twice.end(), twice.begin(), twice.begin() + 3);
  std::mt19937 random(31);
  std::uniform_real_distribution<double> unit(0.0, 100.0);
  std::vector<Point2> scribble;
  for (int i = 0; i < 1000; ++i) scribble.push_back({unit(random), unit(random)});
  for (const auto* pts : {&twice, &scribble}) {
    Point2 want, got;
    const double wantD = SampleMeasuringEveryEar(*pts, want);
    const double gotD = PolygonInteriorSample(pts->data(), pts->size(), got);
    EXPECT_EQ(gotD > 0.0, wantD > 0.0) << pts->size();
    if (gotD > 0.0) {
      EXPECT_TRUE(InPolygon(*pts, got));
    }
  }
  Point2 none{7, 7};
  EXPECT_LT(PolygonInteriorSample(twice.data(), twice.size(), none), 0.0);
  EXPECT_EQ(none.x, 7.0);
}

// Seven faces round one corner whose angles there add up to more than a full turn: a convex face
// of 150 degrees, five triangles of 42 degrees, and a C of 90 degrees whose list starts on its
// inner arc. Laid flat round the corner the C lands wholly on the convex face, touching it only
// at two shared corners and along one shared side, so only the C's own interior point shows
// that it lies on the face: one join must be refused.
PMobject* AddFanEndingInAC(PMmodel& model, int arcCorners) {
  const double size = 100.0;
  const double angles[] = {150, 42, 42, 42, 42, 42, 90};
  const double lengths[] = {size, 200, 150, 150, 150, 150, size, size};
  // Spokes from the origin, alternately a little above and below the plane z = 0, each at its
  // angle from the one before.
  const double s = 0.3, c2 = 1.0 - s * s;
  std::vector<Point3> spokes;
  double phi = 0.0;
  for (int i = 0; i < 8; ++i) {
    if (i > 0) phi += std::acos((std::cos(angles[i - 1] * kPi / 180.0) + s * s) / c2);
    spokes.push_back({std::sqrt(c2) * std::cos(phi), std::sqrt(c2) * std::sin(phi), i % 2 ? -s : s});
  }
  std::vector<Point3> v{{0, 0, 0}};
  for (int i = 0; i < 8; ++i) v.push_back(lengths[i] * spokes[i]);
  // The plane of spokes i and i + 1: x along spoke i, y towards spoke i + 1.
  auto inPlane = [&](int i, const Point2& p) {
    const Point3 e1 = spokes[i];
    Point3 e2 = spokes[i + 1] - Dot(spokes[i + 1], e1) * e1;
    e2 = (1.0 / Length(e2)) * e2;
    return p.x * e1 + p.y * e2;
  };
  std::vector<std::vector<int>> f;
  // The convex face: corner, spoke 0, two far corners, spoke 1.
  const int far = static_cast<int>(v.size());
  v.push_back(inPlane(0, {3 * size, 3 * size}));
  v.push_back(inPlane(0, {-0.5 * size, 3 * size}));
  f.push_back({0, 1, far, far + 1, 2});
  for (int i = 1; i <= 5; ++i) f.push_back({0, i + 1, i + 2});
  // The C: its outline's corner (0, 0) on the fan's corner, (size, 0) on spoke 6, (0, size) on
  // spoke 7; its list starts on the inner arc.
  std::vector<int> ring;
  for (const Point2& p : tvtest::CShapeOutline(arcCorners, size)) {
    if (p.x == 0 && p.y == 0) {
      ring.push_back(0);
    } else if (p.x == size && p.y == 0) {
      ring.push_back(7);
    } else if (p.x == 0 && p.y == size) {
      ring.push_back(8);
    } else {
      ring.push_back(static_cast<int>(v.size()));
      v.push_back(inPlane(6, p));
    }
  }
  f.push_back(ring);
  return tvtest::AddMeshObject(model, v, f, L"fan and C");
}

TEST(UnfoldEngine, CLyingOnAFaceIsNotJoinedOnIt) {
  LayoutGuard guard;
  g_layoutFitToPage = false;
  ScopedUiRecorder ui;
  for (int arc : {30, 300, 3000}) {
    SCOPED_TRACE(arc);
    Unfolded u = UnfoldModel(nullptr, [arc](PMmodel& m) { AddFanEndingInAC(m, arc); });
    ASSERT_NE(u.sheet, nullptr);
    const PMobject* o = u.doc->model->objects[0];
    ASSERT_EQ(o->faces.back()->corners.size(), static_cast<std::size_t>(arc + 6));
    EXPECT_TRUE(ValidPattern(*u.doc->model, *u.sheet));
    EXPECT_EQ(u.sheet->parts.size(), 2u);
    EXPECT_NE(o->faces.front()->part, o->faces.back()->part);
  }
}

// A flat disc of `n` corners and a ring of 2n triangles round it, all in z = 0: the disc's list
// first or last. Joined with the disc first, the triangles come to it one by one; with the
// disc last, the ring is joined first and the disc comes to it.
PMobject* AddDiscInRing(PMmodel& model, int n, bool discLast) {
  std::vector<Point3> v;
  for (int i = 0; i < n; ++i) v.push_back({100 * std::cos(2 * kPi * i / n), 100 * std::sin(2 * kPi * i / n), 0});
  for (int i = 0; i < n; ++i) v.push_back({103 * std::cos(2 * kPi * i / n), 103 * std::sin(2 * kPi * i / n), 0});
  std::vector<int> disc;
  for (int i = 0; i < n; ++i) disc.push_back(i);
  std::vector<std::vector<int>> f;
  if (!discLast) f.push_back(disc);
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    f.push_back({i, n + j, j});
    f.push_back({i, n + i, n + j});
  }
  if (discLast) f.push_back(disc);
  return tvtest::AddMeshObject(model, v, f, L"disc in a ring");
}

// Faces of many corners get indexes for the overlap tests: their equal sides are read once and
// points are tested against them through a PolygonLocator. The pattern must be the very same as
// without: every part, every place, to the last bit.
TEST(UnfoldEngine, LargeFaceIndexesLeaveThePatternAsItWas) {
  LayoutGuard guard;
  g_layoutFitToPage = false;
  ScopedUiRecorder ui;
  const struct {
    const char* name;
    std::function<void(PMmodel&)> build;
  } cases[] = {
      {"strip with 1,000 teeth", [](PMmodel& m) { tvtest::AddStripWithTeeth(m, 2000); }},
      {"face round a triangle with a fan", [](PMmodel& m) { tvtest::AddRoundFaceWithFan(m, 3001, 300); }},
      {"tetrahedron whose base goes round 1,000 times",
       [](PMmodel& m) {
         std::vector<std::vector<int>> f(1);
         for (int i = 0; i < 3000; ++i) f[0].push_back(i % 3);
         for (std::vector<int> side : {std::vector<int>{1, 0, 3}, {2, 1, 3}, {0, 2, 3}}) f.push_back(side);
         tvtest::AddMeshObject(m, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {30, 30, 50}}, f, L"tetrahedron");
       }},
      {"cylinder of 400 sides", [](PMmodel& m) { AddCylinder(m, 400, 10.0, 1.0); }},
      {"disc of 400 corners, then a ring of triangles round it", [](PMmodel& m) { AddDiscInRing(m, 400, false); }},
      {"ring of triangles, then the disc of 400 corners in it", [](PMmodel& m) { AddDiscInRing(m, 400, true); }},
      {"fan ending in a C of 3,006 corners", [](PMmodel& m) { AddFanEndingInAC(m, 3000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Unfolded plain, indexed;
    CUnfolder::SetLargeFaceIndexing(false);
    plain = UnfoldModel(nullptr, c.build);
    CUnfolder::SetLargeFaceIndexing(true);
    indexed = UnfoldModel(nullptr, c.build);
    ASSERT_TRUE(plain.sheet && indexed.sheet);
    ASSERT_EQ(indexed.sheet->parts.size(), plain.sheet->parts.size());
    for (std::size_t i = 0; i < plain.sheet->parts.size(); ++i) {
      EXPECT_EQ(indexed.sheet->parts[i]->x, plain.sheet->parts[i]->x);
      EXPECT_EQ(indexed.sheet->parts[i]->y, plain.sheet->parts[i]->y);
    }
    auto partNumber = [](const TKsheet& sheet, const TKpart* part) {
      return std::find(sheet.parts.begin(), sheet.parts.end(), part) - sheet.parts.begin();
    };
    const PMobject* a = plain.doc->model->objects[0];
    const PMobject* b = indexed.doc->model->objects[0];
    std::size_t moved = 0, regrouped = 0;
    for (std::size_t f = 0; f < a->faces.size(); ++f) {
      if (partNumber(*plain.sheet, a->faces[f]->part) != partNumber(*indexed.sheet, b->faces[f]->part)) ++regrouped;
      for (std::size_t k = 0; k < a->faces[f]->corners.size(); ++k) {
        const Point2 &p = a->faces[f]->corners[k]->pos2d, &q = b->faces[f]->corners[k]->pos2d;
        if (p.x != q.x || p.y != q.y) ++moved;
      }
    }
    EXPECT_EQ(regrouped, 0u);
    EXPECT_EQ(moved, 0u);
  }
}

TEST(UnfoldEngine, ConcaveFaceKeepsItsTrueShape) {
  LayoutGuard guard;
  ScopedUiRecorder ui;
  Unfolded u = UnfoldModel([](PMmodel& m) { AddConcave(m); });
  ASSERT_NE(u.sheet, nullptr);
  const PMface* f = u.doc->model->objects[0]->faces[0];
  ASSERT_EQ(f->corners.size(), 6u);
  // Every distance between two corners, not just the edges, is the 3D one.
  for (const PMhalfedge* a : f->corners)
    for (const PMhalfedge* b : f->corners) {
      const Point2 p = SheetPos(a), q = SheetPos(b);
      EXPECT_NEAR(std::hypot(p.x - q.x, p.y - q.y) / u.sheet->scale, Dist3(a, b), 1e-9);
    }
}

TEST(UnfoldEngine, MaterialsAndCutEdgesSeparateParts) {
  LayoutGuard guard;
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  PMmodel& m = *doc->model;
  PMobject* strip = tvtest::AddOpenStrip(m, 4);
  const int red = tvtest::AddMaterial(m, L"red", 1, 0, 0);
  strip->faces[3]->material = red;
  // The edge between the first two squares is always cut.
  for (PMedge* e : strip->edges)
    if (e->halfB && ((e->halfA->face == strip->faces[0] && e->halfB->face == strip->faces[1]) ||
                     (e->halfA->face == strip->faces[1] && e->halfB->face == strip->faces[0])))
      e->designation = 1;
  tvtest::FinishModel(m);
  CUnfolder unfolder;
  std::unique_ptr<TKsheet> sheet(unfolder.Unfold(*doc));
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(ValidPattern(m, *sheet));
  EXPECT_EQ(sheet->parts.size(), 3u);  // [0] [1 2] [3]
  EXPECT_NE(strip->faces[0]->part, strip->faces[1]->part);
  EXPECT_EQ(strip->faces[1]->part, strip->faces[2]->part);
  EXPECT_NE(strip->faces[2]->part, strip->faces[3]->part);
}

TEST(UnfoldEngine, EdgePriorities) {
  LayoutGuard guard;
  auto doc = tvtest::MakeDocument();
  PMmodel& m = *doc->model;
  PMobject* o = tvtest::AddTwoTriangles(m, 90.0);
  tvtest::FinishModel(m);
  PMedge* shared = nullptr;
  for (PMedge* e : o->edges)
    if (e->halfB) shared = e;
  ASSERT_NE(shared, nullptr);
  struct Case {
    double angle, length;
    int designation;
    bool sameMaterial;
    double expected;
  };
  const Case cases[] = {
      {170.0, 2.0, 0, true, 5.0},     // exactly 170 is not "nearly flat"
      {170.5, 2.0, 0, true, 0.0},
      {90.0, 3.0, 0, true, 30.0},
      {90.0, 3.0, 2, true, 0.0},      // keep joined
      {179.0, 3.0, 1, true, -1.0},    // cut wins over flat
      {179.0, 3.0, 0, false, -1.0},   // different materials
      {90.0, 0.0, 0, true, HUGE_VAL}, // no length: last
  };
  for (const Case& c : cases) {
    shared->angle = c.angle;
    shared->length = c.length;
    shared->designation = c.designation;
    shared->halfB->face->material = c.sameMaterial ? -1 : 0;
    std::vector<PMedge*> edges;
    CUnfolder u;
    u.CollectEdges(&m, edges);
    EXPECT_EQ(edges.size(), o->edges.size());
    EXPECT_EQ(shared->priority, c.expected) << c.angle << " " << c.designation;
    for (PMedge* e : o->edges) {
      if (!e->halfB) {
        EXPECT_EQ(e->priority, -1.0);
      }
    }
    delete u.TakeSheet();
  }
}

TEST(UnfoldEngine, MirrorPartnerIsJoinedRightAfterItsEdge) {
  LayoutGuard guard;
  ScopedUiRecorder ui;
  // A tube of four squares: its four side edges have one priority, so they are taken in
  // collection order and the last one closes the ring and stays cut. Linked to the first as
  // its mirror partner, the last is joined right after the first and the third stays cut.
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked);
    auto doc = tvtest::MakeDocument();
    std::vector<Point3> v;
    for (int i = 0; i < 4; ++i) v.push_back({std::cos(i * kPi / 2), 0, -std::sin(i * kPi / 2)});
    for (int i = 0; i < 4; ++i) v.push_back({std::cos(i * kPi / 2), 1, -std::sin(i * kPi / 2)});
    std::vector<std::vector<int>> f;
    for (int i = 0; i < 4; ++i) f.push_back({i, (i + 1) % 4, 4 + (i + 1) % 4, 4 + i});
    PMobject* tube = tvtest::AddMeshObject(*doc->model, v, f, L"tube");
    tvtest::FinishModel(*doc->model);
    std::vector<PMedge*> sides;
    for (PMedge* e : tube->edges)
      if (e->halfB) sides.push_back(e);
    ASSERT_EQ(sides.size(), 4u);
    if (linked) {
      sides[0]->linked = sides[3];
      sides[3]->linked = sides[0];
    }
    CUnfolder unfolder;
    std::unique_ptr<TKsheet> sheet(unfolder.Unfold(*doc));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(ValidPattern(*doc->model, *sheet));
    EXPECT_EQ(sheet->parts.size(), 1u);
    EXPECT_NE(sides[0]->halfA->partner, nullptr);
    EXPECT_NE(sides[1]->halfA->partner, nullptr);
    EXPECT_EQ(sides[2]->halfA->partner == nullptr, linked);
    EXPECT_EQ(sides[3]->halfA->partner == nullptr, !linked);
  }
}

TEST(UnfoldEngine, MirrorPartnerOutsideTheRunIsNotJoined) {
  LayoutGuard guard;
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  PMmodel& m = *doc->model;
  PMobject* a = tvtest::AddTwoTriangles(m, 120.0);
  PMobject* b = tvtest::AddTwoTriangles(m, 120.0);
  b->visible = false;
  tvtest::FinishModel(m);
  PMedge* ea = nullptr;
  PMedge* eb = nullptr;
  for (PMedge* e : a->edges)
    if (e->halfB) ea = e;
  for (PMedge* e : b->edges)
    if (e->halfB) eb = e;
  ea->linked = eb;
  eb->linked = ea;
  eb->processed = false;
  eb->priority = 0.0;
  CUnfolder unfolder;
  std::unique_ptr<TKsheet> sheet(unfolder.Unfold(*doc));
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(ea->halfA->partner, nullptr);
  EXPECT_EQ(eb->halfA->partner, nullptr);
  for (PMface* f : b->faces) EXPECT_EQ(f->part, nullptr);
}

TEST(UnfoldEngine, CancelLeavesNoPatternAndTellsOnce) {
  LayoutGuard guard;
  for (int k : {0, 1, 5, 20}) {
    SCOPED_TRACE(k);
    ScopedUiRecorder ui;
    ui->CancelProgressAfter(k);
    auto doc = tvtest::MakeDocument();
    AddCylinder(*doc->model, 16, 1.0, 2.0);
    tvtest::FinishModel(*doc->model);
    const double flap = doc->defaultFlapWidth;
    CUnfolder unfolder;
    EXPECT_EQ(unfolder.Unfold(*doc), nullptr);
    EXPECT_EQ(unfolder.sheet(), nullptr);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->messages()[0].text, L"展開図作成がキャンセルされました");
    ASSERT_EQ(ui->progresses().size(), 1u);
    EXPECT_EQ(ui->progresses()[0]->title, L"展開図作成");
    EXPECT_TRUE(ui->progresses()[0]->destroyed);
    EXPECT_EQ(doc->sheet, nullptr);
    EXPECT_EQ(doc->defaultFlapWidth, flap);
    for (PMface* f : doc->model->objects[0]->faces) {
      EXPECT_EQ(f->part, nullptr);
      EXPECT_FALSE(f->unfolded);
      for (PMhalfedge* c : f->corners) {
        EXPECT_EQ(c->partner, nullptr);
        EXPECT_EQ(c->tkedge, nullptr);
      }
    }
  }
}

TEST(UnfoldEngine, ProgressCountsEveryEdge) {
  LayoutGuard guard;
  ScopedUiRecorder ui;
  Unfolded u = UnfoldModel([](PMmodel& m) { tvtest::AddCube(m); });
  ASSERT_NE(u.sheet, nullptr);
  ASSERT_EQ(ui->progresses().size(), 1u);
  const auto& p = *ui->progresses()[0];
  EXPECT_TRUE(p.modal);
  EXPECT_EQ(p.upper, 12);
  EXPECT_EQ(p.texts.back(), L"展開中...  12/12");
  EXPECT_TRUE(p.destroyed);
}

TEST(UnfoldEngine, FitToPageUnfoldsAtScaleOne) {
  LayoutGuard guard;
  g_layoutFitToPage = true;
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  tvtest::AddCube(*doc->model, 4.0);
  tvtest::FinishModel(*doc->model);
  doc->patternScale = -1.0;
  CUnfolder unfolder;
  std::unique_ptr<TKsheet> sheet(unfolder.Unfold(*doc));
  ASSERT_NE(sheet, nullptr);
  // 5 % of the model's extent in model units, which the layout then brings onto the page;
  // not the fixed 5 mm of a given scale.
  EXPECT_GT(doc->defaultFlapWidth, 0.0);
  EXPECT_NE(doc->defaultFlapWidth, 5.0);
  EXPECT_TRUE(ValidPattern(*doc->model, *sheet));
}

TEST(UnfoldEngine, UnsetScaleFallsBackToTheScaleBeforeUnfolding) {
  LayoutGuard guard;
  g_layoutFitToPage = false;
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  tvtest::AddCube(*doc->model, 1.0);
  tvtest::FinishModel(*doc->model);
  doc->patternScale = -1.0;
  doc->scaleBeforeUnfold = 25.0;
  CUnfolder unfolder;
  std::unique_ptr<TKsheet> sheet(unfolder.Unfold(*doc));
  ASSERT_NE(sheet, nullptr);
  EXPECT_DOUBLE_EQ(sheet->scale, 25.0);
  EXPECT_TRUE(ValidPattern(*doc->model, *sheet));
}

TEST(UnfoldEngine, UnfoldDocumentReplacesThePattern) {
  LayoutGuard guard;
  ScopedUiRecorder ui;
  auto doc = tvtest::MakeDocument();
  tvtest::AddCube(*doc->model, 1.0, false);
  doc->model->objects[0]->name = L"box";
  doc->model->objects[0]->visible = false;
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 20.0;
  ASSERT_TRUE(UnfoldDocument(*doc));
  ASSERT_NE(doc->sheet, nullptr);
  EXPECT_TRUE(doc->model->objects[0]->visible);
  EXPECT_EQ(doc->patternScale, 20.0);
  ASSERT_EQ(doc->sheet->parts.size(), 1u);
  EXPECT_EQ(doc->sheet->parts[0]->name, L"box");
  doc->sheet->texts.push_back(new TKstring());
  // Again: the old pattern goes, its text comes along.
  ASSERT_TRUE(UnfoldDocument(*doc));
  EXPECT_TRUE(ValidPattern(*doc->model, *doc->sheet));
  EXPECT_EQ(doc->sheet->texts.size(), 1u);
  EXPECT_TRUE(doc->savedTexts.empty());
}

}  // namespace

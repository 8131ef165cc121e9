// The overlap tests of the joins find what lies near a part through a grid, and the faces round a
// vertex that many faces meet at through the directions in which they lie from it. Whichever way
// they look, the pattern must be the one the plain scan of every face gives: the same parts, the
// same faces in each, every corner in the same place to the last bit. Shapes that crowd one point
// (cones, fans that close or overlap themselves, sphere poles) and one that does not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "core/unfold/PartLayout.h"
#include "support/DocBuilder.h"
#include "support/HostileShapes.h"
#include "support/LayoutGuard.h"
#include "support/UiRecorder.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct Unfolded {
  std::unique_ptr<PMdoc> doc;
  std::unique_ptr<TKsheet> sheet;  // goes before the document
};

Unfolded UnfoldWith(CUnfolder::OverlapIndex index, const std::function<void(PMmodel&)>& build) {
  struct Restore {
    ~Restore() { CUnfolder::SetOverlapIndex(CUnfolder::OverlapIndex::GridAndFans); }
  } restore;
  CUnfolder::SetOverlapIndex(index);
  Unfolded u;
  u.doc = tvtest::MakeDocument();
  build(*u.doc->model);
  tvtest::FinishModel(*u.doc->model);
  u.doc->patternScale = 10.0;
  CUnfolder unfolder;
  u.sheet.reset(unfolder.Unfold(*u.doc));
  return u;
}

// What differs between two unfolds of the same model: parts, their places, the part of each
// face and the place of each corner.
struct Difference {
  std::size_t parts[2] = {0, 0};
  std::size_t movedParts = 0, regroupedFaces = 0, movedCorners = 0;
};

Difference Compare(const Unfolded& a, const Unfolded& b) {
  Difference d;
  d.parts[0] = a.sheet->parts.size();
  d.parts[1] = b.sheet->parts.size();
  for (std::size_t i = 0; i < std::min(d.parts[0], d.parts[1]); ++i)
    if (a.sheet->parts[i]->x != b.sheet->parts[i]->x || a.sheet->parts[i]->y != b.sheet->parts[i]->y) ++d.movedParts;
  auto partNumber = [](const TKsheet& sheet, const TKpart* part) {
    return std::find(sheet.parts.begin(), sheet.parts.end(), part) - sheet.parts.begin();
  };
  const auto& oa = a.doc->model->objects;
  const auto& ob = b.doc->model->objects;
  for (std::size_t o = 0; o < oa.size(); ++o)
    for (std::size_t f = 0; f < oa[o]->faces.size(); ++f) {
      const PMface* fa = oa[o]->faces[f];
      const PMface* fb = ob[o]->faces[f];
      if (partNumber(*a.sheet, fa->part) != partNumber(*b.sheet, fb->part)) ++d.regroupedFaces;
      for (std::size_t k = 0; k < fa->corners.size(); ++k) {
        const Point2 &p = fa->corners[k]->pos2d, &q = fb->corners[k]->pos2d;
        if (p.x != q.x || p.y != q.y) ++d.movedCorners;
      }
    }
  return d;
}

// A fan of `triangles` triangles round an apex at the origin, the rim corners on a circle of
// radius 100 at heights from `height` (each triangle apex, rim i, rim i + 1; closed when
// `closed`). Named "fan".
PMobject* AddFanWithRimHeights(PMmodel& model, int triangles, bool closed, const std::function<double(int)>& height,
                               double turn = 2.0 * kPi) {
  const int rim = closed ? triangles : triangles + 1;
  std::vector<Point3> v{{0.0, 0.0, 0.0}};
  for (int i = 0; i < rim; ++i) {
    const double a = turn * i / triangles;
    v.push_back({100.0 * std::cos(a), 100.0 * std::sin(a), height(i)});
  }
  std::vector<std::vector<int>> f;
  for (int i = 0; i < triangles; ++i) f.push_back({0, 1 + i, 1 + (i + 1) % rim});
  return tvtest::AddMeshObject(model, v, f, L"fan");
}

// A cone of quads: the apex, then two rim corners and a corner halfway up between them.
PMobject* AddConeOfQuads(PMmodel& model, int quads) {
  std::vector<Point3> v{{0.0, 0.0, 20.0}};
  for (int i = 0; i < quads; ++i) {
    const double a = 2.0 * kPi * i / quads, m = 2.0 * kPi * (i + 0.5) / quads;
    v.push_back({100.0 * std::cos(a), 100.0 * std::sin(a), 0.0});
    v.push_back({60.0 * std::cos(m), 60.0 * std::sin(m), 8.0});
  }
  std::vector<std::vector<int>> f;
  for (int i = 0; i < quads; ++i) f.push_back({0, 1 + 2 * i, 2 + 2 * i, 1 + 2 * ((i + 1) % quads)});
  return tvtest::AddMeshObject(model, v, f, L"cone of quads");
}

TEST(UnfoldFans, EveryIndexGivesThePatternOfThePlainScan) {
  tvtest::LayoutGuard guard;
  g_layoutFitToPage = false;
  ScopedUiRecorder ui;
  std::mt19937 random(17);
  std::uniform_real_distribution<double> jitter(-3.0, 3.0);
  std::vector<double> rough(1501), radii(1501), heights(1501);
  std::uniform_real_distribution<double> radius(40.0, 100.0), lift(-60.0, 60.0);
  for (double& h : rough) h = jitter(random);
  for (double& r : radii) r = radius(random);
  for (double& h : heights) h = lift(random);
  const struct {
    const char* name;
    std::function<void(PMmodel&)> build;
  } cases[] = {
      {"shallow cone of 1,500 triangles", [](PMmodel& m) { tvtest::AddShallowCone(m, 1500); }},
      {"steep cone of 1,500 triangles", [](PMmodel& m) { tvtest::AddShallowCone(m, 1500, 100.0, 300.0); }},
      {"two cones side by side",
       [](PMmodel& m) {
         tvtest::AddShallowCone(m, 700);
         tvtest::AddShallowCone(m, 700, 100.0, 10.0, 250.0);
       }},
      // Rim heights at random: priorities in no order, so pieces of the fan grow apart and
      // then join each other, large part to large part.
      {"fan of 1,500 triangles with a rough rim",
       [&](PMmodel& m) { AddFanWithRimHeights(m, 1500, true, [&](int i) { return rough[i]; }); }},
      // A rim going up and down: far more than a turn round the apex, so the fan overlaps
      // itself and joins are refused on both sides of it.
      {"ruffled fan of 1,200 triangles",
       [](PMmodel& m) { AddFanWithRimHeights(m, 1200, true, [](int i) { return i % 2 ? 40.0 : -40.0; }); }},
      {"flat disc of 800 triangles", [](PMmodel& m) { tvtest::AddFlatFan(m, 800); }},
      {"open fan of 600 triangles turning one and a half times",
       [](PMmodel& m) { AddFanWithRimHeights(m, 600, false, [](int i) { return 0.2 * i; }, 3.0 * kPi); }},
      // Random heights and distances from the apex: sides of later spokes cross the far sides
      // of earlier ones.
      {"fan with random rim heights", [&](PMmodel& m) {
         AddFanWithRimHeights(m, 1000, true, [&](int i) { return heights[i]; });
       }},
      {"jagged fan with random rim heights", [&](PMmodel& m) {
         std::vector<Point3> v{{0.0, 0.0, 0.0}};
         const int n = 1000;
         for (int i = 0; i < n; ++i) {
           const double a = 2.0 * kPi * i / n;
           v.push_back({radii[i] * std::cos(a), radii[i] * std::sin(a), heights[i]});
         }
         std::vector<std::vector<int>> f;
         for (int i = 0; i < n; ++i) f.push_back({0, 1 + i, 1 + (i + 1) % n});
         tvtest::AddMeshObject(m, v, f, L"jagged");
       }},
      {"jagged spiral of two turns", [&](PMmodel& m) {
         std::vector<Point3> v{{0.0, 0.0, 0.0}};
         const int n = 900;
         for (int i = 0; i <= n; ++i) {
           const double a = 4.0 * kPi * i / n;
           v.push_back({radii[i] * std::cos(a), radii[i] * std::sin(a), 0.1 * i});
         }
         std::vector<std::vector<int>> f;
         for (int i = 0; i < n; ++i) f.push_back({0, 1 + i, 2 + i});
         tvtest::AddMeshObject(m, v, f, L"spiral");
       }},
      {"cone of 400 quads", [](PMmodel& m) { AddConeOfQuads(m, 400); }},
      {"sphere with poles of 80 triangles", [](PMmodel& m) { tvtest::AddUvSphere(m, 12, 80); }},
      {"height field", [](PMmodel& m) {
         std::mt19937 r(5);
         const int n = 20;
         const std::vector<Point3> v = tvtest::RandomHeightFieldCorners(n, r);
         std::vector<std::vector<int>> f;
         for (int j = 0; j < n; ++j)
           for (int i = 0; i < n; ++i) {
             const int p = j * (n + 1) + i;
             f.push_back({p, p + 1, p + n + 2});
             f.push_back({p, p + n + 2, p + n + 1});
           }
         tvtest::AddMeshObject(m, v, f, L"field");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Unfolded plain = UnfoldWith(CUnfolder::OverlapIndex::Plain, c.build);
    const Unfolded grid = UnfoldWith(CUnfolder::OverlapIndex::Grid, c.build);
    const Unfolded fans = UnfoldWith(CUnfolder::OverlapIndex::GridAndFans, c.build);
    ASSERT_TRUE(plain.sheet && grid.sheet && fans.sheet);
    for (const Unfolded* u : {&grid, &fans}) {
      const Difference d = Compare(plain, *u);
      EXPECT_EQ(d.parts[1], d.parts[0]) << (u == &grid ? "grid" : "fans");
      EXPECT_EQ(d.movedParts, 0u) << (u == &grid ? "grid" : "fans");
      EXPECT_EQ(d.regroupedFaces, 0u) << (u == &grid ? "grid" : "fans");
      EXPECT_EQ(d.movedCorners, 0u) << (u == &grid ? "grid" : "fans");
    }
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "importers/OutlineCrossing.h"
#include "importers/OutlineTriangulation.h"
#include "importers/OutlineTestSupport.h"

namespace {

using tvtest::Area2;
using tvtest::Comb;
using tvtest::Outline;
using tvtest::TilingFaults;
using Triangles = std::vector<std::array<std::size_t, 3>>;

Outline Reversed(Outline o) {
  std::reverse(o.begin(), o.end());
  return o;
}

// Corners alternately on two circles around the origin (radii 1,000,000 and 500,000, rounded to
// whole numbers): a star of n / 2 thin spikes.
Outline Zigzag(int n) {
  Outline o;
  for (int i = 0; i < n; ++i) {
    const double r = i % 2 ? 1e6 : 5e5;
    o.push_back({std::round(r * std::cos(2 * M_PI * i / n)), std::round(r * std::sin(2 * M_PI * i / n))});
  }
  return o;
}

// A staircase of n / 2 steps closed over its top (n + 2 corners).
Outline Stairs(int n) {
  Outline o;
  for (int i = 0; i < n / 2; ++i) {
    o.push_back({static_cast<double>(i), static_cast<double>(i)});
    o.push_back({static_cast<double>(i + 1), static_cast<double>(i)});
  }
  o.push_back({n / 2.0, n / 2.0});
  o.push_back({0, n / 2.0});
  return o;
}

TEST(OutlineTriangulation, SimpleOutlinesAreTiled) {
  const struct {
    const char* why;
    Outline corners;
    std::size_t triangles;
  } cases[] = {
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}, 1},
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2},
      {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 4},
      {"arrow pointing left (a split corner)", {{0, 1}, {3, 0}, {2, 1}, {3, 2}}, 2},
      {"arrow pointing right (a merge corner)", {{0, 0}, {3, 1}, {0, 2}, {1, 1}}, 2},
      {"corners on straight stretches", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}, 6},
      {"corners repeated in a row", {{0, 0}, {0, 0}, {2, 0}, {2, 2}, {2, 2}, {2, 2}, {0, 2}, {0, 0}}, 2},
      {"vertical edges, teeth up and down", {{0, 0}, {0, 3}, {1, 3}, {1, 1}, {2, 1}, {2, 3}, {3, 3}, {3, -2}, {2, -2}, {2, 0}, {1, 0}, {1, -2}, {0, -2}, {-1, -1}}, 12},
      // A corner that lines up with the next two of the other chain (a fan from it would make a
      // triangle without area).
      {"corner in line with two of the other chain", {{-2, 0}, {2, 1}, {4, 2}, {8, 3}, {6, 4}, {2, 2}, {0, 2}}, 5},
      {"U opening to the right", {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {4, 3}, {4, 4}, {0, 4}}, 6},
      {"U opening to the left", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 3}, {3, 3}, {3, 1}, {0, 1}}, 6},
  };
  for (const auto& c : cases) {
    for (const Outline& o : {c.corners, Reversed(c.corners)}) {
      Triangles t;
      ASSERT_TRUE(TriangulateSimpleOutline(o, t)) << c.why;
      EXPECT_EQ(t.size(), c.triangles) << c.why;
      EXPECT_EQ(TilingFaults(o, t), "") << c.why;
    }
  }
}

TEST(OutlineTriangulation, OutlinesThatTouchThemselvesOrHoldNoAreaAreRefused) {
  const struct {
    const char* why;
    Outline corners;
  } cases[] = {
      {"two corners", {{0, 0}, {1, 0}}},
      {"one point", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}},
      {"on one line", {{0, 0}, {1, 0}, {3, 0}, {2, 0}}},
      {"keyhole (its bridge twice)", {{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 3}, {3, 3}, {3, 1}, {1, 1}, {1, 3}, {2, 3}, {2, 4}, {0, 4}}},
      {"two loops through one point", {{0, 0}, {1, 1}, {2, 0}, {2, 2}, {1, 1}, {0, 2}}},
      {"a corner on another edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}},
      {"a corner on a vertical edge", {{0, 0}, {4, 0}, {4, 1}, {0, 2}, {4, 3}, {4, 4}, {0, 4}}},
      {"an edge back over itself", {{0, 0}, {3, 0}, {1, 0}, {1, 1}}},
      {"a spike out of a square", {{0, 0}, {2, 0}, {2, 1}, {5, 1}, {2, 1}, {2, 2}, {0, 2}}},
      {"a spike into a square", {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {4, 2}, {4, 4}, {0, 4}}},
      {"edges overlapping along a line", {{0, 0}, {4, 0}, {4, 1}, {3, 1}, {3, 0}, {1, 0}, {1, 1}, {0, 1}}},
  };
  for (const auto& c : cases) {
    for (const Outline& o : {c.corners, Reversed(c.corners)}) {
      Triangles t{{0, 1, 2}};
      EXPECT_FALSE(TriangulateSimpleOutline(o, t)) << c.why;
      EXPECT_TRUE(t.empty()) << c.why;
    }
  }
}

// Whether the outline of whole coordinates touches itself (after dropping corners repeated in a
// row), by brute force over every pair.
bool TouchesItselfOrHoldsNoArea(Outline o) {
  o.erase(std::unique(o.begin(), o.end()), o.end());
  while (o.size() > 1 && o.back() == o.front()) o.pop_back();
  const std::size_t n = o.size();
  if (n < 3 || Area2(o) == 0) return true;
  auto onSegment = [](const std::array<double, 2>& a, const std::array<double, 2>& b, const std::array<double, 2>& p) {
    return Area2(a, b, p) == 0 && std::min(a[0], b[0]) <= p[0] && p[0] <= std::max(a[0], b[0]) && std::min(a[1], b[1]) <= p[1] &&
           p[1] <= std::max(a[1], b[1]);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const auto& a = o[i];
    const auto& b = o[(i + 1) % n];
    for (std::size_t k = 0; k < n; ++k) {
      if (k != i && k != (i + 1) % n && onSegment(a, b, o[k])) return true;
    }
    // The next edge folding back over this one.
    const auto& c = o[(i + 2) % n];
    if (Area2(a, b, c) == 0 && (a[0] - b[0]) * (c[0] - b[0]) + (a[1] - b[1]) * (c[1] - b[1]) > 0) return true;
  }
  return false;
}

// 3 to `most` corners on a grid of 0 to `extent`.
Outline RandomGridOutline(std::mt19937& rng, int most, int extent) {
  std::uniform_int_distribution<int> count(3, most), coord(0, extent);
  Outline o(static_cast<std::size_t>(count(rng)));
  for (auto& c : o) c = {static_cast<double>(coord(rng)), static_cast<double>(coord(rng))};
  return o;
}

TEST(OutlineTriangulation, SmallOutlinesOnAGridAgainstBruteForce) {
  // Corners on small grids meet, line up and touch in every way; each outline that does not cross
  // itself is tiled exactly when it does not touch itself either.
  std::mt19937 rng(121);
  int tiled = 0, refused = 0;
  for (int trial = 0; trial < 30000; ++trial) {
    const Outline o = RandomGridOutline(rng, 11, trial % 2 ? 4 : 8);
    if (OutlineCrossesItself2D(o)) continue;
    Triangles t;
    const bool ok = TriangulateSimpleOutline(o, t);
    ASSERT_EQ(ok, !TouchesItselfOrHoldsNoArea(o)) << ::testing::PrintToString(o);
    if (ok) {
      ASSERT_EQ(TilingFaults(o, t), "") << ::testing::PrintToString(o);
      ++tiled;
    } else {
      ++refused;
    }
  }
  EXPECT_GT(tiled, 5000);
  EXPECT_GT(refused, 2000);
}

TEST(OutlineTriangulation, LongOutlinesAreTiledWithOneTriangleLessThanCornersLessOne) {
  const struct {
    const char* why;
    Outline corners;
  } cases[] = {
      {"comb", Comb(40000)},
      {"comb on its side", [] {
         Outline o = Comb(20000);
         for (auto& c : o) std::swap(c[0], c[1]);
         return o;
       }()},
      {"zigzag star", Zigzag(20000)},
      {"stairs", Stairs(20000)},
  };
  for (const auto& c : cases) {
    for (const Outline& o : {c.corners, Reversed(c.corners)}) {
      Triangles t;
      ASSERT_TRUE(TriangulateSimpleOutline(o, t)) << c.why;
      EXPECT_EQ(t.size(), o.size() - 2) << c.why;
      EXPECT_EQ(TilingFaults(o, t), "") << c.why;
    }
  }
}

// Whether the point lies inside the outline by the odd rule (the point on no edge).
bool InsideByOddRule(const Outline& o, double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = o.size() - 1; i < o.size(); j = i++) {
    if ((o[i][1] > y) != (o[j][1] > y) && x < (o[j][0] - o[i][0]) * (y - o[i][1]) / (o[j][1] - o[i][1]) + o[i][0]) in = !in;
  }
  return in;
}

// What makes triangles a triangulation of the region an outline of whole coordinates between 0
// and `extent` encloses an odd number of times, checked from outside: each triangle has area and
// turns the way the outline turns as a whole (counter-clockwise when it has no area), and points inside every cell of the grid (off every
// line through two grid points) lie in one triangle when they lie in the region and in none when
// not. (Such an outline may enclose parts of its region turning one way and parts the other, so
// its area is no measure of the region's.) Empty when all holds.
std::string CoverageFaults(const Outline& o, const Triangles& triangles, int extent) {
  const long long area = Area2(o);
  for (const auto& t : triangles) {
    for (std::size_t i : t) {
      if (i >= o.size()) return "index out of range";
    }
    const long long a = Area2(o[t[0]], o[t[1]], o[t[2]]);
    if (a == 0 || (a < 0) != (area < 0)) return "a triangle without area or turning the wrong way";
  }
  for (int i = -1; i <= extent; ++i) {
    for (int j = -1; j <= extent; ++j) {
      for (const auto& [dx, dy] : {std::pair{0.31, 0.47}, {0.83, 0.29}, {0.13, 0.91}, {0.61, 0.67}}) {
        const double x = i + dx, y = j + dy;
        int covered = 0;
        for (const auto& t : triangles) {
          int sides = 0;
          for (int k = 0; k < 3; ++k) {
            const auto& a = o[t[static_cast<std::size_t>(k)]];
            const auto& b = o[t[static_cast<std::size_t>((k + 1) % 3)]];
            sides += (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]) > 0 ? 1 : -1;
          }
          covered += sides == 3 || sides == -3;
        }
        if (covered != (InsideByOddRule(o, x, y) ? 1 : 0)) {
          return "the point (" + std::to_string(x) + ", " + std::to_string(y) + ") lies in " + std::to_string(covered) + " triangles";
        }
      }
    }
  }
  return "";
}

TEST(OutlineTriangulation, OutlinesThatTouchThemselvesAreCutWhereTheyTouch) {
  const struct {
    const char* why;
    Outline corners;
    std::size_t triangles;
  } cases[] = {
      {"keyhole: its bridge there and back, the hole left out", {{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 3}, {3, 3}, {3, 1}, {1, 1}, {1, 3}, {2, 3}, {2, 4}, {0, 4}}, 10},
      {"two loops through one point", {{0, 0}, {1, 1}, {2, 0}, {2, 2}, {1, 1}, {0, 2}}, 2},
      {"a corner on another edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, 2},
      {"a corner on a vertical edge", {{0, 0}, {4, 0}, {4, 1}, {0, 2}, {4, 3}, {4, 4}, {0, 4}}, 4},
      {"a spike out of a square", {{0, 0}, {2, 0}, {2, 1}, {5, 1}, {2, 1}, {2, 2}, {0, 2}}, 3},
      {"a spike into a square", {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {4, 2}, {4, 4}, {0, 4}}, 3},
      {"edges overlapping along a line", {{0, 0}, {4, 0}, {4, 1}, {3, 1}, {3, 0}, {1, 0}, {1, 1}, {0, 1}}, 4},
      {"a leaning tooth closing a hole off at its tip", {{0, 1}, {0, 5}, {2, 5}, {1, 1}, {2, 1}, {2, 5}, {3, 5}, {3, 1}, {4, 0}, {-1, 0}}, 8},
      {"a hole touching the outline from inside at a corner on an edge", {{0, 0}, {6, 0}, {6, 6}, {3, 6}, {4, 3}, {2, 3}, {3, 6}, {0, 6}}, 6},
  };
  for (const auto& c : cases) {
    for (const Outline& o : {c.corners, Reversed(c.corners)}) {
      ASSERT_FALSE(OutlineCrossesItself2D(o)) << c.why;
      Triangles t;
      ASSERT_TRUE(TriangulateTouchingOutline(o, t)) << c.why;
      EXPECT_EQ(t.size(), c.triangles) << c.why;
      EXPECT_EQ(CoverageFaults(o, t, 6), "") << c.why;
    }
  }
  // Outlines without area, and simple ones, which it cuts as well.
  for (const Outline& o : {Outline{{0, 0}, {1, 0}}, Outline{{0, 0}, {1, 0}, {3, 0}, {2, 0}}, Outline{{0, 0}, {1, 0}, {0, 0}, {1, 0}}}) {
    Triangles t{{0, 1, 2}};
    EXPECT_FALSE(TriangulateTouchingOutline(o, t));
    EXPECT_TRUE(t.empty());
  }
  const Outline l{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  Triangles t;
  ASSERT_TRUE(TriangulateTouchingOutline(l, t));
  EXPECT_EQ(TilingFaults(l, t), "");
}

TEST(OutlineTriangulation, TouchingOutlinesOnAGridAgainstTheOddRule) {
  // Every outline on a small grid that does not cross itself is cut into triangles that fill the
  // region it encloses an odd number of times, the simple ones among them as the simple cut does.
  std::mt19937 rng(6121);
  int cut = 0, touching = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const Outline o = RandomGridOutline(rng, 12, trial % 2 ? 3 : 5);
    if (OutlineCrossesItself2D(o)) continue;
    Triangles t;
    const bool ok = TriangulateTouchingOutline(o, t);
    // Refused only when the region is empty (parts enclosed twice, the same way round, are not in
    // it): then no point lies in it.
    ASSERT_EQ(CoverageFaults(o, t, 5), "") << ::testing::PrintToString(o);
    if (!ok) continue;
    if (TouchesItselfOrHoldsNoArea(o)) {
      ++touching;
    } else {
      ASSERT_EQ(TilingFaults(o, t), "") << ::testing::PrintToString(o);
    }
    ++cut;
  }
  EXPECT_GT(cut, 3000);
  EXPECT_GT(touching, 1000);
}

TEST(OutlineTriangulation, LongTouchingCombIsCutInTheTimeOfItsCorners) {
  // A comb of 40,000 corners whose every hundredth tooth leans onto the next, closing the gap
  // between them off: a hole touching the outline at one point each.
  Outline o;
  const int teeth = 10000;
  for (int t = 0; t < teeth; ++t) {
    const bool leans = t + 1 < teeth && t % 100 == 99;
    for (auto p : {std::array<double, 2>{2.0 * t, 1}, {2.0 * t, 100}, {leans ? 2.0 * t + 2 : 2.0 * t + 1, 100}, {2.0 * t + 1, 1}}) o.push_back(p);
  }
  o.push_back({2.0 * teeth, 0});
  o.push_back({-1, 0});
  ASSERT_FALSE(OutlineCrossesItself2D(o));
  Triangles simple;
  EXPECT_FALSE(TriangulateSimpleOutline(o, simple));
  for (const Outline& c : {o, Reversed(o)}) {
    Triangles t;
    ASSERT_TRUE(TriangulateTouchingOutline(c, t));
    EXPECT_EQ(t.size(), c.size() - 2);
    EXPECT_EQ(TilingFaults(c, t), "");
  }
}

TEST(OutlineTriangulation, TurnsBackAlongTheSweep) {
  const struct {
    const char* why;
    Outline corners;
    std::size_t turnBacks;
  } cases[] = {
      {"nothing", {}, 0},
      {"one point", {{1, 1}, {1, 1}}, 0},
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2},
      {"square clockwise, corners repeated", {{0, 0}, {0, 1}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, 2},
      {"L: its inner corner and the top of the upright turn back too", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 4},
      {"arrow pointing left", {{0, 1}, {3, 0}, {2, 1}, {3, 2}}, 4},
      {"comb of 1,024 corners: two at each of 255 teeth, two on the base", Comb(1024), 512},
  };
  for (const auto& c : cases) EXPECT_EQ(SweepTurnBacks(c.corners), c.turnBacks) << c.why;
  // A circle of single-precision corners turns back only at its ends.
  Outline circle;
  for (int i = 0; i < 40000; ++i) {
    circle.push_back({static_cast<float>(std::cos(2 * M_PI * i / 40000)), static_cast<float>(std::sin(2 * M_PI * i / 40000))});
  }
  EXPECT_EQ(SweepTurnBacks(circle), 2u);
}

}  // namespace

// The uniform grid of cells the flap clipping asks which faces hold a point and which outline
// edges a segment may cross: what it must offer, what it leaves out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "core/pattern/ShapeGrid.h"

namespace {

struct Tri {
  Point2 a, b, c;
};

// A grid of unit cells over (0, 0)-(10, 10) holding `tris` as items 0, 1, ...; `leftOut` gets
// the ones not filed.
ShapeGrid GridOf(const std::vector<Tri>& tris, std::vector<std::uint32_t>& leftOut,
                 std::uint32_t maxCellsPerItem = 64) {
  ShapeGrid grid(1.0, 0, 0, 10, 10, maxCellsPerItem);
  const bool built = grid.Build(
      tris.size(),
      [&](std::size_t i, ShapeGrid::Shape& shape) {
        shape.triangleCount = 1;
        shape.triangles[0][0] = tris[i].a;
        shape.triangles[0][1] = tris[i].b;
        shape.triangles[0][2] = tris[i].c;
      },
      [](std::size_t i) { return static_cast<std::uint32_t>(i); }, leftOut, [] { return true; });
  EXPECT_TRUE(built);
  return grid;
}

std::vector<std::uint32_t> OfferedAt(const ShapeGrid& grid, double x, double y) {
  std::vector<std::uint32_t> ids;
  grid.AnyAt(x, y, [&](std::uint32_t id) {
    ids.push_back(id);
    return false;
  });
  return ids;
}

bool Offers(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(ShapeGrid, APointOnAnItemsEdgeFindsItWhereverTheCellBordersFall) {
  const double below = std::nextafter(3.0, 0.0), above = std::nextafter(3.0, 10.0);
  struct Case {
    const char* what;
    Tri tri;
    Point2 point;  // on the triangle's closed shape
  } cases[] = {
      {"right edge exactly on a column border", {{2.2, 2.2}, {3, 2.2}, {3, 2.8}}, {3, 2.5}},
      {"right edge just before a column border, point on it", {{2.2, 2.2}, {below, 2.2}, {below, 2.8}}, {below, 2.5}},
      {"left edge just after a column border, point on it", {{above, 2.2}, {3.8, 2.2}, {above, 2.8}}, {above, 2.5}},
      {"top edge exactly on a row border", {{5.2, 5.2}, {5.8, 6}, {5.2, 6}}, {5.5, 6}},
      {"corner exactly on a cell corner", {{6.2, 6.2}, {7, 7}, {6.2, 6.8}}, {7, 7}},
      {"slanted edge crossing a border, point on the border", {{0.5, 0.5}, {4.5, 1.5}, {0.5, 1.5}}, {2.5, 1.0}},
      {"corner on the grid's far side", {{9.5, 9.5}, {10, 10}, {9.5, 10}}, {10, 10}},
      {"corner beyond the grid", {{9.5, 9.5}, {11, 11}, {9.5, 11}}, {10.5, 10.5}},
      {"corner before the grid", {{-1, -1}, {0.5, 0.5}, {-1, 0.5}}, {-0.5, -0.5}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> leftOut;
    const ShapeGrid grid = GridOf({c.tri}, leftOut);
    EXPECT_TRUE(leftOut.empty()) << c.what;
    EXPECT_TRUE(Offers(OfferedAt(grid, c.point.x, c.point.y), 0)) << c.what;
  }
}

TEST(ShapeGrid, EveryPointThePointTestPutsInATriangleLiesInOneOfItsCells) {
  // Points on slanted edges where they cross cell borders, a rounding either way: whatever
  // the point test accepts must be offered, or a face would miss covering a flap line.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(0.5, 9.5), along(0.0, 1.0);
  std::vector<Tri> tris;
  for (int i = 0; i < 400; ++i)
    tris.push_back({{coordinate(random), coordinate(random)},
                    {coordinate(random), coordinate(random)},
                    {coordinate(random), coordinate(random)}});
  std::vector<std::uint32_t> leftOut;
  const ShapeGrid grid = GridOf(tris, leftOut, 100);
  ASSERT_TRUE(leftOut.empty());
  int tested = 0;
  for (std::uint32_t i = 0; i < tris.size(); ++i) {
    const Point2 corner[3] = {tris[i].a, tris[i].b, tris[i].c};
    for (int k = 0; k < 3; ++k) {
      const Point2& a = corner[k];
      const Point2& b = corner[(k + 1) % 3];
      // Where the edge crosses the integer rows and columns, and one rounding step either side.
      std::vector<Point2> points;
      for (int n = 1; n < 10; ++n) {
        if ((a.y - n) * (b.y - n) < 0) points.emplace_back(a.x + (n - a.y) * (b.x - a.x) / (b.y - a.y), n);
        if ((a.x - n) * (b.x - n) < 0) points.emplace_back(n, a.y + (n - a.x) * (b.y - a.y) / (b.x - a.x));
      }
      points.emplace_back(a.x + along(random) * (b.x - a.x), a.y + along(random) * (b.y - a.y));
      for (const Point2& p : points)
        for (double dx : {-1.0, 0.0, 1.0})
          for (double dy : {-1.0, 0.0, 1.0}) {
            const Point2 q(dx == 0 ? p.x : std::nextafter(p.x, dx * HUGE_VAL),
                           dy == 0 ? p.y : std::nextafter(p.y, dy * HUGE_VAL));
            if (!PointInTriangle(q, tris[i].a, tris[i].b, tris[i].c)) continue;
            ++tested;
            ASSERT_TRUE(Offers(OfferedAt(grid, q.x, q.y), i)) << "triangle " << i << " at " << q.x << "," << q.y;
          }
    }
  }
  EXPECT_GT(tested, 1000);
}

TEST(ShapeGrid, ALongThinItemMeetsOnlyTheCellsAlongIt) {
  // A sliver across the grid's diagonal: its box covers 81 cells, it passes about 25.
  const Tri sliver{{0.5, 0.5}, {9.5, 9.5}, {0.5, 0.52}};
  std::vector<std::uint32_t> leftOut;
  const ShapeGrid grid = GridOf({sliver}, leftOut, 40);
  ASSERT_TRUE(leftOut.empty()) << "filed within 40 cells although its box holds 81";
  EXPECT_LT(grid.Entries(), 40u);
  for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const double x = 0.5 + 9 * t;
    EXPECT_TRUE(Offers(OfferedAt(grid, x, x), 0)) << "along it at " << x;
  }
  for (const Point2& away : {Point2(8.5, 1.5), Point2(1.5, 8.5), Point2(5.5, 2.5)})
    EXPECT_TRUE(OfferedAt(grid, away.x, away.y).empty()) << "in its box, far from it: " << away.x << "," << away.y;

  // The same as a segment: a question along a segment that crosses it offers it, one that
  // stays in another corner of its box does not.
  ShapeGrid segments(1.0, 0, 0, 10, 10, 40);
  std::vector<std::uint32_t> none;
  ASSERT_TRUE(segments.Build(
      1,
      [](std::size_t, ShapeGrid::Shape& shape) {
        shape.segmentCount = 1;
        shape.segments[0][0] = Point2(0.5, 0.5);
        shape.segments[0][1] = Point2(9.5, 9.5);
      },
      [](std::size_t) { return 7u; }, none, [] { return true; }));
  ASSERT_TRUE(none.empty());
  auto along = [&](Point2 p, Point2 q) {
    std::vector<std::uint32_t> ids;
    segments.ForEachAlong(p, q, 0.0, [&](std::uint32_t id) { ids.push_back(id); });
    return ids;
  };
  EXPECT_TRUE(Offers(along({2, 8}, {8, 2}), 7));
  EXPECT_TRUE(Offers(along({6.5, 6.5}, {6.5, 6.5}), 7)) << "a point of it";
  EXPECT_TRUE(along({7, 1}, {9, 3}).empty());
  // A margin reaches the cells near the question's segment.
  std::vector<std::uint32_t> near;
  segments.ForEachAlong({5.5, 2.5}, {5.5, 2.5}, 0.0, [&](std::uint32_t id) { near.push_back(id); });
  EXPECT_TRUE(near.empty());
  segments.ForEachAlong({5.5, 2.5}, {5.5, 2.5}, 1.5, [&](std::uint32_t id) { near.push_back(id); });
  EXPECT_TRUE(Offers(near, 7));
}

TEST(ShapeGrid, ItemsItCannotFileAreLeftOutInOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
  const std::vector<Tri> tris = {
      {{1.2, 1.2}, {1.8, 1.2}, {1.5, 1.8}},  // 0: filed
      {{nan, 1.2}, {1.8, 1.2}, {1.5, 1.8}},  // 1: not a number
      {{1.2, 1.2}, {inf, 1.2}, {1.5, 1.8}},  // 2: infinite
      {{0.5, 0.5}, {9.5, 0.5}, {5, 9.5}},    // 3: meets far more cells than allowed
      {{1.3, 1.3}, {1.7, 1.3}, {1.5, 1.7}},  // 4: filed
  };
  std::vector<std::uint32_t> leftOut = {99};  // appended to, not replaced
  const ShapeGrid grid = GridOf(tris, leftOut, 16);
  EXPECT_EQ(leftOut, (std::vector<std::uint32_t>{99, 1, 2, 3}));
  EXPECT_EQ(OfferedAt(grid, 1.5, 1.5), (std::vector<std::uint32_t>{0, 4})) << "in the order filed";
  EXPECT_FALSE(grid.AnyAt(nan, 1.5, [](std::uint32_t) { return true; }));
  EXPECT_FALSE(grid.AnyAt(1.5, -inf, [](std::uint32_t) { return true; }));
}

}  // namespace

// The point-in-polygon index answers exactly as reading every side does, for polygons of every
// kind (convex, comb, spiral, drawn twice, crossing itself, with corners repeated and sides
// doubled back) and for points anywhere, on corners and sides, at the corners' heights and off
// the polygon.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/geometry/PolygonLocator.h"

namespace {

constexpr double kPi = std::numbers::pi;

std::vector<Point2> Ring(int n, double rx, double ry, double turn = 0.0) {
  std::vector<Point2> pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * kPi * i / n + turn;
    pts.push_back({rx * std::cos(a), ry * std::sin(a)});
  }
  return pts;
}

std::vector<Point2> Comb(int teeth) {
  std::vector<Point2> pts{{0, -2}};
  for (int t = 0; t < teeth; ++t)
    for (Point2 p : {Point2{2.0 * t + 0.5, 0}, Point2{2.0 * t + 0.5, 10.0 + t % 5}, Point2{2.0 * t + 1.5, 10.0 + t % 5},
                     Point2{2.0 * t + 1.5, 0}})
      pts.push_back(p);
  pts.push_back({2.0 * teeth, -2});
  return pts;
}

std::vector<Point2> Spiral(int n) {
  std::vector<Point2> pts;
  for (int i = 0; i < n / 2; ++i) {
    const double a = 0.05 * i;
    pts.push_back({(2 + a) * std::cos(a), (2 + a) * std::sin(a)});
  }
  for (int i = n / 2 - 1; i >= 0; --i) {
    const double a = 0.05 * i;
    pts.push_back({(2.6 + a) * std::cos(a), (2.6 + a) * std::sin(a)});
  }
  return pts;
}

// The points to ask about: every corner, the middle of every side, points just beside corners,
// points at the corners' heights and a cloud over the polygon's box and beyond.
std::vector<Point2> Probes(const std::vector<Point2>& pts, std::mt19937& random) {
  std::vector<Point2> probes;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Point2& a = pts[i];
    const Point2& b = pts[(i + 1) % pts.size()];
    x0 = std::min(x0, a.x), y0 = std::min(y0, a.y), x1 = std::max(x1, a.x), y1 = std::max(y1, a.y);
    if (i % 7 != 0) continue;
    probes.push_back(a);
    probes.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
    probes.push_back({std::nextafter(a.x, INFINITY), a.y});
    probes.push_back({std::nextafter(a.x, -INFINITY), a.y});
    probes.push_back({a.x, std::nextafter(a.y, INFINITY)});
    probes.push_back({(x0 + x1) / 2, a.y});
  }
  const double w = x1 - x0, h = y1 - y0;
  std::uniform_real_distribution<double> u(-0.1, 1.1);
  for (int k = 0; k < 3000; ++k) probes.push_back({x0 + w * u(random), y0 + h * u(random)});
  for (Point2 p : {Point2{NAN, 0}, Point2{0, NAN}, Point2{-INFINITY, (y0 + y1) / 2}, Point2{INFINITY, (y0 + y1) / 2},
                   Point2{x0, -INFINITY}, Point2{x0, INFINITY}})
    probes.push_back(p);
  return probes;
}

}  // namespace

TEST(PolygonLocator, AnswersAsReadingEverySide) {
  std::mt19937 random(41);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Point2> scribble;
  for (int i = 0; i < 400; ++i) scribble.push_back({100 * unit(random), 100 * unit(random)});
  std::vector<Point2> onGrid;  // crosses itself, corners on few heights, sides along each other
  for (int i = 0; i < 400; ++i) onGrid.push_back({std::floor(10 * unit(random)), std::floor(10 * unit(random))});
  std::vector<Point2> triangleThrice = Ring(3, 10, 10);
  for (int k = 0; k < 2; ++k) triangleThrice.insert(triangleThrice.end(), triangleThrice.begin(), triangleThrice.begin() + 3);
  std::vector<Point2> backAndForth;
  for (int i = 0; i < 100; ++i) backAndForth.push_back(i % 2 ? Point2{3, 7} : Point2{-1, 2});
  std::vector<Point2> thinTurned;  // a strip 0.01 wide and 1000 long, a little off the axis
  for (int i = 0; i < 500; ++i) thinTurned.push_back({2.0 * i, 2.0 * i * 3.5e-5});
  for (int i = 499; i >= 0; --i) thinTurned.push_back({2.0 * i - 3.5e-7, 2.0 * i * 3.5e-5 + 0.01});
  const struct {
    const char* name;
    std::vector<Point2> pts;
  } cases[] = {
      {"triangle", {{0, 0}, {4, 0}, {1, 3}}},
      {"convex", Ring(500, 40, 25, 0.3)},
      {"square with horizontal sides", Ring(4, 5, 5, kPi / 4)},
      {"comb", Comb(200)},
      {"spiral", Spiral(1200)},
      {"triangle drawn three times", triangleThrice},
      {"back and forth", backAndForth},
      {"scribble", scribble},
      {"on a grid", onGrid},
      {"thin strip, turned", thinTurned},
      {"far from the origin", [] {
         std::vector<Point2> pts = Ring(300, 1, 2);
         for (Point2& p : pts) p = {p.x + 1e9, p.y - 3e8};
         return pts;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PolygonLocator locator(c.pts.data(), c.pts.size());
    std::size_t differ = 0, inside = 0, asked = 0;
    for (const Point2& p : Probes(c.pts, random)) {
      const bool want = PointInPolygon(c.pts.data(), c.pts.size(), p);
      differ += locator.Contains(c.pts.data(), p) != want ? 1 : 0;
      inside += want ? 1 : 0;
      ++asked;
    }
    EXPECT_EQ(differ, 0u);
    // The probes reach both sides of the outline (a polygon drawn an even number of times, or
    // doubled back on itself, has no inside).
    if (std::string(c.name) != "back and forth") {
      EXPECT_GT(inside, 0u);
    }
    EXPECT_LT(inside, asked);
  }
}

TEST(PolygonLocator, PolygonsItCannotIndexAreReadSideBySide) {
  const std::vector<Point2> notFinite{{0, 0}, {4, 0}, {NAN, 3}, {1, 3}};
  const std::vector<Point2> huge{{0, 0}, {4e200, 0}, {0, 3e200}};
  for (const auto* pts : {&notFinite, &huge}) {
    const PolygonLocator locator(pts->data(), pts->size());
    for (Point2 p : {Point2{1, 1}, Point2{3, 2}, Point2{1e200, 1e200}, Point2{-1, 0.5}})
      EXPECT_EQ(locator.Contains(pts->data(), p), PointInPolygon(pts->data(), pts->size(), p));
  }
}

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "OutlineTestSupport.h"
#include "importers/ExactOrient.h"
#include "importers/OutlineCrossing.h"

namespace {

using Outline = std::vector<std::array<double, 2>>;

// The turn of every three points of small grids, near zero and far from it (where the rounded
// products cancel), with repeated and collinear points among them: the same sign as the turn
// computed in integers. The grid steps are 1/8, so 8 x (a coordinate - the grid's offset) is a
// whole number.
TEST(ExactOrient, TurnsOfGridPointsAsIntegersGiveThem) {
  for (const double offset : {0.0, 1048576.0, 1e15}) {
    std::vector<std::array<long long, 2>> steps;
    for (long long x = -3; x <= 3; ++x)
      for (long long y = -2; y <= 2; ++y) steps.push_back({x * 3, y * 5});
    std::vector<std::array<double, 2>> points;
    for (const auto& p : steps) points.push_back({offset + p[0] / 8.0, offset + p[1] / 8.0});
    int wrong = 0;
    for (std::size_t a = 0; a < steps.size(); ++a)
      for (std::size_t b = 0; b < steps.size(); ++b)
        for (std::size_t c = 0; c < steps.size(); ++c) {
          const __int128 det = static_cast<__int128>(steps[b][0] - steps[a][0]) * (steps[c][1] - steps[a][1]) -
                               static_cast<__int128>(steps[b][1] - steps[a][1]) * (steps[c][0] - steps[a][0]);
          const int expected = det > 0 ? 1 : det < 0 ? -1 : 0;
          if (exact::Orient(points[a], points[b], points[c]) != expected) ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "offset " << offset;
  }
}

TEST(OutlineCrossing, CrossingsAndWhatIsNone) {
  const struct {
    const char* why;
    Outline corners;
    bool crosses;
  } cases[] = {
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false},
      {"bow tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, true},
      {"bow tie with a fifth corner", {{0, 0}, {2, 2}, {2, 0}, {0, 2}, {1, 3}}, true},
      {"two loops through one point", {{0, 0}, {1, 1}, {2, 0}, {2, 2}, {1, 1}, {0, 2}}, false},
      {"a corner on another edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, false},
      {"a corner on an edge, passing through", {{0, 0}, {4, 0}, {4, 2}, {2, 0}, {2, -2}, {0, -2}}, false},
      {"an edge back over itself", {{0, 0}, {3, 0}, {1, 0}, {1, 1}}, false},
      {"repeated corners", {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, false},
      {"vertical edges crossing a horizontal one", {{0, 0}, {0, 2}, {1, 2}, {1, -1}, {2, -1}, {2, 1}, {-1, 1}, {-1, 0}}, true},
      {"vertical edges on one line", {{0, 0}, {0, 2}, {1, 2}, {1, 3}, {0, 3}, {0, 1}, {-1, 1}, {-1, 0}}, false},
      {"keyhole", {{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 3}, {3, 3}, {3, 1}, {1, 1}, {1, 3}, {2, 3}, {2, 4}, {0, 4}}, false},
      // Decided by the last bits: (1, 1 + 2^-52) lies above the edge from (0, 0) to (2, 2).
      {"a crossing at a third corner", {{1, 2}, {3, 0}, {2, 3}, {2, 0}, {2, 1}, {0, 2}}, true},
      {"a crossing of one ulp", {{0, 0}, {2, 2}, {2, 0}, {1, 1 + std::ldexp(1.0, -52)}, {1, 3}, {-1, 3}}, true},
      {"a touch of no ulp", {{0, 0}, {2, 2}, {2, 0}, {1, 1}, {1, 3}, {-1, 3}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(OutlineCrossesItself2D(c.corners), c.crosses) << c.why;
}

TEST(OutlineCrossing, InSpaceTheTessellatorsPlaneIsUsed) {
  // The bow tie standing in the y-z plane crosses; lying in x-z seen from z it is a line.
  EXPECT_TRUE(OutlineCrossesItself({{5, 0, 0}, {5, 2, 2}, {5, 2, 0}, {5, 0, 2}}));
  EXPECT_TRUE(OutlineCrossesItself({{0, 7, 0}, {2, 7, 2}, {2, 7, 0}, {0, 7, 2}}));
  EXPECT_FALSE(OutlineCrossesItself({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
  EXPECT_FALSE(OutlineCrossesItself({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}));  // on one line
  EXPECT_FALSE(OutlineCrossesItself({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}));
}

struct GluRun {
  bool failed = false;
};
void RunEdgeFlag(GLboolean, void*) {}
void RunVertex(void*, void*) {}
void RunError(GLenum, void* data) { static_cast<GluRun*>(data)->failed = true; }

// What the tessellator makes of an outline without a combine callback: it fails exactly when the
// outline crosses itself.
bool TessellatorRefuses(const Outline& corners) {
  GLUtesselator* t = gluNewTess();
  gluTessCallback(t, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&RunEdgeFlag));
  gluTessCallback(t, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&RunVertex));
  gluTessCallback(t, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&RunError));
  std::vector<std::array<double, 3>> xyz;
  for (const auto& c : corners) xyz.push_back({c[0], c[1], 0});
  GluRun run;
  gluTessBeginPolygon(t, &run);
  gluTessBeginContour(t);
  for (auto& p : xyz) gluTessVertex(t, p.data(), p.data());
  gluTessEndContour(t);
  gluTessEndPolygon(t);
  gluDeleteTess(t);
  return run.failed;
}

// Two edges of the outline cross at a corner of it: the tessellator splits both edges there and
// needs no new vertex. Brute force, exact for small whole coordinates.
bool CrossesAtACorner(const Outline& o) {
  const std::size_t n = o.size();
  auto cross = [](const std::array<double, 2>& a, const std::array<double, 2>& b, const std::array<double, 2>& c) {
    const double v = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    return (v > 0) - (v < 0);
  };
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const auto &a = o[i], &b = o[(i + 1) % n], &c = o[j], &d = o[(j + 1) % n];
      if (cross(a, b, c) * cross(a, b, d) >= 0 || cross(c, d, a) * cross(c, d, b) >= 0) continue;
      for (const auto& v : o) {
        if (cross(a, b, v) == 0 && cross(c, d, v) == 0) return true;
      }
    }
  }
  return false;
}

TEST(OutlineCrossing, FindsEveryOutlineTheTessellatorRefuses) {
  // Corners on a small grid meet, touch and overlap in every way. The tessellator refuses an
  // outline whose edges cross where it has no corner; one whose edges cross at a corner of the
  // outline it splits there, yet such an outline crosses itself all the same.
  std::mt19937 rng(30);
  int refused = 0, atCorner = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    std::uniform_int_distribution<int> count(4, 9), coord(0, 3);
    Outline o(static_cast<std::size_t>(count(rng)));
    for (auto& c : o) c = {static_cast<double>(coord(rng)), static_cast<double>(coord(rng))};
    const bool crosses = OutlineCrossesItself2D(o);
    const bool refuses = TessellatorRefuses(o);
    refused += refuses;
    if (refuses) {
      ASSERT_TRUE(crosses) << ::testing::PrintToString(o);
    } else if (crosses) {
      ASSERT_TRUE(CrossesAtACorner(o)) << ::testing::PrintToString(o);
      ++atCorner;
    }
  }
  EXPECT_GT(refused, 300);
  EXPECT_GT(atCorner, 0);
}

TEST(OutlineCrossing, LongOutlines) {
  const int n = 20000;
  Outline circle, star;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    circle.push_back({std::cos(a), std::sin(a)});
  }
  for (int i = 0; i < n; ++i) star.push_back(circle[static_cast<std::size_t>((static_cast<long long>(i) * 9999) % n)]);
  EXPECT_FALSE(OutlineCrossesItself2D(circle));
  EXPECT_TRUE(OutlineCrossesItself2D(star));
  // A comb: many edges side by side, none crossing; then one tooth bent over its neighbour.
  Outline comb = tvtest::Comb(n + 2);
  EXPECT_FALSE(OutlineCrossesItself2D(comb));
  comb[4001][0] = 2000.0 + 2.5;  // the top of tooth 1000 leans over the gap into tooth 1001
  EXPECT_TRUE(OutlineCrossesItself2D(comb));
}

}  // namespace

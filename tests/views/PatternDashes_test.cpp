/*
 * Checks how ComputeDashSegments cuts a horizontal line into dashes from a six-value pattern of up
 * to three on/off pairs. The pattern repeats from its first pair, and a negative or infinite
 * on-length in a later pair ends the cycle. An invalid first pair yields no dashes, and one line
 * gets at most kMaxDashSegments dashes plus one closing piece.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "views/PatternGLRenderer.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct DashCase {
  const char* what;
  double pattern[6];
  double length;
  std::vector<double> starts;  // x of each dash start along a line on the x axis
  double lastEnd;
};

TEST(PatternDashes, PatternPairsAndRestarts) {
  // With {2, 1} on a 10-long line, dashes start at 0, 3, 6 and 9, and the last one is cut short at
  // the line's end, 10 rather than 11.
  const DashCase cases[] = {
      {"one pair", {2, 1, -1, -1, -1, -1}, 10, {0, 3, 6, 9}, 10},
      {"two pairs then restart", {2, 1, 0.5, 1, -1, -1}, 10, {0, 3, 4.5, 7.5, 9}, 10},
      {"three pairs, then again", {1, 1, 1, 2, 1, 3}, 20, {0, 2, 5, 9, 11, 14, 18}, 19},
      {"first on-length under 0.01: nothing", {0.005, 1, 2, 1, 2, 1}, 10, {}, 0},
      {"not finite on-length: nothing", {kNaN, 1, 2, 1, 2, 1}, 10, {}, 0},
      {"negative off-length: nothing", {2, -1, 2, 1, 2, 1}, 10, {}, 0},
      {"infinite second pair restarts", {2, 1, kInf, 1, -1, -1}, 7, {0, 3, 6}, 7},
      {"zero-length line", {2, 1, -1, -1, -1, -1}, 0, {}, 0},
  };
  for (const DashCase& c : cases) {
    std::vector<DashSegment> out;
    ComputeDashSegments(0, 5, c.length, 5, c.pattern, out);
    ASSERT_EQ(out.size(), c.starts.size()) << c.what;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(out[i].x1, c.starts[i], 1e-9) << c.what << " " << i;
      EXPECT_EQ(out[i].y1, 5) << c.what;
    }
    if (!out.empty()) {
      EXPECT_NEAR(out.back().x2, c.lastEnd, 1e-9) << c.what;
    }
  }
}

TEST(PatternDashes, SegmentsPerLineAreCapped) {
  const double pattern[6] = {0.01, 0, -1, -1, -1, -1};
  std::vector<DashSegment> out;
  ComputeDashSegments(0, 0, 1e9, 0, pattern, out);
  // At 0.01 on and 0 off, 1e9 would need 1e11 dashes, so the capped run of dashes is followed by
  // one closing piece.
  ASSERT_EQ(out.size(), static_cast<std::size_t>(kMaxDashSegments) + 1);
  // The rest of the line is drawn in one piece, up to its end.
  EXPECT_EQ(out.back().x2, 1e9);
}

}  // namespace

// What the owner-drawn buttons paint: the dash sample's period and dashes, and the grey levels
// of the colour button's frame rings.

#include <gtest/gtest.h>

#include "app/ButtonPainting.h"

namespace {

TEST(SettingsSheetButtons, PatternPeriodEndsAtTheFirstPairWithANegativeEntry) {
  struct Case {
    double pattern[6];
    int count;
    double sum;
  };
  const Case cases[] = {
      {{1, 1, -1, -1, -1, -1}, 2, 2.0},
      {{2, 1, 0.5, 1, -1, -1}, 4, 4.5},
      {{3, 1, 2, 2, 1, 0.5}, 6, 9.5},
      {{-1, -1, -1, -1, -1, -1}, 0, 0.0},
      {{2, -1, 3, 3, -1, -1}, 0, 0.0},  // a pair with one negative entry ends it too
      {{1, 0, 2, 2, -1, -1}, 4, 5.0},   // zero is not negative: it still counts
  };
  for (const Case& c : cases) {
    const DotLinePattern p = MakeDotLinePattern(c.pattern);
    EXPECT_EQ(p.count, c.count);
    EXPECT_DOUBLE_EQ(p.sum, c.sum);
  }
}

TEST(SettingsSheetButtons, SampleDrawsTwoPeriodsAndTheFirstDashAcrossItsWidth) {
  const double pattern[6] = {2, 1, 0.5, 1, -1, -1};
  const auto dashes = DotLineDashes(MakeDotLinePattern(pattern), 90.0);
  // s = 90 / (2 x 4.5 + 2); segments 2, 1, 0.5, 1, 2, 1, 0.5, 1, 2 (mm): dashes 1, 3, 5, 7, 9.
  const double s = 90.0 / 11.0;
  const std::pair<double, double> expect[] = {
      {0, 2 * s}, {3 * s, 3.5 * s}, {4.5 * s, 6.5 * s}, {7.5 * s, 8 * s}, {9 * s, 90.0}};
  ASSERT_EQ(dashes.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(dashes[i].first, expect[i].first, 1e-9) << i;
    EXPECT_NEAR(dashes[i].second, expect[i].second, 1e-9) << i;
  }
}

TEST(SettingsSheetButtons, SampleDrawsNothingForAnEmptyOrLengthlessPattern) {
  const double empty[6] = {-1, -1, -1, -1, -1, -1};
  const double zero[6] = {0, 0, -1, -1, -1, -1};
  const double solid[6] = {1, 1, -1, -1, -1, -1};
  EXPECT_TRUE(DotLineDashes(MakeDotLinePattern(empty), 90.0).empty());
  EXPECT_TRUE(DotLineDashes(MakeDotLinePattern(zero), 90.0).empty());
  EXPECT_TRUE(DotLineDashes(MakeDotLinePattern(solid), 0.0).empty());
  // No dash ever reaches past the width.
  for (const auto& [x0, x1] : DotLineDashes(MakeDotLinePattern(solid), 37.0)) {
    EXPECT_LE(x0, x1);
    EXPECT_LE(x1, 37.0);
  }
}

TEST(SettingsSheetButtons, FrameRingGreyLevels) {
  struct Case {
    int rings, ring, light, dark;
  };
  const Case cases[] = {
      {1, 0, 255, 128},  {-1, 0, 255, 128},  // one ring: white and grey 0x80
      {3, 0, 255, 127},  {3, 1, 223, 85},  {3, 2, 213, 63}, {-2, 1, 223, 85},
  };
  for (const Case& c : cases) {
    const FrameRingGreys g = FrameRingGreyLevels(c.rings, c.ring);
    EXPECT_EQ(g.light, c.light) << c.rings << " " << c.ring;
    EXPECT_EQ(g.dark, c.dark) << c.rings << " " << c.ring;
  }
}

}  // namespace

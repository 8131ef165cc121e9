#include <gtest/gtest.h>

#include <cmath>

#include "views/PatternToolMath.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

TEST(RotationSnap, WindowsByModifier) {
  struct Case {
    double freeDeg;  // total turn without snapping, start arm along +x
    bool ctrl, alt;
    double wantDeg;
  } cases[] = {
      {3.0, false, false, 0.0},      {4.9, false, false, 0.0},  {6.0, false, false, 6.0},
      {42.0, false, false, 45.0},    {-3.0, false, false, 0.0}, {20.0, false, false, 20.0},
      // Ctrl: always on a 45-degree direction, the next one from 60.7 % of the way.
      {0.60 * 45, true, false, 0.0}, {0.61 * 45, true, false, 45.0},
      {45 + 0.60 * 45, true, false, 45.0}, {45 + 0.61 * 45, true, false, 90.0},
      // Turning the other way the switch comes at 39.3 % (the rounding offset is pi/8).
      {-0.39 * 45, true, false, 0.0}, {-0.40 * 45, true, false, -45.0},
      // Alt: never.
      {0.5, false, true, 0.5},       {44.9, true, true, 44.9},  {0.0001, false, true, 0.0001},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(SnapRotationAngle(c.freeDeg * kDeg, 0.0, c.ctrl, c.alt), c.wantDeg * kDeg, 1e-12)
        << c.freeDeg << " ctrl " << c.ctrl << " alt " << c.alt;
  }
}

TEST(RotationSnap, DirectionsCountFromTheStartArm) {
  // Start arm pointing 30 degrees up-screen (pattern y grows downwards): turning it 14 degrees
  // further brings it near 45, where it snaps.
  const Point2 pivot{10, 10};
  const Point2 start{10 + std::cos(30 * kDeg), 10 - std::sin(30 * kDeg)};
  const double a = 44 * kDeg;
  const Point2 cursor{10 + 5 * std::cos(a), 10 - 5 * std::sin(a)};
  const double free = SnapRotationTotal(pivot, start, cursor, false, true);
  const double snapped = SnapRotationTotal(pivot, start, cursor, false, false);
  EXPECT_NEAR(std::fabs(free), 14 * kDeg, 1e-9);
  EXPECT_NEAR(std::fabs(snapped), 15 * kDeg, 1e-9);
}

TEST(AlignToEdge, SmallestTurnOntoAnAxis) {
  struct Case {
    double dx, dy, wantDeg;
  } cases[] = {
      {1, 0, 0},
      {0, 1, 0},
      {-1, 0, 0},
      {std::cos(10 * kDeg), -std::sin(10 * kDeg), 10},
      {std::cos(10 * kDeg), std::sin(10 * kDeg), -10},
      {std::sin(10 * kDeg), std::cos(10 * kDeg), 10},
      {1, 1, -45},  // a tie keeps the first candidate
      {-1, -1, -45},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(AlignToEdgeAngle(c.dx, c.dy), c.wantDeg * kDeg, 1e-9) << c.dx << "," << c.dy;
}

TEST(MeasureTool, TextsInMillimetresAndInches) {
  EXPECT_EQ(MeasurementText({0, 0}, {30, 40}, false),
            L"第1点 (x=0.00, y=0.00)\n第2点 (x=30.00, y=40.00)\n距離 50.00 mm");
  EXPECT_EQ(MeasurementText({1.234, 2}, {31.234, 42}, true),
            L"第1点 (x=1.23, y=2.00)\n第2点 (x=31.23, y=42.00)\n距離 1.97in (50mm)");
}

TEST(SeparateTool, TieGoesToTheTwinSide) {
  struct Case {
    Point2 click, own, twin;
    bool twinSide;
  } cases[] = {
      {{0, 0}, {1, 0}, {-1, 0}, true},
      {{0.1, 0}, {1, 0}, {-1, 0}, false},
      {{-0.1, 0}, {1, 0}, {-1, 0}, true},
      {{5, 5}, {5, 5}, {5, 5}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JoinOntoTwinSide(c.click, c.own, c.twin), c.twinSide) << c.click.x;
}

TEST(PictureResize, SideHandlesFreeCornersKeepProportions) {
  const PictureBox grab{0, 0, 20, 10};
  struct Case {
    int handle;
    Point2 cursor;
    bool shift;
    PictureBox want;
  } cases[] = {
      {7, {30, 5}, false, {0, 0, 30, 10}},
      {7, {30, 5}, true, {0, 0, 30, 15}},
      {4, {3, 14}, false, {0, 0, 20, 14}},
      {6, {40, 10}, false, {0, 0, 40, 20}},
      {3, {-10, -2}, false, {-10, -5, 30, 15}},
      {1, {-2, 30}, false, {-40, 0, 60, 30}},
      {9, {1, 1}, false, {0, 0, 20, 10}},
  };
  for (const Case& c : cases) {
    const PictureBox b = ResizePictureBox(c.handle, grab, c.cursor, c.shift);
    EXPECT_NEAR(b.x, c.want.x, 1e-9) << c.handle;
    EXPECT_NEAR(b.y, c.want.y, 1e-9) << c.handle;
    EXPECT_NEAR(b.w, c.want.w, 1e-9) << c.handle;
    EXPECT_NEAR(b.h, c.want.h, 1e-9) << c.handle;
  }
  // A grab box of no width keeps no proportions instead of dividing by zero.
  const PictureBox flat = ResizePictureBox(6, {0, 0, 0, 10}, {5, 5}, false);
  EXPECT_TRUE(std::isfinite(flat.w) && std::isfinite(flat.h));
}

}  // namespace

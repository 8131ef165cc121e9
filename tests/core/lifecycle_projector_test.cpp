/*
 * Checks GLProjector's arithmetic with no GL context: matrices and viewport are handed over
 * through SetMatrices, and results are compared with values worked by hand. With identity matrices
 * and the 200 x 100 viewport, window x = (x + 1) / 2 * 200, window y = 100 - (y + 1) / 2 * 100 and
 * depth = (z + 1) / 2. Projection, the perspective divide, the viewport offset, the inclusive box
 * test for segments, triangle hits in either winding and unprojection each get a case.
 */
#include <gtest/gtest.h>

#include "core/GLProjector.h"

namespace {

// Identity matrices and a 200 x 100 viewport: normalised device coordinates map straight to
// the window, y turned to run downwards.
GLProjector IdentityProjector() {
  GLProjector p;
  const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int viewport[4] = {0, 0, 200, 100};
  p.SetMatrices(id, id, viewport);
  return p;
}

TEST(GLProjector, ProjectsKnownPointsWithIdentityMatrices) {
  GLProjector p = IdentityProjector();
  // In the last case, x 0.5 gives 1.5 / 2 * 200 = 150, y -0.5 gives 100 - 0.25 * 100 = 75, and z 1
  // gives depth (1 + 1) / 2 = 1.
  struct Case {
    Point3 in, out;
  } cases[] = {
      {{0, 0, 0}, {100, 50, 0.5}},
      {{1, 1, 0}, {200, 0, 0.5}},
      {{-1, -1, -1}, {0, 100, 0}},
      {{0.5, -0.5, 1}, {150, 75, 1}},
  };
  for (const Case& c : cases) {
    Point3 out;
    p.ProjectPoint(out, c.in.x, c.in.y, c.in.z, false);
    EXPECT_DOUBLE_EQ(out.x, c.out.x);
    EXPECT_DOUBLE_EQ(out.y, c.out.y);
    EXPECT_DOUBLE_EQ(out.z, c.out.z);
  }
}

TEST(GLProjector, ViewportOffsetAndPerspectiveDivide) {
  GLProjector p;
  const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Leaves x, y and z as they are and makes w 2, so (1, 1) divides to (0.5, 0.5) before the
  // viewport transform, giving 0.75 of each side.
  double w2[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};  // w = 2
  const int viewport[4] = {10, 20, 200, 100};
  p.SetMatrices(id, w2, viewport);
  Point3 out;
  p.Project(out, 1, 1, 0, false);
  EXPECT_DOUBLE_EQ(out.x, 0.75 * 200 + 10);
  // The offset of 20 is added in GL's bottom-up y before flipping against the viewport height: 100
  // - (75 + 20) = 5.
  EXPECT_DOUBLE_EQ(out.y, 100 - (0.75 * 100 + 20));
}

// The box spans the two projected endpoints with its borders included, whichever endpoint is given
// first.
TEST(GLProjector, SegmentBoxIncludesItsBorderOnly) {
  GLProjector p = IdentityProjector();
  // (-0.5, -0.5) .. (0.5, 0.5) projects to x 50..150, y 25..75.
  EXPECT_TRUE(p.HitSegmentBox(50, 25, -0.5, -0.5, 0.5, 0.5, false));
  EXPECT_TRUE(p.HitSegmentBox(150, 75, 0.5, 0.5, -0.5, -0.5, false));
  EXPECT_TRUE(p.HitSegmentBox(100, 50, -0.5, -0.5, 0.5, 0.5, false));
  // One pixel outside the left border, then outside the right border and the bottom border.
  EXPECT_FALSE(p.HitSegmentBox(49, 50, -0.5, -0.5, 0.5, 0.5, false));
  EXPECT_FALSE(p.HitSegmentBox(151, 50, -0.5, -0.5, 0.5, 0.5, false));
  EXPECT_FALSE(p.HitSegmentBox(100, 76, -0.5, -0.5, 0.5, 0.5, false));
}

TEST(GLProjector, TrianglesHitInBothWindingsWithTheMeanDepth) {
  GLProjector p = IdentityProjector();
  // Window corners (100, 50), (200, 50), (100, 0).
  const Point3 a(0, 0, -0.5), b(1, 0, 0), c(0, 1, 0.5);
  struct Case {
    double x, y;
    bool hit;
  } cases[] = {
      {120, 40, true},   // inside
      {150, 50, true},   // on an edge
      {100, 50, true},   // on a corner
      {160, 20, false},  // beyond the hypotenuse
      {90, 40, false},   // left of it
      {120, 60, false},  // below it
  };
  for (const Case& k : cases) {
    double d1 = -1, d2 = -1;
    EXPECT_EQ(p.HitTriangle(k.x, k.y, a, b, c, d1, false), k.hit) << k.x << "," << k.y;
    // Swapping b and c reverses the winding; neither the hit nor the depth may change.
    EXPECT_EQ(p.HitTriangle(k.x, k.y, a, c, b, d2, false), k.hit) << k.x << "," << k.y;
    // The same triangle given in 2D, projected by the 2D variant, must agree with the 3D hit test.
    EXPECT_EQ(p.HitTriangle2D(k.x, k.y, Point2(0, 0), Point2(1, 0), Point2(0, 1), false), k.hit);
    if (k.hit) {
      EXPECT_DOUBLE_EQ(d1, 0.5);  // (0.25 + 0.5 + 0.75) / 3
      EXPECT_DOUBLE_EQ(d2, 0.5);
    }
  }
}

TEST(GLProjector, UnprojectRayWithIdentityMatrices) {
  GLProjector p = IdentityProjector();
  Point3 nearPoint, farPoint;
  p.UnprojectRay(150, 75, nearPoint, farPoint);  // no context: the stored matrices stay
  // Window x 150 lies halfway from the centre, 100, to the right edge, 200, so both ends of the
  // ray have x 0.5.
  EXPECT_DOUBLE_EQ(nearPoint.x, 0.5);
  EXPECT_DOUBLE_EQ(nearPoint.y, 0.5);
  EXPECT_DOUBLE_EQ(nearPoint.z, 0.0);
  EXPECT_DOUBLE_EQ(farPoint.x, 0.5);
  EXPECT_DOUBLE_EQ(farPoint.z, 1.0);
}

}  // namespace

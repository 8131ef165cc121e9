/*
 * Table tests for Matrix4, for the 2D geometry helpers and for SortNumbers. Matrix4 holds its 16
 * values row by row in m, so m[3], m[7] and m[11] are the translation. The matrix tests check
 * products and inverses, results written into an operand, and which values each setter leaves
 * alone. The 2D tests cover out codes, clipping, crossing, containment, distances and the 1e-5
 * tolerances at the edges of ranges. The sort test compares SortNumbers with std::sort over
 * random, repeating, ordered and reversed inputs of several sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "core/geometry/Matrix4.h"
#include "core/geometry/SortNumbers.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Values go into m in order, row by row, so FromValues({1, 0, 0, 10, ...}) puts 10 in the x
// translation.
Matrix4 FromValues(std::initializer_list<double> values) {
  Matrix4 m;
  int i = 0;
  for (double v : values) m.m[i++] = v;
  return m;
}

// Compares all 16 values; a tolerance of 0 demands exact equality.
void ExpectMatrixNear(const Matrix4& a, const Matrix4& b, double tol = 1e-12) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "value " << i;
}

Matrix4 Identity() {
  Matrix4 m;
  m.SetIdentity();
  return m;
}

// A default Matrix4 is all zeros, not the identity, which is why the tests call SetIdentity or
// Identity().
TEST(Matrix4, NewMatrixIsAllZerosAndMapsEveryPointToTheOrigin) {
  Matrix4 m;
  for (double v : m.m) EXPECT_EQ(v, 0.0);
  Point3 out(7, 7, 7);
  m.TransformPoint(Point3(3, -4, 5), out);
  EXPECT_EQ(out, Point3(0, 0, 0));
}

TEST(Matrix4, TransformPointIgnoresBottomRowAndMayWorkInPlace) {
  Matrix4 m = FromValues({1, 0, 0, 10, 0, 2, 0, 20, 0, 0, 3, 30, 5, 5, 5, 5});
  Point3 p(1, 1, 1);
  // Input and output are the same point. The result (11,22,33) comes from x = 1*1 + 10 and so on,
  // which shows the bottom row of fives is not used to divide.
  m.TransformPoint(p, p);
  EXPECT_EQ(p, Point3(11, 22, 33));
  double v[4] = {1, 1, 1, 1};
  // Transform uses all four rows in place, so w comes out 5+5+5+5 = 20 and y comes out 2+20 = 22.
  m.Transform(v, v);
  EXPECT_DOUBLE_EQ(v[0], 11);
  EXPECT_DOUBLE_EQ(v[3], 20);
}

struct InvertCase {
  const char* name;
  Matrix4 matrix;
  bool singular;
};

TEST(Matrix4, InvertTable) {
  Matrix4 rotTrans;
  rotTrans.SetIdentity();
  rotTrans.SetAxisRotation(1, 2, 3, 0.7);
  // A translation in the last column makes the rotation a full affine matrix to invert.
  rotTrans.m[3] = 5;
  rotTrans.m[7] = -2;
  rotTrans.m[11] = 0.25;
  // The 'rank three' matrix has a second row twice its first, so it cannot be inverted.
  const InvertCase cases[] = {
      {"identity", Identity(), false},
      {"zeros", Matrix4(), true},
      {"rank three", FromValues({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 0, 1}), true},
      {"general", FromValues({4, 7, 2, 3, 0, 5, 0, 1, 1, 0, 6, 2, 3, 1, 2, 9}), false},
      {"rotation with translation", rotTrans, false},
      {"diagonal", FromValues({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5}), false},
  };
  for (const InvertCase& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix4 inv = c.matrix;
    inv.Invert();
    if (c.singular) {
      // A singular matrix must come back unchanged, bit for bit.
      ExpectMatrixNear(inv, c.matrix, 0.0);
      continue;
    }
    Matrix4 product;
    product.Multiply(c.matrix, inv);
    // The inverse must give the identity on both sides, within 1e-12.
    ExpectMatrixNear(product, Identity(), 1e-12);
    product.Multiply(inv, c.matrix);
    ExpectMatrixNear(product, Identity(), 1e-12);
  }
  // The determinant of a diagonal matrix is the product of its diagonal: 2*3*4*5 = 120.
  EXPECT_DOUBLE_EQ(FromValues({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5}).Determinant(), 120.0);
}

// The product must be right when the target is also the left operand, the right operand or both.
// Writing a result entry early would corrupt entries still to be read.
TEST(Matrix4, MultiplyIntoEitherOperandGivesTheTrueProduct) {
  const Matrix4 a = FromValues({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const Matrix4 b = FromValues({2, 0, 1, 0, 0, 1, 0, 3, 1, 1, 1, 1, 0, 2, 0, 1});
  Matrix4 expected;
  expected.Multiply(a, b);
  Matrix4 intoA = a;
  intoA.Multiply(intoA, b);
  ExpectMatrixNear(intoA, expected, 0.0);
  Matrix4 intoB = b;
  intoB.Multiply(a, intoB);
  ExpectMatrixNear(intoB, expected, 0.0);
  Matrix4 square;
  square.Multiply(a, a);
  Matrix4 self = a;
  self.Multiply(self, self);
  ExpectMatrixNear(self, square, 0.0);
  // Spot check of one element: row 0 of a times column 1 of b.
  EXPECT_DOUBLE_EQ(expected.m[1], 1 * 0 + 2 * 1 + 3 * 1 + 4 * 2);
}

// A quarter turn about +z takes x to y, and one about +x takes y to z, which is the right-hand
// rule. The z axis is given with length 2, and the result is still a pure rotation.
TEST(Matrix4, AxisRotationIsRightHanded) {
  Matrix4 m = Identity();
  m.SetAxisRotation(0, 0, 2, kPi / 2);  // the axis need not be unit length
  Point3 p;
  m.TransformPoint(Point3(1, 0, 0), p);
  EXPECT_NEAR(p.x, 0, 1e-15);
  EXPECT_NEAR(p.y, 1, 1e-15);
  EXPECT_NEAR(p.z, 0, 1e-15);
  m.SetAxisRotation(1, 0, 0, kPi / 2);
  m.TransformPoint(Point3(0, 1, 0), p);
  EXPECT_NEAR(p.z, 1, 1e-15);
}

// A rotation scaled uniformly by 2 reports a scale of 2. The unit Matrix3 and the 3x3 part of out4
// are the rotation. out4 keeps its own translation of 0, and m's translation of 9 has no effect.
TEST(Matrix4, LinearScaleOfScaledRotationGivesScaleAndPureRotation) {
  Matrix4 r = Identity();
  r.SetAxisRotation(1, 1, 0, 0.6);
  Matrix4 m = r;
  m.ScaleLinearPart(2.0);
  m.m[3] = 9;  // translation plays no part
  Matrix3 unit;
  Matrix4 out4 = Identity();
  EXPECT_NEAR(m.LinearScale(&unit, &out4), 2.0, 1e-12);
  Matrix3 expected;
  r.GetLinearPart(expected);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(unit.m[i], expected.m[i], 1e-12);
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(out4.m[i], r.m[i], 1e-12);
  EXPECT_EQ(out4.m[3], 0.0);  // out4's other values stay

  // Normalising in place.
  Matrix4 self = m;
  // Without a Matrix3 and in place: the linear part goes back to the rotation and the translation
  // 9 survives.
  self.LinearScale(nullptr, &self);
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(self.m[i], r.m[i], 1e-12);
  EXPECT_EQ(self.m[3], 9.0);
}

// The diagonal 3 is a uniform scale. A quarter turn about z times 3 gives m[1] = -3 and m[4] = 3,
// while m[10] stays 3. The translation and bottom row are left as given.
TEST(Matrix4, RotationKeepScaleKeepsScaleTranslationAndBottomRow) {
  Matrix4 m = FromValues({3, 0, 0, 1, 0, 3, 0, 2, 0, 0, 3, 3, 0.5, 0.5, 0.5, 4});
  m.SetRotationKeepScale(0, 0, 1, kPi / 2);
  EXPECT_NEAR(m.m[0], 0, 1e-12);
  EXPECT_NEAR(m.m[1], -3, 1e-12);
  EXPECT_NEAR(m.m[4], 3, 1e-12);
  EXPECT_NEAR(m.m[10], 3, 1e-12);
  EXPECT_EQ(m.m[3], 1);
  EXPECT_EQ(m.m[7], 2);
  EXPECT_EQ(m.m[11], 3);
  EXPECT_EQ(m.m[12], 0.5);
  EXPECT_EQ(m.m[15], 4);
}

// Only the upper-left 3x3 is copied; the 9s in other's last column and bottom row do not come
// across.
TEST(Matrix4, SetLinearPartLeavesTheOtherValues) {
  Matrix4 m = FromValues({0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 5, 6, 7});
  Matrix4 other = FromValues({1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9, 9, 9, 9, 9});
  m.SetLinearPart(other);
  ExpectMatrixNear(m, FromValues({1, 2, 3, 1, 4, 5, 6, 2, 7, 8, 9, 3, 4, 5, 6, 7}), 0.0);
}

TEST(Matrix4, GLMatrixIsColumnMajor) {
  const Matrix4 m = FromValues({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  double gl[16];
  // gl is the transpose of the row-major m, which is the column-major layout. MultiplyGLMatrix
  // over gl must match Transform over m and return its output pointer.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) gl[4 * c + r] = m.m[4 * r + c];
  double v[4] = {1, -2, 3, 0.5}, a[4], b[4];
  m.Transform(v, a);
  EXPECT_EQ(MultiplyGLMatrix(b, gl, v), b);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(a[i], b[i]);
}

TEST(Geometry2D, OutCodes) {
  struct Case {
    double x, y;
    int code;
  } cases[] = {{5, 5, 0}, {0, 0, 0}, {10, 10, 0}, {5, 11, 1}, {5, -1, 2},
               {11, 5, 4}, {-1, 5, 8}, {-1, 11, 9}, {11, -1, 6}};
  for (const Case& c : cases)
    EXPECT_EQ(ComputeOutCode(c.x, c.y, 0, 10, 0, 10), c.code) << c.x << "," << c.y;
}

TEST(Geometry2D, ClipSegmentToRectTable) {
  struct Case {
    const char* name;
    double x1, y1, x2, y2;
    bool visible;
    Point2 a, b;
  } cases[] = {
      {"wholly left", -5, 1, -1, 9, false, {}, {}},
      {"wholly above", 1, 11, 9, 12, false, {}, {}},
      {"inside", 1, 2, 8, 9, true, {1, 2}, {8, 9}},
      {"across", -5, 5, 15, 5, true, {0, 5}, {10, 5}},
      {"vertical across", 4, 20, 4, -20, true, {4, 10}, {4, 0}},
      {"diagonal through corners", -1, -1, 11, 11, true, {0, 0}, {10, 10}},
      {"one end outside", 5, 5, 5, 15, true, {5, 5}, {5, 10}},
      {"misses a corner", -2, 10, 1, 13, false, {}, {}},
      {"touches a corner", -1, 9, 2, 12, true, {0, 10}, {0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Point2 a(-99, -99), b(-99, -99);
    ASSERT_EQ(ClipSegmentToRect(c.x1, c.y1, c.x2, c.y2, 0, 10, 0, 10, a, b), c.visible);
    if (!c.visible) continue;
    EXPECT_NEAR(a.x, c.a.x, 1e-12);
    EXPECT_NEAR(a.y, c.a.y, 1e-12);
    EXPECT_NEAR(b.x, c.b.x, 1e-12);
    EXPECT_NEAR(b.y, c.b.y, 1e-12);
  }
}

TEST(Geometry2D, SegmentsCrossTable) {
  struct Case {
    const char* name;
    Point2 a1, a2, b1, b2;
    bool strict, inclusive;
  } cases[] = {
      {"proper crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, true},
      {"shared end", {0, 0}, {1, 1}, {1, 1}, {2, 0}, false, true},
      {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, true},
      {"collinear apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false, false},
      {"end on the other", {0, 0}, {2, 0}, {1, 0}, {1, 5}, false, true},
      {"disjoint", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, false},
      {"parallel in overlapping boxes", {0, 0}, {2, 1}, {0, 0.5}, {2, 1.5}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SegmentsCross(c.a1, c.a2, c.b1, c.b2, false), c.strict);
    EXPECT_EQ(SegmentsCross(c.a1, c.a2, c.b1, c.b2, true), c.inclusive);
    EXPECT_EQ(SegmentsCross(c.b1, c.b2, c.a1, c.a2, true), c.inclusive);
  }
}

TEST(Geometry2D, IntersectSegmentsTable) {
  struct Case {
    const char* name;
    Point2 p1, p2, p3, p4;
    bool meet;
    Point2 at;
  } cases[] = {
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, {1, 1}},
      {"meeting at an end", {0, 0}, {1, 1}, {1, 1}, {2, 0}, true, {1, 1}},
      {"parallel", {0, 0}, {2, 0}, {0, 0}, {2, 0}, false, {}},
      {"slanted crossing", {0, 0}, {1, 0}, {0.5, 0.5}, {0.6, -0.5}, true, {0.55, 0}},
      {"boxes just apart", {0, 0}, {1, 0}, {1.000005, 1}, {1.000005, -1}, false, {}},
      {"short of the other segment", {0, 0}, {1, 1}, {2, 0}, {3, -5}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Point2 out(-99, -99);
    EXPECT_EQ(IntersectSegments(c.p1, c.p2, c.p3, c.p4, out), c.meet);
    if (c.meet) {
      EXPECT_NEAR(out.x, c.at.x, 1e-12);
      EXPECT_NEAR(out.y, c.at.y, 1e-12);
    }
  }
  // The box rejection has no tolerance: boxes 1e-7 apart never meet even though the point
  // would pass the 1e-5 containment test.
  Point2 out;
  EXPECT_FALSE(IntersectSegments({0, 0}, {1, 0}, {1 + 1e-7, 1}, {1 + 1e-7, -1}, out));
  // Once the boxes overlap, a crossing up to 1e-5 past an end counts.
  EXPECT_TRUE(IntersectSegments({0, 0}, {1, 0}, {0.9, 1}, {1.100008, -1}, out));
  // The second segment meets y 0 halfway, at 0.9 + 0.200008/2 = 1.000004, which is 4e-6 past the
  // end and within 1e-5. With 1.10004 the crossing falls at 1.00002, outside the tolerance.
  EXPECT_NEAR(out.x, 1.000004, 1e-9);
  EXPECT_FALSE(IntersectSegments({0, 0}, {1, 0}, {0.9, 1}, {1.10004, -1}, out));
}

TEST(Geometry2D, PointInTriangleCornersEdgesBothWindings) {
  const Point2 t1(0, 0), t2(4, 0), t3(0, 3);
  // Corners and points on the edges count as inside in both windings. (2.1,1.5) lies just past the
  // long side, since 3x + 4y = 12.3 > 12.
  const Point2 inside[] = {t1, t2, t3, {2, 0}, {2, 1.5}, {0, 1.5}, {1, 1}};
  for (const Point2& p : inside) {
    EXPECT_TRUE(PointInTriangle(p, t1, t2, t3)) << p.x << "," << p.y;
    EXPECT_TRUE(PointInTriangle(p, t1, t3, t2)) << p.x << "," << p.y;
  }
  const Point2 outside[] = {{3, 3}, {-0.1, 1}, {5, 0}, {2.1, 1.5}};
  for (const Point2& p : outside) {
    EXPECT_FALSE(PointInTriangle(p, t1, t2, t3)) << p.x << "," << p.y;
    EXPECT_FALSE(PointInTriangle(p, t1, t3, t2)) << p.x << "," << p.y;
  }
}

TEST(Geometry2D, CcwTestTable) {
  const Point2 a(0, 0), b(2, 2);
  struct Case {
    Point2 p;
    int result;
  } cases[] = {{{0, 1}, 1}, {{1, 0}, -1}, {{2, 2}, 2}, {{1, 1}, 2}, {{0, 0}, 2},
               {{3, 3}, 0}, {{-1, -1}, 0}};
  for (const Case& c : cases) EXPECT_EQ(CcwTest(a, b, c.p), c.result) << c.p.x << "," << c.p.y;
}

TEST(Geometry2D, TriangleAreaHeron) {
  EXPECT_DOUBLE_EQ(TriangleAreaHeron(3, 4, 5), 6.0);
  // Side lengths that make no triangle, or a flat one, give exactly 0, not NaN.
  EXPECT_EQ(TriangleAreaHeron(1, 1, 3), 0.0);
  EXPECT_EQ(TriangleAreaHeron(1, 1, 2), 0.0);
  EXPECT_EQ(TriangleAreaHeron(0, 0, 0), 0.0);
}

TEST(Geometry2D, TrianglePointFromDistances) {
  // The second distance is measured from the first point: (0,3) is 3 from (0,0) and 5 from (4,0),
  // and (-2,1) is 3 from (1,1) and 5 from (1,5). The flag picks the other side of the base.
  Point2 out;
  // 3-4-5 triangle over (0,0)-(4,0): the free corner 3 above or below the first point.
  EXPECT_EQ(&TrianglePointFromDistances(out, 0, 0, 4, 0, 5, 3, false), &out);
  EXPECT_NEAR(out.x, 0, 1e-12);
  EXPECT_NEAR(out.y, 3, 1e-12);
  TrianglePointFromDistances(out, 0, 0, 4, 0, 5, 3, true);
  EXPECT_NEAR(out.y, -3, 1e-12);
  // Circles that do not meet: the point on the line at distance a from P1.
  TrianglePointFromDistances(out, 0, 0, 4, 0, 1, 1, false);
  EXPECT_NEAR(out.x, 2, 1e-12);
  EXPECT_NEAR(out.y, 0, 1e-12);
  // Along a slanted base.
  TrianglePointFromDistances(out, 1, 1, 1, 5, 5, 3, false);
  EXPECT_NEAR(out.x, -2, 1e-12);
  EXPECT_NEAR(out.y, 1, 1e-12);
  // Coincident base points give a finite point.
  TrianglePointFromDistances(out, 2, 3, 2, 3, 1, 1, false);
  EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y));
}

TEST(Geometry2D, DistancePointToSegment) {
  struct Case {
    double px, py, dist, t;
  } cases[] = {{5, 3, 3, 0.5}, {-3, 4, 5, -0.3}, {13, 4, 5, 1.3}, {10, 0, 0, 1}};
  for (const Case& c : cases) {
    double t = -99;
    EXPECT_NEAR(DistancePointToSegment(0, 0, 10, 0, c.px, c.py, &t), c.dist, 1e-12);
    EXPECT_NEAR(t, c.t, 1e-12);
  }
  double t = -99;
  // A zero-length segment gives the distance to its point, 5 here, with t 0. A null t pointer is
  // accepted.
  const double d = DistancePointToSegment(1, 1, 1, 1, 4, 5, &t);
  EXPECT_DOUBLE_EQ(d, 5.0);
  EXPECT_EQ(t, 0.0);
  EXPECT_DOUBLE_EQ(DistancePointToSegment(0, 0, 10, 0, 5, -2, nullptr), 2.0);
}

TEST(Geometry2D, SegmentIntersectsRect) {
  // Touching the corner (10,10) counts as meeting the rectangle, while lines at x 11 and y 12 pass
  // outside it.
  const Point2 c1(10, 10), c2(0, 0);  // corners in either order
  EXPECT_TRUE(SegmentIntersectsRect({5, 5}, {20, 20}, c1, c2));
  EXPECT_TRUE(SegmentIntersectsRect({-5, 5}, {15, 5}, c1, c2));
  EXPECT_TRUE(SegmentIntersectsRect({10, 10}, {20, 20}, c1, c2));
  EXPECT_TRUE(SegmentIntersectsRect({5, -5}, {5, 15}, c1, c2));
  EXPECT_FALSE(SegmentIntersectsRect({11, -5}, {11, 15}, c1, c2));
  EXPECT_FALSE(SegmentIntersectsRect({-1, 12}, {12, 12}, c1, c2));
}

TEST(Geometry2D, Tolerances) {
  // The margin is 1e-5 past either end: -0.000009 passes and -0.00002 fails. The range may be
  // given in either order.
  EXPECT_TRUE(InRangeWithTolerance(0, 1, -0.000009));
  EXPECT_FALSE(InRangeWithTolerance(0, 1, -0.00002));
  EXPECT_TRUE(InRangeWithTolerance(1, 0, 1.000009));
  EXPECT_FALSE(InRangeWithTolerance(1, 0, 1.00002));
  EXPECT_TRUE(InBoxWithTolerance(0, 0, 1, 1, 1.000001, -0.000001));
  EXPECT_FALSE(InBoxWithTolerance(0, 0, 1, 1, 0.5, 1.1));
}

}  // namespace

// The numbers a grid gives come out ascending however many there are: few and many, with
// repeats, the whole 32 bits used, already in order or reversed.
TEST(SortNumbers, GivesWhatAComparisonSortGives) {
  std::uint64_t seed = 12345;
  // A 64-bit linear congruential step that returns the high 32 bits, so the inputs are the same on
  // every run.
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(seed >> 32);
  };
  // The empty, single and three-value inputs come first.
  std::vector<std::vector<std::uint32_t>> cases = {{}, {7}, {3, 1, 2}};
  // Sizes 2047 and 2048 differ by one, so both sides of that count are covered, and 100000 is the
  // large case.
  for (std::size_t n : {std::size_t(2047), std::size_t(2048), std::size_t(100000)}) {
    std::vector<std::uint32_t> any(n), small(n), ordered(n), reversed(n);
    for (std::size_t i = 0; i < n; ++i) {
      any[i] = next();
      small[i] = next() % 5000;  // many repeats, fewer digits
      ordered[i] = static_cast<std::uint32_t>(3 * i);
      reversed[i] = static_cast<std::uint32_t>(n - i);
    }
    // Forces the largest and smallest 32-bit values into the random input.
    any[n / 2] = 0xFFFFFFFFu;
    any[n / 3] = 0;
    cases.insert(cases.end(), {any, small, ordered, reversed});
  }
  for (std::size_t k = 0; k < cases.size(); ++k) {
    std::vector<std::uint32_t> got = cases[k], expected = cases[k];
    SortNumbers(got);
    // std::sort on a copy of the same input gives the expected order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << "case " << k;
  }
}

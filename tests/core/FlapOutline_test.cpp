/*
 * Tests PMflap::ComputeOutline, which places the two outer corners of a flap standing on the base
 * from a halfedge to its next one, from the flap's width and its side angles. Base builds a
 * two-corner loop, so the flap has start and end points without any mesh. Each test sets the flap
 * fields on the start corner, calls ComputeOutline, and reads outer1 (above the end) and outer2
 * (above the start). Other tests cover square ends, degenerate bases and angles, and the defaults
 * a new halfedge gives its flap.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/mesh/PMhalfedge.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Two corners whose base runs from S to E.
struct Base {
  // Halfedges built with no vertex and no owner; the constructor sets up only pos2d and next.
  PMhalfedge start{static_cast<PMvertex*>(nullptr), nullptr};
  PMhalfedge end{static_cast<PMvertex*>(nullptr), nullptr};
  Base(Point2 s, Point2 e) {
    start.pos2d = s;
    end.pos2d = e;
    // Each corner's next is the other one, so the start corner's base runs from S to E.
    start.next = &end;
    end.next = &start;
  }
};

struct Case {
  const char* name;
  Point2 s, e;
  double width, angleEnd, angleStart;
  bool squareStart, squareEnd;
  Point2 outer1, outer2;  // above the end, above the start
};

// With a base of 10 and both sides at 45 degrees, each side climbs 3 over a run of 3, giving (7,3)
// and (3,3). On a base of 4 the sides meet at x 2 below the width, and both corners become one
// point at (2,3). At width 2 they meet exactly at the top, which still counts as a trapezoid. With
// 135 and 45 degrees the sides are parallel, and a width of 100 gives (110,100) and (100,100). A
// square end stands upright.
TEST(PMflap, ComputeOutlineTable) {
  const double q = kPi / 4;
  const Case cases[] = {
      {"trapezoid", {0, 0}, {10, 0}, 3, q, q, false, false, {7, 3}, {3, 3}},
      {"sides meet below the width: triangle", {0, 0}, {4, 0}, 3, q, q, false, false, {2, 3}, {2, 3}},
      {"exactly at the meeting height stays a trapezoid", {0, 0}, {4, 0}, 2, q, q, false, false, {2, 2}, {2, 2}},
      {"angles summing to pi", {0, 0}, {10, 0}, 100, 3 * q, q, false, false, {110, 100}, {100, 100}},
      {"base along y", {0, 0}, {0, 10}, 3, q, q, false, false, {-3, 7}, {-3, 3}},
      {"rectangle", {0, 0}, {10, 0}, 3, q, q, true, true, {10, 3}, {0, 3}},
      {"square start, slanted end", {0, 0}, {10, 0}, 3, q, q, true, false, {7, 3}, {0, 3}},
      {"square start, right triangle", {0, 0}, {2, 0}, 3, q, q, true, false, {0, 3}, {0, 3}},
      {"square end, slanted start", {0, 0}, {10, 0}, 3, q, q, false, true, {10, 3}, {3, 3}},
      {"square end, right triangle", {0, 0}, {2, 0}, 3, q, q, false, true, {2, 3}, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Base b(c.s, c.e);
    PMflap& f = b.start.flap;
    f.width = c.width;
    // angleA is the angle at the end of the base and angleB the one at the start, as the table's
    // column names map them.
    f.angleA = c.angleEnd;
    f.angleB = c.angleStart;
    f.squareStart = c.squareStart;
    f.squareEnd = c.squareEnd;
    f.ComputeOutline();
    EXPECT_NEAR(f.outer1.x, c.outer1.x, 1e-9);
    EXPECT_NEAR(f.outer1.y, c.outer1.y, 1e-9);
    EXPECT_NEAR(f.outer2.x, c.outer2.x, 1e-9);
    EXPECT_NEAR(f.outer2.y, c.outer2.y, 1e-9);
  }
}

// A 100-degree end side leans away from the upright start side, so the two never meet. outer1 lies
// past x 2 at the full width, and outer2 stays above the start, for small and large widths alike.
TEST(PMflap, SquareStartWithObtuseEndLeansOutwardWhateverTheWidth) {
  for (double width : {0.5, 3.0, 50.0}) {
    Base b({0, 0}, {2, 0});
    PMflap& f = b.start.flap;
    f.width = width;
    f.angleA = 100 * kPi / 180;
    f.squareStart = true;
    f.ComputeOutline();
    EXPECT_GT(f.outer1.x, 2.0) << width;
    EXPECT_NEAR(f.outer1.y, width, 1e-12);
    EXPECT_NEAR(f.outer2.x, 0.0, 1e-12);
  }
}

// The width is left at its default of 3. Zero-length bases, sides lying flat along the base, and
// angles summing to pi need only give finite corners, whatever the shape.
TEST(PMflap, DegenerateBasesAndAnglesStayFinite) {
  struct Degenerate {
    const char* name;
    Point2 s, e;
    double angleEnd, angleStart;
    bool squareStart, squareEnd;
  } cases[] = {
      {"zero-length base", {3, 4}, {3, 4}, kPi / 4, kPi / 4, false, false},
      {"zero-length base, square start", {3, 4}, {3, 4}, kPi / 4, kPi / 4, true, false},
      {"flat sides", {0, 0}, {10, 0}, 0, 0, false, false},
      {"one flat side", {0, 0}, {10, 0}, 0, kPi / 3, false, false},
      {"flat side summing to pi", {0, 0}, {10, 0}, 0, kPi, false, false},
      {"square start, flat end", {0, 0}, {10, 0}, 0, kPi / 4, true, false},
  };
  for (const Degenerate& c : cases) {
    SCOPED_TRACE(c.name);
    Base b(c.s, c.e);
    PMflap& f = b.start.flap;
    f.angleA = c.angleEnd;
    f.angleB = c.angleStart;
    f.squareStart = c.squareStart;
    f.squareEnd = c.squareEnd;
    f.ComputeOutline();
    EXPECT_TRUE(std::isfinite(f.outer1.x) && std::isfinite(f.outer1.y));
    EXPECT_TRUE(std::isfinite(f.outer2.x) && std::isfinite(f.outer2.y));
  }
}

// A new halfedge's flap points back to it, has the default width 3.0 and 45-degree angles, and is
// not present. SetDefaults takes a new width and clears presence, kind and the square flags, but
// keeps the owner.
TEST(PMflap, DefaultsAndOwner) {
  PMhalfedge h(static_cast<PMvertex*>(nullptr), nullptr);
  EXPECT_EQ(h.flap.owner, &h);
  EXPECT_EQ(h.flap.width, 3.0);  // no document: the document default
  EXPECT_DOUBLE_EQ(h.flap.angleA, kPi / 4);
  EXPECT_DOUBLE_EQ(h.flap.angleB, kPi / 4);
  EXPECT_FALSE(h.flap.present);
  h.flap.present = true;
  h.flap.kind = 4;
  h.flap.squareEnd = true;
  h.flap.SetDefaults(6.5);
  EXPECT_EQ(h.flap.width, 6.5);
  EXPECT_FALSE(h.flap.present);
  EXPECT_EQ(h.flap.kind, 0);
  EXPECT_FALSE(h.flap.squareEnd);
  EXPECT_EQ(h.flap.owner, &h);
}

}  // namespace

/*
 * Two-dimensional tests and constructions on Point2 values and raw coordinates, each worked out
 * from its arguments alone. The crossing tests share a bounding-box rejection (BoxesApart) and a
 * cross-product side test (Orient). ClipSegmentToRect calls ComputeOutCode again after every move
 * of an end. PointInTriangle builds on CcwTest. InRangeWithTolerance and InBoxWithTolerance are
 * the only users of kTolerance, and IntersectSegments passes its result through them.
 */
#include "core/geometry/Geometry2D.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTolerance = 1e-5;

// Strict bounding-box rejection shared by the crossing tests: touching boxes pass.
bool BoxesApart(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2) {
  // Each side compares a's extent with both ends of b, which is the same as comparing with b's
  // extent. Equal values do not count as apart, so boxes sharing only an edge or a corner go on to
  // the exact test.
  const double axMax = std::max(a1.x, a2.x), axMin = std::min(a1.x, a2.x);
  if (axMax < b1.x && axMax < b2.x) return true;
  if (axMin > b1.x && axMin > b2.x) return true;
  const double ayMax = std::max(a1.y, a2.y), ayMin = std::min(a1.y, a2.y);
  if (ayMax < b1.y && ayMax < b2.y) return true;
  if (ayMin > b1.y && ayMin > b2.y) return true;
  return false;
}

// Side of the line s1 -> s2 on which q lies (2D cross product).
double Orient(const Point2& s1, const Point2& s2, const Point2& q) {
  return (s2.x - s1.x) * (q.y - s1.y) - (s2.y - s1.y) * (q.x - s1.x);
}
}  // namespace

int ComputeOutCode(double x, double y, double xmin, double xmax, double ymin, double ymax) {
  int code = 0;
  if (y > ymax)
    code = 1;
  else if (y < ymin)
    code = 2;
  if (x > xmax)
    code += 4;
  else if (x < xmin)
    code += 8;
  return code;
}

bool ClipSegmentToRect(double x1, double y1, double x2, double y2, double xmin, double xmax,
                       double ymin, double ymax, Point2& out1, Point2& out2) {
  int code1 = ComputeOutCode(x1, y1, xmin, xmax, ymin, ymax);
  int code2 = ComputeOutCode(x2, y2, xmin, xmax, ymin, ymax);
  // Each step puts one end on a border; rounding could in theory keep an end a hair outside,
  // so the number of steps is bounded.
  for (int step = 0; code1 != 0 || code2 != 0; ++step) {
    if ((code1 & code2) || step >= 16) return false;
    // The first end still outside is moved. Its code picks the border: a y border first, and an x
    // border only when the code has no y bit.
    const int code = code1 != 0 ? code1 : code2;
    double x, y;
    // The shared bit test above guarantees the divisions below are by a non-zero span: an end
    // outside on one side and the other end on the other side or inside.
    if (code & 1) {
      x = x1 + (ymax - y1) * (x2 - x1) / (y2 - y1);
      y = ymax;
    } else if (code & 2) {
      x = x1 + (ymin - y1) * (x2 - x1) / (y2 - y1);
      y = ymin;
    } else {
      x = (code & 4) ? xmax : xmin;
      y = y1 + (x - x1) * (y2 - y1) / (x2 - x1);
    }
    // Example on the unit square with ends (-1, 0.5) and (2, 0.5): the codes are 8 and 4, the
    // first end moves to (0, 0.5) with code 0, the next step moves the second end to (1, 0.5), and
    // the loop ends.
    if (code == code1) {
      x1 = x;
      y1 = y;
      code1 = ComputeOutCode(x1, y1, xmin, xmax, ymin, ymax);
    } else {
      x2 = x;
      y2 = y;
      code2 = ComputeOutCode(x2, y2, xmin, xmax, ymin, ymax);
    }
  }
  out1 = Point2(x1, y1);
  out2 = Point2(x2, y2);
  return true;
}

double DistancePointToSegment(double x1, double y1, double x2, double y2, double px, double py,
                              double* outT) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double len2 = dx * dx + dy * dy;
  // t runs 0 at the first end to 1 at the second. Example: ends (0, 0) and (2, 0), point (3, 1)
  // give t = 6 / 4 = 1.5, so the distance is measured to (2, 0) and is sqrt(2), while *outT stays
  // 1.5.
  const double t = len2 > 0.0 ? ((px - x1) * dx + (py - y1) * dy) / len2 : 0.0;
  if (outT) *outT = t;
  if (t < 0.0 || len2 == 0.0) return std::hypot(px - x1, py - y1);
  if (t > 1.0) return std::hypot(px - x2, py - y2);
  return std::hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

Point2& TrianglePointFromDistances(Point2& out, double x1, double y1, double x2, double y2,
                                   double distToSecond, double distToFirst, bool rightSide) {
  const double L = std::hypot(x2 - x1, y2 - y1);
  if (!(L > 0.0)) {
    // No direction to place the point along.
    out = Point2(x1, y1);
    return out;
  }
  const double r1 = distToFirst, r2 = distToSecond;
  // a is the distance from P1 to the foot of the new point on P1P2, and h is its height off the
  // line. Example: P1 (0, 0), P2 (4, 0), distToFirst 3, distToSecond 5 give a = (16 + 9 - 25) / 8
  // = 0 and h = 3, so the point is (0, 3), or (0, -3) with rightSide.
  const double a = (L * L + r1 * r1 - r2 * r2) / (2.0 * L);
  const double h2 = r1 * r1 - a * a;
  double h = h2 < 0.0 ? 0.0 : std::sqrt(h2);
  if (rightSide) h = -h;
  const double ux = (x2 - x1) / L, uy = (y2 - y1) / L;
  // (-uy, ux) is the unit direction turned a quarter turn counter-clockwise, so a positive h puts
  // the point left of P1 -> P2.
  out = Point2(x1 + a * ux - h * uy, y1 + a * uy + h * ux);
  return out;
}

bool IntersectSegments(const Point2& p1, const Point2& p2, const Point2& p3, const Point2& p4,
                       Point2& out) {
  if (BoxesApart(p1, p2, p3, p4)) return false;
  const double D = (p4.x - p3.x) * (p1.y - p2.y) - (p2.x - p1.x) * (p3.y - p4.y);
  if (D == 0.0) return false;
  const double c = p4.y * p3.x - p4.x * p3.y;
  const double m = p2.y * p1.x - p1.y * p2.x;
  // Example: p1 (0, 0), p2 (2, 2), p3 (0, 2), p4 (2, 0) give D = -8, c = -4 and m = 0, so X = -8 /
  // -8 = 1 and Y = 8 / 8 = 1.
  const double X = (c * (p2.x - p1.x) - m * (p4.x - p3.x)) / D;
  const double Y = (c * (p1.y - p2.y) - m * (p3.y - p4.y)) / -D;
  out = Point2(X, Y);
  return InBoxWithTolerance(p1.x, p1.y, p2.x, p2.y, X, Y) &&
         InBoxWithTolerance(p3.x, p3.y, p4.x, p4.y, X, Y);
}

double TriangleAreaHeron(double a, double b, double c) {
  const double s = (a + b + c) / 2.0;
  // q is the squared area; it is zero or negative when one side is at least the sum of the other
  // two. Sides 3, 4, 5 give s = 6, q = 36 and an area of 6.
  const double q = s * (s - a) * (s - b) * (s - c);
  return q > 0.0 ? std::sqrt(q) : 0.0;
}

bool SegmentIntersectsRect(const Point2& p1, const Point2& p2, const Point2& c1, const Point2& c2) {
  const double xmin = std::min(c1.x, c2.x), xmax = std::max(c1.x, c2.x);
  const double ymin = std::min(c1.y, c2.y), ymax = std::max(c1.y, c2.y);
  auto inside = [&](const Point2& p) {
    return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax;
  };
  if (inside(p1) || inside(p2)) return true;
  if (SegmentsCross(p1, p2, Point2(c1.x, c1.y), Point2(c2.x, c1.y), false)) return true;
  if (SegmentsCross(p1, p2, Point2(c1.x, c2.y), Point2(c2.x, c2.y), false)) return true;
  if (SegmentsCross(p1, p2, Point2(c1.x, c1.y), Point2(c1.x, c2.y), false)) return true;
  return SegmentsCross(p1, p2, Point2(c2.x, c1.y), Point2(c2.x, c2.y), false);
}

bool SegmentsCross(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2,
                   bool inclusive) {
  if (BoxesApart(a1, a2, b1, b2)) return false;
  // A negative product means the ends of one segment lie strictly on opposite sides of the other's
  // line. Example: a (0, 0)-(2, 0) and b (1, -1)-(1, 1) give sA = -4 and sB = -4, a proper
  // crossing.
  const double sA = Orient(a1, a2, b1) * Orient(a1, a2, b2);
  const double sB = Orient(b1, b2, a1) * Orient(b1, b2, a2);
  if (inclusive) return sA <= 0.0 && sB <= 0.0;
  return sA < 0.0 && sB < 0.0;
}

bool PointInTriangle(const Point2& p, const Point2& t1, const Point2& t2, const Point2& t3) {
  if (p.x < t1.x && p.x < t2.x && p.x < t3.x) return false;
  if (p.x > t1.x && p.x > t2.x && p.x > t3.x) return false;
  if (p.y < t1.y && p.y < t2.y && p.y < t3.y) return false;
  if (p.y > t1.y && p.y > t2.y && p.y > t3.y) return false;
  const int e1 = CcwTest(t1, t2, p);
  const int e2 = CcwTest(t2, t3, p);
  const int e3 = CcwTest(t3, t1, p);
  // A 2 puts p on an edge, which counts as inside. Otherwise p must lie on the same side of all
  // three edges. Equal values accept either winding, and the nonzero check rejects p collinear
  // with every edge yet off all of them.
  if (e1 == 2 || e2 == 2 || e3 == 2) return true;
  return e1 == e2 && e2 == e3 && e1 != 0;
}

int CcwTest(const Point2& a, const Point2& b, const Point2& p) {
  const double cross = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
  if (cross > 0.0) return 1;
  if (cross < 0.0) return -1;
  // When collinear, p behind a on either axis is off the segment. Past that, p farther from a than
  // b lies beyond b: a (0, 0), b (2, 0), p (3, 0) give dp = 9 > db = 4, so 0.
  if ((p.x - a.x) * (b.x - a.x) < 0.0 || (p.y - a.y) * (b.y - a.y) < 0.0) return 0;
  const double dp = (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y);
  const double db = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
  if (dp > db) return 0;
  return 2;
}

bool InRangeWithTolerance(double a, double b, double v) {
  return v + kTolerance >= std::min(a, b) && v <= std::max(a, b) + kTolerance;
}

bool InBoxWithTolerance(double x1, double y1, double x2, double y2, double x, double y) {
  return InRangeWithTolerance(x1, x2, x) && InRangeWithTolerance(y1, y2, y);
}

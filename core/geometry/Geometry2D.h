#pragma once
// Plane geometry of the pattern: crossing and containment tests, clipping to a page, distance
// to a segment, placing a triangle from its side lengths, triangle area. Pure computation on
// doubles: nothing allocates and nothing keeps state. The 1e-5 tolerances are part of the
// contract that the pattern code relies on.

struct Point2 {
  double x = 0.0;
  double y = 0.0;

  Point2() = default;
  Point2(double px, double py) : x(px), y(py) {}
};

inline bool operator==(const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }

// Cohen-Sutherland outcode: 1 above ymax, 2 below ymin, plus 4 right of xmax, 8 left of xmin.
// Points on the border have outcode 0.
int ComputeOutCode(double x, double y, double xmin, double xmax, double ymin, double ymax);

// False when the segment lies wholly outside the rectangle; otherwise true with the clipped ends.
bool ClipSegmentToRect(double x1, double y1, double x2, double y2, double xmin, double xmax,
                       double ymin, double ymax, Point2& out1, Point2& out2);

// Distance from (px, py) to the segment; *outT (when given) receives the unclamped projection
// parameter. A segment of zero length measures to its first end with t = 0.
double DistancePointToSegment(double x1, double y1, double x2, double y2, double px, double py,
                              double* outT);

// The third corner of a triangle over P1 P2, at distToSecond from P2 and distToFirst from P1:
// left of P1 -> P2 (y up) with `rightSide` clear, right of it with the flag set. Circles that do
// not meet give the point on the line P1P2. Coincident P1 and P2 give P1. Returns `out`.
Point2& TrianglePointFromDistances(Point2& out, double x1, double y1, double x2, double y2,
                                   double distToSecond, double distToFirst, bool rightSide);

// True when the segments p1p2 and p3p4 meet (1e-5 tolerance once their boxes overlap); `out`
// receives the intersection of the two lines whenever they are not parallel.
bool IntersectSegments(const Point2& p1, const Point2& p2, const Point2& p3, const Point2& p4,
                       Point2& out);

// Area from three side lengths; 0 for an impossible or degenerate triangle.
double TriangleAreaHeron(double a, double b, double c);

// True when an end lies in the rectangle (border included) or the segment crosses a side.
bool SegmentIntersectsRect(const Point2& p1, const Point2& p2, const Point2& c1, const Point2& c2);

// Proper crossing only with `inclusive` clear; touching ends and collinear overlaps also count
// with it set.
bool SegmentsCross(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2,
                   bool inclusive);

// Inside or on the border, for either winding of the corners.
bool PointInTriangle(const Point2& p, const Point2& t1, const Point2& t2, const Point2& t3);

// 1 for a counter-clockwise turn a -> b -> p (y up), -1 clockwise; when collinear, 2 for p on
// the closed segment ab and 0 otherwise.
int CcwTest(const Point2& a, const Point2& b, const Point2& p);

bool InRangeWithTolerance(double a, double b, double v);
bool InBoxWithTolerance(double x1, double y1, double x2, double y2, double x, double y);

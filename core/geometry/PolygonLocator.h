#pragma once
// Whether a point lies inside a polygon by the even-odd rule of a ray cast towards +x, and an
// index that answers the same question for one polygon tested against many points: prepared in
// n log n, it reads O(log² n) of the sides for each point instead of all of them, and gives
// exactly the answer of PointInPolygon (the same test on every side it reads; sides it does not
// read are those the ray cannot cross, or those whose crossing the order of the sides decides
// beyond rounding).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/geometry/Geometry2D.h"

// Even-odd: inside when the ray from p towards +x crosses an odd number of the sides
// (pts[i], pts[i - 1]). A side is crossed when it straddles the ray's line (one end above it,
// the other at or below) and meets it right of p.
inline bool PointInPolygon(const Point2* pts, std::size_t n, const Point2& p) {
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Point2& a = pts[i];
    const Point2& b = pts[j];
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (p.x < x) inside = !inside;
    }
  }
  return inside;
}

class PolygonLocator {
 public:
  // Prepares the polygon of `n` corners at `pts`. A polygon with a corner that is not finite is
  // not prepared: Contains then reads every side.
  PolygonLocator(const Point2* pts, std::size_t n);

  // PointInPolygon(pts, n, p) for the corners it was prepared with (passed again, unchanged).
  bool Contains(const Point2* pts, const Point2& p) const;

 private:
  // The horizontal slabs between neighbouring corner heights are the leaves of a segment tree;
  // each side is kept in the O(log n) nodes that together cover its height, so the sides of a
  // node all span the node's whole height. A node's sides are sorted by where they cross its
  // middle; where they keep that order over the node's whole height (sides that do not cross
  // each other there), the sides a ray crosses are found by a binary search, else by reading
  // them all.
  std::size_t CountCrossings(const Point2* pts, std::size_t node, const Point2& p) const;
  double CrossingAt(const Point2* pts, std::uint32_t side, double y) const;

  std::size_t n_ = 0;
  bool prepared_ = false;
  double slack_ = 0.0;                 // how far rounding can put two crossings out of order
  std::vector<double> levels_;         // the sides' end heights, distinct, ascending
  std::size_t leaves_ = 0;             // a power of two, at least the number of slabs
  std::vector<std::uint32_t> first_;   // per node: where its sides start in sides_
  std::vector<std::uint32_t> sides_;   // side i is (pts[i], pts[i - 1])
  std::vector<unsigned char> ordered_; // per node: its sides keep their order over its height
};

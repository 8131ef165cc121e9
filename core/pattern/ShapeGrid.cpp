/*
 * Works out which cells of a uniform grid a shape of triangles and segments comes near, as one
 * column range per row. The constructor sizes the grid from its box and cell width, and CellCount
 * gives the same count without building. SpanOf collects the shape's bounding box, then for each
 * row clips every triangle and segment to the row's band and keeps the widest column range. Build
 * files items by these spans, and ForEachAlong reads them through SpanAlong, so filing and asking
 * share one rounding.
 */
#include "core/pattern/ShapeGrid.h"

#include <algorithm>
#include <limits>

bool TriangleSpanInBand(const Point2 (&t)[3], double lo, double hi, double& x0, double& x1) {
  // Start empty so that a band missing the triangle ends with x0 > x1 and returns false.
  x0 = HUGE_VAL;
  x1 = -HUGE_VAL;
  for (int k = 0; k < 3; ++k) {
    const Point2& a = t[k];
    const Point2& b = t[(k + 1) % 3];
    // The band's x extremes of a convex triangle lie at corners inside the band or where an edge
    // crosses the band's lower or upper line, so these are the only points gathered.
    if (lo <= a.y && a.y <= hi) {
      x0 = std::min(x0, a.x);
      x1 = std::max(x1, a.x);
    }
    for (double y : {lo, hi}) {
      // Strict on both sides, so a horizontal edge never reaches the division below; with an
      // infinite lo or hi the test always fails.
      if (!((a.y < y && y < b.y) || (b.y < y && y < a.y))) continue;
      const double x = a.x + (y - a.y) * ((b.x - a.x) / (b.y - a.y));
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
    }
  }
  return x0 <= x1;
}

namespace {

// The smallest and largest x of the segment within lo <= y <= hi, widened by the rounding of
// their computation; false when it has no point there.
bool SegmentSpanInBand(const Point2& a, const Point2& b, double lo, double hi, double& x0, double& x1) {
  if (std::max(a.y, b.y) < lo || std::min(a.y, b.y) > hi) return false;
  const double dx = b.x - a.x, dy = b.y - a.y;
  if (dy == 0) {
    x0 = std::min(a.x, b.x);
    x1 = std::max(a.x, b.x);
    return true;
  }
  // The segment's parameters at the band's two lines, clipped to the segment: a=(0,0), b=(4,8),
  // band 2..6 gives t 0.25..0.75 and x 1..3.
  double t0 = (lo - a.y) / dy, t1 = (hi - a.y) / dy;
  if (t0 > t1) std::swap(t0, t1);
  t0 = std::clamp(t0, 0.0, 1.0);
  t1 = std::clamp(t1, 0.0, 1.0);
  const double xa = a.x + t0 * dx, xb = a.x + t1 * dx;
  // Pads the x range by the rounding of the interpolation, scaled by the coordinates' size.
  const double pad = 1e-12 * (std::fabs(dx) + std::fabs(a.x));
  x0 = std::min(xa, xb) - pad;
  x1 = std::max(xa, xb) + pad;
  return true;
}

}  // namespace

ShapeGrid::ShapeGrid(double cell, double x0, double y0, double x1, double y1, std::uint32_t maxCellsPerItem)
    : cell_(cell), inverse_(1.0 / cell), ox_(x0), oy_(y0), maxCellsPerItem_(maxCellsPerItem) {
  // Enough cells to cover the box: cell 10 from 0 to 25 gives floor(2.5)+1 = 3 columns, covering 0
  // to 30.
  nx_ = static_cast<std::uint32_t>(std::floor((x1 - x0) * inverse_)) + 1;
  ny_ = static_cast<std::uint32_t>(std::floor((y1 - y0) * inverse_)) + 1;
  // The largest coordinate size, used by SpanOf to scale the rounding margin.
  scale_ = std::max({std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1)});
}

double ShapeGrid::CellCount(double cell, double x0, double y0, double x1, double y1) {
  const double n = (std::floor((x1 - x0) / cell) + 1) * (std::floor((y1 - y0) / cell) + 1);
  // A zero, negative or non-finite cell width, or a box too large, gives +infinity, so a caller
  // comparing against a limit refuses it.
  return std::isfinite(n) && cell > 0 ? n : HUGE_VAL;
}

bool ShapeGrid::SpanOf(const Shape& shape, double margin, std::size_t limit, Span& out) const {
  double bx0 = HUGE_VAL, by0 = HUGE_VAL, bx1 = -HUGE_VAL, by1 = -HUGE_VAL, scale = scale_;
  bool finite = true;
  auto add = [&](const Point2& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) finite = false;
    bx0 = std::min(bx0, p.x);
    by0 = std::min(by0, p.y);
    bx1 = std::max(bx1, p.x);
    by1 = std::max(by1, p.y);
    scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
  };
  for (int k = 0; k < shape.triangleCount; ++k)
    for (const Point2& p : shape.triangles[k]) add(p);
  for (int k = 0; k < shape.segmentCount; ++k)
    for (const Point2& p : shape.segments[k]) add(p);
  // No points, or a coordinate that is not finite: the shape is not filed.
  if (!finite || bx0 > bx1) return false;
  // Far more than the rounding of the cell numbers, of the rows' bands and of the point test.
  const double m = margin + 1e-7 * cell_ + 1e-12 * scale;
  out.r0 = Row(by0 - m);
  out.r1 = Row(by1 + m);
  // Row clamps to the grid, so r1 >= r0 and rows is at least one.
  const std::size_t rows = std::size_t(out.r1 - out.r0) + 1;
  // Checked before the per-row vectors are sized, so a tall shape costs nothing.
  if (rows > limit) return false;
  // Rows the shape misses keep c0 > c1, which Build and ForEachAlong skip.
  out.c0.assign(rows, std::numeric_limits<std::uint32_t>::max());
  out.c1.assign(rows, 0);
  // Columns are also held to the shape's widened box, so a row's range never reaches past it.
  const std::uint32_t cb0 = Column(bx0 - m), cb1 = Column(bx1 + m);
  std::size_t cells = 0;
  for (std::uint32_t r = out.r0; r <= out.r1; ++r) {
    // The row's band, widened by the margin; the first and last rows reach on without end, as
    // the cell numbers are held to the grid.
    const double lo = r == 0 ? -HUGE_VAL : oy_ + r * cell_ - m;
    const double hi = r + 1 >= ny_ ? HUGE_VAL : oy_ + (r + 1.0) * cell_ + m;
    std::uint32_t& from = out.c0[r - out.r0];
    std::uint32_t& to = out.c1[r - out.r0];
    double x0, x1;
    for (int k = 0; k < shape.triangleCount; ++k)
      if (TriangleSpanInBand(shape.triangles[k], lo, hi, x0, x1)) {
        from = std::min(from, std::max(cb0, Column(x0 - m)));
        to = std::max(to, std::min(cb1, Column(x1 + m)));
      }
    for (int k = 0; k < shape.segmentCount; ++k)
      if (SegmentSpanInBand(shape.segments[k][0], shape.segments[k][1], lo, hi, x0, x1)) {
        from = std::min(from, std::max(cb0, Column(x0 - m)));
        to = std::max(to, std::min(cb1, Column(x1 + m)));
      }
    if (from <= to) cells += to - from + 1;
    // Stops as soon as the running count passes the limit, rather than after the last row.
    if (cells > limit) return false;
  }
  return true;
}

bool ShapeGrid::SpanAlong(const Point2& p, const Point2& q, double margin, Span& out) const {
  Shape shape;
  shape.segments[0][0] = p;
  shape.segments[0][1] = q;
  shape.segmentCount = 1;
  // No cell limit, so a finite segment is refused only when a coordinate is not finite.
  return SpanOf(shape, margin, std::numeric_limits<std::size_t>::max(), out);
}

#pragma once
// A uniform grid of square cells over a box of the sheet, for the questions of the flap
// clipping: which faces or flaps hold a point, which outline edges or flap sides a segment may
// cross. An item (the triangles of a face or a flap, the segments of an outline edge or of a
// flap's sides) is filed in every cell its shape comes near, so a question about a point reads
// the one cell of the point and a question about a segment the few cells along it. With cells
// about the size of the items a cell holds about as many items as really overlap there, and a
// long thin item (a flap much longer than its edge) meets only the cells along it, not every
// cell of its box.
//
// An item is filed in each cell that holds a point of its closed shape or a point within a
// small margin of it, far larger than the rounding of the cell numbers (which are monotone in
// the coordinates) and of the point-in-triangle test, so a point that test finds in a triangle
// always lies in one of the triangle's cells. Items that would meet more cells than the grid
// allows, or whose coordinates are not finite, are not filed: the caller keeps them elsewhere.
//
// Immutable once built: any number of threads may ask at once.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/geometry/Geometry2D.h"

// The smallest and largest x of the closed triangle within lo <= y <= hi; false when it has no
// point there.
bool TriangleSpanInBand(const Point2 (&t)[3], double lo, double hi, double& x0, double& x1);

class ShapeGrid {
 public:
  // The shape of an item: up to two triangles and up to three segments.
  struct Shape {
    Point2 triangles[2][3];
    Point2 segments[3][2];
    int triangleCount = 0, segmentCount = 0;
  };

  // An empty grid: it files nothing and holds nothing.
  ShapeGrid() = default;
  // Cells `cell` wide from (x0, y0), as many as cover the box up to (x1, y1) (finite numbers,
  // cell > 0, at most `maxCells` cells); an item is filed when it meets at most
  // `maxCellsPerItem` of them.
  ShapeGrid(double cell, double x0, double y0, double x1, double y1, std::uint32_t maxCellsPerItem);

  // How many cells a grid of cells `cell` wide over the box has (+infinity when not finite).
  static double CellCount(double cell, double x0, double y0, double x1, double y1);

  // Files items 0 .. count - 1, shapeOf(i, shape) giving each one's shape and idOf(i) the number
  // it is filed under; the items not filed are appended to `leftOut` in order. `goOn` is asked
  // now and then whether to go on; false leaves the grid empty and returns false.
  template <class ShapeOf, class IdOf, class GoOn>
  bool Build(std::size_t count, ShapeOf shapeOf, IdOf idOf, std::vector<std::uint32_t>& leftOut, GoOn goOn);

  bool Empty() const { return ids_.empty(); }
  double Cell() const { return cell_; }
  std::size_t Entries() const { return ids_.size(); }
  std::size_t Cells() const { return std::size_t(nx_) * ny_; }

  // Calls f(id) for the items filed in the cell of the point, in the order they were filed,
  // until it returns true; true then. A point that is not finite lies in no cell.
  template <class F>
  bool AnyAt(double x, double y, F f) const {
    if (ids_.empty() || !std::isfinite(x) || !std::isfinite(y)) return false;
    const std::size_t cell = std::size_t(Row(y)) * nx_ + Column(x);
    for (std::uint32_t k = start_[cell], end = start_[cell + 1]; k < end; ++k)
      if (f(ids_[k])) return true;
    return false;
  }

  // Calls f(id) for the items filed in the cells that hold a point within `margin` of the
  // segment P-Q (an item may come more than once). P and Q finite, margin finite and not
  // negative.
  template <class F>
  void ForEachAlong(const Point2& p, const Point2& q, double margin, F f) const {
    if (ids_.empty()) return;
    thread_local Span span;
    if (!SpanAlong(p, q, margin, span)) return;
    for (std::uint32_t r = span.r0; r <= span.r1; ++r) {
      const std::uint32_t c0 = span.c0[r - span.r0], c1 = span.c1[r - span.r0];
      if (c0 > c1) continue;
      // The cells of a row follow one another.
      const std::size_t row = std::size_t(r) * nx_;
      for (std::uint32_t k = start_[row + c0], end = start_[row + c1 + 1]; k < end; ++k) f(ids_[k]);
    }
  }

 private:
  // The cells of a shape: a column range for each row from r0 to r1 (c0 > c1: none in that
  // row). Column and row numbers are below nx_ and ny_.
  struct Span {
    std::uint32_t r0 = 0, r1 = 0;
    std::vector<std::uint32_t> c0, c1;
  };
  // False when the shape is not finite or meets more than `limit` cells.
  bool SpanOf(const Shape& shape, double margin, std::size_t limit, Span& out) const;
  bool SpanAlong(const Point2& p, const Point2& q, double margin, Span& out) const;

  std::uint32_t Held(double v, std::uint32_t n) const {
    if (!(v > 0)) return 0;
    return v >= double(n - 1) ? n - 1 : static_cast<std::uint32_t>(v);
  }
  std::uint32_t Column(double x) const { return Held(std::floor((x - ox_) * inverse_), nx_); }
  std::uint32_t Row(double y) const { return Held(std::floor((y - oy_) * inverse_), ny_); }

  double cell_ = 1, inverse_ = 1, ox_ = 0, oy_ = 0, scale_ = 0;
  std::uint32_t nx_ = 1, ny_ = 1, maxCellsPerItem_ = 0;
  std::vector<std::uint32_t> start_;  // each cell's first entry in ids_, and the end
  std::vector<std::uint32_t> ids_;    // by cell, in the order the items were filed
  Span span_;                         // scratch of the building
};

template <class ShapeOf, class IdOf, class GoOn>
bool ShapeGrid::Build(std::size_t count, ShapeOf shapeOf, IdOf idOf, std::vector<std::uint32_t>& leftOut,
                      GoOn goOn) {
  constexpr std::size_t kItemsBetweenQuestions = 1 << 16;
  const std::size_t cells = std::size_t(nx_) * ny_;
  // The filings are kept as (cell, item) pairs of 32 bits: a grid of more cells files nothing.
  if (cells > std::numeric_limits<std::uint32_t>::max()) {
    for (std::size_t i = 0; i < count; ++i) leftOut.push_back(static_cast<std::uint32_t>(i));
    *this = ShapeGrid();
    return true;
  }
  std::vector<std::uint32_t> counts(cells + 1, 0);
  // Each filing as it is counted, item after item: the placing reads them rather than working
  // out each shape's cells again.
  struct Filing {
    std::uint32_t cell, item;
  };
  std::vector<Filing> filings;
  filings.reserve(2 * count);
  Shape shape;
  // Count, then place: the items of a cell come in the order they were filed.
  for (std::size_t i = 0; i < count; ++i) {
    if (i % kItemsBetweenQuestions == kItemsBetweenQuestions - 1 && !goOn()) {
      *this = ShapeGrid();
      return false;
    }
    shape = Shape();
    shapeOf(i, shape);
    if (maxCellsPerItem_ == 0 || !SpanOf(shape, 0, maxCellsPerItem_, span_)) {
      leftOut.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    for (std::uint32_t r = span_.r0; r <= span_.r1; ++r)
      for (std::uint32_t c = span_.c0[r - span_.r0], to = span_.c1[r - span_.r0]; c <= to; ++c) {
        const auto cell = static_cast<std::uint32_t>(std::size_t(r) * nx_ + c);
        ++counts[cell];
        filings.push_back({cell, static_cast<std::uint32_t>(i)});
      }
  }
  start_.assign(cells + 1, 0);
  std::uint32_t sum = 0;
  for (std::size_t c = 0; c < cells; ++c) {
    start_[c] = sum;
    sum += counts[c];
  }
  start_[cells] = sum;
  std::vector<std::uint32_t>& next = counts;
  for (std::size_t c = 0; c < cells; ++c) next[c] = start_[c];
  ids_.resize(sum);
  for (const Filing& f : filings) ids_[next[f.cell]++] = idOf(f.item);
  span_ = Span();
  return true;
}

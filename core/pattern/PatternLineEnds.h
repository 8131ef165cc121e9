#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "core/pattern/PatternLine.h"

// The ends of a list of pattern lines, filed by the line's part and colour and by a cell of
// 1e-4 mm, for chaining segments whose ends meet within 1e-6 mm. A point's neighbours are
// looked for in the cells of the box 2e-6 mm around it, which holds every end within 1e-6 mm
// of it (the rounded subtraction, division and floor are all monotone).
class PatternLineEnds {
 public:
  // `goOn`, when given, is asked now and then while the ends are filed (a part's outlines can
  // be millions of lines); once it said no the index is left unfinished and Stopped() is true.
  explicit PatternLineEnds(const std::vector<const PatternLine*>& lines,
                           const std::function<bool()>& goOn = {});
  // True when goOn said no while the index was built: it must not be asked.
  bool Stopped() const { return stopped_; }

  // The first line, in list order, not removed, of the part and colour of line `like`, that
  // has an end in a cell near `p` and for which `joins(first point, second point)` is true;
  // the number of lines when there is none. A point that is not finite is near no cell.
  template <class Joins>
  std::uint32_t First(std::uint32_t like, const Point2& p, Joins joins) const;
  // Takes a line out (it has joined a chain).
  void Remove(std::uint32_t index) { removed_[index] = 1; }

  // The cell of 1e-4 mm of a coordinate.
  static double CellOf(double v);
  // Calls cell(column, row) for each cell that may hold an end within 1e-6 mm of `p` (finite).
  template <class Visit>
  static void ForEachCellNear(const Point2& p, Visit visit);

 private:
  struct Cell {
    std::uint64_t key;
    std::uint32_t start;   // its entries in ids_, up to the next cell's start
    std::uint32_t cursor;  // entries before it are removed lines
  };
  std::uint32_t EndOf(const Cell& cell) const {
    const std::size_t next = static_cast<std::size_t>(&cell - cells_.data()) + 1;
    return next < cells_.size() ? cells_[next].start : static_cast<std::uint32_t>(ids_.size());
  }
  static std::uint64_t Key(const PatternLine& line, double cx, double cy);
  static bool SameGroup(const PatternLine& a, const PatternLine& b) {
    return a.part == b.part && a.red == b.red && a.green == b.green && a.blue == b.blue;
  }
  // The cell with this key, or null.
  Cell* Find(std::uint64_t key) const;

  const std::vector<const PatternLine*>& lines_;
  std::vector<unsigned char> removed_;
  std::vector<std::uint32_t> ids_;   // line numbers by cell, ascending within a cell
  mutable std::vector<Cell> cells_;
  // Open addressing on the key: the key's upper half and the cell's number + 1, or 0.
  std::vector<std::uint64_t> slots_;
  bool stopped_ = false;
};

template <class Joins>
std::uint32_t PatternLineEnds::First(std::uint32_t like, const Point2& p, Joins joins) const {
  auto best = static_cast<std::uint32_t>(lines_.size());
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return best;
  const PatternLine& l = *lines_[like];
  ForEachCellNear(p, [&](double cx, double cy) {
      Cell* cell = Find(Key(l, cx, cy));
      if (!cell) return;
      const std::uint32_t end = EndOf(*cell);
      while (cell->cursor < end && removed_[ids_[cell->cursor]]) ++cell->cursor;
      for (std::uint32_t e = cell->cursor; e < end; ++e) {
        const std::uint32_t i = ids_[e];
        if (i >= best) break;
        if (removed_[i]) continue;
        const PatternLine& o = *lines_[i];
        if (!SameGroup(o, l)) continue;
        if (joins(Point2(o.x1, o.y1), Point2(o.x2, o.y2))) {
          best = i;
          break;
        }
      }
  });
  return best;
}

template <class Visit>
void PatternLineEnds::ForEachCellNear(const Point2& p, Visit visit) {
  constexpr double kReach = 2e-6;
  double cx0 = CellOf(p.x - kReach), cx1 = CellOf(p.x + kReach);
  double cy0 = CellOf(p.y - kReach), cy1 = CellOf(p.y + kReach);
  // Where doubles are coarser than the reach only equal coordinates meet: the point's own cell.
  if (!(cx1 - cx0 <= 2) || cx0 + 1 == cx0) cx0 = cx1 = CellOf(p.x);
  if (!(cy1 - cy0 <= 2) || cy0 + 1 == cy0) cy0 = cy1 = CellOf(p.y);
  const int columns = cx0 == cx1 ? 1 : static_cast<int>(cx1 - cx0) + 1;
  const int rows = cy0 == cy1 ? 1 : static_cast<int>(cy1 - cy0) + 1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) visit(cx0 + c, cy0 + r);
}

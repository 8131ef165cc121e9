#pragma once
// A spatial index of items of very different sizes and proportions, filed in a set of grids
// whose cells follow their own sizes (see below): the pattern index files the faces, flaps and
// outline edges its uniform grids leave out in it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "core/geometry/ToleranceCells.h"
#include "core/pattern/PatternGrid.h"

// Items are filed in a set of grids of different cells: grid (i, j) has cells of base x 2^i
// wide and base x 2^j tall, the base being the median size of the items. Small items are filed
// among small cells and large ones among large cells, flat items among flat cells, so a cell
// holds about as many items as really overlap in that place, whatever the size of the pattern
// on paper and the proportions of its triangles. Only the cells that hold something exist,
// found by a hash of their numbers, so a far cluster of items costs nothing.
//
// An item filed by its box goes to the grid whose cells are the smallest square ones at least
// as large as its box, so it meets at most 2 x 2 cells there (outline edges and flap sides,
// which queries look for by the boxes of other segments). An item filed by its triangles
// (faces and flaps, which the point test reads) goes to the grid whose cells are the smallest
// at least as wide and as tall as its box, or finer ones while its triangles cover well under
// half of the cells of their box and meet at most kShapeCells cells, and only to the cells
// they meet: a long thin triangle across the sheet (a fan triangle, a flap much longer than
// its edge) is not found in every cell of its box.
//
// The cell of a coordinate is floor((v - origin) / size) held to [0, kMaxCell]: the rounded
// subtraction and division, the floor and the holding are all monotone, so an item whose closed
// box meets a query's closed box always shares a cell of its grid with it. The cells of a
// triangle are those its closed shape meets, each widened by a margin far larger than the
// rounding of the cell numbers and of the point test, so a point the test finds in a triangle
// lies in one of them.
class LevelIndex {
 public:
  // A closed box; `finite` is false when a coordinate is not a finite number.
  struct Box {
    double x0, y0, x1, y1;
    bool finite;
  };

  static Box BoxOf(const Point2* points, int n) {
    Box b{points[0].x, points[0].y, points[0].x, points[0].y, true};
    for (int i = 0; i < n; ++i) {
      const Point2& p = points[i];
      b.x0 = std::min(b.x0, p.x);
      b.y0 = std::min(b.y0, p.y);
      b.x1 = std::max(b.x1, p.x);
      b.y1 = std::max(b.y1, p.y);
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) b.finite = false;
    }
    return b;
  }

  static bool Meet(const Box& a, const Box& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
  }

  // How many items an index files between two questions whether to go on.
  static constexpr std::size_t kItemsBetweenQuestions = 1 << 16;

  // An item of an index: its box, and for the point test the one or two triangles it covers.
  struct Item {
    Box box;
    int triangles = 0;
    Point2 t[2][3];
  };

  // Files entries idOf(0 .. count - 1), ascending, by itemAt(0 .. count - 1) (an Item); by their
  // triangles with `byShape`, else by their boxes.
  // `goOn` is asked now and then whether to go on; false leaves the index empty.
  template <class ItemAt, class IdOf, class GoOn>
  bool Build(std::size_t count, ItemAt itemAt, IdOf idOf, bool byShape, GoOn goOn);

  // The entries tested by every query, ascending.
  const std::vector<std::uint32_t>& Always() const { return always_; }

  // Calls `f` with the entries filed in the cells of the point until it returns true; true then.
  // A point that is not finite lies in no filed entry's box.
  // With `memo` it keeps nothing of the question in the index (for readers on several
  // threads): the caller keeps the grid that held the last answer, which is asked first, and
  // the cells last looked for in the first grids.
  template <class F>
  bool AnyAt(double x, double y, F f, PatternGrid::HitHint* memo = nullptr) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (memo) {
      std::uint32_t* lastGrid = &memo->grid;
      constexpr std::size_t kMemo = sizeof memo->cellKey / sizeof memo->cellKey[0];
      auto inGrid = [&](std::size_t n) {
        const Grid& g = grids_[n];
        if (!(g.x0 <= x && x <= g.x1 && g.y0 <= y && y <= g.y1)) return false;
        const std::uint64_t key = Key(g.i, g.j, Column(x, g.i), Row(y, g.j));
        const Slot* cell;
        if (n < kMemo && memo->cellKey[n] == key) {
          cell = static_cast<const Slot*>(memo->cell[n]);
        } else {
          cell = Find(key);
          if (n < kMemo) {
            memo->cellKey[n] = key;
            memo->cell[n] = cell;
          }
        }
        if (!cell) return false;
        for (std::uint32_t k = cell->start; k < cell->end; ++k)
          if (f(ids_[k])) return true;
        return false;
      };
      const std::size_t first = *lastGrid;
      if (first < grids_.size() && inGrid(first)) return true;
      for (std::size_t n = 0; n < grids_.size(); ++n)
        if (n != first && inGrid(n)) {
          *lastGrid = static_cast<std::uint32_t>(n);
          return true;
        }
      return false;
    }
    // Points asked one after another lie close together: each grid keeps the cell it was last
    // asked about, and the grid that held the last answer is asked first.
    auto inGrid = [&](const Grid& g) {
      if (!(g.x0 <= x && x <= g.x1 && g.y0 <= y && y <= g.y1)) return false;
      const std::uint64_t key = Key(g.i, g.j, Column(x, g.i), Row(y, g.j));
      if (key != g.lastKey) {
        g.lastKey = key;
        g.last = Find(key);
      }
      if (!g.last) return false;
      for (std::uint32_t k = g.last->start; k < g.last->end; ++k)
        if (f(ids_[k])) return true;
      return false;
    };
    if (lastFound_ < grids_.size() && inGrid(grids_[lastFound_])) return true;
    for (std::size_t n = 0; n < grids_.size(); ++n)
      if (n != lastFound_ && inGrid(grids_[n])) {
        lastFound_ = n;
        return true;
      }
    return false;
  }

  // Appends the entries filed in the cells the box meets, and in a grid where the box spans
  // more cells than the grid has, every entry of that grid (an entry may come more than once).
  // Every entry when the box is not finite.
  void CollectInBox(const Box& b, std::vector<std::uint32_t>& out) const {
    for (const Grid& g : grids_) {
      if (b.finite && !(g.x0 <= b.x1 && b.x0 <= g.x1 && g.y0 <= b.y1 && b.y0 <= g.y1)) continue;
      if (!b.finite) {
        out.insert(out.end(), g.members.begin(), g.members.end());
        continue;
      }
      const std::uint32_t c0 = Column(b.x0, g.i), c1 = Column(b.x1, g.i);
      const std::uint32_t r0 = Row(b.y0, g.j), r1 = Row(b.y1, g.j);
      if (double(c1 - c0 + 1) * double(r1 - r0 + 1) > double(g.cells)) {
        out.insert(out.end(), g.members.begin(), g.members.end());
        continue;
      }
      for (std::uint32_t r = r0; r <= r1; ++r)
        for (std::uint32_t c = c0; c <= c1; ++c) {
          if (const Slot* cell = Find(Key(g.i, g.j, c, r)))
            out.insert(out.end(), ids_.begin() + cell->start, ids_.begin() + cell->end);
        }
    }
  }

  // The same for a segment from p to q with box `b` (finite), leaving out the cells of the box
  // that lie more than `margin` from the segment: row by row, the columns the segment crosses
  // within the row's band, both widened by the margin. An entry whose box comes within the
  // margin of the segment shares a listed cell with it.
  void CollectAlong(const Point2& p, const Point2& q, const Box& b, double margin,
                    std::vector<std::uint32_t>& out) const {
    const double dx = q.x - p.x, dy = q.y - p.y;
    for (const Grid& g : grids_) {
      if (!(g.x0 <= b.x1 + margin && b.x0 - margin <= g.x1 && g.y0 <= b.y1 + margin && b.y0 - margin <= g.y1))
        continue;
      const std::uint32_t c0 = Column(b.x0 - margin, g.i), c1 = Column(b.x1 + margin, g.i);
      const std::uint32_t r0 = Row(b.y0 - margin, g.j), r1 = Row(b.y1 + margin, g.j);
      if (double(c1 - c0 + 1) * double(r1 - r0 + 1) > double(g.cells)) {
        out.insert(out.end(), g.members.begin(), g.members.end());
        continue;
      }
      // A short segment: the few cells of its box.
      const bool few = double(c1 - c0 + 1) * double(r1 - r0 + 1) <= 4;
      const double ch = CellH(g.j), cw = CellW(g.i);
      for (std::uint32_t r = r0; r <= r1; ++r) {
        std::uint32_t from = c0, to = c1;
        if (!few && dy != 0 && r0 != r1) {
          // The part of the segment within the row's band widened by the margin (and a share
          // of a cell for the rounding of the row numbers), as a range of x.
          const double pad = margin + 1e-7 * ch;
          const double lo = oy_ + r * ch - pad, hi = oy_ + (r + 1.0) * ch + pad;
          double t0 = (lo - p.y) / dy, t1 = (hi - p.y) / dy;
          if (t0 > t1) std::swap(t0, t1);
          t0 = std::clamp(t0, 0.0, 1.0);
          t1 = std::clamp(t1, 0.0, 1.0);
          const double xa = p.x + t0 * dx, xb = p.x + t1 * dx;
          const double padX = margin + 1e-7 * cw + 1e-12 * (std::fabs(dx) + std::fabs(p.x));
          from = std::max(c0, Column(std::min(xa, xb) - padX, g.i));
          to = std::min(c1, Column(std::max(xa, xb) + padX, g.i));
        }
        for (std::uint32_t c = from; c <= to; ++c)
          if (const Slot* cell = Find(Key(g.i, g.j, c, r)))
            out.insert(out.end(), ids_.begin() + cell->start, ids_.begin() + cell->end);
      }
    }
  }

 private:
  // Grids run from base / 2^32 to base x 2^30 cells on each side; a cell number takes 26 bits
  // of a key, the two grid numbers 6 bits each.
  static constexpr int kFinest = -32, kCoarsest = 30;
  static constexpr std::uint32_t kMaxCell = (1u << 26) - 1;
  static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);  // no key: grid numbers stay below 63
  // A cell: its key (kEmpty for none) and its entries in ids_.
  struct Slot {
    std::uint64_t key = kEmpty;
    std::uint32_t start = 0, end = 0;
  };
  // Items filed by their boxes that would meet more cells than this (only where the numbers are
  // extreme) are tested by every query instead.
  static constexpr double kMaxBoxCells = 16;
  // At most about how many cells an item filed by its triangles may meet, and how many rows
  // of cells its box may span.
  static constexpr double kShapeCells = 256;
  static constexpr std::uint32_t kMaxShapeRows = 4096;

  struct Grid {
    int i = 0, j = 0;                   // its cells are base x 2^i wide, base x 2^j tall
    std::uint32_t cells = 0;            // cells holding something
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;  // its items' boxes
    std::vector<std::uint32_t> members;  // its entries, ascending
    mutable std::uint64_t lastKey = kEmpty;  // the cell a point was last looked for in
    mutable const Slot* last = nullptr;
  };
  // The cells of one item in its grid: a column range for each row from r0.
  struct Cells {
    int i = 0, j = 0;
    std::uint32_t r0 = 0;
    std::vector<std::uint32_t> c0, c1;  // c0 > c1: none in that row
  };

  static std::uint32_t Held(double v) {
    if (!(v > 0)) return 0;
    return v >= kMaxCell ? kMaxCell : static_cast<std::uint32_t>(v);
  }
  // base x 2^l, from a table made with the base (the same numbers, without a call a cell).
  double CellSize(int l) const {
    return l >= kFinest && l <= kCoarsest ? cellSize_[l - kFinest] : std::ldexp(base_, l);
  }
  double CellW(int i) const { return CellSize(i); }
  double CellH(int j) const { return CellSize(j); }
  std::uint32_t Column(double x, int i) const { return Held(std::floor((x - ox_) / CellW(i))); }
  std::uint32_t Row(double y, int j) const { return Held(std::floor((y - oy_) / CellH(j))); }
  static std::uint64_t Key(int i, int j, std::uint32_t c, std::uint32_t r) {
    return (std::uint64_t(i - kFinest) << 58) | (std::uint64_t(j - kFinest) << 52) | (std::uint64_t(c) << 26) | r;
  }
  // The cell of the key, or null.
  const Slot* Find(std::uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = MixBits(key) & mask;; s = (s + 1) & mask) {
      const Slot& slot = slots_[s];
      if (slot.key == key) return &slot;
      if (slot.key == kEmpty) return nullptr;
    }
  }
  // The finest grid number whose cells are at least `size` long, no finer than `finest`.
  static int Fit(double size, double base, int finest) {
    if (!(size > std::ldexp(base, finest))) return finest;
    // A first guess from the exponent, then the exact step.
    int e = 0;
    std::frexp(size / base, &e);
    int l = std::clamp(e - 1, finest, kCoarsest);
    while (l > finest && !(size > std::ldexp(base, l - 1))) --l;
    while (l < kCoarsest && size > std::ldexp(base, l)) ++l;
    return l;
  }
  bool CellsOf(const Item& item, bool byShape, Cells& out) const;

  double ox_ = 0, oy_ = 0, base_ = 1;
  double cellSize_[kCoarsest - kFinest + 1] = {};
  int finestX_ = 0, finestY_ = 0;  // no cells finer than the extent needs for its numbers
  std::vector<Grid> grids_;        // finest cells first
  mutable std::size_t lastFound_ = 0;  // the grid that held the last point's answer
  std::vector<Slot> slots_;            // open addressing on the key, at most half full
  std::vector<std::uint32_t> ids_;     // entries by cell, ascending within a cell
  std::vector<std::uint32_t> always_;
};

template <class ItemAt, class IdOf, class GoOn>
bool LevelIndex::Build(std::size_t count, ItemAt itemAt, IdOf idOf, bool byShape, GoOn goOn) {
  // The base cell: the median of the boxes' larger sides. No cells finer than the extent needs
  // for its cell numbers to fit a key.
  std::vector<double> sides;
  sides.reserve(count);
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (std::size_t n = 0; n < count; ++n) {
    const Box b = itemAt(n).box;
    if (!b.finite) continue;
    const double side = std::max(b.x1 - b.x0, b.y1 - b.y0);
    if (side > 0) sides.push_back(side);
    x0 = std::min(x0, b.x0);
    y0 = std::min(y0, b.y0);
    x1 = std::max(x1, b.x1);
    y1 = std::max(y1, b.y1);
  }
  double base = 0;
  if (!sides.empty()) {
    std::nth_element(sides.begin(), sides.begin() + sides.size() / 2, sides.end());
    base = sides[sides.size() / 2];
  }
  sides = {};
  base_ = std::isfinite(base) && base > 0 ? base : 1.0;
  for (int l = kFinest; l <= kCoarsest; ++l) cellSize_[l - kFinest] = std::ldexp(base_, l);
  ox_ = std::isfinite(x0) ? x0 : 0.0;
  oy_ = std::isfinite(y0) ? y0 : 0.0;
  finestX_ = Fit((x1 - x0) / (1u << 24), base_, kFinest);
  finestY_ = Fit((y1 - y0) / (1u << 24), base_, kFinest);

  // Each item's cells, numbered as they are first met; then each cell's entries in the order
  // of the items, so ascending.
  std::size_t size = 16;
  while (size < 2 * count) size *= 2;
  std::vector<std::uint64_t> keys;     // per cell
  std::vector<std::uint32_t> numbers(size, 0);  // open addressing on the key: the cell's number + 1, or 0
  auto probe = [&](std::uint64_t key) {
    std::size_t s = MixBits(key) & (size - 1);
    while (numbers[s] != 0 && keys[numbers[s] - 1] != key) s = (s + 1) & (size - 1);
    return s;
  };
  std::vector<std::uint32_t> cellOfPair, idOfPair, counts;
  std::vector<int> gridOf(std::size_t(kCoarsest - kFinest + 1) * (kCoarsest - kFinest + 1), -1);
  Cells cells;
  for (std::size_t n = 0; n < count; ++n) {
    if (n % kItemsBetweenQuestions == kItemsBetweenQuestions - 1 && !goOn()) {
      *this = LevelIndex();
      return false;
    }
    const std::uint32_t id = idOf(n);
    const Item item = itemAt(n);
    if (!CellsOf(item, byShape, cells)) {
      always_.push_back(id);
      continue;
    }
    int& g = gridOf[std::size_t(cells.i - kFinest) * (kCoarsest - kFinest + 1) + (cells.j - kFinest)];
    if (g < 0) {
      g = static_cast<int>(grids_.size());
      grids_.emplace_back();
      grids_.back().i = cells.i;
      grids_.back().j = cells.j;
    }
    Grid& grid = grids_[g];
    grid.members.push_back(id);
    grid.x0 = std::min(grid.x0, item.box.x0);
    grid.y0 = std::min(grid.y0, item.box.y0);
    grid.x1 = std::max(grid.x1, item.box.x1);
    grid.y1 = std::max(grid.y1, item.box.y1);
    for (std::size_t k = 0; k < cells.c0.size(); ++k) {
      const std::uint32_t r = cells.r0 + static_cast<std::uint32_t>(k);
      for (std::uint32_t c = cells.c0[k]; c <= cells.c1[k]; ++c) {
        const std::uint64_t key = Key(cells.i, cells.j, c, r);
        std::size_t slot = probe(key);
        if (numbers[slot] == 0) {
          keys.push_back(key);
          counts.push_back(0);
          ++grid.cells;
          if (2 * keys.size() > size) {  // kept at most half full
            size *= 2;
            numbers.assign(size, 0);
            for (std::size_t m = 0; m + 1 < keys.size(); ++m) numbers[probe(keys[m])] = static_cast<std::uint32_t>(m + 1);
            slot = probe(key);
          }
          numbers[slot] = static_cast<std::uint32_t>(keys.size());
        }
        const std::uint32_t cell = numbers[slot] - 1;
        ++counts[cell];
        cellOfPair.push_back(cell);
        idOfPair.push_back(id);
      }
    }
  }
  // Finest cells first: a point test meets its small items there soonest.
  std::sort(grids_.begin(), grids_.end(), [](const Grid& a, const Grid& b) {
    return a.i + a.j != b.i + b.j ? a.i + a.j < b.i + b.j : a.i < b.i;
  });
  // The cells in a table at most half full, each with its range of entries.
  numbers = {};
  size = 16;
  while (size < 2 * keys.size()) size *= 2;
  slots_.assign(size, Slot());
  std::uint32_t sum = 0;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    std::size_t s = MixBits(keys[k]) & (size - 1);
    while (slots_[s].key != kEmpty) s = (s + 1) & (size - 1);
    slots_[s] = Slot{keys[k], sum, sum + counts[k]};
    counts[k] = sum;  // where its next entry goes
    sum = slots_[s].end;
  }
  keys = {};
  ids_.resize(sum);
  std::vector<std::uint32_t>& next = counts;
  for (std::size_t p = 0; p < cellOfPair.size(); ++p) ids_[next[cellOfPair[p]]++] = idOfPair[p];
  return true;
}

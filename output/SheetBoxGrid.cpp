/*
 * Indexes boxes in sheet coordinates in a uniform grid so that a query rectangle returns the
 * indices of the boxes that may reach it, in ascending order. Build finds the bounds of the usable
 * boxes, picks a cell size, counts each cell's entries and then fills one flat item array that the
 * per-cell offsets in start_ slice up. Boxes that are not finite, are inverted, or span more than
 * 1024 cells go into everywhere_ and are returned by every query. Query expects Build to have run
 * first, and its results are candidates by cell, not exact overlaps.
 */
#include "output/SheetBoxGrid.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/SortNumbers.h"

namespace {

// Also rejects inverted boxes: the {1,1,0,0} box given for a missing line fails here, so that
// index lands in everywhere_.
bool FiniteBox(const SheetBoxGrid::Box& b) {
  return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1) &&
         b.x0 <= b.x1 && b.y0 <= b.y1;
}

}  // namespace

void SheetBoxGrid::Build(const std::vector<Box>& boxes) {
  count_ = boxes.size();
  items_.clear();
  everywhere_.clear();
  start_.clear();
  seen_.assign(count_, 0);
  epoch_ = 0;
  nx_ = ny_ = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (const Box& b : boxes) {
    if (!FiniteBox(b)) continue;
    if (!any) {
      x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
      any = true;
    }
    x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0), x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
  }
  // With no usable box, nx_ stays 0 and every query returns all indices.
  if (!any) {
    for (std::uint32_t i = 0; i < count_; ++i) everywhere_.push_back(i);
    return;
  }
  // About one item a cell, at most 2^22 cells.
  const double w = std::max(x1 - x0, 1e-9), h = std::max(y1 - y0, 1e-9);
  const double cells = std::clamp(double(count_), 1.0, double(1 << 22));
  // Example: 1000 boxes over 300 by 200 give a cell of sqrt(60000/1000) ≈ 7.75, so 39 by 26 cells.
  cell_ = std::max(std::sqrt(w * h / cells), std::max(w, h) / 4096.0);
  // Catches a NaN or infinite size from an overflowing w * h.
  if (!(cell_ > 0) || !std::isfinite(cell_)) cell_ = std::max(w, h);
  nx_ = std::clamp(static_cast<int>(w / cell_) + 1, 1, 4096);
  ny_ = std::clamp(static_cast<int>(h / cell_) + 1, 1, 4096);
  ox_ = x0;
  oy_ = y0;
  auto cellX = [&](double x) { return std::clamp(static_cast<int>((x - ox_) / cell_), 0, nx_ - 1); };
  auto cellY = [&](double y) { return std::clamp(static_cast<int>((y - oy_) / cell_), 0, ny_ - 1); };
  // An item over more cells than this is cheaper to hand to every query.
  const long long kWide = 1024;
  // One extra slot, so that start_ ends with the total and start_[c + 1] is valid for the last
  // cell.
  std::vector<std::uint32_t> counts(std::size_t(nx_) * ny_ + 1, 0);
  for (std::uint32_t i = 0; i < count_; ++i) {
    const Box& b = boxes[i];
    if (!FiniteBox(b)) continue;
    const int cx0 = cellX(b.x0), cx1 = cellX(b.x1), cy0 = cellY(b.y0), cy1 = cellY(b.y1);
    // Must make the same choice as the filling pass below, or the counts and the offsets disagree.
    if (static_cast<long long>(cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kWide) continue;
    for (int cy = cy0; cy <= cy1; ++cy)
      for (int cx = cx0; cx <= cx1; ++cx) ++counts[std::size_t(cy) * nx_ + cx];
  }
  start_.assign(counts.size(), 0);
  std::uint32_t total = 0;
  for (std::size_t c = 0; c + 1 < counts.size(); ++c) {
    start_[c] = total;
    total += counts[c];
  }
  start_.back() = total;
  items_.resize(total);
  // Each cell's next free place in items_, advanced as indices are written.
  std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
  for (std::uint32_t i = 0; i < count_; ++i) {
    const Box& b = boxes[i];
    if (!FiniteBox(b)) {
      everywhere_.push_back(i);
      continue;
    }
    const int cx0 = cellX(b.x0), cx1 = cellX(b.x1), cy0 = cellY(b.y0), cy1 = cellY(b.y1);
    if (static_cast<long long>(cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kWide) {
      everywhere_.push_back(i);
      continue;
    }
    for (int cy = cy0; cy <= cy1; ++cy)
      for (int cx = cx0; cx <= cx1; ++cx) items_[fill[std::size_t(cy) * nx_ + cx]++] = i;
  }
}

void SheetBoxGrid::Query(double x0, double y0, double x1, double y1, std::vector<std::uint32_t>& out) const {
  out.clear();
  if (count_ == 0) return;
  out.insert(out.end(), everywhere_.begin(), everywhere_.end());
  // A rectangle that is not finite, is inverted or misses the grid gets only everywhere_.
  if (nx_ > 0 && ny_ > 0 && std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) &&
      x0 <= x1 && y0 <= y1 && x1 >= ox_ && y1 >= oy_ && x0 <= ox_ + nx_ * cell_ && y0 <= oy_ + ny_ * cell_) {
    auto cellX = [&](double x) { return std::clamp(static_cast<int>((x - ox_) / cell_), 0, nx_ - 1); };
    auto cellY = [&](double y) { return std::clamp(static_cast<int>((y - oy_) / cell_), 0, ny_ - 1); };
    const int cx0 = cellX(x0), cx1 = cellX(x1), cy0 = cellY(y0), cy1 = cellY(y1);
    // When the counter wraps to 0, clearing seen_ keeps stale marks from hiding items.
    if (++epoch_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0);
      epoch_ = 1;
    }
    // Marked so that the cell lists do not add them twice.
    for (std::uint32_t i : everywhere_) seen_[i] = epoch_;
    for (int cy = cy0; cy <= cy1; ++cy)
      for (int cx = cx0; cx <= cx1; ++cx) {
        const std::size_t c = std::size_t(cy) * nx_ + cx;
        for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k) {
          const std::uint32_t i = items_[k];
          if (seen_[i] == epoch_) continue;
          seen_[i] = epoch_;
          out.push_back(i);
        }
      }
  }
  // Ascending indices, so callers draw in list order.
  SortNumbers(out);
}

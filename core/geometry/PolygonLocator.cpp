#include "core/geometry/PolygonLocator.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <tuple>

namespace {

std::uint32_t Before(std::uint32_t i, std::size_t n) { return i ? i - 1 : static_cast<std::uint32_t>(n - 1); }

}  // namespace

PolygonLocator::PolygonLocator(const Point2* pts, std::size_t n) : n_(n) {
  if (!pts || n < 3 || n >= UINT32_MAX) return;
  double magnitude = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y)) return;
    magnitude = std::max({magnitude, std::fabs(pts[i].x), std::fabs(pts[i].y)});
  }
  // Far beyond any pattern: the crossings could overflow; such a polygon is read side by side.
  if (magnitude > 1e150) return;
  // A crossing computed as PointInPolygon computes it is off by at most a few dozen units in the
  // last place of the largest coordinate, whatever the side's slope.
  slack_ = 32.0 * DBL_EPSILON * magnitude;

  // The sides that can straddle a line, less pairs of identical sides: both cross the same rays.
  auto ends = [&](std::uint32_t i) {
    const Point2& a = pts[i];
    const Point2& b = pts[Before(i, n)];
    return std::make_tuple(a.x, a.y, b.x, b.y);
  };
  std::vector<std::uint32_t> kept;
  kept.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i)
    if (pts[i].y != pts[Before(i, n)].y) kept.push_back(i);
  std::sort(kept.begin(), kept.end(), [&](std::uint32_t x, std::uint32_t y) {
    const auto ex = ends(x), ey = ends(y);
    return ex != ey ? ex < ey : x < y;
  });
  std::vector<std::uint32_t> sides;
  sides.reserve(kept.size());
  for (std::size_t k = 0; k < kept.size();) {
    std::size_t run = k + 1;
    while (run < kept.size() && ends(kept[run]) == ends(kept[k])) ++run;
    if ((run - k) % 2 == 1) sides.push_back(kept[k]);
    k = run;
  }
  prepared_ = true;
  if (sides.empty()) return;

  levels_.reserve(2 * sides.size());
  for (std::uint32_t s : sides) {
    levels_.push_back(pts[s].y);
    levels_.push_back(pts[Before(s, n)].y);
  }
  std::sort(levels_.begin(), levels_.end());
  levels_.erase(std::unique(levels_.begin(), levels_.end()), levels_.end());
  const std::size_t slabs = levels_.size() - 1;
  leaves_ = std::bit_ceil(slabs);
  auto levelOf = [&](double y) {
    return static_cast<std::size_t>(std::lower_bound(levels_.begin(), levels_.end(), y) - levels_.begin());
  };
  // The nodes that together cover the slabs [lo, hi).
  auto forNodes = [&](std::uint32_t s, auto&& f) {
    const double ya = pts[s].y, yb = pts[Before(s, n)].y;
    std::size_t l = levelOf(std::min(ya, yb)) + leaves_, r = levelOf(std::max(ya, yb)) + leaves_;
    for (; l < r; l >>= 1, r >>= 1) {
      if (l & 1) f(l++);
      if (r & 1) f(--r);
    }
  };
  first_.assign(2 * leaves_ + 1, 0);
  for (std::uint32_t s : sides) forNodes(s, [&](std::size_t v) { ++first_[v + 1]; });
  for (std::size_t v = 1; v < first_.size(); ++v) first_[v] += first_[v - 1];
  sides_.resize(first_.back());
  std::vector<std::uint32_t> fill(first_.begin(), first_.end() - 1);
  for (std::uint32_t s : sides) forNodes(s, [&](std::size_t v) { sides_[fill[v]++] = s; });

  ordered_.assign(2 * leaves_, 0);
  std::vector<std::pair<double, std::uint32_t>> order;
  for (std::size_t v = 1; v < 2 * leaves_; ++v) {
    if (first_[v] == first_[v + 1]) continue;
    const int depth = std::bit_width(v) - 1;
    const std::size_t span = leaves_ >> depth;
    const std::size_t lo = (v - (std::size_t{1} << depth)) * span, hi = lo + span;
    const double bottom = levels_[lo], top = levels_[hi], middle = bottom + 0.5 * (top - bottom);
    order.clear();
    for (std::uint32_t k = first_[v]; k < first_[v + 1]; ++k) order.emplace_back(CrossingAt(pts, sides_[k], middle), sides_[k]);
    std::sort(order.begin(), order.end());
    bool keeps = true;
    for (std::size_t k = 0; k < order.size(); ++k) {
      sides_[first_[v] + k] = order[k].second;
      if (k > 0)
        for (double y : {bottom, top})
          if (CrossingAt(pts, order[k].second, y) < CrossingAt(pts, order[k - 1].second, y) - 2.0 * slack_) keeps = false;
    }
    ordered_[v] = keeps ? 1 : 0;
  }
}

double PolygonLocator::CrossingAt(const Point2* pts, std::uint32_t side, double y) const {
  // The expression of PointInPolygon, so that the same crossing is compared.
  const Point2& a = pts[side];
  const Point2& b = pts[Before(side, n_)];
  return a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
}

std::size_t PolygonLocator::CountCrossings(const Point2* pts, std::size_t node, const Point2& p) const {
  const std::uint32_t* begin = sides_.data() + first_[node];
  const std::uint32_t* end = sides_.data() + first_[node + 1];
  if (begin == end) return 0;
  std::size_t count = 0;
  if (!ordered_[node]) {
    for (const std::uint32_t* s = begin; s < end; ++s) count += p.x < CrossingAt(pts, *s, p.y) ? 1 : 0;
    return count;
  }
  // Crossings that lie beyond rounding right of p are crossed, beyond rounding left of it are
  // not; the few in between are tested one by one.
  const double reach = 6.0 * slack_;
  auto x = [&](std::uint32_t s) { return CrossingAt(pts, s, p.y); };
  const std::uint32_t* q = std::partition_point(begin, end, [&](std::uint32_t s) { return !(p.x < x(s)); });
  const std::uint32_t* t = q;
  for (; t < end && !(x(*t) > p.x + reach); ++t) count += p.x < x(*t) ? 1 : 0;
  count += static_cast<std::size_t>(end - t);
  for (t = q; t > begin && !(x(t[-1]) < p.x - reach); --t) count += p.x < x(t[-1]) ? 1 : 0;
  return count;
}

bool PolygonLocator::Contains(const Point2* pts, const Point2& p) const {
  if (!prepared_) return PointInPolygon(pts, n_, p);
  // Outside the sides' heights (or not a number) no side straddles the ray's line.
  if (levels_.empty() || !(p.y >= levels_.front() && p.y < levels_.back()) || std::isnan(p.x)) return false;
  const std::size_t slab =
      static_cast<std::size_t>(std::upper_bound(levels_.begin(), levels_.end(), p.y) - levels_.begin()) - 1;
  std::size_t crossings = 0;
  for (std::size_t v = leaves_ + slab; v >= 1; v >>= 1) crossings += CountCrossings(pts, v, p);
  return (crossings & 1) != 0;
}

#include "core/pattern/PatternGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"

namespace {

Point2 Abs(const TKpart* part, const Point2& p) { return Point2(part->x + p.x, part->y + p.y); }

// A closed box; `finite` is false when a coordinate is not a finite number.
struct Box {
  double x0, y0, x1, y1;
  bool finite;
};

Box BoxOf(std::initializer_list<Point2> points) {
  Box b{points.begin()->x, points.begin()->y, points.begin()->x, points.begin()->y, true};
  for (const Point2& p : points) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) b.finite = false;
  }
  return b;
}

// Items whose box covers more cells than this are tested by every query instead.
constexpr std::int64_t kMaxCellsPerItem = 256;

// A rectangle of nx x ny cells of one size. The cell of a coordinate is floor((v - origin) /
// size) held to the rectangle: the rounded subtraction and division, the floor and the holding
// are all monotone, so an item whose closed box meets a query's closed box always shares a cell
// with it. Far outliers fall into the border cells.
struct GridFrame {
  double size = 1.0, x0 = 0.0, y0 = 0.0;
  int nx = 1, ny = 1;

  static int Held(double v, int n) {
    if (!(v > 0)) return 0;
    return v >= n - 1 ? n - 1 : static_cast<int>(v);
  }
  int Column(double x) const { return Held(std::floor((x - x0) / size), nx); }
  int Row(double y) const { return Held(std::floor((y - y0) / size), ny); }
};

// Cells about the size of a typical item (the median of the larger sides of the boxes), over
// the boxes' extent, or over the middle 98 % of their centres when far outliers would need
// more than a few cells per item; cells grow until there are at most a few per item.
GridFrame FrameFor(const std::vector<Box>& boxes) {
  std::vector<double> values;
  values.reserve(boxes.size());
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (const Box& b : boxes) {
    if (!b.finite) continue;
    values.push_back(std::max(b.x1 - b.x0, b.y1 - b.y0));
    x0 = std::min(x0, b.x0);
    y0 = std::min(y0, b.y0);
    x1 = std::max(x1, b.x1);
    y1 = std::max(y1, b.y1);
  }
  GridFrame f;
  if (values.empty()) return f;
  const std::size_t n = values.size();
  std::nth_element(values.begin(), values.begin() + n / 2, values.end());
  double size = values[n / 2];
  const double maxCells = 4.0 * double(n) + 64.0;
  auto cells = [&](double s) { return (std::floor((x1 - x0) / s) + 1) * (std::floor((y1 - y0) / s) + 1); };
  if (!(size > 0) || !std::isfinite(size) || !(cells(size) <= maxCells)) {
    // The middle of the centres, by quantiles.
    auto quantiles = [&](bool x, double& lo, double& hi) {
      values.clear();
      for (const Box& b : boxes)
        if (b.finite) values.push_back(x ? b.x0 / 2 + b.x1 / 2 : b.y0 / 2 + b.y1 / 2);
      const std::size_t k = n / 100;
      std::nth_element(values.begin(), values.begin() + k, values.end());
      lo = values[k];
      std::nth_element(values.begin(), values.begin() + (n - 1 - k), values.end());
      hi = values[n - 1 - k];
    };
    quantiles(true, x0, x1);
    quantiles(false, y0, y1);
    if (!(size > 0) || !std::isfinite(size)) size = std::max(x1 - x0, y1 - y0) / std::sqrt(double(n));
    if (!(size > 0) || !std::isfinite(size)) size = 1.0;
    for (int grow = 0; grow < 2100 && !(cells(size) <= maxCells); ++grow) size *= 1.5;
    if (!(cells(size) <= maxCells)) return f;  // one cell
  }
  f.size = size;
  f.x0 = x0;
  f.y0 = y0;
  f.nx = static_cast<int>(std::floor((x1 - x0) / size)) + 1;
  f.ny = static_cast<int>(std::floor((y1 - y0) / size)) + 1;
  return f;
}

// Items filed in the cells of a frame that their boxes meet.
class CellIndex {
 public:
  void Build(const GridFrame& frame, const std::vector<Box>& boxes) {
    frame_ = frame;
    const std::size_t cells = std::size_t(frame.nx) * std::size_t(frame.ny);
    // Counts, then cumulative ends; filling backwards leaves each cell's start behind and the
    // items of a cell in ascending order.
    starts_.assign(cells + 1, 0);
    for (std::uint32_t id = 0; id < boxes.size(); ++id) {
      Span s;
      if (!SpanOf(boxes[id], s)) {
        always_.push_back(id);
        continue;
      }
      for (int r = s.r0; r <= s.r1; ++r)
        for (int c = s.c0; c <= s.c1; ++c) ++starts_[std::size_t(r) * frame_.nx + c];
    }
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k <= cells; ++k) {
      sum += starts_[k];
      starts_[k] = sum;
    }
    ids_.resize(sum);
    for (std::uint32_t id = static_cast<std::uint32_t>(boxes.size()); id-- > 0;) {
      Span s;
      if (!SpanOf(boxes[id], s)) continue;
      for (int r = s.r0; r <= s.r1; ++r)
        for (int c = s.c0; c <= s.c1; ++c) ids_[--starts_[std::size_t(r) * frame_.nx + c]] = id;
    }
  }

  // The items tested by every query, ascending.
  const std::vector<std::uint32_t>& Always() const { return always_; }

  // Calls `f` with the items filed in the cell of the point until it returns true; true then.
  // A point that is not finite lies in no filed item's box.
  template <class F>
  bool AnyInCell(double x, double y, F f) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    const std::size_t k = std::size_t(frame_.Row(y)) * frame_.nx + frame_.Column(x);
    for (std::uint32_t i = starts_[k]; i < starts_[k + 1]; ++i)
      if (f(ids_[i])) return true;
    return false;
  }

  // Appends the items filed in the cells the box meets (an item may come more than once).
  // False, with nothing appended, when the box is not finite or meets so many cells that the
  // caller does better to test every item.
  bool CollectInBox(const Box& b, std::vector<std::uint32_t>& out) const {
    Span s;
    if (!b.finite) return false;
    s.c0 = frame_.Column(b.x0);
    s.c1 = frame_.Column(b.x1);
    s.r0 = frame_.Row(b.y0);
    s.r1 = frame_.Row(b.y1);
    const std::int64_t count = std::int64_t(s.c1 - s.c0 + 1) * (s.r1 - s.r0 + 1);
    if (count > kMaxCellsPerItem && count * 8 > std::int64_t(starts_.size())) return false;
    for (int r = s.r0; r <= s.r1; ++r) {
      const std::size_t row = std::size_t(r) * frame_.nx;
      out.insert(out.end(), ids_.begin() + starts_[row + s.c0], ids_.begin() + starts_[row + s.c1 + 1]);
    }
    return true;
  }

 private:
  struct Span {
    int c0, r0, c1, r1;
  };
  bool SpanOf(const Box& b, Span& s) const {
    if (!b.finite) return false;
    s.c0 = frame_.Column(b.x0);
    s.c1 = frame_.Column(b.x1);
    s.r0 = frame_.Row(b.y0);
    s.r1 = frame_.Row(b.y1);
    return std::int64_t(s.c1 - s.c0 + 1) * (s.r1 - s.r0 + 1) <= kMaxCellsPerItem;
  }

  GridFrame frame_;
  std::vector<std::uint32_t> starts_;  // per cell, its first entry in ids_ (+ the end)
  std::vector<std::uint32_t> ids_;     // items by cell, ascending within a cell
  std::vector<std::uint32_t> always_;
};

// Sorts a few values by insertion, more with std::sort.
template <class Less>
void SortSmall(std::vector<std::uint32_t>& v, Less less) {
  if (v.size() > 32) {
    std::sort(v.begin(), v.end(), less);
    return;
  }
  for (std::size_t i = 1; i < v.size(); ++i) {
    const std::uint32_t x = v[i];
    std::size_t j = i;
    for (; j > 0 && less(x, v[j - 1]); --j) v[j] = v[j - 1];
    v[j] = x;
  }
}

}  // namespace

struct PatternGrid::Impl {
  struct Part {
    const TKpart* part;
    double x0, x1, y0, y1;  // its box, borders included
  };
  struct Triangle {
    Point2 a, b, c;
    std::uint32_t part;
  };
  struct Flap {
    Point2 s, c2, c1, e;  // base start, start corner, end corner, base end
    const TKedge* edge;
    std::uint32_t part;
    bool top;  // the outer corners lie apart, so the flap is two triangles
  };
  struct Segment {
    Point2 s, t;
  };
  // An outline edge or a flap, in the order of the scan that lists outlines before flaps.
  struct Crossing {
    std::uint32_t part;
    std::int32_t flap;     // index into flaps, or -1 for the outline edge `segment`
    std::uint32_t segment;
    std::uint64_t byCorner;  // its place in the corner by corner scan
  };

  std::vector<Part> parts;
  std::vector<Triangle> triangles;
  std::vector<Flap> flaps;
  std::vector<Segment> segments;
  std::vector<Crossing> crossings;
  std::vector<Box> crossingBoxes;
  std::vector<std::uint32_t> crossingsByCorner;  // crossings in corner order
  CellIndex hitCells;       // triangles, then flaps (ids from triangles.size())
  CellIndex crossingCells;  // crossings
  mutable std::vector<std::uint32_t> candidates;  // scratch of Crossings

  bool InPartBox(std::uint32_t part, double px, double py) const {
    const Part& b = parts[part];
    return b.x0 <= px && px <= b.x1 && b.y0 <= py && py <= b.y1;
  }

  bool Hits(std::uint32_t id, const Point2& p) const {
    if (id < triangles.size()) {
      const Triangle& t = triangles[id];
      return InPartBox(t.part, p.x, p.y) && PointInTriangle(p, t.a, t.b, t.c);
    }
    const Flap& f = flaps[id - triangles.size()];
    if (!f.edge->emitted || !InPartBox(f.part, p.x, p.y)) return false;
    if (f.top) return PointInTriangle(p, f.s, f.c2, f.c1) || PointInTriangle(p, f.s, f.c1, f.e);
    return PointInTriangle(p, f.s, f.c2, f.e);
  }
};

PatternGrid::PatternGrid(const TKsheet& sheet) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  std::size_t corners = 0;
  for (const TKpart* part : sheet.parts)
    if (part)
      for (const PMface* f : part->faces)
        if (f) corners += f->corners.size();
  m.parts.reserve(sheet.parts.size());
  m.triangles.reserve(corners);
  m.segments.reserve(corners);
  m.flaps.reserve(corners);
  m.crossings.reserve(2 * corners);
  std::uint64_t cornerBase = 0;
  for (const TKpart* part : sheet.parts) {
    if (!part) continue;
    const auto pi = static_cast<std::uint32_t>(m.parts.size());
    m.parts.push_back({part, std::min(part->x, part->x + part->width), std::max(part->x, part->x + part->width),
                       std::min(part->y, part->y + part->height), std::max(part->y, part->y + part->height)});
    for (const PMface* f : part->faces) {
      if (!f || f->corners.size() < 3) continue;
      if (std::find(f->corners.begin(), f->corners.end(), nullptr) != f->corners.end()) continue;
      const Point2 c0 = Abs(part, f->corners[0]->pos2d);
      for (std::size_t k = 1; k + 1 < f->corners.size(); ++k)
        m.triangles.push_back({c0, Abs(part, f->corners[k]->pos2d), Abs(part, f->corners[k + 1]->pos2d), pi});
    }
    // Outline edges first, then flaps; a corner's place in the corner scan is the same in both.
    std::uint64_t corner = cornerBase;
    for (const PMface* f : part->faces) {
      if (!f) continue;
      for (const PMhalfedge* h : f->corners) {
        if (!h) continue;
        if (!h->partner && h->next) {
          m.crossings.push_back({pi, -1, static_cast<std::uint32_t>(m.segments.size()), 2 * corner});
          m.segments.push_back({Abs(part, h->pos2d), Abs(part, h->next->pos2d)});
        }
        ++corner;
      }
    }
    corner = cornerBase;
    for (const PMface* f : part->faces) {
      if (!f) continue;
      for (const PMhalfedge* h : f->corners) {
        if (!h) continue;
        if (h->flap.present && h->tkedge && h->next) {
          const Point2 c2 = Abs(part, h->flap.outer2), c1 = Abs(part, h->flap.outer1);
          m.crossings.push_back({pi, static_cast<std::int32_t>(m.flaps.size()), 0, 2 * corner + 1});
          m.flaps.push_back({Abs(part, h->pos2d), c2, c1, Abs(part, h->next->pos2d), h->tkedge, pi,
                             CompareLength(c2.x - c1.x, c2.y - c1.y, 0.001) >= 0});
        }
        ++corner;
      }
    }
    cornerBase = corner;
  }

  std::vector<Box> hitBoxes;
  hitBoxes.reserve(m.triangles.size() + m.flaps.size());
  for (const Impl::Triangle& t : m.triangles) hitBoxes.push_back(BoxOf({t.a, t.b, t.c}));
  for (const Impl::Flap& f : m.flaps) hitBoxes.push_back(BoxOf({f.s, f.c2, f.c1, f.e}));
  m.crossingBoxes.reserve(m.crossings.size());
  for (const Impl::Crossing& c : m.crossings)
    m.crossingBoxes.push_back(c.flap < 0 ? BoxOf({m.segments[c.segment].s, m.segments[c.segment].t})
                                         : hitBoxes[m.triangles.size() + std::size_t(c.flap)]);
  const GridFrame frame = FrameFor(hitBoxes);
  m.hitCells.Build(frame, hitBoxes);
  m.crossingCells.Build(frame, m.crossingBoxes);

  m.crossingsByCorner.resize(m.crossings.size());
  for (std::uint32_t i = 0; i < m.crossings.size(); ++i) m.crossingsByCorner[i] = i;
  std::sort(m.crossingsByCorner.begin(), m.crossingsByCorner.end(),
            [&](std::uint32_t a, std::uint32_t b) { return m.crossings[a].byCorner < m.crossings[b].byCorner; });
}

PatternGrid::~PatternGrid() = default;

bool PatternGrid::HitTest(double px, double py) const {
  const Impl& m = *impl_;
  const Point2 p(px, py);
  for (std::uint32_t id : m.hitCells.Always())
    if (m.Hits(id, p)) return true;
  return m.hitCells.AnyInCell(px, py, [&](std::uint32_t id) { return m.Hits(id, p); });
}

void PatternGrid::Crossings(const Point2& p, const Point2& q, CrossingOrder order,
                            std::vector<Point2>& out) const {
  const Impl& m = *impl_;
  const Box query = BoxOf({p, q});
  // Only an item whose box meets the segment's can cross it; a flap counts once emitted.
  auto mayCross = [&](std::uint32_t id) {
    const Impl::Crossing& c = m.crossings[id];
    if (c.flap >= 0 && !m.flaps[std::size_t(c.flap)].edge->emitted) return false;
    const Box& b = m.crossingBoxes[id];
    return !b.finite || !query.finite ||
           (b.x0 <= query.x1 && query.x0 <= b.x1 && b.y0 <= query.y1 && query.y0 <= b.y1);
  };
  const bool byCorner = order == CrossingOrder::kByCorner;
  std::vector<std::uint32_t>& candidates = m.candidates;
  candidates.clear();
  const std::vector<std::uint32_t>* list = &candidates;
  if (m.crossingCells.CollectInBox(query, candidates)) {
    candidates.insert(candidates.end(), m.crossingCells.Always().begin(), m.crossingCells.Always().end());
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), [&](std::uint32_t id) { return !mayCross(id); }),
                     candidates.end());
    if (byCorner)
      SortSmall(candidates, [&](std::uint32_t a, std::uint32_t b) { return m.crossings[a].byCorner < m.crossings[b].byCorner; });
    else
      SortSmall(candidates, std::less<std::uint32_t>());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  } else if (byCorner) {
    list = &m.crossingsByCorner;
  } else {
    candidates.resize(m.crossings.size());
    for (std::uint32_t i = 0; i < candidates.size(); ++i) candidates[i] = i;
  }

  // The candidates come part by part: each part's box is tested once.
  std::uint32_t boxPart = UINT32_MAX;
  bool boxTouched = false;
  Point2 hit;
  for (std::uint32_t id : *list) {
    if (list != &candidates && !mayCross(id)) continue;
    const Impl::Crossing& c = m.crossings[id];
    if (c.part != boxPart) {
      boxPart = c.part;
      boxTouched = SegmentTouchesElementBox(p.x, p.y, q.x, q.y, m.parts[c.part].part);
    }
    if (!boxTouched) continue;
    if (c.flap < 0) {
      const Impl::Segment& s = m.segments[c.segment];
      if (IntersectSegments(p, q, s.s, s.t, hit)) out.push_back(hit);
      continue;
    }
    const Impl::Flap& f = m.flaps[std::size_t(c.flap)];
    if (IntersectSegments(p, q, f.s, f.c2, hit)) out.push_back(hit);
    if (IntersectSegments(p, q, f.c2, f.c1, hit)) out.push_back(hit);
    if (IntersectSegments(p, q, f.c1, f.e, hit)) out.push_back(hit);
  }
}

void SortByDistance(std::vector<Point2>& points, const Point2& from) {
  auto squared = [&](const Point2& a) {
    return (a.x - from.x) * (a.x - from.x) + (a.y - from.y) * (a.y - from.y);
  };
  constexpr std::size_t kShort = 16;
  bool ordered = points.size() <= kShort;  // distances that compare as a total order
  double keys[kShort];
  for (std::size_t i = 0; ordered && i < points.size(); ++i) {
    keys[i] = squared(points[i]);
    if (std::isnan(keys[i])) ordered = false;
  }
  if (!ordered) {
    std::stable_sort(points.begin(), points.end(),
                     [&](const Point2& a, const Point2& b) { return squared(a) < squared(b); });
    return;
  }
  // A stable sort's result is unique: a few points are inserted in place.
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point2 p = points[i];
    const double k = keys[i];
    std::size_t j = i;
    for (; j > 0 && k < keys[j - 1]; --j) {
      points[j] = points[j - 1];
      keys[j] = keys[j - 1];
    }
    points[j] = p;
    keys[j] = k;
  }
}

PatternGridScope::PatternGridScope(TKsheet& sheet) : sheet_(sheet) {
  if (sheet.grid_) {
    grid_ = sheet.grid_;
    return;
  }
  own_ = std::make_unique<PatternGrid>(sheet);
  grid_ = own_.get();
  sheet.grid_ = grid_;
}

PatternGridScope::~PatternGridScope() {
  if (own_) sheet_.grid_ = nullptr;
}

namespace {

constexpr double kEndCell = 1e-4;  // mm; a hundred times the joining distance

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  // The splitmix64 finaliser over the running value.
  std::uint64_t z = h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A cell number as an integer where it is one, else the bits of the double.
std::uint64_t CellBits(double c) {
  c += 0.0;  // a negative zero becomes positive
  if (std::fabs(c) < 4e18) return static_cast<std::uint64_t>(static_cast<std::int64_t>(c));
  std::uint64_t b;
  std::memcpy(&b, &c, sizeof b);
  return b;
}

}  // namespace

double PatternLineEnds::CellOf(double v) { return std::floor(v / kEndCell); }

std::uint64_t PatternLineEnds::Key(const PatternLine& like, double cx, double cy) {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(like.part);
  h = Mix(h, (std::uint64_t(like.red) << 16) | (std::uint64_t(like.green) << 8) | like.blue);
  h = Mix(h, CellBits(cx));
  return Mix(h, CellBits(cy));
}

PatternLineEnds::PatternLineEnds(const std::vector<PatternLine*>& lines)
    : lines_(lines), removed_(lines.size(), 0) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> filed;
  filed.reserve(2 * lines.size());
  for (std::uint32_t i = 0; i < lines.size(); ++i) {
    const PatternLine& l = *lines[i];
    const Point2 ends[2] = {Point2(l.x1, l.y1), Point2(l.x2, l.y2)};
    std::uint64_t first = 0;
    for (int e = 0; e < 2; ++e) {
      const Point2& p = ends[e];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;  // never near anything
      const std::uint64_t key = Key(l, CellOf(p.x), CellOf(p.y));
      if (e == 1 && !filed.empty() && filed.back().second == i && first == key) continue;
      filed.emplace_back(key, i);
      first = key;
    }
  }
  std::sort(filed.begin(), filed.end());
  ids_.reserve(filed.size());
  for (std::size_t i = 0; i < filed.size(); ++i) {
    if (i == 0 || filed[i].first != filed[i - 1].first) {
      keys_.push_back(filed[i].first);
      starts_.push_back(static_cast<std::uint32_t>(ids_.size()));
    }
    ids_.push_back(filed[i].second);
  }
  starts_.push_back(static_cast<std::uint32_t>(ids_.size()));
  cursors_.assign(starts_.begin(), starts_.end() - 1);
  std::size_t size = 16;
  while (size < 2 * keys_.size()) size *= 2;
  slots_.assign(size, 0);
  for (std::uint32_t k = 0; k < keys_.size(); ++k) {
    std::size_t s = keys_[k] & (size - 1);
    while (slots_[s] != 0) s = (s + 1) & (size - 1);
    slots_[s] = k + 1;
  }
}

std::ptrdiff_t PatternLineEnds::Find(std::uint64_t key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = key & mask;; s = (s + 1) & mask) {
    const std::uint32_t k = slots_[s];
    if (k == 0) return -1;
    if (keys_[k - 1] == key) return std::ptrdiff_t(k - 1);
  }
}

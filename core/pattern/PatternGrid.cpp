#include "core/pattern/PatternGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "core/geometry/ToleranceCells.h"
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

Box BoxOf(const Point2* points, int n) {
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

bool Meet(const Box& a, const Box& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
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
template <class BoxAt>
GridFrame FrameFor(std::size_t count, BoxAt boxAt) {
  std::vector<double> values;
  values.reserve(count);
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (std::size_t i = 0; i < count; ++i) {
    const Box b = boxAt(i);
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
      for (std::size_t i = 0; i < count; ++i) {
        const Box b = boxAt(i);
        if (b.finite) values.push_back(x ? b.x0 / 2 + b.x1 / 2 : b.y0 / 2 + b.y1 / 2);
      }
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

// Entries filed in the cells of a frame that their boxes meet.
class CellIndex {
 public:
  // Files entries idOf(0 .. count - 1) by the boxes boxAt(0 .. count - 1).
  template <class BoxAt, class IdOf>
  void Build(const GridFrame& frame, std::size_t count, BoxAt boxAt, IdOf idOf) {
    frame_ = frame;
    const std::size_t cells = std::size_t(frame.nx) * std::size_t(frame.ny);
    // Counts, then cumulative ends; filling backwards leaves each cell's start behind and the
    // entries of a cell in ascending order.
    starts_.assign(cells + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
      Span s;
      if (!SpanOf(boxAt(i), s)) {
        always_.push_back(idOf(i));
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
    for (std::size_t i = count; i-- > 0;) {
      Span s;
      if (!SpanOf(boxAt(i), s)) continue;
      for (int r = s.r0; r <= s.r1; ++r)
        for (int c = s.c0; c <= s.c1; ++c)
          ids_[--starts_[std::size_t(r) * frame_.nx + c]] = idOf(i);
    }
  }

  // The entries tested by every query, ascending.
  const std::vector<std::uint32_t>& Always() const { return always_; }

  // Calls `f` with the entries filed in the cell of the point until it returns true; true then.
  // A point that is not finite lies in no filed entry's box.
  template <class F>
  bool AnyInCell(double x, double y, F f) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    const std::size_t k = std::size_t(frame_.Row(y)) * frame_.nx + frame_.Column(x);
    for (std::uint32_t i = starts_[k]; i < starts_[k + 1]; ++i)
      if (f(ids_[i])) return true;
    return false;
  }

  // Appends the entries filed in the cells the box meets (an entry may come more than once).
  // False, with nothing appended, when the box is not finite or meets so many cells that the
  // caller does better to test every entry.
  bool CollectInBox(const Box& b, std::vector<std::uint32_t>& out) const {
    if (!b.finite) return false;
    Span s;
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
  std::vector<std::uint32_t> ids_;     // entries by cell, ascending within a cell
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

// A cell entry: the kind of item in its upper two bits, its number in its list below them.
constexpr std::uint32_t kTriangle = 0u << 30, kSegment = 1u << 30, kFlap = 2u << 30;
constexpr std::uint32_t kKind = 3u << 30, kNumber = ~kKind;

}  // namespace

struct PatternGrid::Impl {
  struct Part {
    const TKpart* part;
    double x0, x1, y0, y1;  // its box, borders included
  };
  // Fan triangles of the faces.
  struct Triangle {
    Point2 p[3];
    std::uint32_t part;
  };
  // Outline edges. Segments and flaps are numbered in the order of the corners, part by part;
  // `corner` is the corner's number in the whole walk.
  struct Segment {
    Point2 p[2];
    std::uint32_t part, corner;
  };
  struct Flap {
    Point2 p[4];  // base start, start corner, end corner, base end
    const TKedge* edge;   // whose emitted mark counts
    std::uint32_t part;
    std::uint32_t corner : 31;
    std::uint32_t top : 1;  // the outer corners lie apart: two triangles
  };

  std::vector<Part> parts;
  std::vector<Triangle> triangles;
  std::vector<Segment> segments;
  std::vector<Flap> flaps;
  CellIndex cells;
  // Every segment and flap in the order of each scan, made when first needed.
  mutable std::vector<std::uint32_t> allByCorner, allByCollection;
  mutable std::vector<std::uint32_t> candidates;  // scratch of Crossings

  Box BoxOfEntry(std::uint32_t entry) const {
    const std::uint32_t i = entry & kNumber;
    switch (entry & kKind) {
      case kTriangle: return BoxOf(triangles[i].p, 3);
      case kSegment: return BoxOf(segments[i].p, 2);
      default: return BoxOf(flaps[i].p, 4);
    }
  }
  std::uint32_t PartOf(std::uint32_t entry) const {
    return (entry & kKind) == kSegment ? segments[entry & kNumber].part : flaps[entry & kNumber].part;
  }
  // The place of a segment or flap in the line collection's scan: part by part, outline edges
  // and then flaps, each in corner order.
  bool BeforeInCollection(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t pa = PartOf(a), pb = PartOf(b);
    if (pa != pb) return pa < pb;
    if ((a & kKind) != (b & kKind)) return (a & kKind) == kSegment;
    return (a & kNumber) < (b & kNumber);
  }
  // Their place in the vector lines' scan: corner by corner, the outline edge before the flap.
  std::uint64_t CornerKey(std::uint32_t entry) const {
    const bool flap = (entry & kKind) == kFlap;
    const std::uint64_t corner = flap ? flaps[entry & kNumber].corner : segments[entry & kNumber].corner;
    return 2 * corner + (flap ? 1 : 0);
  }

  bool InPartBox(std::uint32_t part, double px, double py) const {
    const Part& b = parts[part];
    return b.x0 <= px && px <= b.x1 && b.y0 <= py && py <= b.y1;
  }

  // The point test of one triangle or flap.
  bool Hits(std::uint32_t entry, const Point2& p) const {
    if ((entry & kKind) == kTriangle) {
      const Triangle& t = triangles[entry];
      return InPartBox(t.part, p.x, p.y) && PointInTriangle(p, t.p[0], t.p[1], t.p[2]);
    }
    const Flap& f = flaps[entry & kNumber];
    if (!f.edge->emitted || !InPartBox(f.part, p.x, p.y)) return false;
    if (f.top) return PointInTriangle(p, f.p[0], f.p[1], f.p[2]) || PointInTriangle(p, f.p[0], f.p[2], f.p[3]);
    return PointInTriangle(p, f.p[0], f.p[1], f.p[3]);
  }
};

PatternGrid::PatternGrid(const TKsheet& sheet, const std::vector<TKpart*>* only) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  const std::vector<TKpart*>& indexed = only ? *only : sheet.parts;
  // Exact sizes first, so that no list grows by copying or takes more memory than it fills.
  std::size_t triangles = 0, segments = 0, flaps = 0;
  for (const TKpart* part : indexed) {
    if (!part) continue;
    for (const PMface* f : part->faces) {
      if (!f) continue;
      const std::vector<PMhalfedge*>& cs = f->corners;
      if (cs.size() >= 3 && std::find(cs.begin(), cs.end(), nullptr) == cs.end()) triangles += cs.size() - 2;
      for (const PMhalfedge* h : cs) {
        if (!h) continue;
        segments += !h->partner && h->next;
        flaps += h->flap.present && h->tkedge && h->next;
      }
    }
  }
  m.parts.reserve(indexed.size());
  m.triangles.reserve(triangles);
  m.segments.reserve(segments);
  m.flaps.reserve(flaps);
  std::uint32_t corner = 0;
  for (const TKpart* part : indexed) {
    if (!part) continue;
    const auto pi = static_cast<std::uint32_t>(m.parts.size());
    m.parts.push_back({part, std::min(part->x, part->x + part->width), std::max(part->x, part->x + part->width),
                       std::min(part->y, part->y + part->height), std::max(part->y, part->y + part->height)});
    for (const PMface* f : part->faces) {
      if (!f) continue;
      const std::vector<PMhalfedge*>& cs = f->corners;
      if (cs.size() >= 3 && std::find(cs.begin(), cs.end(), nullptr) == cs.end()) {
        const Point2 c0 = Abs(part, cs[0]->pos2d);
        for (std::size_t k = 1; k + 1 < cs.size(); ++k)
          m.triangles.push_back({{c0, Abs(part, cs[k]->pos2d), Abs(part, cs[k + 1]->pos2d)}, pi});
      }
      for (const PMhalfedge* h : cs) {
        if (!h) continue;
        if (!h->partner && h->next)
          m.segments.push_back({{Abs(part, h->pos2d), Abs(part, h->next->pos2d)}, pi, corner});
        if (h->flap.present && h->tkedge && h->next) {
          const Point2 c2 = Abs(part, h->flap.outer2), c1 = Abs(part, h->flap.outer1);
          m.flaps.push_back({{Abs(part, h->pos2d), c2, c1, Abs(part, h->next->pos2d)}, h->tkedge, pi, corner,
                             CompareLength(c2.x - c1.x, c2.y - c1.y, 0.001) >= 0});
        }
        ++corner;
      }
    }
  }

  const std::size_t nt = m.triangles.size(), ns = m.segments.size();
  auto entryAt = [&](std::size_t i) {
    if (i < nt) return static_cast<std::uint32_t>(i) | kTriangle;
    if (i < nt + ns) return static_cast<std::uint32_t>(i - nt) | kSegment;
    return static_cast<std::uint32_t>(i - nt - ns) | kFlap;
  };
  const std::size_t count = nt + ns + m.flaps.size();
  // Cells sized by the faces and flaps, the ground of the point test.
  const GridFrame frame = FrameFor(count, [&](std::size_t i) {
    const std::uint32_t e = entryAt(i);
    return (e & kKind) == kSegment ? Box{0, 0, 0, 0, false} : m.BoxOfEntry(e);
  });
  m.cells.Build(frame, count, [&](std::size_t i) { return m.BoxOfEntry(entryAt(i)); }, entryAt);
}

PatternGrid::~PatternGrid() = default;

bool PatternGrid::HitTest(double px, double py) const {
  const Impl& m = *impl_;
  const Point2 p(px, py);
  // Outline edges have no ground; they are read by the crossings only.
  auto hits = [&](std::uint32_t entry) { return (entry & kKind) != kSegment && m.Hits(entry, p); };
  for (std::uint32_t entry : m.cells.Always())
    if (hits(entry)) return true;
  return m.cells.AnyInCell(px, py, hits);
}

void PatternGrid::Crossings(const Point2& p, const Point2& q, CrossingOrder order,
                            std::vector<Point2>& out) const {
  const Impl& m = *impl_;
  const Point2 ends[2] = {p, q};
  const Box query = BoxOf(ends, 2);
  // Only an outline edge or an emitted flap whose box meets the segment's can cross it.
  auto mayCross = [&](std::uint32_t entry) {
    const std::uint32_t kind = entry & kKind;
    if (kind == kTriangle) return false;
    if (kind == kFlap && !m.flaps[entry & kNumber].edge->emitted) return false;
    const Box b = m.BoxOfEntry(entry);
    return !b.finite || !query.finite || Meet(b, query);
  };
  const bool byCorner = order == CrossingOrder::kByCorner;
  std::vector<std::uint32_t>& candidates = m.candidates;
  candidates.clear();
  const std::vector<std::uint32_t>* list = &candidates;
  if (m.cells.CollectInBox(query, candidates)) {
    candidates.insert(candidates.end(), m.cells.Always().begin(), m.cells.Always().end());
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), [&](std::uint32_t e) { return !mayCross(e); }),
                     candidates.end());
    if (byCorner)
      SortSmall(candidates, [&](std::uint32_t a, std::uint32_t b) { return m.CornerKey(a) < m.CornerKey(b); });
    else
      SortSmall(candidates, [&](std::uint32_t a, std::uint32_t b) { return m.BeforeInCollection(a, b); });
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  } else {
    // Every segment and flap, in the scan's order.
    std::vector<std::uint32_t>& all = byCorner ? m.allByCorner : m.allByCollection;
    if (all.empty()) {
      for (std::uint32_t i = 0; i < m.segments.size(); ++i) all.push_back(i | kSegment);
      for (std::uint32_t i = 0; i < m.flaps.size(); ++i) all.push_back(i | kFlap);
      if (byCorner)
        std::sort(all.begin(), all.end(), [&](std::uint32_t a, std::uint32_t b) { return m.CornerKey(a) < m.CornerKey(b); });
      else
        std::stable_sort(all.begin(), all.end(), [&](std::uint32_t a, std::uint32_t b) { return m.PartOf(a) < m.PartOf(b); });
    }
    list = &all;
  }

  // The candidates come part by part: each part's box is tested once.
  std::uint32_t boxPart = UINT32_MAX;
  bool boxTouched = false;
  Point2 hit;
  for (std::uint32_t entry : *list) {
    if (list != &candidates && !mayCross(entry)) continue;
    const std::uint32_t part = m.PartOf(entry);
    if (part != boxPart) {
      boxPart = part;
      boxTouched = SegmentTouchesElementBox(p.x, p.y, q.x, q.y, m.parts[part].part);
    }
    if (!boxTouched) continue;
    if ((entry & kKind) == kSegment) {
      const Impl::Segment& s = m.segments[entry & kNumber];
      if (IntersectSegments(p, q, s.p[0], s.p[1], hit)) out.push_back(hit);
      continue;
    }
    const Impl::Flap& f = m.flaps[entry & kNumber];
    if (IntersectSegments(p, q, f.p[0], f.p[1], hit)) out.push_back(hit);
    if (IntersectSegments(p, q, f.p[1], f.p[2], hit)) out.push_back(hit);
    if (IntersectSegments(p, q, f.p[2], f.p[3], hit)) out.push_back(hit);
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

PatternGridScope::PatternGridScope(TKsheet& sheet, const std::vector<TKpart*>* only) : sheet_(sheet) {
  if (sheet.grid_) {
    grid_ = sheet.grid_;
    return;
  }
  own_ = std::make_unique<PatternGrid>(sheet, only);
  grid_ = own_.get();
  sheet.grid_ = grid_;
}

PatternGridScope::~PatternGridScope() {
  if (own_) sheet_.grid_ = nullptr;
}

namespace {

constexpr double kEndCell = 1e-4;  // mm; a hundred times the joining distance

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

std::uint64_t PatternLineEnds::Key(const PatternLine& line, double cx, double cy) {
  const std::uint64_t colour = (std::uint64_t(line.red) << 16) | (std::uint64_t(line.green) << 8) | line.blue;
  std::uint64_t h = MixBits(MixBits(reinterpret_cast<std::uintptr_t>(line.part)) ^ colour);
  h = MixBits(h ^ CellBits(cx));
  return MixBits(h ^ CellBits(cy));
}

PatternLineEnds::PatternLineEnds(const std::vector<PatternLine*>& lines)
    : lines_(lines), removed_(lines.size(), 0) {
  // The cells of a line's ends, each once (not finite ends are near nothing).
  auto keysOf = [&](const PatternLine& l, std::uint64_t keys[2]) {
    int n = 0;
    for (const Point2& p : {Point2(l.x1, l.y1), Point2(l.x2, l.y2)}) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      const std::uint64_t key = Key(l, CellOf(p.x), CellOf(p.y));
      if (n == 0 || keys[0] != key) keys[n++] = key;
    }
    return n;
  };
  // Open addressing, at most half full: a line files at most two cells.
  std::size_t size = 16;
  while (size < 4 * lines.size()) size *= 2;
  slots_.assign(size, 0);
  cells_.reserve(2 * lines.size());
  auto cellOf = [&](std::uint64_t key) -> Cell& {
    std::size_t s = key & (size - 1);
    for (;; s = (s + 1) & (size - 1)) {
      const std::uint64_t slot = slots_[s];
      if (slot == 0) break;
      if ((slot >> 32) == (key >> 32) && cells_[(slot & 0xFFFFFFFFu) - 1].key == key)
        return cells_[(slot & 0xFFFFFFFFu) - 1];
    }
    cells_.push_back(Cell{key, 0, 0, 0});
    slots_[s] = (key & 0xFFFFFFFF00000000ull) | cells_.size();
    return cells_.back();
  };
  // Count, then place: a cell's entries come in ascending line order.
  std::uint64_t keys[2];
  for (const PatternLine* l : lines)
    for (int k = 0, n = keysOf(*l, keys); k < n; ++k) ++cellOf(keys[k]).end;
  std::uint32_t sum = 0;
  for (Cell& c : cells_) {
    c.start = c.cursor = sum;
    sum += c.end;
    c.end = c.start;
  }
  ids_.resize(sum);
  for (std::uint32_t i = 0; i < lines.size(); ++i)
    for (int k = 0, n = keysOf(*lines[i], keys); k < n; ++k) ids_[cellOf(keys[k]).end++] = i;
}

PatternLineEnds::Cell* PatternLineEnds::Find(std::uint64_t key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = key & mask;; s = (s + 1) & mask) {
    const std::uint64_t slot = slots_[s];
    if (slot == 0) return nullptr;
    if ((slot >> 32) == (key >> 32)) {
      Cell& cell = cells_[(slot & 0xFFFFFFFFu) - 1];
      if (cell.key == key) return &cell;
    }
  }
}

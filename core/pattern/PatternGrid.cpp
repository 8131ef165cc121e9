#include "core/pattern/PatternGrid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/LevelIndex.h"
#include "core/pattern/ShapeGrid.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"

namespace {

Point2 Abs(const TKpart* part, const Point2& p) { return Point2(part->x + p.x, part->y + p.y); }

using Box = LevelIndex::Box;
using Item = LevelIndex::Item;

// Where queries can come: the boxes of the flap outlines' sides, marked in a bitmap of cells
// about their size over their extent. An item of the index whose box meets none of these boxes
// can answer no question about a point or segment on a flap outline, and is left out. The cells
// are found by the same monotone rounding for the sides and the items, so an item whose closed
// box meets a side's closed box shares a marked cell with it.
class QueryCover {
 public:
  // Every item counts.
  QueryCover() = default;
  explicit QueryCover(const std::vector<Box>& sides) {
    everything_ = false;
    std::vector<double> sizes;
    sizes.reserve(sides.size());
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const Box& b : sides) {
      if (!b.finite) {
        everything_ = true;
        return;
      }
      sizes.push_back(std::max(b.x1 - b.x0, b.y1 - b.y0));
      x0 = std::min(x0, b.x0);
      y0 = std::min(y0, b.y0);
      x1 = std::max(x1, b.x1);
      y1 = std::max(y1, b.y1);
    }
    if (sides.empty()) return;  // nothing is asked
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    double c = std::max(sizes[sizes.size() / 2], std::sqrt((x1 - x0) * (y1 - y0) / double(1 << 24)));
    c = std::max(c, std::max(x1 - x0, y1 - y0) / double(1 << 22));
    if (!(c > 0) || !std::isfinite(c)) {
      everything_ = true;
      return;
    }
    x0_ = x0, y0_ = y0, x1_ = x1, y1_ = y1, cell_ = c;
    nx_ = Count(x1 - x0), ny_ = Count(y1 - y0);
    bits_.assign((std::size_t(nx_) * ny_ + 63) / 64, 0);
    for (const Box& b : sides) {
      const std::uint32_t c0 = Column(b.x0), c1 = Column(b.x1), r0 = Row(b.y0), r1 = Row(b.y1);
      if (double(c1 - c0 + 1) * double(r1 - r0 + 1) > kMaxCells) {
        big_.push_back(b);
        continue;
      }
      for (std::uint32_t r = r0; r <= r1; ++r)
        for (std::uint32_t col = c0; col <= c1; ++col) {
          const std::size_t k = std::size_t(r) * nx_ + col;
          bits_[k / 64] |= std::uint64_t(1) << (k % 64);
        }
    }
    if (big_.size() > 256) everything_ = true;
  }

  // True when the box may meet a side's box.
  bool Meets(const Box& b) const {
    if (everything_ || !b.finite) return true;
    if (bits_.empty() || !(b.x0 <= x1_ && x0_ <= b.x1 && b.y0 <= y1_ && y0_ <= b.y1)) return false;
    for (const Box& side : big_)
      if (LevelIndex::Meet(side, b)) return true;
    const std::uint32_t c0 = Column(b.x0), c1 = Column(b.x1), r0 = Row(b.y0), r1 = Row(b.y1);
    if (double(c1 - c0 + 1) * double(r1 - r0 + 1) > kMaxCells) return true;
    for (std::uint32_t r = r0; r <= r1; ++r)
      for (std::uint32_t col = c0; col <= c1; ++col) {
        const std::size_t k = std::size_t(r) * nx_ + col;
        if (bits_[k / 64] >> (k % 64) & 1) return true;
      }
    return false;
  }

 private:
  static constexpr double kMaxCells = 1024;
  std::uint32_t Count(double extent) const {
    const double n = std::floor(extent / cell_) + 1;
    return n >= double(1u << 24) ? 1u << 24 : static_cast<std::uint32_t>(n);
  }
  static std::uint32_t Held(double v, std::uint32_t n) {
    if (!(v > 0)) return 0;
    return v >= n - 1 ? n - 1 : static_cast<std::uint32_t>(v);
  }
  std::uint32_t Column(double x) const { return Held(std::floor((x - x0_) / cell_), nx_); }
  std::uint32_t Row(double y) const { return Held(std::floor((y - y0_) / cell_), ny_); }

  bool everything_ = true;
  double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0, cell_ = 1;
  std::uint32_t nx_ = 1, ny_ = 1;
  std::vector<std::uint64_t> bits_;
  std::vector<Box> big_;
};

void Widen(Box& b, const Box& o) {
  b.x0 = std::min(b.x0, o.x0);
  b.y0 = std::min(b.y0, o.y0);
  b.x1 = std::max(b.x1, o.x1);
  b.y1 = std::max(b.y1, o.y1);
}

// How many cells an item of the uniform grids may meet: more go to the index of mixed sizes.
constexpr std::uint32_t kGroundCellsPerItem = 64, kEdgeCellsPerItem = 64;
// An index of this many items or more has its two halves filed on two threads.
constexpr std::size_t kItemsForTwoThreads = 20000;

// A uniform grid for `count` items whose sizes (larger sides of their boxes) are `sizes` and
// which lie in `extent` (finite): cells about the items' median size, made larger while there
// would be more than a few cells an item (items spread over much empty ground). An empty grid,
// which files nothing, when there is nothing to file or the cells would have to be far larger
// than the items.
ShapeGrid UniformGrid(std::vector<double>& sizes, const Box& extent, std::size_t count, std::uint32_t perItem) {
  if (sizes.empty() || !(extent.x0 <= extent.x1) || !(extent.y0 <= extent.y1)) return ShapeGrid();
  std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(sizes.size() / 2), sizes.end());
  double cell = sizes[sizes.size() / 2];
  const double side = std::max(extent.x1 - extent.x0, extent.y1 - extent.y0);
  if (!(cell > side * 1e-7)) cell = side * 1e-7;  // points and slivers: cells of the extent's scale
  if (!std::isfinite(cell) || !(cell > 0)) return ShapeGrid();
  const double most = 8.0 * double(count) + 65536.0;
  const double cells = ShapeGrid::CellCount(cell, extent.x0, extent.y0, extent.x1, extent.y1);
  if (cells > most) {
    const double wider = cell * std::sqrt(cells / most) * 1.01;
    if (!(wider <= 4 * cell)) return ShapeGrid();
    cell = wider;
    if (!(ShapeGrid::CellCount(cell, extent.x0, extent.y0, extent.x1, extent.y1) <= most)) return ShapeGrid();
  }
  return ShapeGrid(cell, extent.x0, extent.y0, extent.x1, extent.y1, perItem);
}

// A cell entry: the kind of item in its upper two bits, its number in its list below them.
constexpr std::uint32_t kTriangle = 0u << 30, kSegment = 1u << 30, kFlap = 2u << 30;
constexpr std::uint32_t kKind = 3u << 30, kNumber = ~kKind;

// A corner whose flap the tests read: it carries a flap on a flap edge (line type 4, 5 or 6),
// the only edges whose flaps the passes that set the emitted marks ever mark.
bool CountsAsFlap(const PMhalfedge* h) {
  return h->flap.present && h->tkedge && h->next && h->tkedge->lineType >= TKedge::kFlapMountain &&
         h->tkedge->lineType <= TKedge::kFlapNoFold;
}

}  // namespace

// What a question about crossings writes as it goes: the places met, each part's last question,
// the hits.
struct PatternGrid::Scratch {
  std::vector<std::uint32_t> candidates, partSeen;
  std::vector<std::uint8_t> partTouched;
  std::uint32_t query = 0;
  // The places met by this question: open addressing on the question's number and the place.
  std::vector<std::uint64_t> seen = std::vector<std::uint64_t>(256, 0);
  std::size_t seenCount = 0;
  // True the first time the question meets the place.
  bool FirstTime(std::uint32_t place) {
    if (2 * (seenCount + 1) > seen.size()) {
      // Larger, with this question's places alone.
      std::vector<std::uint64_t> old(2 * seen.size(), 0);
      old.swap(seen);
      for (std::uint64_t v : old)
        if ((v >> 32) == query) Insert(v);
    }
    const std::uint64_t v = (std::uint64_t(query) << 32) | place;
    if (!Insert(v)) return false;
    ++seenCount;
    return true;
  }
  bool Insert(std::uint64_t v) {
    const std::size_t mask = seen.size() - 1;
    for (std::size_t s = (std::uint32_t(v) * 0x9E3779B1u) & mask;; s = (s + 1) & mask) {
      if (seen[s] == v) return false;
      if ((seen[s] >> 32) != query) {
        seen[s] = v;
        return true;
      }
    }
  }
  struct Hit {
    std::uint64_t key;  // place (or corner) and side, in the scan's order
    Point2 point;
    double distance = 0;  // squared, from the segment's start (CrossingsAlong)
  };
  std::vector<Hit> hits;
};

struct PatternGrid::Impl {
  struct Part {
    const TKpart* part;
    double x0, x1, y0, y1;  // its box, borders included
  };
  // Fan triangles of the faces.
  // A quad's two fan triangles count as one item (most faces are triangles or quads); a larger
  // face gives one item per fan triangle.
  struct Triangle {
    Point2 p[4];
    std::uint32_t part;
    std::uint32_t quad;  // p[3] is used: the triangles (p0, p1, p2) and (p0, p2, p3)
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

  bool flapOutlinesOnly = false;
  bool stopped = false;  // the building was stopped: the index answers nothing
  std::vector<Part> parts;
  std::vector<Triangle> triangles;
  std::vector<Segment> segments;
  std::vector<Flap> flaps;
  // The point test reads the faces and flaps, filed by their triangles; the crossings read the
  // outline edges and flaps, filed by their boxes under their place in the line collection's
  // scan (part by part, outline edges and then flaps, each in corner order).
  // Most of them in uniform grids of cells about their size; what those leave out in the
  // indexes of mixed sizes.
  ShapeGrid groundCells, edgeCells;
  LevelIndex ground, edges;
  double longestSide = 0;  // of the outline edges and flap sides
  std::vector<std::uint32_t> edgeAt;  // the entry of each place
  std::vector<Box> edgeBox;           // and its box, while the index is built
  // What the crossings read of each place, together: its corners (an outline edge has two, a
  // flap four), its entry and its part.
  struct Place {
    Point2 p[4];
    std::uint32_t entry, part;
  };
  std::vector<Place> places;
  // The scratch of the index's own questions.
  mutable Scratch own;

  // True when flap number `i` counts as emitted: by its edge's mark, or with a limit (not 0)
  // by its rank.
  bool Emitted(std::uint32_t i, Limit limit) const {
    return limit.below == 0 ? flaps[i].edge->emitted : limit.ranks->rank[i] < limit.below;
  }

  Box BoxOfEntry(std::uint32_t entry) const {
    const std::uint32_t i = entry & kNumber;
    switch (entry & kKind) {
      case kTriangle: return LevelIndex::BoxOf(triangles[i].p, triangles[i].quad ? 4 : 3);
      case kSegment: return LevelIndex::BoxOf(segments[i].p, 2);
      default: return LevelIndex::BoxOf(flaps[i].p, 4);
    }
  }
  std::uint32_t PartOf(std::uint32_t entry) const {
    return (entry & kKind) == kSegment ? segments[entry & kNumber].part : flaps[entry & kNumber].part;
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
  bool Hits(std::uint32_t entry, const Point2& p, Limit limit) const {
    if ((entry & kKind) == kTriangle) {
      const Triangle& t = triangles[entry];
      if (!InPartBox(t.part, p.x, p.y)) return false;
      return PointInTriangle(p, t.p[0], t.p[1], t.p[2]) || (t.quad && PointInTriangle(p, t.p[0], t.p[2], t.p[3]));
    }
    const Flap& f = flaps[entry & kNumber];
    if (!Emitted(entry & kNumber, limit) || !InPartBox(f.part, p.x, p.y)) return false;
    if (f.top) return PointInTriangle(p, f.p[0], f.p[1], f.p[2]) || PointInTriangle(p, f.p[0], f.p[2], f.p[3]);
    return PointInTriangle(p, f.p[0], f.p[1], f.p[3]);
  }
};

PatternGrid::PatternGrid(const TKsheet& sheet, const std::vector<TKpart*>* only, bool flapOutlinesOnly,
                         const std::function<bool()>& goOn)
    : impl_(std::make_unique<Impl>()) {
  Build(sheet, only, flapOutlinesOnly, nullptr, goOn);
}

PatternGrid::PatternGrid(const TKsheet& sheet, const std::vector<TKpart*>& only, const Region& region,
                         const std::function<bool()>& goOn)
    : impl_(std::make_unique<Impl>()) {
  Build(sheet, &only, true, &region, goOn);
}

void PatternGrid::Build(const TKsheet& sheet, const std::vector<TKpart*>* only, bool flapOutlinesOnly,
                        const Region* region, const std::function<bool()>& goOn) {
  Impl& m = *impl_;
  auto keepGoing = [&] {
    if (!m.stopped && goOn && !goOn()) m.stopped = true;
    return !m.stopped;
  };
  const std::vector<TKpart*>& indexed = only ? *only : sheet.parts;
  // Asked only about the flap outlines (as the line collection and the vector and cutter lines
  // clip them): only what lies near them is filed.
  QueryCover cover;
  m.flapOutlinesOnly = flapOutlinesOnly;
  if (region) {
    std::vector<Box> sides;
    sides.reserve(region->sides.size());
    for (const auto& [a, b] : region->sides) {
      const Point2 q[2] = {a, b};
      sides.push_back(LevelIndex::BoxOf(q, 2));
    }
    cover = QueryCover(sides);
  } else if (flapOutlinesOnly) {
    std::vector<Box> sides;
    for (const TKpart* part : indexed) {
      if (!part) continue;
      for (const TKedge* e : part->edges) {
        if (!e || e->lineType < TKedge::kFlapMountain || e->lineType > TKedge::kFlapNoFold) continue;
        const PMhalfedge* a = e->halfedgeA;
        if (!a || !a->next) continue;
        const Point2 q[4] = {Abs(part, a->pos2d), Abs(part, a->flap.outer2), Abs(part, a->flap.outer1),
                             Abs(part, a->next->pos2d)};
        for (int k = 0; k < 3; ++k) sides.push_back(LevelIndex::BoxOf(q + k, 2));
      }
    }
    cover = QueryCover(sides);
  }
  // Exact sizes first, so that no list of the whole sheet grows by copying or takes more memory
  // than it fills.
  std::size_t triangles = 0, segments = 0, flaps = 0;
  auto forEachItem = [&](auto&& triangle, auto&& segment, auto&& flap, auto&& partBegins, auto&& partEnds) {
    // With a region's faces alone, the corners are numbered in the order of the faces read: the
    // order of the scan, which is all their numbers tell.
    std::uint32_t corner = 0;
    for (std::size_t n = 0; n < indexed.size(); ++n) {
      const TKpart* part = indexed[n];
      if (!part || !keepGoing()) continue;
      partBegins(part);
      const std::vector<std::uint32_t>* picked =
          region && n < region->faces.size() ? region->faces[n] : nullptr;
      const std::size_t count = picked ? picked->size() : part->faces.size();
      for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = picked ? (*picked)[k] : k;
        if (at >= part->faces.size()) continue;
        const PMface* f = part->faces[at];
        // A part of a million faces is not read without asking.
        if (((k + 1) & 0xFFFF) == 0 && !keepGoing()) break;
        if (!f) continue;
        const std::vector<PMhalfedge*>& cs = f->corners;
        if (cs.size() == 4 && std::find(cs.begin(), cs.end(), nullptr) == cs.end()) {
          const Point2 q[4] = {Abs(part, cs[0]->pos2d), Abs(part, cs[1]->pos2d), Abs(part, cs[2]->pos2d),
                               Abs(part, cs[3]->pos2d)};
          if (cover.Meets(LevelIndex::BoxOf(q, 4))) triangle(q, true);
        } else if (cs.size() >= 3 && std::find(cs.begin(), cs.end(), nullptr) == cs.end()) {
          const Point2 c0 = Abs(part, cs[0]->pos2d);
          for (std::size_t k = 1; k + 1 < cs.size(); ++k) {
            const Point2 t[3] = {c0, Abs(part, cs[k]->pos2d), Abs(part, cs[k + 1]->pos2d)};
            if (cover.Meets(LevelIndex::BoxOf(t, 3))) triangle(t, false);
          }
        }
        for (const PMhalfedge* h : cs) {
          if (!h) continue;
          if (!h->partner && h->next) {
            const Point2 q[2] = {Abs(part, h->pos2d), Abs(part, h->next->pos2d)};
            if (cover.Meets(LevelIndex::BoxOf(q, 2))) segment(q, corner);
          }
          if (CountsAsFlap(h)) {
            const Point2 q[4] = {Abs(part, h->pos2d), Abs(part, h->flap.outer2), Abs(part, h->flap.outer1),
                                 Abs(part, h->next->pos2d)};
            if (cover.Meets(LevelIndex::BoxOf(q, 4))) flap(q, h, corner);
          }
          ++corner;
        }
      }
      partEnds();
    }
  };
  // The index of a region (what lies near some lines of a page, made for each round of the
  // page) is small: its lists grow as they are filled rather than its faces being read twice.
  if (!region) {
    auto nothing = [](auto&&...) {};
    forEachItem([&](const Point2*, bool) { ++triangles; }, [&](const Point2*, std::uint32_t) { ++segments; },
                [&](const Point2*, const PMhalfedge*, std::uint32_t) { ++flaps; }, nothing, nothing);
    m.triangles.reserve(triangles);
    m.segments.reserve(segments);
    m.flaps.reserve(flaps);
    m.edgeAt.reserve(segments + flaps);
  }
  m.parts.reserve(indexed.size());
  std::uint32_t pi = 0, segmentsBefore = 0, flapsBefore = 0;
  forEachItem(
      [&](const Point2* t, bool quad) {
        m.triangles.push_back({{t[0], t[1], t[2], quad ? t[3] : t[2]}, pi, quad ? 1u : 0u});
      },
      [&](const Point2* q, std::uint32_t corner) { m.segments.push_back({{q[0], q[1]}, pi, corner}); },
      [&](const Point2* q, const PMhalfedge* h, std::uint32_t corner) {
        m.flaps.push_back({{q[0], q[1], q[2], q[3]}, h->tkedge, pi, corner,
                           CompareLength(q[1].x - q[2].x, q[1].y - q[2].y, 0.001) >= 0});
      },
      [&](const TKpart* part) {
        pi = static_cast<std::uint32_t>(m.parts.size());
        segmentsBefore = static_cast<std::uint32_t>(m.segments.size());
        flapsBefore = static_cast<std::uint32_t>(m.flaps.size());
        m.parts.push_back({part, std::min(part->x, part->x + part->width), std::max(part->x, part->x + part->width),
                           std::min(part->y, part->y + part->height), std::max(part->y, part->y + part->height)});
      },
      [&] {
        for (auto i = segmentsBefore; i < m.segments.size(); ++i) m.edgeAt.push_back(i | kSegment);
        for (auto i = flapsBefore; i < m.flaps.size(); ++i) m.edgeAt.push_back(i | kFlap);
      });

  const std::size_t nt = m.triangles.size(), nf = m.flaps.size();
  auto groundAt = [&](std::size_t i) {
    return i < nt ? static_cast<std::uint32_t>(i) | kTriangle : static_cast<std::uint32_t>(i - nt) | kFlap;
  };
  auto groundItem = [&](std::size_t i) {
    Item item;
    if (i < nt) {
      const Impl::Triangle& t = m.triangles[i];
      item.box = LevelIndex::BoxOf(t.p, t.quad ? 4 : 3);
      item.triangles = t.quad ? 2 : 1;
      item.t[0][0] = t.p[0], item.t[0][1] = t.p[1], item.t[0][2] = t.p[2];
      item.t[1][0] = t.p[0], item.t[1][1] = t.p[2], item.t[1][2] = t.p[3];
    } else {
      const Impl::Flap& f = m.flaps[i - nt];
      item.box = LevelIndex::BoxOf(f.p, 4);
      if (f.top) {
        item.triangles = 2;
        item.t[0][0] = f.p[0], item.t[0][1] = f.p[1], item.t[0][2] = f.p[2];
        item.t[1][0] = f.p[0], item.t[1][1] = f.p[2], item.t[1][2] = f.p[3];
      } else {
        item.triangles = 1;
        item.t[0][0] = f.p[0], item.t[0][1] = f.p[1], item.t[0][2] = f.p[3];
      }
    }
    return item;
  };
  if (!keepGoing()) return;
  // The faces' and flaps' grids and the outline edges' share nothing: a large index has them
  // filed at once, the edges' on a helper that never asks goOn but stops once the calling thread
  // has been told to.
  std::atomic<bool> halted{false};
  auto keepGoingHere = [&] {
    if (keepGoing()) return true;
    halted.store(true, std::memory_order_relaxed);
    return false;
  };
  auto keepGoingThere = [&] { return !halted.load(std::memory_order_relaxed); };
  bool groundFiled = false, edgesFiled = false;
  // The faces and flaps in a uniform grid of cells about a face's size; what it leaves out (too
  // large for its cells, not finite, or all of it when the items lie too far apart for one
  // grid) in the index of mixed sizes.
  auto fileGround = [&] {
    std::vector<std::uint32_t> leftOut;
    {
      std::vector<double> sizes;
      sizes.reserve(nt > 0 ? nt : nf);
      Box extent{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, true};
      for (std::size_t i = 0; i < nt + nf; ++i) {
        const Box b = groundItem(i).box;
        if (!b.finite) continue;
        if (nt == 0 || i < nt) sizes.push_back(std::max(b.x1 - b.x0, b.y1 - b.y0));
        Widen(extent, b);
      }
      m.groundCells = UniformGrid(sizes, extent, nt + nf, kGroundCellsPerItem);
    }
    if (!m.groundCells.Build(
            nt + nf,
            [&](std::size_t i, ShapeGrid::Shape& shape) {
              const Item item = groundItem(i);
              shape.triangleCount = item.triangles;
              for (int k = 0; k < item.triangles; ++k)
                for (int n = 0; n < 3; ++n) shape.triangles[k][n] = item.t[k][n];
            },
            groundAt, leftOut, keepGoingHere))
      return;
    groundFiled = m.ground.Build(
        leftOut.size(), [&](std::size_t n) { return groundItem(leftOut[n]); },
        [&](std::size_t n) { return groundAt(leftOut[n]); }, true, keepGoingHere);
  };
  auto fileEdges = [&] {
    m.edgeBox.reserve(m.edgeAt.size());
    for (std::uint32_t entry : m.edgeAt) m.edgeBox.push_back(m.BoxOfEntry(entry));
    // The outline edges and flap sides likewise, each filed by the cells its segments pass.
    auto edgeShape = [&](std::size_t place, ShapeGrid::Shape& shape) {
      const std::uint32_t entry = m.edgeAt[place];
      if ((entry & kKind) == kSegment) {
        const Impl::Segment& g = m.segments[entry & kNumber];
        shape.segments[0][0] = g.p[0];
        shape.segments[0][1] = g.p[1];
        shape.segmentCount = 1;
      } else {
        const Impl::Flap& f = m.flaps[entry & kNumber];
        for (int k = 0; k < 3; ++k) {
          shape.segments[k][0] = f.p[k];
          shape.segments[k][1] = f.p[k + 1];
        }
        shape.segmentCount = 3;
      }
    };
    {
      std::vector<double> sizes;
      sizes.reserve(m.segments.size() + 3 * m.flaps.size());
      Box extent{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, true};
      ShapeGrid::Shape shape;
      for (std::size_t place = 0; place < m.edgeAt.size(); ++place) {
        shape = ShapeGrid::Shape();
        edgeShape(place, shape);
        for (int k = 0; k < shape.segmentCount; ++k) {
          const Box b = LevelIndex::BoxOf(shape.segments[k], 2);
          if (!b.finite) continue;
          sizes.push_back(std::max(b.x1 - b.x0, b.y1 - b.y0));
          m.longestSide = std::max(m.longestSide, std::hypot(b.x1 - b.x0, b.y1 - b.y0));
          Widen(extent, b);
        }
      }
      m.edgeCells = UniformGrid(sizes, extent, m.edgeAt.size(), kEdgeCellsPerItem);
    }
    std::vector<std::uint32_t> leftOut;
    if (!m.edgeCells.Build(m.edgeAt.size(), edgeShape, [](std::size_t i) { return static_cast<std::uint32_t>(i); },
                           leftOut, keepGoingThere))
      return;
    edgesFiled = m.edges.Build(
        leftOut.size(),
        [&](std::size_t n) {
          Item item;
          item.box = m.edgeBox[leftOut[n]];
          return item;
        },
        [&](std::size_t n) { return leftOut[n]; }, false, keepGoingThere);
    std::vector<Box>().swap(m.edgeBox);
  };
  if (ThreadsForWork(nt + nf + m.edgeAt.size(), kItemsForTwoThreads) > 1) {
    if (const std::exception_ptr failure = RunTwo(fileGround, fileEdges)) std::rethrow_exception(failure);
  } else {
    fileGround();
    if (groundFiled) fileEdges();
  }
  if (halted.load(std::memory_order_relaxed)) m.stopped = true;
  if (!groundFiled || !edgesFiled) return;
  m.places.reserve(m.edgeAt.size());
  for (std::uint32_t entry : m.edgeAt) {
    Impl::Place& e = m.places.emplace_back();
    e.entry = entry;
    e.part = m.PartOf(entry);
    if ((entry & kKind) == kSegment) {
      e.p[0] = m.segments[entry & kNumber].p[0];
      e.p[1] = m.segments[entry & kNumber].p[1];
    } else {
      for (int k = 0; k < 4; ++k) e.p[k] = m.flaps[entry & kNumber].p[k];
    }
  }
}

PatternGrid::~PatternGrid() = default;

PatternGrid::FlapRanks PatternGrid::RankFlaps(const std::unordered_map<const TKedge*, std::uint32_t>& ranks) const {
  const Impl& m = *impl_;
  FlapRanks out;
  out.rank.resize(m.flaps.size());
  for (std::size_t i = 0; i < m.flaps.size(); ++i) {
    const TKedge* edge = m.flaps[i].edge;
    const auto found = ranks.find(edge);
    out.rank[i] = found != ranks.end() ? found->second : edge->emitted ? 0 : ~std::uint32_t(0);
  }
  return out;
}

std::vector<PatternGrid::FlapEdge> PatternGrid::FlapEdges() const {
  const Impl& m = *impl_;
  std::vector<FlapEdge> out;
  out.reserve(m.flaps.size());
  for (const Impl::Flap& f : m.flaps) out.push_back({m.parts[f.part].part, f.edge, {f.p[0], f.p[3]}});
  return out;
}

PatternGrid::Reader::Reader(const PatternGrid& grid, const FlapRanks* ranks)
    : grid_(grid), ranks_(ranks), scratch_(std::make_unique<Scratch>()) {}

PatternGrid::Reader::~Reader() = default;

bool PatternGrid::FlapOutlinesOnly() const { return impl_->flapOutlinesOnly; }

bool PatternGrid::Stopped() const { return impl_->stopped; }

bool PatternGrid::HitTest(double px, double py) const {
  HitHint hint;
  return HitTest(px, py, hint);
}

bool PatternGrid::HitTest(double px, double py, HitHint& hint) const {
  return HitTestWith(px, py, hint, Limit{}, false);
}

bool PatternGrid::HitTestWith(double px, double py, HitHint& hint, Limit limit, bool reader) const {
  const Impl& m = *impl_;
  const Point2 p(px, py);
  // The answer is whether any entry holds the point, so the order they are tried in is free.
  std::uint32_t* recent = hint.recent;
  constexpr int kRecent = sizeof hint.recent / sizeof hint.recent[0];
  for (int k = 0; k < kRecent && recent[k] != HitHint::kNone; ++k)
    if (m.Hits(recent[k], p, limit)) {
      std::rotate(recent, recent + k, recent + k + 1);
      return true;
    }
  auto hits = [&](std::uint32_t entry) {
    if (!m.Hits(entry, p, limit)) return false;
    std::copy_backward(recent, recent + kRecent - 1, recent + kRecent);
    recent[0] = entry;
    return true;
  };
  for (std::uint32_t entry : m.ground.Always())
    if (hits(entry)) return true;
  if (m.groundCells.AnyAt(px, py, hits)) return true;
  return reader ? m.ground.AnyAt(px, py, hits, &hint) : m.ground.AnyAt(px, py, hits);
}

void PatternGrid::Crossings(const Point2& p, const Point2& q, CrossingOrder order,
                            std::vector<Point2>& out) const {
  Scratch& m = impl_->own;
  FindCrossings(p, q, order, m, Limit{});
  std::sort(m.hits.begin(), m.hits.end(), [](const Scratch::Hit& a, const Scratch::Hit& b) { return a.key < b.key; });
  for (const Scratch::Hit& h : m.hits) out.push_back(h.point);
}

bool PatternGrid::CrossingsAlong(const Point2& p, const Point2& q, CrossingOrder order,
                                 std::vector<Point2>& out) const {
  return CrossingsAlongWith(p, q, order, out, impl_->own, Limit{}, nullptr);
}

bool PatternGrid::CrossingsAlongWith(const Point2& p, const Point2& q, CrossingOrder order, std::vector<Point2>& out,
                                     Scratch& m, Limit limit, const std::vector<std::uint32_t>* among) const {
  FindCrossings(p, q, order, m, limit, among);
  if (m.hits.empty()) return false;
  // Q goes last in the scan's order, so that it follows the crossings as far from P.
  m.hits.push_back({~std::uint64_t(0), q});
  // A stable sort by distance of the list in the scan's order is a sort by distance and then
  // place in the scan (a place gives one crossing a side), done at once.
  bool numbers = true;
  for (Scratch::Hit& h : m.hits) {
    const Point2& a = h.point;
    h.distance = (a.x - p.x) * (a.x - p.x) + (a.y - p.y) * (a.y - p.y);
    if (std::isnan(h.distance)) numbers = false;
  }
  if (numbers) {
    std::sort(m.hits.begin(), m.hits.end(), [](const Scratch::Hit& a, const Scratch::Hit& b) {
      return a.distance != b.distance ? a.distance < b.distance : a.key < b.key;
    });
    for (const Scratch::Hit& h : m.hits) out.push_back(h.point);
    return true;
  }
  const std::size_t first = out.size();
  std::sort(m.hits.begin(), m.hits.end(), [](const Scratch::Hit& a, const Scratch::Hit& b) { return a.key < b.key; });
  for (const Scratch::Hit& h : m.hits) out.push_back(h.point);
  if (first == 0) {
    SortByDistance(out, p);
  } else {
    std::vector<Point2> tail(out.begin() + std::ptrdiff_t(first), out.end());
    SortByDistance(tail, p);
    std::copy(tail.begin(), tail.end(), out.begin() + std::ptrdiff_t(first));
  }
  return true;
}

namespace {

// How near to a segment P-Q (`length` long, its coordinates at most `scale` in magnitude) an
// outline edge or flap side (at most `longest` long) must come for the crossing test to find
// them crossing, by the tolerances of IntersectSegments and of the side test in FindCrossings
// and the rounding of both. Infinite when nothing can be said.
//
// The test accepts the crossing X of the two lines it computes only within 1e-5 of both
// segments' boxes, and the side test passes a side only when a point of it lies within about
// 1e-4 of the line through P and Q. Both ends of a side that may cross lie within
// scale + longest + 1 of the origin: S bounds every coordinate. Each line's constant comes
// from products of coordinates, so the computed lines lie within about 3 eps S^2 / L of the
// true ones (L the segment's length, eps the rounding unit) and X within that over the sine of
// their angle of the true crossing Y. With lambda a length of our choice:
// - when longest x sin(angle) <= lambda, the whole side lies within 1e-4 + lambda of P-Q's
//   line and its box within 2e-5 of P-Q's box, so a point of the side lies within
//   sqrt(2) (1e-4 + lambda + 2e-5) of the segment P-Q;
// - otherwise X lies within Err = (3 eps S^2 (1 + longest / length) + 8 eps S longest) / lambda
//   of Y, so Y lies within sqrt(2) (1e-5 + Err) of both segments, and a point of the side within
//   twice that of P-Q.
// lambda = sqrt(2 Err lambda) evens the two out.
double CrossingReach(double scale, double length, double longest) {
  constexpr double eps = 2.3e-16;  // twice the rounding unit
  const double s = scale + longest + 1;
  const double err = 3 * eps * s * s * (1 + longest / length) + 8 * eps * s * longest;  // x lambda
  const double lambda = std::sqrt(2 * err);
  const double side = 1.001e-4 + 4e-15 * s, tolerance = 1e-5 + 4e-15 * s;
  const double reach = std::max(std::sqrt(2.0) * (side + lambda + 2 * tolerance),
                                2 * std::sqrt(2.0) * (tolerance + err / lambda));
  return std::isfinite(reach) && length > 0 ? reach * 1.01 : HUGE_VAL;
}

}  // namespace

namespace {

// Starts a question of the scratch: its marks of the places and parts met are new.
void NewQuestion(PatternGrid::Scratch& scratch, std::size_t parts) {
  if (scratch.partSeen.size() != parts) {
    scratch.partSeen.assign(parts, 0);
    scratch.partTouched.assign(parts, 0);
  }
  if (++scratch.query == 0) {  // the marks start again
    std::fill(scratch.partSeen.begin(), scratch.partSeen.end(), 0);
    std::fill(scratch.seen.begin(), scratch.seen.end(), 0);
    scratch.query = 1;
  }
  scratch.seenCount = 0;
}

}  // namespace

template <class F>
bool PatternGrid::ForEachPlaceAlong(const Point2& p, const Point2& q, Scratch& scratch, F f) const {
  const Impl& m = *impl_;
  const Point2 ends[2] = {p, q};
  const Box query = LevelIndex::BoxOf(ends, 2);
  const double dx = q.x - p.x, dy = q.y - p.y;
  const double scale = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(q.x), std::fabs(q.y)});
  // Only what comes within this of the segment can cross it (see CrossingReach); long lines
  // then read only the cells along them, not every cell of their box.
  const double corridor = std::max(2e-4 + 1e-14 * scale, CrossingReach(scale, std::hypot(dx, dy), m.longestSide));
  if (!query.finite || !std::isfinite(corridor)) return false;
  m.edgeCells.ForEachAlong(p, q, corridor, f);
  std::vector<std::uint32_t>& candidates = scratch.candidates;
  candidates.clear();
  m.edges.CollectAlong(p, q, query, corridor, candidates);
  for (std::uint32_t place : candidates) f(place);
  return true;
}

void PatternGrid::FindCrossings(const Point2& p, const Point2& q, CrossingOrder order, Scratch& scratch,
                                Limit limit, const std::vector<std::uint32_t>* among) const {
  const Impl& m = *impl_;
  const Point2 ends[2] = {p, q};
  const Box query = LevelIndex::BoxOf(ends, 2);
  NewQuestion(scratch, m.parts.size());
  const bool byCorner = order == CrossingOrder::kByCorner;
  scratch.hits.clear();
  const double dx = q.x - p.x, dy = q.y - p.y;
  const double scale = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(q.x), std::fabs(q.y)});
  // A side whose two ends lie clearly on one side of the line through P and Q cannot give a
  // crossing: IntersectSegments only accepts a point within 1e-5 of both boxes, and the
  // crossing of the two lines lies at least the ends' distance from the line away from them.
  // The margin covers that tolerance and the rounding of both computations many times over.
  const double apart = (1e-4 + 1e-15 * scale) * std::hypot(dx, dy) * (1 + 1e-9);
  // -1 or 1: clearly on that side of the line; 0: near it, or not a number.
  auto sideOf = [&](const Point2& a) {
    const double cross = (a.y - p.y) * dx - (a.x - p.x) * dy;
    return cross > apart ? 1 : cross < -apart ? -1 : 0;
  };
  const bool sidesKnown = std::isfinite(apart) && apart > 0;
  // Each place met once, in any order: the crossings found are put in the scan's order
  // afterwards.
  // `once`: the place is met for the first time (the places gathered are each listed once).
  auto test = [&](std::uint32_t place, bool once = false) {
    if (!once && !scratch.FirstTime(place)) return;
    const Impl::Place& e = m.places[place];
    const bool flap = (e.entry & kKind) == kFlap;
    const int corners = flap ? 4 : 2;
    // Only an outline edge or flap whose box meets the segment's can cross it.
    const Box box = LevelIndex::BoxOf(e.p, corners);
    if (box.finite && query.finite && !LevelIndex::Meet(box, query)) return;
    int side[4] = {0, 0, 0, 0};
    if (sidesKnown) {
      bool apartAll = true;
      for (int k = 0; k < corners; ++k) {
        side[k] = sideOf(e.p[k]);
        apartAll = apartAll && side[k] != 0 && side[k] == side[0];
      }
      if (apartAll) return;
    }
    // Only an emitted flap, of a part whose box the segment touches, counts.
    if (flap && !m.Emitted(e.entry & kNumber, limit)) return;
    if (scratch.partSeen[e.part] != scratch.query) {
      scratch.partSeen[e.part] = scratch.query;
      scratch.partTouched[e.part] = SegmentTouchesElementBox(p.x, p.y, q.x, q.y, m.parts[e.part].part);
    }
    if (!scratch.partTouched[e.part]) return;
    const std::uint64_t key = 4 * (byCorner ? m.CornerKey(e.entry) : std::uint64_t(place));
    Point2 hit;
    for (int k = 0; k + 1 < corners; ++k) {
      if (side[k] != 0 && side[k] == side[k + 1]) continue;
      if (IntersectSegments(p, q, e.p[k], e.p[k + 1], hit)) scratch.hits.push_back({key + std::uint64_t(k), hit});
    }
  };
  if (among) {
    // Gathered with the places along this segment and the places always read.
    for (std::uint32_t place : *among) test(place, true);
    return;
  }
  if (!ForEachPlaceAlong(p, q, scratch, [&](std::uint32_t place) { test(place); }))
    for (std::uint32_t place = 0; place < m.places.size(); ++place) test(place);
  for (std::uint32_t place : m.edges.Always()) test(place);
}

bool PatternGrid::GatherAlong(const std::pair<Point2, Point2>* segments, std::size_t count, Scratch& scratch,
                              std::vector<std::uint32_t>& places) const {
  const Impl& m = *impl_;
  places.clear();
  NewQuestion(scratch, m.parts.size());
  for (std::size_t i = 0; i < count; ++i) {
    const bool along = ForEachPlaceAlong(segments[i].first, segments[i].second, scratch, [&](std::uint32_t place) {
      if (scratch.FirstTime(place)) places.push_back(place);
    });
    if (!along) {
      places.clear();
      return false;
    }
  }
  for (std::uint32_t place : m.edges.Always())
    if (scratch.FirstTime(place)) places.push_back(place);
  return true;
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
  if (!ordered && points.size() > kShort) {
    // The distances computed once; equal ones keep their order by their places.
    thread_local std::vector<std::pair<double, std::uint32_t>> order;
    thread_local std::vector<Point2> sorted;
    order.clear();
    bool nan = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
      order.emplace_back(squared(points[i]), static_cast<std::uint32_t>(i));
      nan = nan || std::isnan(order.back().first);
    }
    if (!nan) {
      std::sort(order.begin(), order.end());
      sorted.clear();
      for (const auto& [key, i] : order) sorted.push_back(points[i]);
      points.swap(sorted);
      return;
    }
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

PatternGridScope::PatternGridScope(TKsheet& sheet, const std::vector<TKpart*>* only, bool flapOutlinesOnly,
                                   const std::function<bool()>& goOn)
    : sheet_(sheet), previous_(sheet.grid_) {
  if (sheet.grid_ && (flapOutlinesOnly || !sheet.grid_->FlapOutlinesOnly())) {
    grid_ = sheet.grid_;
    return;
  }
  own_ = std::make_unique<PatternGrid>(sheet, only, flapOutlinesOnly, goOn);
  grid_ = own_.get();
  sheet.grid_ = grid_;
}

const PatternGrid* PatternGridScope::InUse(const TKsheet& sheet) { return sheet.grid_; }

PatternGridScope::~PatternGridScope() {
  if (own_) sheet_.grid_ = previous_;
}

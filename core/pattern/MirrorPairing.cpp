#include "core/pattern/MirrorPairing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/geometry/ToleranceCells.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/RecordPool.h"
#include "core/mesh/WorkerThreads.h"

namespace {

Point3 PositionOf(const PMvertex* v) { return Point3(v->x, v->y, v->z); }

double Dist2(const Point3& a, const Point3& b) {
  const Point3 d = a - b;
  return Dot(d, d);
}

Point3 Mirrored(Point3 p) {
  p.x = -p.x;
  return p;
}

// The two ends of an edge: A's vertex and the vertex of A's next corner.
bool EdgeEnds(const PMedge* e, const PMvertex*& a, const PMvertex*& b) {
  const PMhalfedge* h = e->halfA;
  if (!h || !h->vertex || !h->next || !h->next->vertex) return false;
  a = h->vertex;
  b = h->next->vertex;
  return true;
}

// An edge in the key order: its key, the positions of its ends, its number in the order of the
// model's lists (which breaks ties of keys, as a stable sort would) and its side of the plane.
// The ends' positions are copied off the vertices once, in the order the records lie in memory,
// so that the searches in key order read the window's entries side by side instead of following
// pointers to the vertices of every edge they look at (a cache miss each, millions of times in
// a large symmetric model).
struct Entry {
  double key;
  Point3 a;
  Point3 b;
  std::uint32_t edge;
  std::uint32_t side;
};

// The lists of a large model's edges (tens of megabytes) lie in large pages made present at once.
using EntryList = std::vector<Entry, LargeArrayAllocator<Entry>>;
using PlaceList = std::vector<std::uint32_t, LargeArrayAllocator<std::uint32_t>>;

// Edge j's ends mirrored meet r's ends, straight or crosswise, closer than the tolerance.
bool Match(const Entry& r, const Entry& j, double tol) {
  const Point3& r1 = r.a;
  const Point3& r2 = r.b;
  const Point3 j1 = Mirrored(j.a), j2 = Mirrored(j.b);
  return (Dist2(r1, j1) < tol && Dist2(r2, j2) < tol) || (Dist2(r1, j2) < tol && Dist2(r2, j1) < tol);
}

std::uint64_t BitsOf(double v) {
  v += 0.0;  // -0 and +0 are one position
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The partner each edge of the sorted list would find by scanning its key window, answered
// without the scan: edges whose ends lie at exactly the same two positions (either way round)
// form one group with their places in the list, and groups are found through cells of their
// mirrored ends. A window full of copies of one edge then costs a look per group instead of a
// look per copy.
class MirrorIndex {
 public:
  MirrorIndex(const EntryList& list, double tol)
      : list_(list), t_(std::sqrt(tol)), b_(tol), cells_(2.0 * t_, t_) {
    std::vector<std::uint32_t> groupOf(list.size(), kNone);
    std::vector<std::uint32_t> count;
    for (std::size_t j = 0; j < list.size(); ++j) {
      const std::uint32_t g = FindOrAddGroup(list[j], list[j].a, list[j].b);
      if (g >= count.size()) count.resize(g + 1, 0);
      ++count[g];
      groupOf[j] = g;
    }
    std::uint32_t at = 0;
    for (Group& g : groups_) {
      g.begin = g.end = at;
      at += count[&g - groups_.data()];
    }
    places_.resize(at);
    for (std::size_t j = 0; j < list.size(); ++j)
      if (groupOf[j] != kNone) places_[groups_[groupOf[j]].end++] = static_cast<std::uint32_t>(j);
    for (std::size_t g = 0; g < groups_.size(); ++g) AddToCells(static_cast<std::uint32_t>(g));
  }

  // The partner of the edge at place i: the last matching edge of the other side before it in
  // its window, else the first after it; kNone when there is none.
  std::uint32_t Partner(std::size_t i) const {
    const Entry& r = list_[i];
    const double key = r.key;
    const Point3& r1 = r.a;
    const Point3& r2 = r.b;
    const bool side = list_[i].side == 0;  // the side the partner must have
    std::int64_t lo1[3], hi1[3], lo2[3], hi2[3];
    if (!Range(r1, lo1, hi1) || !Range(r2, lo2, hi2)) return kNone;
    std::int64_t before = -1;
    std::size_t after = list_.size();
    auto visit = [&](const std::int64_t a[3], const std::int64_t c[3]) {
      CellPair k;
      k.side = side;
      Order(a, c, k.c);
      for (std::uint32_t gi = PairHead(k); gi != kNone; gi = groups_[gi].nextInPair) {
        const Group& g = groups_[gi];
        if (std::fabs(key - g.key) > b_ || !Match(r, list_[places_[g.begin]], b_)) continue;
        const auto* first = places_.data() + g.begin;
        const auto* last = places_.data() + g.end;
        const auto* at = std::lower_bound(first, last, static_cast<std::uint32_t>(i));
        if (at != first) before = std::max<std::int64_t>(before, at[-1]);
        if (at != last && *at == i) ++at;
        if (at != last) after = std::min<std::size_t>(after, *at);
      }
    };
    std::int64_t a[3], c[3];
    for (a[0] = lo1[0]; a[0] <= hi1[0]; ++a[0])
      for (a[1] = lo1[1]; a[1] <= hi1[1]; ++a[1])
        for (a[2] = lo1[2]; a[2] <= hi1[2]; ++a[2]) {
          if (!HasEndCell(side, a)) continue;
          for (c[0] = lo2[0]; c[0] <= hi2[0]; ++c[0])
            for (c[1] = lo2[1]; c[1] <= hi2[1]; ++c[1])
              for (c[2] = lo2[2]; c[2] <= hi2[2]; ++c[2])
                if (HasEndCell(side, c)) visit(a, c);
        }
    if (before >= 0) return static_cast<std::uint32_t>(before);
    return after < list_.size() ? static_cast<std::uint32_t>(after) : kNone;
  }

 private:
  struct Group {
    double p[6];  // the two ends, in a fixed order
    bool side;
    double key;
    std::uint32_t begin = 0, end = 0;  // places in the sorted list, ascending
    std::uint32_t nextInPair = kNone;
  };
  struct CellPair {
    bool side = false;
    std::int64_t c[6];
    bool operator==(const CellPair&) const = default;
  };
  struct PairSlot {
    CellPair key;
    std::uint32_t head = kNone;
  };
  struct EndSlot {
    bool side = false;
    std::int64_t c[3];
    bool used = false;
  };

  static bool Less(const Point3& a, const Point3& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
  }
  static void Order(const std::int64_t a[3], const std::int64_t c[3], std::int64_t out[6]) {
    const bool swap = std::lexicographical_compare(c, c + 3, a, a + 3);
    std::copy(swap ? c : a, (swap ? c : a) + 3, out);
    std::copy(swap ? a : c, (swap ? a : c) + 3, out + 3);
  }
  static std::uint64_t HashOf(const std::int64_t* c, int n, bool side) {
    std::uint64_t h = side ? 0x9E3779B97F4A7C15ull : 0xC2B2AE3D27D4EB4Full;
    for (int i = 0; i < n; ++i) h = MixBits(h ^ static_cast<std::uint64_t>(c[i]));
    return h;
  }
  void CellOf(const Point3& p, std::int64_t c[3]) const { cells_.CellOf(p.x, p.y, p.z, c); }
  bool Range(const Point3& p, std::int64_t lo[3], std::int64_t hi[3]) const { return cells_.Range(p, lo, hi); }

  std::uint32_t FindOrAddGroup(const Entry& entry, Point3 e1, Point3 e2) {
    if (Less(e2, e1)) std::swap(e1, e2);
    const double p[6] = {e1.x, e1.y, e1.z, e2.x, e2.y, e2.z};
    const bool side = entry.side != 0;
    std::uint64_t h = side ? 1 : 2;
    for (double v : p) h = MixBits(h ^ BitsOf(v));
    if ((groups_.size() + 1) * 2 > groupSlots_.size()) GrowGroupSlots();
    const std::size_t mask = groupSlots_.size() - 1;
    for (std::size_t s = h & mask;; s = (s + 1) & mask) {
      const std::uint32_t g = groupSlots_[s];
      if (g == kNone) {
        groupSlots_[s] = static_cast<std::uint32_t>(groups_.size());
        hashes_.push_back(h);
        Group& added = groups_.emplace_back();
        std::copy(p, p + 6, added.p);
        added.side = side;
        added.key = entry.key;
        return groupSlots_[s];
      }
      const Group& o = groups_[g];
      if (hashes_[g] == h && o.side == side && std::equal(p, p + 6, o.p)) return g;
    }
  }
  void GrowGroupSlots() {
    groupSlots_.assign(groupSlots_.empty() ? 64 : groupSlots_.size() * 2, kNone);
    const std::size_t mask = groupSlots_.size() - 1;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      std::size_t s = hashes_[g] & mask;
      while (groupSlots_[s] != kNone) s = (s + 1) & mask;
      groupSlots_[s] = static_cast<std::uint32_t>(g);
    }
  }

  std::size_t PairSlotOf(const CellPair& k) const {
    const std::size_t mask = pairSlots_.size() - 1;
    std::size_t s = HashOf(k.c, 6, k.side) & mask;
    while (pairSlots_[s].head != kNone && !(pairSlots_[s].key == k)) s = (s + 1) & mask;
    return s;
  }
  std::uint32_t PairHead(const CellPair& k) const {
    return pairSlots_.empty() ? kNone : pairSlots_[PairSlotOf(k)].head;
  }
  bool HasEndCell(bool side, const std::int64_t c[3]) const {
    if (endSlots_.empty()) return false;
    const std::size_t mask = endSlots_.size() - 1;
    for (std::size_t s = HashOf(c, 3, side) & mask; endSlots_[s].used; s = (s + 1) & mask)
      if (endSlots_[s].side == side && std::equal(c, c + 3, endSlots_[s].c)) return true;
    return false;
  }
  void InsertEndCell(bool side, const std::int64_t c[3]) {
    const std::size_t mask = endSlots_.size() - 1;
    std::size_t s = HashOf(c, 3, side) & mask;
    while (endSlots_[s].used) s = (s + 1) & mask;
    endSlots_[s].used = true;
    endSlots_[s].side = side;
    std::copy(c, c + 3, endSlots_[s].c);
  }
  void AddEndCell(bool side, const std::int64_t c[3]) {
    if (HasEndCell(side, c)) return;
    if ((endCount_ + 1) * 2 > endSlots_.size()) {
      std::vector<EndSlot> old;
      old.swap(endSlots_);
      endSlots_.assign(old.empty() ? 64 : old.size() * 2, EndSlot());
      for (const EndSlot& o : old)
        if (o.used) InsertEndCell(o.side, o.c);
    }
    InsertEndCell(side, c);
    ++endCount_;
  }
  // A group under the cells of its mirrored ends.
  void AddToCells(std::uint32_t g) {
    Group& group = groups_[g];
    std::int64_t a[3], c[3];
    CellOf(Point3(-group.p[0], group.p[1], group.p[2]), a);
    CellOf(Point3(-group.p[3], group.p[4], group.p[5]), c);
    CellPair k;
    k.side = group.side;
    Order(a, c, k.c);
    if ((pairCount_ + 1) * 2 > pairSlots_.size()) {
      std::vector<PairSlot> old;
      old.swap(pairSlots_);
      pairSlots_.assign(old.empty() ? 64 : old.size() * 2, PairSlot());
      for (const PairSlot& o : old)
        if (o.head != kNone) pairSlots_[PairSlotOf(o.key)] = o;
    }
    PairSlot& slot = pairSlots_[PairSlotOf(k)];
    if (slot.head == kNone) {
      slot.key = k;
      ++pairCount_;
    }
    group.nextInPair = slot.head;
    slot.head = g;
    AddEndCell(group.side, a);
    AddEndCell(group.side, c);
  }

  const EntryList& list_;
  double t_, b_;
  ToleranceCells cells_;
  std::vector<Group> groups_;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> groupSlots_;
  std::vector<std::uint32_t> places_;
  std::vector<PairSlot> pairSlots_;
  std::size_t pairCount_ = 0;
  std::vector<EndSlot> endSlots_;
  std::size_t endCount_ = 0;
};

// Each edge reads this many edges of the other side in its window, nearest first; beyond that it
// reads on from a pool shared by all edges, a few reads for every edge, and only when the pool is
// spent are the remaining edges of crowded windows (copies of one edge, many edges at one
// distance from the key's corner) answered by the index. So a few crowded windows are read to
// their end, and the index is made only where reading them would grow faster than the edges.
constexpr std::size_t kScanLimit = 48;
constexpr std::size_t kPoolReadsPerEdge = 8;

// Edges below this many to a thread are paired on the calling thread alone.
constexpr std::size_t kLeastEdgesPerThread = 50000;

// An edge's key and number, sorted before its entry is made: a sixth of an entry's bytes moved.
struct KeyOfEdge {
  double key;
  std::uint32_t edge;  // kNone: an edge whose links are broken, which takes no part
  std::uint32_t side;
};
using KeyList = std::vector<KeyOfEdge, LargeArrayAllocator<KeyOfEdge>>;

// The key of edge `e` (its side flag set on the edge too); `edge` is kNone for an edge whose
// links are broken.
KeyOfEdge MakeKey(PMedge* e, double s, std::uint32_t number) {
  e->linked = nullptr;
  const PMvertex* a;
  const PMvertex* b;
  if (!EdgeEnds(e, a, b)) return {0.0, kNone, 0};
  Point3 m = (PositionOf(a) + PositionOf(b)) * 0.5;
  e->processed = m.x < 0.0;  // the side flag
  if (e->processed) m.x = -m.x;
  const double key = (m.x - s) * (m.x - s) + (m.y - s) * (m.y - s) + (m.z - s) * (m.z - s);
  return {key, number, e->processed ? 1u : 0u};
}

bool KeyOrder(const KeyOfEdge& x, const KeyOfEdge& y) {
  return x.key < y.key || (x.key == y.key && x.edge < y.edge);
}

// Sorts the keys by key and edge number. The order is total (edge numbers differ), so ranges
// sorted side by side and merged give the list one sort would.
void SortKeys(KeyList& keys) {
  const std::size_t n = keys.size();
  const std::size_t ranges = RangeCount(n, kLeastEdgesPerThread);
  if (ranges == 1) {
    std::sort(keys.begin(), keys.end(), KeyOrder);
    return;
  }
  ForEachRange(n, kLeastEdgesPerThread, [&keys](std::size_t begin, std::size_t end) {
    std::sort(keys.begin() + static_cast<std::ptrdiff_t>(begin), keys.begin() + static_cast<std::ptrdiff_t>(end),
              KeyOrder);
  });
  // Neighbouring sorted runs merged pairwise into a second list, the merges of one round side by
  // side, then back; the second list is made here, since memory the worker threads took would
  // stay in arenas of their own.
  KeyList other(n);
  std::vector<std::size_t> bounds;
  for (std::size_t t = 0; t <= ranges; ++t) bounds.push_back(RangeBegin(n, ranges, t));
  while (bounds.size() > 2) {
    const std::size_t runs = bounds.size() - 1;
    ForEachRange((runs + 1) / 2, 1, [&](std::size_t begin, std::size_t end) {
      for (std::size_t m = begin; m < end; ++m) {
        const auto from = [&](std::size_t k) { return keys.begin() + static_cast<std::ptrdiff_t>(bounds[k]); };
        const auto to = other.begin() + static_cast<std::ptrdiff_t>(bounds[2 * m]);
        if (2 * m + 1 < runs)
          std::merge(from(2 * m), from(2 * m + 1), from(2 * m + 1), from(2 * m + 2), to, KeyOrder);
        else
          std::copy(from(2 * m), from(2 * m + 1), to);  // an odd run out, carried over
      }
    });
    keys.swap(other);
    std::vector<std::size_t> merged;
    for (std::size_t k = 0; k < bounds.size(); k += 2) merged.push_back(bounds[k]);
    if (merged.back() != bounds.back()) merged.push_back(bounds.back());
    bounds.swap(merged);
  }
}

}  // namespace

void PairMirrorEdges(PMmodel* model) {
  if (!model) return;
  const double s = model->size;
  std::size_t count = 0;
  for (const PMobject* o : model->objects) count += o->edges.size();
  std::vector<PMedge*, LargeArrayAllocator<PMedge*>> edges;
  edges.reserve(count);
  for (PMobject* o : model->objects) edges.insert(edges.end(), o->edges.begin(), o->edges.end());
  // The keys are worked out side by side, then those of broken edges are squeezed out in order.
  KeyList keys(count);
  ForEachRange(count, kLeastEdgesPerThread, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) keys[k] = MakeKey(edges[k], s, static_cast<std::uint32_t>(k));
  });
  std::size_t n = 0;
  bool finite = true;
  for (std::size_t k = 0; k < count; ++k) {
    if (keys[k].edge == kNone) continue;
    finite = finite && std::isfinite(keys[k].key);
    keys[n] = keys[k];
    keys[n].edge = static_cast<std::uint32_t>(n);
    edges[n] = edges[k];
    ++n;
  }
  keys.resize(n);
  edges.resize(n);
  if (n < 2 || !std::isfinite(s)) return;
  const double b = (0.005 * s) * (0.005 * s);
  // Ends must lie closer than the tolerance: a model without extent has no pair.
  if (!(b > 0.0)) return;
  auto link = [&edges](std::uint32_t x, std::uint32_t y) {
    edges[x]->linked = edges[y];
    edges[y]->linked = edges[x];
  };
  if (!finite) {
    // Keys that are not numbers order nothing and bound no window: the stable sort (equal keys
    // keep the order of the model's lists) and the plain scans.
    std::stable_sort(keys.begin(), keys.end(), [](const KeyOfEdge& x, const KeyOfEdge& y) { return x.key < y.key; });
  } else {
    // Equal keys keep the order of the model's lists.
    SortKeys(keys);
  }
  // The entries in key order, their ends' positions copied off the vertices side by side.
  EntryList list(n);
  ForEachRange(n, kLeastEdgesPerThread, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const KeyOfEdge& k = keys[i];
      const PMhalfedge* h = edges[k.edge]->halfA;
      list[i] = Entry{k.key, PositionOf(h->vertex), PositionOf(h->next->vertex), k.edge, k.side};
    }
  });
  KeyList().swap(keys);
  if (!finite) {
    auto matches = [&](std::size_t i, std::size_t j) {
      return list[j].side != list[i].side && Match(list[i], list[j], b);
    };
    for (std::size_t i = 0; i < n; ++i) {
      const double key = list[i].key;
      bool found = false;
      for (std::size_t j = i; j-- > 0 && !(std::fabs(key - list[j].key) > b);)
        if (matches(i, j)) {
          link(list[i].edge, list[j].edge);
          found = true;
          break;
        }
      for (std::size_t j = i + 1; !found && j < n && !(std::fabs(key - list[j].key) > b); ++j)
        if (matches(i, j)) {
          link(list[i].edge, list[j].edge);
          found = true;
        }
    }
    return;
  }
  // Only an edge of the other side can be a partner: the places of each side's edges in the
  // sorted list, so that a window is read only where its other side lies (a model on one side
  // of the plane reads nothing at all, however wide its windows).
  PlaceList places[2];
  places[1].reserve(n);
  for (std::size_t i = 0; i < n; ++i) places[list[i].side].push_back(static_cast<std::uint32_t>(i));
  // Each edge's partner depends on the sorted list alone, so ranges of the list find theirs side
  // by side; the links are then made in list order, as one pass would make them (an edge linked
  // twice keeps the later link).
  // kLeftToIndex: an edge of a crowded window, answered by the index afterwards, so that nothing
  // is allocated on the worker threads.
  constexpr std::uint32_t kLeftToIndex = kNone - 1;
  PlaceList partners(n, kNone);
  ForEachRange(n, kLeastEdgesPerThread, [&](std::size_t begin, std::size_t end) {
    // Edges of each side before the place at hand.
    std::size_t seen[2];
    for (std::uint32_t side : {0u, 1u})
      seen[side] = static_cast<std::size_t>(
          std::lower_bound(places[side].begin(), places[side].end(), static_cast<std::uint32_t>(begin)) -
          places[side].begin());
    std::size_t pool = kPoolReadsPerEdge * (end - begin);
    auto mayRead = [&pool](std::size_t& read) {
      if (++read <= kScanLimit) return true;
      if (pool == 0) return false;
      --pool;
      return true;
    };
    for (std::size_t i = begin; i < end; ++i) {
      const Entry& r = list[i];
      const double key = r.key;
      const std::uint32_t side = list[i].side;
      const PlaceList& other = places[1 - side];
      const std::size_t at = seen[1 - side];
      ++seen[side];
      // Backwards from the nearest place before the edge, then forwards from the nearest after
      // it, as the plain scan does, each within the window and the scan limit.
      enum { kFound, kNoPartner, kUndecided } state = kNoPartner;
      std::uint32_t partner = 0;
      // Reads the other side's edge at place `k`: false once the window or the scan limit ends
      // the scan, or the partner is found.
      auto reads = [&](std::size_t k, std::size_t& read) {
        const std::uint32_t j = other[k];
        if (std::fabs(key - list[j].key) > b) return false;
        if (!mayRead(read)) {
          state = kUndecided;
          return false;
        }
        if (!Match(r, list[j], b)) return true;
        state = kFound;
        partner = j;
        return false;
      };
      std::size_t read = 0;
      for (std::size_t k = at; k-- > 0 && reads(k, read);) {
      }
      if (state == kNoPartner) {
        read = 0;
        for (std::size_t k = at; k < other.size() && reads(k, read); ++k) {
        }
      }
      if (state == kUndecided) partners[i] = kLeftToIndex;
      if (state == kFound) partners[i] = partner;
    }
  });
  // The remaining edges of crowded windows, answered by the index (the same partner the scan
  // would have found).
  std::unique_ptr<MirrorIndex> index;
  for (std::size_t i = 0; i < n; ++i) {
    if (partners[i] != kLeftToIndex) continue;
    if (!index) index = std::make_unique<MirrorIndex>(list, b);
    partners[i] = index->Partner(i);
  }
  for (std::size_t i = 0; i < n; ++i)
    if (partners[i] != kNone) link(list[i].edge, list[partners[i]].edge);
}

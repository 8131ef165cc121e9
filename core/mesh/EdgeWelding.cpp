#include "core/mesh/EdgeWelding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/PMdoc.h"
#include "core/Undo.h"
#include "core/geometry/ToleranceCells.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/RecordPool.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/MirrorPairing.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"

namespace {
constexpr unsigned kIdsEdgesJoined = 236;  // "%d個の辺を接合しました"
constexpr double kWeldTolerance = 1e-6;
// A search of the end-point grid that reads more entries than this hands over to the index of
// groups of identical edges.
constexpr std::size_t kCrowded = 256;

Point3 PositionOf(const PMvertex* v) { return Point3(v->x, v->y, v->z); }

bool Within(const PMvertex* a, const PMvertex* b, double tol) {
  return Distance(PositionOf(a), PositionOf(b)) <= tol;
}

// An open edge that can take part in a weld: one half-edge, both ends, not shorter than the
// tolerance (a degenerate edge would weld onto itself or merge its own two ends).
bool Weldable(const PMedge* e, double tol) {
  return e && e->halfA && !e->halfB && e->v1 && e->v2 && e->v1 != e->v2 && !Within(e->v1, e->v2, tol);
}

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Cells over the end points of open edges, in flat arrays: an open-addressing table of the
// occupied cells, each the head of a chain of entries in one growing vector (no node or vector
// per cell). Cells are four tolerances wide, so a search usually looks into one or two cells
// per axis.
class EndPointGrid {
 public:
  EndPointGrid(double tol, std::size_t expected)
      : cells_(tol > 0.0 && std::isfinite(tol) ? 4.0 * tol : 1.0, tol > 0.0 && std::isfinite(tol) ? tol : 0.0) {
    // Most end points are shared by a few edges; the table grows when there are more cells.
    std::size_t capacity = 16;
    while (capacity < expected / 2) capacity *= 2;
    slots_.assign(capacity, Slot());
    nodes_.reserve(expected);
  }

  void Insert(const PMvertex* p, std::uint32_t edgeIndex) {
    std::int64_t k[3];
    if (!CellOf(p, k)) return;
    if ((used_ + 1) * 3 > slots_.size() * 2) Grow();
    Slot& s = slots_[IndexOf(k[0], k[1], k[2])];
    if (s.head == kNone) {
      s.x = k[0];
      s.y = k[1];
      s.z = k[2];
      ++used_;
    }
    nodes_.push_back({edgeIndex, s.head});
    s.head = static_cast<std::uint32_t>(nodes_.size() - 1);
  }

  // Calls f(edgeIndex) for every entry in the cells that can hold points within the tolerance
  // of p (stale entries too; the caller checks the real distances). The cell range per axis
  // comes from p -/+ 1.5 tolerances through the same rounding as the cells of the entries, so
  // rounding can never leave out a point within the tolerance. Returns the number of entries.
  template <class F>
  std::size_t ForNear(const PMvertex* p, F&& f) const {
    std::int64_t lo[3], hi[3];
    if (!cells_.Range(Point3(p->x, p->y, p->z), lo, hi)) return 0;
    std::size_t visited = 0;
    for (std::int64_t x = lo[0]; x <= hi[0]; ++x)
      for (std::int64_t y = lo[1]; y <= hi[1]; ++y)
        for (std::int64_t z = lo[2]; z <= hi[2]; ++z) {
          const Slot& s = slots_[IndexOf(x, y, z)];
          for (std::uint32_t n = s.head; n != kNone; n = nodes_[n].next, ++visited) f(nodes_[n].edgeIndex);
        }
    return visited;
  }

 private:
  struct Slot {
    std::int64_t x = 0, y = 0, z = 0;
    std::uint32_t head = kNone;  // kNone: an empty slot
  };
  struct Node {
    std::uint32_t edgeIndex;
    std::uint32_t next;
  };

  bool CellOf(const PMvertex* p, std::int64_t k[3]) const { return cells_.CellOf(p->x, p->y, p->z, k); }

  // The slot of the cell, or the empty slot where it would go.
  std::size_t IndexOf(std::int64_t x, std::int64_t y, std::int64_t z) const {
    const std::size_t mask = slots_.size() - 1;
    std::uint64_t h = MixBits(static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                          static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
                          static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull);
    std::size_t i = static_cast<std::size_t>(h) & mask;
    while (slots_[i].head != kNone && (slots_[i].x != x || slots_[i].y != y || slots_[i].z != z)) i = (i + 1) & mask;
    return i;
  }

  void Grow() {
    std::vector<Slot, LargeArrayAllocator<Slot>> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, Slot());
    for (const Slot& s : old)
      if (s.head != kNone) slots_[IndexOf(s.x, s.y, s.z)] = s;
  }

  ToleranceCells cells_;
  std::vector<Slot, LargeArrayAllocator<Slot>> slots_;
  std::vector<Node, LargeArrayAllocator<Node>> nodes_;
  std::size_t used_ = 0;
};

// The grid's question, "the first open edge after edge i whose ends meet those of w crosswise",
// answered where the grid's cells are crowded (many copies of one edge, many edges ending at one
// point), for the list as it is when the index is built. Edges whose two ends lie at exactly the
// same positions form one group, so that a thousand copies of one edge cost one look, not a
// thousand: a group hands out its members in list order, skipping those already passed, welded
// away or moved. Groups are found through cells many tolerances wide, by the cell pair of their
// two ends, so that the many edges ending at one point (a pole, a fan) are not all looked at
// either. Edges whose ends moved in a merge are added again under their new positions.
//
// A group's positions are those of the two vertices its first member had: vertices never move
// while welding, and the merged ones are freed only after their object is done.
class OpenEdgeIndex {
 public:
  // Cells this many tolerances wide: a search mostly reads one cell per end.
  static constexpr double kCellTolerances = 64.0;

  OpenEdgeIndex(double tol, const std::vector<PMedge*>& edges, const std::vector<char>& removed)
      : tol_(tol > 0.0 && std::isfinite(tol) ? tol : 0.0),
        cells_(tol_ > 0.0 ? kCellTolerances * tol_ : 1.0, tol_),
        edges_(edges),
        removed_(removed),
        groupOf_(edges.size(), kNone) {
    // The tables sized once for every open edge of the list.
    std::size_t open = 0;
    for (const PMedge* e : edges)
      if (Weldable(e, tol_)) ++open;
    std::size_t slots = 8;
    while (slots < 2 * open + 2) slots *= 2;
    groups_.reserve(open);
    pairSlots_.assign(slots, Tagged());
    // Groups by one pass over the list, then their members in list order.
    std::vector<std::uint32_t, LargeArrayAllocator<std::uint32_t>> count;
    count.reserve(open);
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const PMedge* e = edges[i];
      if (!Weldable(e, tol_) || !Finite(e)) continue;
      const std::uint32_t g = FindOrAddGroup(e->v1, e->v2);
      if (g >= count.size()) count.resize(g + 1, 0);
      ++count[g];
      groupOf_[i] = g;
    }
    std::uint32_t at = 0;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      groups_[g].cursor = groups_[g].end_ = at;
      at += count[g];
    }
    members_.resize(at);
    for (std::size_t i = 0; i < edges.size(); ++i)
      if (groupOf_[i] != kNone) members_[groups_[groupOf_[i]].end_++] = static_cast<std::uint32_t>(i);
  }

  // Edge j, one of whose ends is now another vertex, under its present positions; nothing when
  // it is at or before the edge being welded (`current`), since no later search looks there,
  // or when its ends are where they were.
  void Reinsert(std::uint32_t j, std::size_t current) {
    if (j <= current) return;
    const PMedge* e = edges_[j];
    if (!Weldable(e, tol_) || !Finite(e)) {
      // Out of every group: its old group's lists pass over it, and it must be entered again
      // should it come back to those places.
      groupOf_[j] = kNone;
      return;
    }
    if (groupOf_[j] != kNone && At(groups_[groupOf_[j]], e)) return;
    const std::uint32_t g = FindOrAddGroup(e->v1, e->v2);
    groupOf_[j] = g;
    Group& group = groups_[g];
    if (group.heap == kNone) {
      group.heap = static_cast<std::uint32_t>(heaps_.size());
      heaps_.emplace_back();
    }
    std::vector<std::uint32_t>& heap = heaps_[group.heap];
    heap.push_back(j);
    std::push_heap(heap.begin(), heap.end(), std::greater<>());
  }

  // The first edge after position i, not welded away, open and weldable, with its end within
  // the tolerance of w's start and its start within the tolerance of w's end; edges.size()
  // when there is none.
  std::size_t FirstPartner(const PMedge* w, std::size_t i) {
    std::size_t best = edges_.size();
    const Point3 w1 = PositionOf(w->v1), w2 = PositionOf(w->v2);
    std::int64_t lo2[3], hi2[3], lo1[3], hi1[3];
    if (!cells_.Range(w1, lo2, hi2) || !cells_.Range(w2, lo1, hi1)) return best;
    std::int64_t c2[3], c1[3];
    for (c2[0] = lo2[0]; c2[0] <= hi2[0]; ++c2[0])
      for (c2[1] = lo2[1]; c2[1] <= hi2[1]; ++c2[1])
        for (c2[2] = lo2[2]; c2[2] <= hi2[2]; ++c2[2]) {
          for (c1[0] = lo1[0]; c1[0] <= hi1[0]; ++c1[0])
            for (c1[1] = lo1[1]; c1[1] <= hi1[1]; ++c1[1])
              for (c1[2] = lo1[2]; c1[2] <= hi1[2]; ++c1[2])
                for (std::uint32_t g = PairHead(c2, c1); g != kNone; g = groups_[g].nextInPair) {
                  const Group& group = groups_[g];
                  if (!(Distance(w1, PositionOf(group.end)) <= tol_ && Distance(w2, PositionOf(group.start)) <= tol_))
                    continue;
                  const std::size_t j = FirstMember(g, i);
                  if (j < best) best = j;
                }
        }
    return best;
  }

 private:
  struct Group {
    const PMvertex* start;  // where the members start and end
    const PMvertex* end;
    // Members in list order, members_[cursor, end_): those before the cursor are spent.
    std::uint32_t cursor = 0, end_ = 0;
    std::uint32_t heap = kNone;                     // members added after moves, a min-heap
    std::uint32_t nextInPair = kNone;               // the next group of the same cell pair
  };

  static bool SamePlace(const PMvertex* a, const PMvertex* b) {
    return a == b || (a->x == b->x && a->y == b->y && a->z == b->z);
  }
  static bool Finite(const PMedge* e) {
    return std::isfinite(e->v1->x) && std::isfinite(e->v1->y) && std::isfinite(e->v1->z) &&
           std::isfinite(e->v2->x) && std::isfinite(e->v2->y) && std::isfinite(e->v2->z);
  }
  static bool At(const Group& g, const PMedge* e) { return SamePlace(g.start, e->v1) && SamePlace(g.end, e->v2); }

  // Only edges with finite ends are grouped.
  void CellOf(const PMvertex* p, std::int64_t c[3]) const { cells_.CellOf(p->x, p->y, p->z, c); }

  // True when edge j still sits in group g: not welded away, still open and weldable, its ends
  // where the group's are.
  bool Current(std::uint32_t j, const Group& g) const {
    return !removed_[j] && Weldable(edges_[j], tol_) && At(g, edges_[j]);
  }

  std::size_t FirstMember(std::uint32_t gi, std::size_t i) {
    Group& g = groups_[gi];
    std::size_t best = edges_.size();
    while (g.cursor < g.end_) {
      const std::uint32_t j = members_[g.cursor];
      if (j > i && Current(j, g)) {
        best = j;
        break;
      }
      ++g.cursor;
    }
    if (g.heap != kNone) {
      std::vector<std::uint32_t>& heap = heaps_[g.heap];
      while (!heap.empty()) {
        const std::uint32_t j = heap.front();
        if (j > i && Current(j, g)) {
          best = std::min<std::size_t>(best, j);
          break;
        }
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        heap.pop_back();
      }
    }
    return best;
  }

  // The group at the positions of a (start) and b (end), added when there is none: looked for
  // among the groups of its cell pair.
  std::uint32_t FindOrAddGroup(const PMvertex* a, const PMvertex* b) {
    std::int64_t c2[3], c1[3];
    CellOf(b, c2);
    CellOf(a, c1);
    if ((pairCount_ + 1) * 2 > pairSlots_.size()) Rehash(pairSlots_);
    const std::uint64_t tag = PairHash(c2, c1) | 1;
    Tagged& slot = pairSlots_[PairSlotOf(c2, c1, tag)];
    if (slot.tag == 0) {
      slot = {tag, kNone};
      ++pairCount_;
    }
    for (std::uint32_t g = slot.index; g != kNone; g = groups_[g].nextInPair)
      if (SamePlace(groups_[g].start, a) && SamePlace(groups_[g].end, b)) return g;
    const auto g = static_cast<std::uint32_t>(groups_.size());
    Group& added = groups_.emplace_back();
    added.start = a;
    added.end = b;
    added.nextInPair = slot.index;
    slot.index = g;
    return g;
  }

  // Cell pairs (the cell of the end, the cell of the start), each with the chain of its groups;
  // a pair's cells are read back from the first group's vertices.
  bool PairIs(std::uint32_t g, const std::int64_t c2[3], const std::int64_t c1[3]) const {
    std::int64_t e[3], s[3];
    CellOf(groups_[g].end, e);
    CellOf(groups_[g].start, s);
    return std::equal(e, e + 3, c2) && std::equal(s, s + 3, c1);
  }
  static std::uint64_t PairHash(const std::int64_t c2[3], const std::int64_t c1[3]) {
    std::uint64_t h = 0xC2B2AE3D27D4EB4Full;
    for (const std::int64_t* c : {c2, c1})
      for (int i = 0; i < 3; ++i) h = MixBits(h ^ static_cast<std::uint64_t>(c[i]));
    return h;
  }
  // Open-addressing tables whose slots carry the hash of what they hold (never 0; 0 marks an
  // empty slot), so that other entries are passed over without reading their groups.
  struct Tagged {
    std::uint64_t tag = 0;
    std::uint32_t index = kNone;
  };
  template <class Table>
  static void Rehash(Table& table) {
    Table old;
    old.swap(table);
    table.assign(old.empty() ? 8 : old.size() * 2, Tagged());
    const std::size_t mask = table.size() - 1;
    for (const Tagged& o : old) {
      if (o.tag == 0) continue;
      std::size_t s = o.tag & mask;
      while (table[s].tag != 0) s = (s + 1) & mask;
      table[s] = o;
    }
  }
  // The slot of the pair, or the empty slot where it would go.
  std::size_t PairSlotOf(const std::int64_t c2[3], const std::int64_t c1[3], std::uint64_t tag) const {
    const std::size_t mask = pairSlots_.size() - 1;
    std::size_t s = tag & mask;
    while (pairSlots_[s].tag != 0 && (pairSlots_[s].tag != tag || !PairIs(pairSlots_[s].index, c2, c1)))
      s = (s + 1) & mask;
    return s;
  }
  std::uint32_t PairHead(const std::int64_t c2[3], const std::int64_t c1[3]) const {
    if (pairSlots_.empty()) return kNone;
    const Tagged& slot = pairSlots_[PairSlotOf(c2, c1, PairHash(c2, c1) | 1)];
    return slot.tag != 0 ? slot.index : kNone;
  }

  double tol_;
  ToleranceCells cells_;
  const std::vector<PMedge*>& edges_;
  const std::vector<char>& removed_;
  std::vector<std::uint32_t, LargeArrayAllocator<std::uint32_t>> groupOf_;  // the group each edge was last put in
  std::vector<Group, LargeArrayAllocator<Group>> groups_;
  std::vector<std::uint32_t, LargeArrayAllocator<std::uint32_t>> members_;
  std::vector<std::vector<std::uint32_t>> heaps_;
  std::vector<Tagged, LargeArrayAllocator<Tagged>> pairSlots_;
  std::size_t pairCount_ = 0;
};

// For each vertex slot, the faces with a corner on it: one flat array filled once, read
// through chains of ranges so that handing one vertex's faces on to another is a splice.
class FacesAtVertex {
 public:
  // `slotOf` gives each corner vertex its slot below `slots`.
  template <class SlotOf>
  FacesAtVertex(const PMmodel* model, std::size_t slots, SlotOf slotOf)
      : head_(slots, kNone), tail_(slots, kNone) {
    std::vector<std::uint32_t, LargeArrayAllocator<std::uint32_t>> count(slots + 1, 0);
    for (const PMobject* o : model->objects)
      for (PMface* f : o->faces)
        for (const PMhalfedge* h : f->corners)
          if (h->vertex) ++count[slotOf(h->vertex) + 1];
    for (std::size_t i = 1; i <= slots; ++i) count[i] += count[i - 1];
    faces_.resize(count[slots]);
    std::vector<std::uint32_t, LargeArrayAllocator<std::uint32_t>> fill(count.begin(), count.end() - 1);
    for (const PMobject* o : model->objects)
      for (PMface* f : o->faces)
        for (const PMhalfedge* h : f->corners)
          if (h->vertex) faces_[fill[slotOf(h->vertex)]++] = f;
    ranges_.reserve(slots);
    for (std::size_t i = 0; i < slots; ++i)
      if (count[i + 1] > count[i]) AddRange(i, count[i], count[i + 1]);
  }

  template <class F>
  void ForEach(std::size_t slot, F&& f) const {
    for (std::uint32_t r = head_[slot]; r != kNone; r = ranges_[r].next)
      for (std::uint32_t i = ranges_[r].begin; i < ranges_[r].end; ++i) f(faces_[i]);
  }

  // Appends the faces of `from` to those of `to` (different slots). With `keep` the faces stay
  // listed at `from` as well (copied); otherwise `from` is left empty.
  void Append(std::size_t from, std::size_t to, bool keep) {
    if (head_[from] == kNone) return;
    if (!keep) {
      if (tail_[to] == kNone) head_[to] = head_[from];
      else ranges_[tail_[to]].next = head_[from];
      tail_[to] = tail_[from];
      head_[from] = tail_[from] = kNone;
      return;
    }
    const auto begin = static_cast<std::uint32_t>(faces_.size());
    std::vector<PMface*> copied;
    ForEach(from, [&](PMface* f) { copied.push_back(f); });
    faces_.insert(faces_.end(), copied.begin(), copied.end());
    AddRange(to, begin, static_cast<std::uint32_t>(faces_.size()));
  }

 private:
  struct Range {
    std::uint32_t begin, end, next;
  };
  void AddRange(std::size_t slot, std::uint32_t begin, std::uint32_t end) {
    const auto r = static_cast<std::uint32_t>(ranges_.size());
    ranges_.push_back({begin, end, kNone});
    if (tail_[slot] == kNone) head_[slot] = r;
    else ranges_[tail_[slot]].next = r;
    tail_[slot] = r;
  }

  std::vector<PMface*, LargeArrayAllocator<PMface*>> faces_;
  std::vector<Range, LargeArrayAllocator<Range>> ranges_;
  std::vector<std::uint32_t, LargeArrayAllocator<std::uint32_t>> head_, tail_;
};

// Welds the open edges of one object's list (step 4 of JoinIsolatedEdges): marks the edges
// welded away in `edgeRemoved` and the merged vertices in `vertexRemoved`; the faces around each
// vertex come from `facesAt`, made at the first merge. Returns the count of welds.
template <class SlotOf>
int WeldObject(std::vector<PMedge*>& edges, std::vector<char>& edgeRemoved, std::size_t open, double tol,
               const PMmodel* model, std::size_t sharedSlot, SlotOf slotOf, std::unique_ptr<FacesAtVertex>& facesAt,
               std::vector<char>& vertexRemoved) {
  const std::size_t m = edges.size();
  // Each corner holds the place of its edge in the list (a working number, set here before use),
  // so that an edge met through its corners is found without a search. An edge that its corner
  // does not place (not in this list, or a mesh whose corners are not the halves of their edges,
  // which edge building never makes) is looked up by its address.
  for (std::size_t i = 0; i < m; ++i) {
    if (PMedge* e = edges[i]) {
      if (e->halfA) e->halfA->outIndex = static_cast<int>(i);
      if (e->halfB) e->halfB->outIndex = static_cast<int>(i);
    }
  }
  std::unordered_map<const PMedge*, std::uint32_t> byAddress;
  auto placeOf = [&](const PMhalfedge* h, const PMedge* e, std::uint32_t& index) {
    const auto at = static_cast<std::size_t>(h->outIndex);
    if (h->outIndex >= 0 && at < m && edges[at] == e) {
      index = static_cast<std::uint32_t>(at);
      return true;
    }
    if (byAddress.empty())
      for (std::size_t i = m; i-- > 0;) byAddress[edges[i]] = static_cast<std::uint32_t>(i);  // the first place wins
    const auto it = byAddress.find(e);
    if (it == byAddress.end()) return false;
    index = it->second;
    return true;
  };
  // The end-point grid answers while its cells are thin; a search that has to read more entries
  // than kCrowded hands the rest of the object's edges to the group index, built from the list
  // as it is then. Both give the same partner.
  EndPointGrid byEnd(tol, open);
  for (std::size_t i = 0; i < m; ++i)
    if (Weldable(edges[i], tol)) byEnd.Insert(edges[i]->v2, static_cast<std::uint32_t>(i));
  std::unique_ptr<OpenEdgeIndex> groups;
  std::size_t current = 0;  // the edge being welded

  // Replaces `gone` by `kept` in every corner and edge of the faces around `gone`. An edge whose
  // end moved is entered again under its present end, so that every edge that can weld is found
  // where it is now (an end moving can also make a short edge long enough).
  auto mergeVertex = [&](PMvertex* gone, PMvertex* kept) {
    if (gone == kept) return;
    vertexRemoved[slotOf(gone)] = 1;
    if (!facesAt) facesAt = std::make_unique<FacesAtVertex>(model, sharedSlot + 1, slotOf);
    facesAt->ForEach(slotOf(gone), [&](PMface* f) {
      for (PMhalfedge* h : f->corners)
        if (h->vertex == gone) h->vertex = kept;
      for (PMhalfedge* h : f->corners) {
        PMedge* e = h->edge;
        if (!e || (e->v1 != gone && e->v2 != gone)) continue;
        if (e->v1 == gone) e->v1 = kept;
        if (e->v2 == gone) e->v2 = kept;
        std::uint32_t index;
        if (!placeOf(h, e, index)) continue;
        if (groups)
          groups->Reinsert(index, current);
        else if (Weldable(e, tol))
          byEnd.Insert(e->v2, index);
      }
    });
    // gone's faces now belong to kept. A vertex of its own is never met again (nothing refers
    // to it any more), so its list moves; the shared slot keeps its list.
    const std::size_t from = slotOf(gone), to = slotOf(kept);
    if (from != to) facesAt->Append(from, to, from == sharedSlot);
  };

  int count = 0;
  for (std::size_t i = 0; i < m; ++i) {
    PMedge* w = edges[i];
    if (edgeRemoved[i] || !Weldable(w, tol)) continue;
    current = i;
    // The first open edge after w whose ends meet w's crosswise.
    std::size_t best = m;
    if (!groups) {
      const std::size_t read = byEnd.ForNear(w->v1, [&](std::uint32_t j) {
        if (j <= i || j >= best || edgeRemoved[j]) return;
        const PMedge* a = edges[j];
        if (!Weldable(a, tol)) return;
        if (Within(w->v1, a->v2, tol) && Within(w->v2, a->v1, tol)) best = j;
      });
      if (read > kCrowded) groups = std::make_unique<OpenEdgeIndex>(tol, edges, edgeRemoved);
    } else {
      best = groups->FirstPartner(w, i);
    }
    if (best >= m) continue;
    PMedge* a = edges[best];
    PMvertex* aEnd = a->v2;
    PMvertex* aStart = a->v1;
    mergeVertex(aEnd, w->v1);
    mergeVertex(aStart, w->v2);
    edgeRemoved[best] = 1;
    w->halfB = a->halfA;
    w->halfB->edge = w;
    w->halfB->outIndex = static_cast<int>(i);
    w->halfA->twin = w->halfB;
    w->halfB->twin = w->halfA;
    w->UpdateGeometry();
    ++count;
  }
  return count;
}

std::wstring FormatCount(const std::wstring& pattern, int count) {
  std::wstring out = pattern;
  const std::size_t at = out.find(L"%d");
  if (at != std::wstring::npos) out.replace(at, 2, std::to_wstring(count));
  return out;
}

void RepointSheet(TKsheet* sheet) {
  if (!sheet) return;
  for (TKpart* part : sheet->parts)
    for (TKedge* e : part->edges)
      if (e && e->halfedgeA && e->halfedgeA->edge) e->edge = e->halfedgeA->edge;
}
}  // namespace

void RepointPatternEdges(PMdoc& doc) {
  RepointSheet(doc.sheet);
  for (LayoutSnapshot* s : doc.layoutUndo)
    if (s) RepointSheet(s->sheet);
  for (LayoutSnapshot* s : doc.layoutRedo)
    if (s) RepointSheet(s->sheet);
}

int JoinIsolatedEdges(PMmodel* model, bool alwaysReport) {
  if (!model) return 0;

  // 1-2. Vertices numbered across the model; for each, the faces with a corner on it (made when
  // the first weld needs it: nothing has moved before).
  int vertexCount = 0;
  for (PMobject* o : model->objects)
    for (PMvertex* v : o->vertices) v->index = vertexCount++;
  auto slotOf = [vertexCount](const PMvertex* v) {
    return (v->index >= 0 && v->index < vertexCount) ? static_cast<std::size_t>(v->index)
                                                      : static_cast<std::size_t>(vertexCount);
  };
  // The last slot is shared by corner vertices that no object lists.
  const std::size_t sharedSlot = static_cast<std::size_t>(vertexCount);
  std::unique_ptr<FacesAtVertex> facesAt;
  std::vector<char> vertexRemoved(static_cast<std::size_t>(vertexCount) + 1, 0);

  // 3. The tolerance follows the box as it is now.
  model->UpdateBoundingBox();
  const double size = model->size;
  const double tol = (std::isfinite(size) && size > 0.0) ? size * kWeldTolerance : 0.0;

  int count = 0;
  for (PMobject* o : model->objects) {
    if (!o->visible) continue;
    std::vector<PMedge*>& edges = o->edges;
    const std::size_t m = edges.size();
    // An object with fewer than two open edges has nothing to weld.
    std::size_t open = 0;
    for (const PMedge* e : edges)
      if (e && !e->halfB) ++open;
    std::vector<char> edgeRemoved;
    if (open >= 2) {
      edgeRemoved.assign(m, 0);
      count += WeldObject(edges, edgeRemoved, open, tol, model, sharedSlot, slotOf, facesAt, vertexRemoved);
    }

    // Removed edges and vertices are deleted; the others keep their order.
    if (!edgeRemoved.empty()) {
      std::size_t kept = 0;
      for (std::size_t i = 0; i < m; ++i) {
        if (edgeRemoved[i])
          delete edges[i];
        else
          edges[kept++] = edges[i];
      }
      edges.resize(kept);
    }
    std::size_t keptVertices = 0;
    for (PMvertex* v : o->vertices) {
      if (vertexRemoved[slotOf(v)])
        delete v;
      else
        o->vertices[keptVertices++] = v;
    }
    o->vertices.resize(keptVertices);
  }

  // 5. Derived data.
  for (PMobject* o : model->objects) RebuildVertexHalfedgeLists(o);
  PairMirrorEdges(model);
  if (model->doc) RepointPatternEdges(*model->doc);

  // 6. The count.
  if (alwaysReport || count > 0) ShowMessage(FormatCount(LoadResString(kIdsEdgesJoined), count), MB_ICONINFORMATION);
  return count;
}

void MarkAllEdgesCut(PMmodel* model) {
  if (!model) return;
  for (PMobject* o : model->objects)
    for (PMedge* e : o->edges) e->designation = 1;
  if (model->doc) model->doc->PushModelUndo();
}

void MarkCutEdgesForSubdivision(PMmodel* model) {
  if (!model) return;
  for (PMobject* o : model->objects) {
    if (!o->visible) continue;
    for (PMedge* e : o->edges)
      if (e->designation == 1) e->subdivMark = true;
  }
}

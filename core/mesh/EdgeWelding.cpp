#include "core/mesh/EdgeWelding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/PMdoc.h"
#include "core/Undo.h"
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

Point3 PositionOf(const PMvertex* v) { return Point3(v->x, v->y, v->z); }

bool Within(const PMvertex* a, const PMvertex* b, double tol) {
  return Distance(PositionOf(a), PositionOf(b)) <= tol;
}

// An open edge that can take part in a weld: one half-edge, both ends, not shorter than the
// tolerance (a degenerate edge would weld onto itself or merge its own two ends).
bool Weldable(const PMedge* e, double tol) {
  return e && e->halfA && !e->halfB && e->v1 && e->v2 && e->v1 != e->v2 && !Within(e->v1, e->v2, tol);
}

// Cells over the end points of open edges, in flat arrays: an open-addressing table of the
// occupied cells, each the head of a chain of entries in one growing vector (no node or vector
// per cell). Cells are four tolerances wide, so a search usually looks into one or two cells
// per axis.
class EndPointGrid {
 public:
  EndPointGrid(double tol, std::size_t expected)
      : tol_(tol > 0.0 && std::isfinite(tol) ? tol : 0.0), cell_(tol_ > 0.0 ? 4.0 * tol_ : 1.0) {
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
  // rounding can never leave out a point within the tolerance.
  template <class F>
  void ForNear(const PMvertex* p, F&& f) const {
    const double c[3] = {p->x, p->y, p->z};
    std::int64_t lo[3], hi[3];
    const double margin = 1.5 * tol_;
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(c[i])) return;
      lo[i] = Clamp(std::floor((c[i] - margin) / cell_));
      hi[i] = std::min(Clamp(std::floor((c[i] + margin) / cell_)), lo[i] + 2);
    }
    for (std::int64_t x = lo[0]; x <= hi[0]; ++x)
      for (std::int64_t y = lo[1]; y <= hi[1]; ++y)
        for (std::int64_t z = lo[2]; z <= hi[2]; ++z) {
          const Slot& s = slots_[IndexOf(x, y, z)];
          for (std::uint32_t n = s.head; n != kNone; n = nodes_[n].next) f(nodes_[n].edgeIndex);
        }
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct Slot {
    std::int64_t x = 0, y = 0, z = 0;
    std::uint32_t head = kNone;  // kNone: an empty slot
  };
  struct Node {
    std::uint32_t edgeIndex;
    std::uint32_t next;
  };

  // Far from the origin the cells are clamped: points there share cells, which only costs
  // time, never a weld.
  static std::int64_t Clamp(double q) {
    constexpr double kLimit = 4.0e18;
    return static_cast<std::int64_t>(std::clamp(q, -kLimit, kLimit));
  }

  bool CellOf(const PMvertex* p, std::int64_t k[3]) const {
    const double c[3] = {p->x, p->y, p->z};
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(c[i])) return false;
      k[i] = Clamp(std::floor(c[i] / cell_));
    }
    return true;
  }

  static std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
  }

  // The slot of the cell, or the empty slot where it would go.
  std::size_t IndexOf(std::int64_t x, std::int64_t y, std::int64_t z) const {
    const std::size_t mask = slots_.size() - 1;
    std::uint64_t h = Mix(static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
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

  double tol_;
  double cell_;
  std::vector<Slot, LargeArrayAllocator<Slot>> slots_;
  std::vector<Node, LargeArrayAllocator<Node>> nodes_;
  std::size_t used_ = 0;
};

// Index of each edge of one object's list by its address: an open-addressing table.
class EdgeIndex {
 public:
  explicit EdgeIndex(const std::vector<PMedge*>& edges) {
    std::size_t capacity = 16;
    while (capacity < edges.size() * 2) capacity *= 2;
    slots_.assign(capacity, Slot{nullptr, 0});
    for (std::size_t i = 0; i < edges.size(); ++i) {
      Slot& s = slots_[IndexOf(edges[i])];
      if (!s.edge) s = Slot{edges[i], static_cast<std::uint32_t>(i)};  // first position wins
    }
  }
  // False when the edge is not in the list.
  bool Find(const PMedge* e, std::uint32_t& index) const {
    const Slot& s = slots_[IndexOf(e)];
    if (!s.edge) return false;
    index = s.index;
    return true;
  }

 private:
  struct Slot {
    const PMedge* edge;
    std::uint32_t index;
  };
  std::size_t IndexOf(const PMedge* e) const {
    const std::size_t mask = slots_.size() - 1;
    std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(e));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    std::size_t i = static_cast<std::size_t>(h) & mask;
    while (slots_[i].edge && slots_[i].edge != e) i = (i + 1) & mask;
    return i;
  }
  std::vector<Slot, LargeArrayAllocator<Slot>> slots_;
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
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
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

  // 1-2. Vertices numbered across the model; for each, the faces with a corner on it.
  int vertexCount = 0;
  for (PMobject* o : model->objects)
    for (PMvertex* v : o->vertices) v->index = vertexCount++;
  auto slotOf = [vertexCount](const PMvertex* v) {
    return (v->index >= 0 && v->index < vertexCount) ? static_cast<std::size_t>(v->index)
                                                      : static_cast<std::size_t>(vertexCount);
  };
  // The last slot is shared by corner vertices that no object lists.
  const std::size_t sharedSlot = static_cast<std::size_t>(vertexCount);
  FacesAtVertex facesAt(model, sharedSlot + 1, slotOf);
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
    std::vector<char> edgeRemoved(m, 0);
    const EdgeIndex indexOf(edges);
    std::size_t open = 0;
    for (const PMedge* e : edges)
      if (e && !e->halfB) ++open;
    EndPointGrid byEnd(tol, open);
    for (std::size_t i = 0; i < m; ++i)
      if (Weldable(edges[i], tol)) byEnd.Insert(edges[i]->v2, static_cast<std::uint32_t>(i));

    // Replaces `gone` by `kept` in every corner and edge of the faces around `gone`. An edge
    // whose end moved is entered in the grid again at its end, so that every edge that can weld
    // is found at its present end (an end moving can also make a short edge long enough).
    auto mergeVertex = [&](PMvertex* gone, PMvertex* kept) {
      if (gone == kept) return;
      vertexRemoved[slotOf(gone)] = 1;
      facesAt.ForEach(slotOf(gone), [&](PMface* f) {
        for (PMhalfedge* h : f->corners)
          if (h->vertex == gone) h->vertex = kept;
        for (PMhalfedge* h : f->corners) {
          PMedge* e = h->edge;
          if (!e || (e->v1 != gone && e->v2 != gone)) continue;
          if (e->v1 == gone) e->v1 = kept;
          if (e->v2 == gone) e->v2 = kept;
          std::uint32_t index;
          if (Weldable(e, tol) && indexOf.Find(e, index)) byEnd.Insert(e->v2, index);
        }
      });
      // gone's faces now belong to kept. A vertex of its own is never met again (nothing
      // refers to it any more), so its list moves; the shared slot keeps its list.
      const std::size_t from = slotOf(gone), to = slotOf(kept);
      if (from != to) facesAt.Append(from, to, from == sharedSlot);
    };

    for (std::size_t i = 0; i < m; ++i) {
      PMedge* w = edges[i];
      if (edgeRemoved[i] || !Weldable(w, tol)) continue;
      // The first open edge after w whose ends meet w's crosswise.
      std::size_t best = m;
      byEnd.ForNear(w->v1, [&](std::uint32_t j) {
        if (j <= i || j >= best || edgeRemoved[j]) return;
        const PMedge* a = edges[j];
        if (!Weldable(a, tol)) return;
        if (Within(w->v1, a->v2, tol) && Within(w->v2, a->v1, tol)) best = j;
      });
      if (best == m) continue;
      PMedge* a = edges[best];
      PMvertex* aEnd = a->v2;
      PMvertex* aStart = a->v1;
      mergeVertex(aEnd, w->v1);
      mergeVertex(aStart, w->v2);
      edgeRemoved[best] = 1;
      w->halfB = a->halfA;
      w->halfB->edge = w;
      w->halfA->twin = w->halfB;
      w->halfB->twin = w->halfA;
      w->UpdateGeometry();
      ++count;
    }

    std::vector<PMedge*> keptEdges;
    keptEdges.reserve(m);
    for (std::size_t i = 0; i < m; ++i) {
      if (edgeRemoved[i]) {
        delete edges[i];
      } else {
        keptEdges.push_back(edges[i]);
      }
    }
    edges.swap(keptEdges);
    std::vector<PMvertex*> keptVertices;
    keptVertices.reserve(o->vertices.size());
    for (PMvertex* v : o->vertices) {
      if (vertexRemoved[slotOf(v)])
        delete v;
      else
        keptVertices.push_back(v);
    }
    o->vertices.swap(keptVertices);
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

#include "core/mesh/EdgeWelding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/PMdoc.h"
#include "core/Undo.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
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

// Cells of side `cell` over the end points of open edges.
class EndPointGrid {
 public:
  explicit EndPointGrid(double cell) : cell_(cell > 0.0 && std::isfinite(cell) ? cell : 1.0) {}

  void Insert(const PMvertex* p, std::uint32_t edgeIndex) {
    std::int64_t k[3];
    if (!CellOf(p, k)) return;
    cells_[Key{k[0], k[1], k[2]}].push_back(edgeIndex);
  }

  // Calls f(edgeIndex) for every entry in the 27 cells around p: every entry within one cell
  // side of p is among them (stale entries too; the caller checks the real distances).
  template <class F>
  void ForNear(const PMvertex* p, F&& f) const {
    std::int64_t k[3];
    if (!CellOf(p, k)) return;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          auto it = cells_.find(Key{k[0] + dx, k[1] + dy, k[2] + dz});
          if (it == cells_.end()) continue;
          for (std::uint32_t i : it->second) f(i);
        }
  }

 private:
  struct Key {
    std::int64_t x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
      h ^= static_cast<std::uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
      h ^= static_cast<std::uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
      return static_cast<std::size_t>(h);
    }
  };

  bool CellOf(const PMvertex* p, std::int64_t k[3]) const {
    const double c[3] = {p->x, p->y, p->z};
    // Far from the origin the cells are clamped: points there share cells, which only costs
    // time, never a weld.
    constexpr double kLimit = 4.0e18;
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(c[i])) return false;
      const double q = std::floor(c[i] / cell_);
      k[i] = static_cast<std::int64_t>(std::clamp(q, -kLimit, kLimit));
    }
    return true;
  }

  double cell_;
  std::unordered_map<Key, std::vector<std::uint32_t>, KeyHash> cells_;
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
  std::vector<std::vector<PMface*>> facesAt(static_cast<std::size_t>(vertexCount) + 1);
  auto slotOf = [vertexCount](const PMvertex* v) {
    return (v->index >= 0 && v->index < vertexCount) ? static_cast<std::size_t>(v->index)
                                                      : static_cast<std::size_t>(vertexCount);
  };
  for (PMobject* o : model->objects)
    for (PMface* f : o->faces)
      for (PMhalfedge* h : f->corners)
        if (h->vertex) facesAt[slotOf(h->vertex)].push_back(f);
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
    std::unordered_map<const PMedge*, std::uint32_t> indexOf;
    indexOf.reserve(m);
    EndPointGrid byEnd(tol);
    for (std::size_t i = 0; i < m; ++i) {
      indexOf.emplace(edges[i], static_cast<std::uint32_t>(i));
      if (Weldable(edges[i], tol)) byEnd.Insert(edges[i]->v2, static_cast<std::uint32_t>(i));
    }

    // Replaces `gone` by `kept` in every corner and edge of the faces around `gone`; edges whose
    // end moved are entered in the grid again at their new end.
    auto mergeVertex = [&](PMvertex* gone, PMvertex* kept) {
      if (gone == kept) return;
      vertexRemoved[slotOf(gone)] = 1;
      // Different slots: adding to kept's list leaves this one in place.
      const std::vector<PMface*>& around = facesAt[slotOf(gone)];
      for (PMface* f : around) {
        for (PMhalfedge* h : f->corners)
          if (h->vertex == gone) h->vertex = kept;
        for (PMhalfedge* h : f->corners) {
          PMedge* e = h->edge;
          if (!e) continue;
          if (e->v1 == gone) e->v1 = kept;
          if (e->v2 == gone) {
            e->v2 = kept;
            auto it = indexOf.find(e);
            if (it != indexOf.end() && Weldable(e, tol)) byEnd.Insert(kept, it->second);
          }
        }
        facesAt[slotOf(kept)].push_back(f);
      }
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

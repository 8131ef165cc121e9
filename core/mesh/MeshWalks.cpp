#include "core/mesh/MeshWalks.h"

#include <cfloat>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "platform/UiServices.h"

namespace {
constexpr wchar_t kNoPathMessage[] = L"2点を結ぶ経路が見つかりませんでした";

bool Fail() {
  ShowMessage(kNoPathMessage, MB_OK);
  return false;
}

PMobject* ObjectOf(const PMvertex* v) {
  if (!v || v->corners.empty()) return nullptr;
  const PMhalfedge* h = v->corners.front();
  return (h && h->face) ? h->face->object : nullptr;
}

// A queued vertex: the smallest distance comes first, and on equal distances the lower index.
struct QueueEntry {
  double dist;
  int index;
  bool operator>(const QueueEntry& o) const { return dist > o.dist || (dist == o.dist && index > o.index); }
};
}  // namespace

bool FindShortestEdgePath(PMvertex* from, PMvertex* to, int modelTool) {
  PMobject* object = ObjectOf(from);
  if (!object || !to) return Fail();
  std::vector<PMvertex*>& vertices = object->vertices;
  const int n = static_cast<int>(vertices.size());
  for (int i = 0; i < n; ++i) {
    vertices[i]->index = i;
    vertices[i]->visited = false;
    vertices[i]->edges.clear();
  }
  auto inObject = [&](const PMvertex* v) {
    return v->index >= 0 && v->index < n && vertices[v->index] == v;
  };
  if (!inObject(from) || !inObject(to)) return Fail();

  // The incident edges of every vertex as one compact array of (neighbour, length, edge),
  // vertex after vertex: the search reads nothing else, so it stays within a few arrays.
  std::vector<int> first(static_cast<std::size_t>(n) + 1, 0);
  std::vector<PMedge*> usable;
  usable.reserve(object->edges.size());
  for (PMedge* e : object->edges) {
    if (!e->v1 || !e->v2 || e->v1 == e->v2 || !inObject(e->v1) || !inObject(e->v2)) continue;
    usable.push_back(e);
    ++first[e->v1->index + 1];
    ++first[e->v2->index + 1];
  }
  for (int i = 0; i < n; ++i) {
    first[i + 1] += first[i];
  }
  struct Arc {
    int to;
    double length;
    PMedge* edge;
  };
  std::vector<Arc> arcs(static_cast<std::size_t>(first[n]));
  std::vector<int> fill(first.begin(), first.end() - 1);
  for (PMedge* e : usable) {
    const int a = e->v1->index, b = e->v2->index;
    arcs[static_cast<std::size_t>(fill[a]++)] = {b, e->length, e};
    arcs[static_cast<std::size_t>(fill[b]++)] = {a, e->length, e};
  }

  // Dijkstra's search with a binary heap; it stops once the target is settled, whose
  // predecessor can no longer change by then. Ties in distance go to the lower index.
  std::vector<double> dist(static_cast<std::size_t>(n), DBL_MAX);
  std::vector<int> predecessor(static_cast<std::size_t>(n), -1);
  std::vector<char> settled(static_cast<std::size_t>(n), 0);
  std::vector<QueueEntry> heap;
  heap.reserve(static_cast<std::size_t>(n));
  std::priority_queue<QueueEntry, std::vector<QueueEntry>, std::greater<QueueEntry>> queue(
      std::greater<QueueEntry>(), std::move(heap));
  const int target = to->index;
  dist[from->index] = 0.0;
  queue.push({0.0, from->index});
  while (!queue.empty()) {
    const QueueEntry top = queue.top();
    queue.pop();
    const int u = top.index;
    if (settled[u] || top.dist != dist[u]) continue;
    settled[u] = 1;
    if (u == target) break;
    for (int k = first[u]; k < first[u + 1]; ++k) {
      const Arc& arc = arcs[static_cast<std::size_t>(k)];
      if (settled[arc.to]) continue;
      const double d = top.dist + arc.length;
      if (dist[arc.to] > d) {
        dist[arc.to] = d;
        predecessor[arc.to] = u;
        queue.push({d, arc.to});
      }
    }
  }
  for (int i = 0; i < n; ++i) vertices[i]->visited = settled[i] != 0;

  // The path is collected first, so that a failure leaves every edge as it was.
  std::vector<PMedge*> path;
  for (PMvertex* v = to; v != from;) {
    const int p = predecessor[v->index];
    if (p < 0) return Fail();
    const int at = v->index;
    for (int k = first[at]; k < first[at + 1]; ++k)
      if (arcs[static_cast<std::size_t>(k)].to == p) path.push_back(arcs[static_cast<std::size_t>(k)].edge);
    v = vertices[p];
  }
  for (PMedge* e : path) {
    switch (modelTool) {
      case 1: e->designation = 1; break;
      case 2: e->designation = 2; break;
      case 3: e->subdivMark = true; break;
      default: break;
    }
  }
  return true;
}

namespace {
// Beyond this many turns about one vertex the partner links must form a loop that misses the
// start corner; the walk gives up instead of running forever.
constexpr int kMaxOutlineTurns = 1 << 20;
}  // namespace

PMhalfedge* PMhalfedge::NextOutline() {
  if (partner) return nullptr;
  PMhalfedge* r = next;
  for (int turns = 0; r && r->partner; ++turns) {
    r = r->partner->next;
    if (r == this || turns >= kMaxOutlineTurns) return nullptr;
  }
  return r;
}

PMhalfedge* PMhalfedge::PrevOutline() {
  if (partner) return nullptr;
  PMhalfedge* r = prev;
  for (int turns = 0; r && r->partner; ++turns) {
    r = r->partner->prev;
    if (r == this || turns >= kMaxOutlineTurns) return nullptr;
  }
  return r;
}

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
  for (PMedge* e : object->edges) {
    if (!e->v1 || !e->v2 || !inObject(e->v1) || !inObject(e->v2)) continue;
    e->v1->edges.push_back(e);
    if (e->v2 != e->v1) e->v2->edges.push_back(e);
  }

  // Dijkstra's search with a binary heap; it stops once the target is settled, whose
  // predecessor can no longer change by then.
  std::vector<double> dist(n, DBL_MAX);
  std::vector<int> predecessor(n, -1);
  std::priority_queue<QueueEntry, std::vector<QueueEntry>, std::greater<QueueEntry>> queue;
  dist[from->index] = 0.0;
  queue.push({0.0, from->index});
  while (!queue.empty()) {
    const QueueEntry top = queue.top();
    queue.pop();
    PMvertex* current = vertices[top.index];
    if (current->visited || top.dist != dist[top.index]) continue;
    current->visited = true;
    if (current == to) break;
    for (PMedge* e : current->edges) {
      PMvertex* w = (e->v1 == current) ? e->v2 : e->v1;
      if (w->visited) continue;
      const double d = dist[top.index] + e->length;
      if (dist[w->index] > d) {
        dist[w->index] = d;
        predecessor[w->index] = top.index;
        queue.push({d, w->index});
      }
    }
  }

  // The path is collected first, so that a failure leaves every edge as it was.
  std::vector<PMedge*> path;
  for (PMvertex* v = to; v != from;) {
    const int p = predecessor[v->index];
    if (p < 0) return Fail();
    PMvertex* prev = vertices[p];
    for (PMedge* e : v->edges)
      if ((e->v1 == v && e->v2 == prev) || (e->v2 == v && e->v1 == prev)) path.push_back(e);
    v = prev;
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

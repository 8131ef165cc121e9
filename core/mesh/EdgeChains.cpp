/*
 * Finds straight runs of edges by comparing the unit directions of consecutive corners, uses them
 * to copy one edge's tool mark along a run, and counts the faces round a vertex by stepping from
 * corner to twin. Each edge's processed flag serves as the walk's visited mark and is cleared on
 * every edge of the model before and after.
 */
#include "core/mesh/EdgeChains.h"

#include <cmath>

#include "core/geometry/Point3.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"

namespace {

bool UnitVector(const PMvertex* from, const PMvertex* to, Point3& out) {
  const Point3 d(to->x - from->x, to->y - from->y, to->z - from->z);
  const double len = Length(d);
  // False for a zero, NaN or infinite length, so callers skip degenerate edges instead of dividing
  // by zero.
  if (!(len > 0.0) || !std::isfinite(len)) return false;
  out = d * (1.0 / len);
  return true;
}

void ForEachEdge(PMmodel* model, void (*f)(PMedge*)) {
  for (PMobject* o : model->objects)
    for (PMedge* e : o->edges) f(e);
}

}  // namespace

PMhalfedge* FindStraightContinuation(PMhalfedge* h) {
  if (!h || !h->next || !h->vertex || !h->next->vertex) return nullptr;
  PMvertex* q = h->next->vertex;
  Point3 d;
  if (!UnitVector(h->vertex, q, d)) return nullptr;
  const PMface* twinFace = h->twin ? h->twin->face : nullptr;
  PMhalfedge* best = nullptr;
  // The length of a sum of two unit vectors is 2 for no turn, about 1.414 for a right angle and 0
  // for a reversal; only sums above this threshold count.
  double bestValue = 1.4142;
  for (PMhalfedge* r : q->corners) {
    if (!r->twin || r->face == h->face || r == h->twin || !r->next) continue;
    if (twinFace && r->twin->face == twinFace) continue;
    Point3 e;
    if (!UnitVector(q, r->next->vertex, e)) continue;
    const double value = Length(d + e);
    if (value > bestValue) {
      bestValue = value;
      best = r;
    }
  }
  return best;
}

void PropagateEdgeMarkAlongChain(PMedge* e, int modelTool) {
  if (!e || !e->halfA || !e->halfB || !e->halfA->face || !e->halfA->face->object) return;
  PMmodel* model = e->halfA->face->object->model;
  if (!model) return;
  RebuildModelVertexHalfedgeLists(model);
  // Clears stale marks so they cannot end the walk early.
  ForEachEdge(model, [](PMedge* x) { x->processed = false; });
  e->processed = true;
  for (PMhalfedge* h0 : {e->halfA, e->halfB}) {
    // Every step sets the processed mark of a new edge, so the walk ends within the edge count.
    for (PMhalfedge* h = FindStraightContinuation(h0); h && h->edge && !h->edge->processed;
         h = FindStraightContinuation(h)) {
      h->edge->processed = true;
      if (modelTool == 1) h->edge->designation = h0->edge->designation;
      if (modelTool == 3) h->edge->subdivMark = h0->edge->subdivMark;
    }
  }
  ForEachEdge(model, [](PMedge* x) { x->processed = false; });
}

bool VertexFanExceedsThree(PMhalfedge* h) {
  if (!h || !h->prev) return true;
  int count = 1;
  PMhalfedge* q = h->prev;
  for (;;) {
    PMhalfedge* p = q->twin;
    if (!p) return true;
    // Back at the start: with three faces the count reaches 3 here and the result is false, while
    // a fourth face would have pushed it past 3.
    if (p == h) return false;
    if (++count > 3) return true;
    q = p->prev;
    if (!q) return true;
  }
}

#include "core/mesh/EdgeCollapse.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/QuadSplit.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/MirrorPairing.h"

namespace {

// The vertex opposite the corner's side in the triangle that holds the corner once its face is
// cut into triangles (a quad is cut along its first diagonal).
PMvertex* OppositeAfterSplit(const PMhalfedge* h) {
  const PMface* f = h->face;
  if (f->corners.size() == 3) return h->prev->vertex;
  const auto it = std::find(f->corners.begin(), f->corners.end(), h);
  const auto i = it - f->corners.begin();
  return (i == 0 || i == 3) ? f->corners[2]->vertex : f->corners[0]->vertex;
}

bool OnBoundary(const PMvertex* v) {
  for (const PMhalfedge* h : v->corners)
    if (!h->twin || !h->prev || !h->prev->twin) return true;
  return false;
}

// Vertices joined to v by an edge, with the diagonals of the quads about to be cut.
std::unordered_set<const PMvertex*> Neighbours(const PMvertex* v, const PMface* fa, const PMface* fb) {
  std::unordered_set<const PMvertex*> out;
  for (const PMhalfedge* h : v->corners) {
    if (h->next) out.insert(h->next->vertex);
    if (h->prev) out.insert(h->prev->vertex);
  }
  for (const PMface* f : {fa, fb}) {
    if (!f || f->corners.size() != 4) continue;
    if (f->corners[0]->vertex == v) out.insert(f->corners[2]->vertex);
    if (f->corners[2]->vertex == v) out.insert(f->corners[0]->vertex);
  }
  out.erase(v);
  return out;
}

// A triangle with no neighbour past either of its other two sides would shrink to a bare edge.
bool CollapsesToBareEdge(const PMhalfedge* h) {
  return h->face->corners.size() == 3 && !h->next->twin && !h->prev->twin;
}

bool CollapseAllowed(PMedge* e) {
  PMhalfedge* a = e->halfA;
  PMhalfedge* b = e->halfB;
  PMvertex* v1 = e->v1;
  PMvertex* v2 = e->v2;
  if (!v1 || !v2 || v1 == v2) return false;
  PMface* fa = a->face;
  PMface* fb = b ? b->face : nullptr;
  if (fa->corners.size() > 4 || fa->corners.size() < 3) return false;
  if (fb && (fb == fa || fb->corners.size() > 4 || fb->corners.size() < 3)) return false;
  const PMvertex* xa = OppositeAfterSplit(a);
  const PMvertex* xb = b ? OppositeAfterSplit(b) : nullptr;
  if (xa == xb || xa == v1 || xa == v2 || xb == v1 || xb == v2) return false;
  const auto n1 = Neighbours(v1, fa, fb);
  const auto n2 = Neighbours(v2, fa, fb);
  for (const PMvertex* w : n1)
    if (w != xa && w != xb && n2.count(w)) return false;
  if (b && OnBoundary(v1) && OnBoundary(v2)) return false;
  for (const PMvertex* x : {xa, xb})
    if (x && !OnBoundary(x) && Neighbours(x, fa, fb).size() <= 3) return false;
  if (CollapsesToBareEdge(a) || (b && CollapsesToBareEdge(b))) return false;
  return true;
}

// Makes `edge` the edge of the corners p and q (either may be null), twins of each other.
void JoinOnEdge(PMedge* edge, PMhalfedge* p, PMhalfedge* q) {
  if (!p) std::swap(p, q);
  edge->halfA = p;
  edge->halfB = q;
  if (p) {
    p->edge = edge;
    p->twin = q;
  }
  if (q) {
    q->edge = edge;
    q->twin = p;
  }
}

}  // namespace

bool CollapseEdge(PMedge* e) {
  if (!e || !e->halfA || !e->halfA->face || !e->halfA->face->object) return false;
  PMobject* object = e->halfA->face->object;
  PMmodel* model = object->model;
  if (model && model->doc && model->doc->sheet) return false;  // parts refer to these faces
  RebuildVertexHalfedgeLists(object);
  if (!CollapseAllowed(e)) return false;

  PMvertex* v1 = e->v1;
  PMvertex* v2 = e->v2;
  // 1. Where the vertex goes, and the texture coordinates on each side.
  PMhalfedge* a = e->halfA;
  PMhalfedge* b = e->halfB;
  const bool pin1 = VertexOnCutOrBoundary(v1);
  const bool pin2 = VertexOnCutOrBoundary(v2);
  double x, y, z, ua, va, ub = 0.0, vb = 0.0;
  const double au = a->u, av = a->v;
  const double bu = b ? b->u : 0.0, bv = b ? b->v : 0.0;
  if (pin1 && !pin2) {
    x = v1->x, y = v1->y, z = v1->z;
    ua = a->u, va = a->v;
    if (b) ub = b->next->u, vb = b->next->v;
  } else if (pin2 && !pin1) {
    x = v2->x, y = v2->y, z = v2->z;
    ua = a->next->u, va = a->next->v;
    if (b) ub = b->u, vb = b->v;
  } else {
    x = (v1->x + v2->x) / 2, y = (v1->y + v2->y) / 2, z = (v1->z + v2->z) / 2;
    ua = (a->u + a->next->u) / 2, va = (a->v + a->next->v) / 2;
    if (b) ub = (b->u + b->next->u) / 2, vb = (b->v + b->next->v) / 2;
  }

  // 2. Quads on the edge become triangles; their corners are freed, so read them again.
  if (a->face->corners.size() == 4) SplitQuad(a->face, true);
  if (e->halfB && e->halfB->face->corners.size() == 4) SplitQuad(e->halfB->face, true);
  a = e->halfA;
  b = e->halfB;
  PMface* fa = a->face;
  PMface* fb = b ? b->face : nullptr;

  // 3. Texture coordinates round the two vertices; every corner at V2 moves to V1.
  auto near = [](const PMhalfedge* h, double u, double v) {
    return std::abs(h->u - u) <= 1e-8 && std::abs(h->v - v) <= 1e-8;
  };
  for (PMhalfedge* h : v1->corners) {
    if (near(h, au, av)) {
      h->u = ua, h->v = va;
    } else if (b) {
      h->u = ub, h->v = vb;
    }
  }
  for (PMhalfedge* h : v2->corners) {
    if (b && near(h, bu, bv)) {
      h->u = ub, h->v = vb;
    } else if (b || near(h, a->next->u, a->next->v)) {
      h->u = ua, h->v = va;
    }
    h->vertex = v1;
  }

  // 4. A removed side hands its cut or keep mark to the side that stays.
  PMedge* keepA = a->prev->edge;
  PMedge* goneA = a->next->edge;
  if (goneA->designation != 0) keepA->designation = goneA->designation;
  PMedge* keepB = b ? b->next->edge : nullptr;
  PMedge* goneB = b ? b->prev->edge : nullptr;
  if (b && goneB->designation != 0) keepB->designation = goneB->designation;

  // 6 (before the faces go). The sides beyond each removed triangle meet on the kept edge.
  JoinOnEdge(keepA, a->prev->twin, a->next->twin);
  if (b) JoinOnEdge(keepB, b->next->twin, b->prev->twin);

  // 5. Remove the faces, the edges and V2 in one pass each; V1 takes its new place.
  const std::unordered_set<const PMface*> goneFaces{fa, fb};
  const std::unordered_set<const PMedge*> goneEdges{e, goneA, goneB};
  std::erase_if(object->faces, [&](const PMface* f) { return goneFaces.count(f) != 0; });
  std::erase_if(object->edges, [&](const PMedge* ed) { return goneEdges.count(ed) != 0; });
  std::erase(object->vertices, v2);
  v1->x = x, v1->y = y, v1->z = z;
  delete fa;
  delete fb;
  delete goneA;
  delete goneB;
  delete e;
  delete v2;

  // 7. Lists, normals and every edge's ends and geometry.
  RebuildVertexHalfedgeLists(object);
  for (PMface* f : object->faces) {
    f->ComputeNormal();
    f->ComputeCentroid();
  }
  for (PMedge* ed : object->edges) {
    ed->v1 = ed->halfA->vertex;
    ed->v2 = ed->halfA->next->vertex;
    ed->UpdateGeometry();
  }
  if (model) PairMirrorEdges(model);  // freed edges may have been mirror partners
  return true;
}

#include "core/mesh/EdgeSwap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/geometry/Point3.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"

int g_subdivSmoothLimitDeg = 100;

namespace {

Point3 Pos(const PMvertex* v) { return Point3(v->x, v->y, v->z); }

bool IsTriangle(const PMface* f) { return f && f->corners.size() == 3; }

// True when some corner at `a` runs to or comes from `b`.
bool Joined(const PMvertex* a, const PMvertex* b) {
  for (const PMhalfedge* h : a->corners)
    if ((h->next && h->next->vertex == b) || (h->prev && h->prev->vertex == b)) return true;
  return false;
}

// Unit normal of the triangle (a, b, c); false for a triangle without area.
bool TriangleNormal(const Point3& a, const Point3& b, const Point3& c, Point3& n) {
  const Point3 x = Cross(b - a, c - a);
  const double len = Length(x);
  if (!(len > 0.0) || !std::isfinite(len)) return false;
  n = x * (1.0 / len);
  return true;
}

void MoveCorner(PMhalfedge* h, PMvertex* to) {
  if (h->vertex == to) return;
  if (PMvertex* from = h->vertex) std::erase(from->corners, h);
  h->vertex = to;
  to->corners.push_back(h);
}

}  // namespace

bool SwapEdge(PMobject* object, PMedge* e) {
  if (!object || !e || !e->halfA || !e->halfB) return false;
  PMhalfedge* ha = e->halfA;  // P -> Q
  PMhalfedge* hb = e->halfB;  // Q -> P
  PMface* f1 = ha->face;
  PMface* f2 = hb->face;
  if (!IsTriangle(f1) || !IsTriangle(f2) || f1 == f2) return false;
  PMhalfedge* a1 = ha->next;  // Q -> XA
  PMhalfedge* a2 = a1->next;  // XA -> P
  PMhalfedge* b1 = hb->next;  // P -> XB
  PMhalfedge* b2 = b1->next;  // XB -> Q
  PMvertex* p = ha->vertex;
  PMvertex* q = hb->vertex;
  PMvertex* xa = a2->vertex;
  PMvertex* xb = b2->vertex;
  if (xa == xb || xa == p || xa == q || xb == p || xb == q || Joined(xa, xb)) return false;

  // Texture coordinates follow the vertices: P's comes from the first face.
  const double pu = ha->u, pv = ha->v;
  const double xaU = a2->u, xaV = a2->v;
  const double xbU = b2->u, xbV = b2->v;

  // First face (XA, XB, Q): the edge's side, then XB -> Q (moved over), then Q -> XA.
  // Second face (XB, XA, P): the edge's side, then XA -> P (moved over), then P -> XB.
  MoveCorner(ha, xa);
  MoveCorner(hb, xb);
  ha->u = xaU;
  ha->v = xaV;
  hb->u = xbU;
  hb->v = xbV;
  b1->u = pu;
  b1->v = pv;
  b2->face = f1;
  a2->face = f2;
  f1->corners = {ha, b2, a1};
  f2->corners = {hb, a2, b1};
  f1->LinkCorners();
  f2->LinkCorners();
  e->v1 = xa;
  e->v2 = xb;
  f1->ComputeNormal();
  f2->ComputeNormal();
  f1->ComputeCentroid();
  f2->ComputeCentroid();
  for (PMface* f : {f1, f2})
    for (PMhalfedge* h : f->corners)
      if (h->edge) h->edge->UpdateGeometry();
  return true;
}

void SmoothByEdgeSwaps(PMobject* object) {
  if (!object) return;
  const double limit = std::clamp(g_subdivSmoothLimitDeg, 90, 180);
  auto hasMarkedSide = [](const PMface* f) {
    return std::any_of(f->corners.begin(), f->corners.end(),
                       [](const PMhalfedge* h) { return h->edge && h->edge->subdivMark; });
  };
  for (PMedge* e : object->edges) {
    const PMface* fa = e->halfA ? e->halfA->face : nullptr;
    const PMface* fb = e->halfB ? e->halfB->face : nullptr;
    e->processed = !fa || !fb || e->subdivMark || fa->material != fb->material || !IsTriangle(fa) ||
                   !IsTriangle(fb) || !hasMarkedSide(fa) || !hasMarkedSide(fb);
  }
  // An inner vertex where exactly three faces meet: swapping one of its edges would leave it
  // with two.
  auto innerThreeFan = [](const PMvertex* v) {
    return v->corners.size() == 3 &&
           std::all_of(v->corners.begin(), v->corners.end(), [](const PMhalfedge* h) { return h->twin; });
  };
  bool swapped = true;
  for (int pass = 0; pass < 1001 && swapped; ++pass) {
    swapped = false;
    for (PMedge* e : object->edges) {
      if (e->processed || e->angle < limit) continue;
      PMvertex* p = e->v1;
      PMvertex* q = e->v2;
      if (!p || !q || innerThreeFan(p) || innerThreeFan(q)) continue;
      const PMvertex* xa = e->halfA->prev->vertex;
      const PMvertex* xb = e->halfB->prev->vertex;
      Point3 n1, n2;
      if (!TriangleNormal(Pos(xa), Pos(xb), Pos(q), n1) || !TriangleNormal(Pos(xb), Pos(xa), Pos(p), n2))
        continue;  // the swap would leave a triangle without area
      const double s = Length(Cross(n1, n2));
      const double angle = s == 0.0 ? 180.0 : 180.0 - std::atan2(s, Dot(n1, n2)) * 57.29577951308232;
      if (angle > e->angle && SwapEdge(object, e)) swapped = true;
    }
  }
}

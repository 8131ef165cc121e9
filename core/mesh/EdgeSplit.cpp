#include "core/mesh/EdgeSplit.h"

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

bool Splittable(const PMface* f) { return f && f->corners.size() >= 3 && f->corners.size() <= 4; }

PMhalfedge* NewCorner(PMvertex* v, PMface* f, double u, double w) {
  auto* h = new PMhalfedge(v, f);
  h->u = u;
  h->v = w;
  return h;
}

void Twin(PMhalfedge* p, PMhalfedge* q, PMedge* e) {
  p->twin = q;
  q->twin = p;
  p->edge = e;
  q->edge = e;
}

void Finish(PMface* f) {
  f->LinkCorners();
  f->ComputeNormal();
  f->ComputeCentroid();
}

}  // namespace

bool SplitEdgeAtMidpoint(PMedge* e) {
  if (!e || !e->halfA || !e->halfA->face || !e->halfA->face->object) return false;
  PMobject* object = e->halfA->face->object;
  PMmodel* model = object->model;
  if (model && model->doc && model->doc->sheet) return false;  // parts refer to these faces
  if (!Splittable(e->halfA->face) || (e->halfB && !Splittable(e->halfB->face))) return false;
  if (e->halfB && e->halfB->face == e->halfA->face) return false;

  // Quads first; their corners are freed, so the edge's corners are read afterwards.
  if (e->halfA->face->corners.size() == 4) SplitQuad(e->halfA->face, false);
  if (e->halfB && e->halfB->face->corners.size() == 4) SplitQuad(e->halfB->face, false);
  PMhalfedge* a = e->halfA;  // V1 -> V2
  PMhalfedge* b = e->halfB;  // V2 -> V1
  PMvertex* v1 = a->vertex;
  PMvertex* v2 = a->next->vertex;
  auto* m = new PMvertex((v1->x + v2->x) / 2, (v1->y + v2->y) / 2, (v1->z + v2->z) / 2);
  object->vertices.push_back(m);

  // Side A: (V1, V2, XA) becomes (V1, M, XA) and a new face (M, V2, XA).
  PMface* fa = a->face;
  PMhalfedge* a1 = a->next;  // V2 -> XA
  PMhalfedge* a2 = a1->next; // XA -> V1
  const double mua = (a->u + a1->u) / 2, mva = (a->v + a1->v) / 2;
  auto* ga = new PMface(object);
  ga->material = fa->material;
  PMhalfedge* ma = NewCorner(m, fa, mua, mva);               // M -> XA in FA
  PMhalfedge* ga1 = NewCorner(m, ga, mua, mva);              // M -> V2
  PMhalfedge* ga3 = NewCorner(a2->vertex, ga, a2->u, a2->v); // XA -> M
  a1->face = ga;
  fa->corners = {a, ma, a2};
  ga->corners = {ga1, a1, ga3};
  auto* innerA = new PMedge(ma, ga3, m, a2->vertex);
  Twin(ma, ga3, innerA);
  object->edges.push_back(innerA);

  PMhalfedge* half2a = ga1;  // the side of the new half M - V2 on side A
  PMhalfedge* half2b = nullptr;
  PMface* gb = nullptr;
  PMedge* innerB = nullptr;
  if (b) {
    // Side B: (V2, V1, XB) becomes (M, V1, XB) and a new face (M, XB, V2).
    PMface* fb = b->face;
    PMhalfedge* b1 = b->next;   // V1 -> XB
    PMhalfedge* b2 = b1->next;  // XB -> V2
    const double mub = (b->u + b1->u) / 2, mvb = (b->v + b1->v) / 2;
    const double oldU = b->u, oldV = b->v;
    gb = new PMface(object);
    gb->material = fb->material;
    PMhalfedge* mb = NewCorner(b2->vertex, fb, b2->u, b2->v);  // XB -> M in FB
    PMhalfedge* gb1 = NewCorner(m, gb, mub, mvb);              // M -> XB
    PMhalfedge* gb3 = NewCorner(v2, gb, oldU, oldV);           // V2 -> M
    b->vertex = m;
    b->u = mub;
    b->v = mvb;
    b2->face = gb;
    fb->corners = {b, b1, mb};
    gb->corners = {gb1, b2, gb3};
    innerB = new PMedge(gb1, mb, m, b2->vertex);
    Twin(gb1, mb, innerB);
    object->edges.push_back(innerB);
    half2b = gb3;
    Finish(fb);
  }
  // The two halves: e keeps V1 - M, a new edge runs from V2 to M with e's designation.
  PMedge* second = half2b ? new PMedge(half2b, half2a, v2, m) : new PMedge(half2a, nullptr, m, v2);
  half2a->edge = second;
  if (half2b) Twin(half2b, half2a, second);
  second->designation = e->designation;
  object->edges.push_back(second);
  e->v2 = m;

  Finish(fa);
  Finish(ga);
  object->faces.push_back(ga);
  if (gb) {
    Finish(gb);
    object->faces.push_back(gb);
  }
  RebuildVertexHalfedgeLists(object);
  for (PMface* f : {fa, ga, gb})
    if (f)
      for (PMhalfedge* h : f->corners)
        if (h->edge) h->edge->UpdateGeometry();
  if (b)
    for (PMhalfedge* h : b->face->corners)
      if (h->edge) h->edge->UpdateGeometry();
  if (model) PairMirrorEdges(model);
  return true;
}

/*
 * Cuts four-corner faces into two triangles along their first-to-third diagonal, handing each old
 * corner's edge, twin and texture coordinates to the matching new corner. The split itself leaves
 * the face list alone, so one face or a whole object can be split and the list rewritten once. The
 * vertex corner lists are rebuilt after the list.
 */
#include "core/mesh/QuadSplit.h"

#include <algorithm>
#include <vector>

#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"

void ReplaceHalfedge(PMhalfedge* oldCorner, PMhalfedge* newCorner) {
  if (!oldCorner || !newCorner) return;
  newCorner->twin = oldCorner->twin;
  newCorner->edge = oldCorner->edge;
  if (PMedge* e = oldCorner->edge) {
    if (e->halfA == oldCorner) e->halfA = newCorner;
    if (e->halfB == oldCorner) e->halfB = newCorner;
  }
  // Makes the twin link two-way, so the neighbour face's corner now points back at the new corner.
  if (newCorner->twin) newCorner->twin->twin = newCorner;
  newCorner->u = oldCorner->u;
  newCorner->v = oldCorner->v;
}

namespace {

// Three fresh corners linked a, b, c, with normal and centroid; they get no twin or edge here.
PMface* NewTriangle(PMobject* object, int material, PMvertex* a, PMvertex* b, PMvertex* c) {
  auto* f = new PMface(object);
  f->material = material;
  f->corners = {new PMhalfedge(a, f), new PMhalfedge(b, f), new PMhalfedge(c, f)};
  f->LinkCorners();
  f->ComputeNormal();
  f->ComputeCentroid();
  return f;
}

}  // namespace

bool SplitQuadDetached(PMface* face, PMface*& first, PMface*& second) {
  if (!face || face->corners.size() != 4 || !face->object) return false;
  PMobject* object = face->object;
  PMhalfedge* c0 = face->corners[0];
  PMhalfedge* c1 = face->corners[1];
  PMhalfedge* c2 = face->corners[2];
  PMhalfedge* c3 = face->corners[3];
  PMface* f1 = NewTriangle(object, face->material, c0->vertex, c1->vertex, c2->vertex);
  PMface* f2 = NewTriangle(object, face->material, c0->vertex, c2->vertex, c3->vertex);

  PMhalfedge* diagA = f1->corners[2];  // V2 -> V0
  PMhalfedge* diagB = f2->corners[0];  // V0 -> V2
  // The object owns the new diagonal edge.
  auto* diagonal = new PMedge(diagA, diagB, diagA->vertex, diagB->vertex);
  diagA->twin = diagB;
  diagB->twin = diagA;
  diagA->edge = diagonal;
  diagB->edge = diagonal;
  object->edges.push_back(diagonal);

  // Each side keeps its direction: f1's V0->V1 and V1->V2 take c0 and c1, f2's V2->V3 and V3->V0
  // take c2 and c3.
  ReplaceHalfedge(c0, f1->corners[0]);
  ReplaceHalfedge(c1, f1->corners[1]);
  ReplaceHalfedge(c2, f2->corners[1]);
  ReplaceHalfedge(c3, f2->corners[2]);
  // Each diagonal corner takes the coordinates of the old corner starting at the same vertex.
  diagA->u = c2->u;
  diagA->v = c2->v;
  diagB->u = c0->u;
  diagB->v = c0->v;

  diagonal->UpdateGeometry();
  // The four sides now border a triangle whose plane may differ from the quad's.
  for (PMhalfedge* h : {f1->corners[0], f1->corners[1], f2->corners[1], f2->corners[2]})
    if (h->edge) h->edge->UpdateGeometry();
  // Freed only after every read of c0..c3 above.
  delete face;
  first = f1;
  second = f2;
  return true;
}

bool SplitQuad(PMface* face, bool rebuildLists) {
  if (!face || face->corners.size() != 4 || !face->object) return false;
  PMobject* object = face->object;
  auto it = std::find(object->faces.begin(), object->faces.end(), face);
  if (it == object->faces.end()) return false;
  object->faces.erase(it);
  PMface* f1 = nullptr;
  PMface* f2 = nullptr;
  // It repeats the checks made above, so it succeeds here.
  SplitQuadDetached(face, f1, f2);
  object->faces.push_back(f1);
  object->faces.push_back(f2);
  if (rebuildLists) RebuildVertexHalfedgeLists(object);
  return true;
}

void SplitAllQuads(PMobject* object) {
  if (!object) return;
  std::vector<PMface*> kept, added;
  kept.reserve(object->faces.size());
  for (PMface* f : object->faces) {
    PMface* f1 = nullptr;
    PMface* f2 = nullptr;
    if (f->corners.size() == 4 && SplitQuadDetached(f, f1, f2)) {
      added.push_back(f1);
      added.push_back(f2);
    } else {
      kept.push_back(f);
    }
  }
  // Unsplit faces stay first in their old order, then the new triangles in split order.
  kept.insert(kept.end(), added.begin(), added.end());
  object->faces = std::move(kept);
  RebuildVertexHalfedgeLists(object);
}

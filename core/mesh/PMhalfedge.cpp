/*
 * Creates face corners, new or copied, each carrying an embedded flap whose owner is the corner
 * itself; corner records come from one pool. A new corner's flap takes the width of its face's
 * document when the face, object and model links are all set, otherwise the built-in default. A
 * copy takes the clone of the source's vertex, so vertices must be cloned before corners.
 */
#include "core/mesh/PMhalfedge.h"

#include "core/mesh/RecordPool.h"
#include "core/mesh/RecordPools.h"

#include "core/mesh/PMface.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"

namespace {
// The document a face belongs to, when every link up to it is set.
const PMdoc* DocumentOf(const PMface* face) {
  // Any missing link gives no document, and DefaultFlapWidthOf then returns the built-in default
  // width.
  if (!face || !face->object || !face->object->model) return nullptr;
  return face->object->model->doc;
}
}  // namespace

PMhalfedge::PMhalfedge(PMvertex* startVertex, PMface* ownerFace)
    : vertex(startVertex), face(ownerFace), flap(DefaultFlapWidthOf(DocumentOf(ownerFace))) {
  flap.owner = this;
}

PMhalfedge::PMhalfedge(PMface* newFace, PMhalfedge* source)
    : vertex(source->vertex ? source->vertex->clone : nullptr), face(newFace), u(source->u),
      v(source->v) {
  for (int i = 0; i < 3; ++i) {
    edgeColor[i] = source->edgeColor[i];
    shade[i] = source->shade[i];
    flap.color[i] = source->flap.color[i];
  }
  const PMflap& f = source->flap;
  flap.width = f.width;
  flap.angleA = f.angleA;
  flap.angleB = f.angleB;
  flap.present = f.present;
  flap.outer1 = f.outer1;
  flap.outer2 = f.outer2;
  flap.squareStart = f.squareStart;
  flap.squareEnd = f.squareEnd;
  // The copy's flap kind goes back to 0 and its working mark is cleared; its owner must be this
  // copy, not the source corner.
  flap.kind = 0;
  flap.shapeMark = false;
  flap.owner = this;
}

namespace {
constinit RecordPool g_halfedgePool(sizeof(PMhalfedge), alignof(PMhalfedge));
}  // namespace

RecordPool& HalfedgeRecordPool() { return g_halfedgePool; }

void* PMhalfedge::operator new(std::size_t size) { return NewPooledRecord(g_halfedgePool, size); }

void PMhalfedge::operator delete(void* p, std::size_t size) noexcept { DeletePooledRecord(g_halfedgePool, p, size); }

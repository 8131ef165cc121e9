#include "docformat/ReaderSupport.h"

#include "core/PMdoc.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"

namespace tvd {

PMhalfedge* CornerWithVertex(PMface* face, PMvertex* vertex) {
  for (PMhalfedge* h : face->corners)
    if (h->vertex == vertex) return h;
  return nullptr;
}

PMhalfedge* FreeCornerRunning(PMface* face, PMvertex* from, PMvertex* to, const PMhalfedge* taken) {
  for (PMhalfedge* h : face->corners)
    if (h->vertex == from && h->next && h->next->vertex == to && !h->edge && h != taken) return h;
  return nullptr;
}

PMhalfedge* FreeCornerForPatternEdge(PMface* face, PMvertex* vertex, PMface* foldFace, PMvertex* foldVertex) {
  for (PMhalfedge* h : face->corners) {
    if (h->vertex != vertex || h->tkedge) continue;
    const PMhalfedge* p = h->partner;
    if (!foldFace) {
      if (!p) return h;
    } else if (p && p->face == foldFace && p->vertex == foldVertex && !p->tkedge) {
      return h;
    }
  }
  return nullptr;
}

void DiscardDocumentContent(PMdoc& doc) {
  delete doc.sheet;
  doc.sheet = nullptr;
  if (!doc.model) return;
  for (PMobject* o : doc.model->objects) delete o;
  doc.model->objects.clear();
  for (PMmaterial* m : doc.model->materials) delete m;
  doc.model->materials.clear();
}

}  // namespace tvd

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

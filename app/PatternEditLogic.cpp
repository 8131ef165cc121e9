/*
 * Applies the pattern commands to a document: scaling, discarding, adopting a freshly unfolded
 * sheet and automatic layout. With a sheet, each scaling sets the sheet's scale, copies it back
 * into doc.patternScale, pushes one layout undo entry and calls the optional modified callback.
 * Without a sheet, only patternScale changes, with no undo entry and no mark. Texts move between
 * the sheet and doc.savedTexts as detached copies, and the list holding them owns them.
 */
#include "app/PatternEditLogic.h"

#include <cmath>

#include "core/PMdoc.h"
#include "core/PostLoad.h"
#include "core/Selection.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/PartLayout.h"

namespace {

// The callback may be empty.
void Mark(const DocModifiedMark& m) {
  if (m) m();
}

// Clears cloneLink on the source as well as on the copy. The caller owns the returned copy.
TKstring* DetachedCopy(TKstring* source) {
  auto* copy = new TKstring(*source);
  source->cloneLink = nullptr;
  copy->cloneLink = nullptr;
  copy->selected = false;
  copy->parent = nullptr;
  return copy;
}

}  // namespace

bool EnlargeAllowed(const PMdoc& doc) {
  if (!doc.model) return false;
  const PMmodel& m = *doc.model;
  const double extents[3] = {m.bbMax.x - m.bbMin.x, m.bbMax.y - m.bbMin.y, m.bbMax.z - m.bbMin.z};
  for (double e : extents) {
    // For example, an extent of 1000 at scale 45 grows to 49500 and is allowed, while at scale 46
    // it grows to 50600 and is refused.
    const double grown = e * doc.patternScale * kEnlargeFactor;
    // A box or scale that is no number refuses as well.
    if (!(grown <= kEnlargeLimitMM)) return false;
  }
  return true;
}

bool EnlargePattern(PMdoc& doc, const DocModifiedMark& setModified) {
  if (!EnlargeAllowed(doc)) return false;
  if (doc.sheet) {
    doc.sheet->SetScale(doc.sheet->scale * kEnlargeFactor, true, &doc);
    // patternScale is read back from the sheet, so it matches what SetScale kept.
    doc.patternScale = doc.sheet->scale;
    doc.PushLayoutUndo(0);
    Mark(setModified);
  } else {
    doc.patternScale *= kEnlargeFactor;
  }
  return true;
}

// Unlike enlarging there is no limit, but a model is still required.
bool ReducePattern(PMdoc& doc, const DocModifiedMark& setModified) {
  if (!doc.model) return false;
  if (doc.sheet) {
    doc.sheet->SetScale(doc.sheet->scale / kEnlargeFactor, true, &doc);
    doc.patternScale = doc.sheet->scale;
    doc.PushLayoutUndo(0);
    Mark(setModified);
  } else {
    doc.patternScale /= kEnlargeFactor;
  }
  return true;
}

bool ResizePattern(PMdoc& doc, double scale, bool scaleFonts, const DocModifiedMark& setModified) {
  // Zero, negative, NaN and infinite scales are all refused.
  if (!(scale > 0.0) || !std::isfinite(scale)) return false;
  if (doc.sheet) {
    doc.sheet->SetScale(scale, scaleFonts, &doc);
    doc.patternScale = doc.sheet->scale;
    doc.PushLayoutUndo(0);
    Mark(setModified);
  } else {
    doc.patternScale = scale;
  }
  return true;
}

int SheetTextCount(const PMdoc& doc) {
  return doc.sheet ? static_cast<int>(doc.sheet->texts.size()) : 0;
}

bool DiscardPattern(PMdoc& doc, const DiscardChoice& choice, const DocModifiedMark& setModified) {
  TKsheet* sheet = doc.sheet;
  if (!sheet) return false;
  // The selection names elements of the sheet about to go.
  ClearSelection(doc.selection, true);
  if (doc.model) {
    for (PMobject* o : doc.model->objects) {
      o->shown = true;
      for (PMface* f : o->faces) {
        f->part = nullptr;
        for (PMhalfedge* h : f->corners) {
          // A corner whose half-edge has a mesh twin but no pattern partner marks its edge
          // designation 1. This is read before the partner is cleared below, and only for visible
          // objects.
          if (choice.carryCuts && o->visible && h->twin && !h->partner && h->edge)
            h->edge->designation = 1;
          h->tkedge = nullptr;
          h->partner = nullptr;
        }
      }
    }
  }
  if (choice.reuseTexts) {
    // Texts kept from an earlier discard are deleted, so only this sheet's texts are carried over.
    for (TKstring* t : doc.savedTexts) delete t;
    doc.savedTexts.clear();
    for (TKstring* t : sheet->texts) doc.savedTexts.push_back(DetachedCopy(t));
  }
  ClearFaceHighlights(sheet);
  doc.ClearLayoutUndo();
  // The document stops pointing at the sheet before it is deleted. The model undo entry is then
  // taken without a pattern.
  doc.sheet = nullptr;
  delete sheet;
  doc.PushModelUndo();
  // The lists show every object again and no part.
  RefreshObjectList();
  RefreshPartsList(&doc);
  Mark(setModified);
  return true;
}

void AdoptUnfoldedSheet(PMdoc& doc, TKsheet* sheet) {
  if (!sheet) return;
  doc.sheet = sheet;
  doc.patternScale = sheet->scale;
  NamePartsFromObjects(doc);
  if (doc.model) UpdateExplodedView(doc.model);
  // Each kept text is copied onto the sheet and the original deleted. Clearing the list afterwards
  // means they are used only once.
  for (TKstring* t : doc.savedTexts) {
    sheet->texts.push_back(DetachedCopy(t));
    delete t;
  }
  doc.savedTexts.clear();
  sheet->UpdateBounds(true);
  // The parts list sorts and numbers the new parts before the first layout entry is taken.
  RefreshObjectList();
  RefreshPartsList(&doc);
  doc.PushLayoutUndo(0);
}

bool AutoLayoutPattern(PMdoc& doc, const DocModifiedMark& setModified) {
  TKsheet* sheet = doc.sheet;
  if (!sheet) return false;
  // The false argument leaves text sizes unscaled.
  sheet->SetScale(g_layoutFitToPage ? 1.0 : doc.scaleBeforeUnfold, false, &doc);
  PartLayout(sheet, &doc).ArrangeByMaterial(&doc);
  // Fitting to a page chooses the scale itself: the assembled size follows what is printed.
  if (sheet->scale > 0.0 && std::isfinite(sheet->scale)) doc.patternScale = sheet->scale;
  doc.PushLayoutUndo(0);
  Mark(setModified);
  return true;
}

#include "core/Undo.h"

#include <vector>

#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/DeletePointerVector.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/TKsheet.h"

LayoutSnapshot::~LayoutSnapshot() { delete sheet; }

std::unique_ptr<LayoutSnapshot> LayoutSnapshot::Capture(int tag, TKsheet& source) {
  auto copy = std::make_unique<TKsheet>(source, false);
  return std::make_unique<LayoutSnapshot>(tag, copy.release());
}

ModelSnapshot::~ModelSnapshot() { delete model; }

std::unique_ptr<ModelSnapshot> ModelSnapshot::Capture(PMmodel& source) {
  auto copy = std::make_unique<PMmodel>(&source);
  return std::make_unique<ModelSnapshot>(copy.release());
}

namespace {
template <class T>
void DeleteEntries(std::list<T*>& entries) {
  for (T* entry : entries) delete entry;
  entries.clear();
}

// Appends a new entry, dropping the oldest beyond the depth limit. The redo list is emptied
// first: after a new change the undone states no longer follow from the current one.
template <class T>
void PushEntry(std::list<T*>& undo, std::list<T*>& redo, std::unique_ptr<T> entry) {
  DeleteEntries(redo);
  undo.push_back(entry.get());
  entry.release();
  while (static_cast<int>(undo.size()) > g_maxUndoDepth) {
    delete undo.front();
    undo.pop_front();
  }
}
}  // namespace

void PMdoc::PushLayoutUndo(int tag) {
  if (!sheet) return;
  PushEntry(layoutUndo, layoutRedo, LayoutSnapshot::Capture(tag, *sheet));
}

void PMdoc::PushModelUndo() {
  if (!model) return;
  PushEntry(modelUndo, modelRedo, ModelSnapshot::Capture(*model));
}

void PMdoc::UndoLayout() {
  if (layoutUndo.size() < 2 || !sheet) return;
  layoutRedo.push_back(layoutUndo.back());
  layoutUndo.pop_back();
  RestoreLayoutSnapshot(layoutUndo.back());
  patternScale = sheet->scale;
}

void PMdoc::UndoModel() {
  if (modelUndo.size() < 2 || !model) return;
  modelRedo.push_back(modelUndo.back());
  modelUndo.pop_back();
  RestoreModelSnapshot(modelUndo.back());
}

void PMdoc::RedoLayout() {
  if (layoutRedo.empty() || !sheet) return;
  LayoutSnapshot* entry = layoutRedo.back();
  layoutRedo.pop_back();
  layoutUndo.push_back(entry);
  RestoreLayoutSnapshot(entry);
}

void PMdoc::RedoModel() {
  if (modelRedo.empty() || !model) return;
  ModelSnapshot* entry = modelRedo.back();
  modelRedo.pop_back();
  modelUndo.push_back(entry);
  RestoreModelSnapshot(entry);
}

void PMdoc::Undo() {
  if (sheet)
    UndoLayout();
  else if (model)
    UndoModel();
}

void PMdoc::Redo() {
  if (sheet)
    RedoLayout();
  else if (model)
    RedoModel();
}

void PMdoc::RestoreLayoutSnapshot(LayoutSnapshot* snapshot) {
  if (!snapshot || !snapshot->sheet || !sheet) return;
  ++layoutRestores;
  TKsheet& from = *snapshot->sheet;
  TKsheet& to = *sheet;

  ClearSelection(selection, true);

  // The faces and corners of the parts about to go must not keep links to them; the restored
  // parts set the links of everything they cover again.
  for (TKpart* p : to.parts)
    for (PMface* f : p->faces) {
      if (!f) continue;
      if (f->part == p) f->part = nullptr;
      for (PMhalfedge* h : f->corners) {
        h->tkedge = nullptr;
        h->partner = nullptr;
      }
    }
  DeletePointerVector(to.parts);
  DeletePointerVector(to.texts);
  DeletePointerVector(to.imagesAbove);
  DeletePointerVector(to.imagesBelow);
  DeletePointerVector(to.groups);

  to.scale = from.scale;
  to.x = from.x;
  to.y = from.y;
  to.width = from.width;
  to.height = from.height;
  to.flipped = from.flipped;

  to.parts.reserve(from.parts.size());
  for (TKpart* p : from.parts) to.parts.push_back(new TKpart(&to, *p, true));
  for (TKstring* t : from.texts) to.texts.push_back(new TKstring(*t));
  for (TKimage* i : from.imagesAbove) to.imagesAbove.push_back(new TKimage(*i));
  for (TKimage* i : from.imagesBelow) to.imagesBelow.push_back(new TKimage(*i));

  ClassifyPatternEdges(&to, this);
  if (model) UpdateExplodedView(model);

  // Groups in two passes: every group is copied before any membership is linked, so a group
  // that is a member of a group earlier in the list is found through its fresh clone link
  // rather than a stale one.
  to.groups.reserve(from.groups.size());
  for (TKgroup* g : from.groups) to.groups.push_back(new TKgroup(*g));
  for (std::size_t gi = 0; gi < from.groups.size(); ++gi) {
    TKgroup* copy = to.groups[gi];
    for (TKelement* member : from.groups[gi]->children) {
      TKelement* memberCopy = member ? member->cloneLink : nullptr;
      if (!memberCopy || memberCopy == copy) continue;
      memberCopy->parent = copy;
      copy->children.push_back(memberCopy);
    }
  }

  // Each restored element is new and the list was emptied above, so they go in directly.
  auto reselect = [this](auto& elements) {
    for (TKelement* e : elements)
      if (e->selected) selection.push_back(e);
  };
  reselect(to.groups);
  reselect(to.parts);
  reselect(to.texts);
  reselect(to.imagesAbove);
  reselect(to.imagesBelow);

  RefreshPartsList(this);
}

void PMdoc::RestoreModelSnapshot(ModelSnapshot* snapshot) {
  if (!snapshot || !snapshot->model || !model) return;
  DeletePointerVector(model->objects);
  AppendObjectCopies(model, snapshot->model->objects);
  RebuildModelVertexHalfedgeLists(model);
  RefreshObjectList();
}

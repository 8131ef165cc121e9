#include "app/CModelviewerDoc.h"

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "platform/HeapTuning.h"
#include "views/CModelviewerView.h"
#include "views/CTenkaizuView.h"

CModelviewerDoc::CModelviewerDoc() = default;

CModelviewerDoc::~CModelviewerDoc() {
  DetachViews();
  delete g_pmdoc;
  g_pmdoc = nullptr;
}

void CModelviewerDoc::AttachViews(CModelviewerView* modelView, CTenkaizuView* patternView) {
  modelView_ = modelView;
  patternView_ = patternView;
}

void CModelviewerDoc::DetachViews() {
  modelView_ = nullptr;
  patternView_ = nullptr;
  context3d_ = context2d_ = nullptr;
}

void CModelviewerDoc::UpdateAllViews(int hint) {
  if (modelView_) modelView_->OnUpdate(hint);
  UpdatePatternViews(hint);
}

void CModelviewerDoc::UpdatePatternViews(int hint) {
  if (patternView_) patternView_->OnUpdate(hint);
  // A listener may remove itself while it runs.
  const auto listeners = hintListeners_;
  for (const auto& [id, listener] : listeners)
    if (listener) listener(hint);
}

int CModelviewerDoc::AddHintListener(std::function<void(int)> listener) {
  hintListeners_.emplace_back(nextId_, std::move(listener));
  return nextId_++;
}

void CModelviewerDoc::RemoveHintListener(int id) {
  std::erase_if(hintListeners_, [id](const auto& entry) { return entry.first == id; });
}

int CModelviewerDoc::AddReleaseHook(std::function<void(PMdoc*, PMdoc*)> hook) {
  releaseHooks_.emplace_back(nextId_, std::move(hook));
  return nextId_++;
}

void CModelviewerDoc::RemoveReleaseHook(int id) {
  std::erase_if(releaseHooks_, [id](const auto& entry) { return entry.first == id; });
}

void CModelviewerDoc::InstallDocument(PMdoc* newDoc, bool keepFreedMemory) {
  if (!newDoc || newDoc == g_pmdoc) return;
  PMdoc* oldDoc = g_pmdoc;
  g_pmdoc = newDoc;
  // What still points into the old document lets go of it before it goes.
  const auto hooks = releaseHooks_;
  for (const auto& [id, hook] : hooks)
    if (hook) hook(oldDoc, newDoc);
  // The empty document of a start-up frees nothing worth giving back: trimming the heap then
  // would only hand back what reading the new one left free, for its arrays to fault in again.
  if (oldDoc && (oldDoc->sheet || (oldDoc->model && !oldDoc->model->objects.empty()))) memoryFreed_ = true;
  delete oldDoc;
  if (!keepFreedMemory) ReturnFreedMemory();
}

void CModelviewerDoc::ReturnFreedMemory() {
  if (!memoryFreed_) return;
  memoryFreed_ = false;
  // Freed large blocks stay in the heap for the next ones (platform/HeapTuning.h); what the
  // document let go of beyond the new one's needs goes back to the system.
  GiveBackFreeHeap(0);
}

void CModelviewerDoc::RegisterGLContexts(EglContext* context3d, EglContext* context2d) {
  // The 2D context is created sharing the 3D one (ShareContextFor2D), so registering only
  // records them; there is nothing left to pair afterwards.
  if (context3d) context3d_ = context3d;
  if (context2d) context2d_ = context2d;
}

const EglContext* CModelviewerDoc::ShareContextFor2D() {
  if (!context3d_ && modelView_ && modelView_->frame().EnsureContext()) context3d_ = modelView_->frame().context();
  return context3d_;
}

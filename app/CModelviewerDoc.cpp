#include "app/CModelviewerDoc.h"

#include "core/PMdoc.h"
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
  if (patternView_) patternView_->OnUpdate(hint);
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

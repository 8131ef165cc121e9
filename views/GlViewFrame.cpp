#include "views/GlViewFrame.h"

#include <GL/gl.h>

GlViewFrame::GlViewFrame(Hooks hooks, ShareProvider share)
    : hooks_(std::move(hooks)), share_(std::move(share)) {}

GlViewFrame::~GlViewFrame() { Release(); }

void GlViewFrame::Release() {
  if (context_ && context_->MakeCurrent()) {
    target_.Release();
    EglContext::ReleaseCurrent();
  } else {
    target_.Release();
  }
  context_.reset();
  width_ = height_ = 0;
  frameDone_ = keyHeld_ = false;
}

void GlViewFrame::Report(const wchar_t* text) {
  if (hooks_.report) hooks_.report(text);
}

bool GlViewFrame::EnsureContext() {
  if (context_) return true;
  const EglContext* partner = share_ ? share_() : nullptr;
  context_ = EglContext::Create(partner);
  if (!context_) return false;
  if (hooks_.contextCreated) hooks_.contextCreated(context_.get());
  return true;
}

bool GlViewFrame::MakeCurrent() { return context_ && context_->MakeCurrent(); }

void GlViewFrame::OnSize(int cx, int cy) {
  if (cx <= 0 || cy <= 0 || (cx == width_ && cy == height_)) return;
  width_ = cx;
  height_ = cy;
  targetFailed_ = false;
  // The context is made once, on the first size, and kept for every later size: textures and
  // display lists survive resizing.
  if (!EnsureContext()) {
    Report(L"Rendering Context Create Failed");
    return;
  }
  if (!context_->MakeCurrent()) {
    Report(L"wglMakeCurrent Failed");
    return;
  }
  EglContext::ReleaseCurrent();
  // The framebuffer and the surface follow at the next frame: a window being shown passes
  // through several sizes, and only the one that is drawn needs its pictures.
  if (hooks_.updateProjection) hooks_.updateProjection();
}

bool GlViewFrame::PrepareTarget() {
  if (target_.valid() && target_.width() == width_ && target_.height() == height_) return true;
  // A size whose surface could not be made is said once and not tried again until the next.
  if (targetFailed_) return false;
  frameDone_ = keyHeld_ = false;
  if (!target_.Resize(width_, height_)) {
    targetFailed_ = true;
    Report(L"DIB Create Failed");
    return false;
  }
  target_.Bind();
  if (hooks_.initGL) hooks_.initGL();
  return true;
}

bool GlViewFrame::Draw() {
  if (!context_ || width_ <= 0 || height_ <= 0) return false;
  if (!context_->MakeCurrent()) return false;
  if (!PrepareTarget()) {
    EglContext::ReleaseCurrent();
    return false;
  }
  target_.Bind();
  const bool keyed = static_cast<bool>(hooks_.frameKey);
  const std::uint64_t key = keyed ? hooks_.frameKey() : 0;
  if (keyed && keyHeld_ && key == key_ && target_.RestoreLastReadBack()) {
    ++reusedFrames_;
  } else {
    if (beforeRender_) beforeRender_();
    if (hooks_.render) hooks_.render();
    glFinish();
    target_.ReadBack();
    keyHeld_ = keyed;
    key_ = key;
    ++renderedFrames_;
  }
  EglContext::ReleaseCurrent();
  if (hooks_.overlays) {
    cairo_t* cr = cairo_create(target_.surface());
    hooks_.overlays(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target_.surface());
  }
  frameDone_ = true;
  return true;
}

bool GlViewFrame::HasFrame() const {
  return frameDone_ && target_.valid() && target_.width() == width_ && target_.height() == height_;
}

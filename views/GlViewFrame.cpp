#include "views/GlViewFrame.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

GlViewFrame::GlViewFrame(Hooks hooks, ShareProvider share)
    : hooks_(std::move(hooks)), share_(std::move(share)) {}

GlViewFrame::~GlViewFrame() { Release(); }

void GlViewFrame::Release() {
  // Freeing the target needs the context, not this frame's drawing state.
  if (shared_ && shared_->context->MakeCurrent()) {
    target_.Release();
    EglContext::ReleaseCurrent();
  } else {
    target_.Release();
  }
  if (shared_ && shared_->stateOf == this) shared_->stateOf = nullptr;
  shared_.reset();
  stateMade_ = false;
  width_ = height_ = 0;
  frameDone_ = keyHeld_ = false;
}

void GlViewFrame::Report(const wchar_t* text) {
  if (hooks_.report) hooks_.report(text);
}

bool GlViewFrame::EnsureContext() {
  if (shared_) return true;
  const EglContext* partner = share_ ? share_() : nullptr;
  // The frames' contexts, to find a partner's by its address.
  static std::vector<std::weak_ptr<Shared>> contexts;
  std::erase_if(contexts, [](const std::weak_ptr<Shared>& c) { return c.expired(); });
  if (partner) {
    for (const std::weak_ptr<Shared>& c : contexts) {
      std::shared_ptr<Shared> found = c.lock();
      if (found && found->context.get() == partner) {
        shared_ = std::move(found);
        break;
      }
    }
  }
  if (!shared_) {
    std::unique_ptr<EglContext> made = EglContext::Create(partner);
    if (!made) return false;
    shared_ = std::make_shared<Shared>();
    shared_->context = std::move(made);
    contexts.push_back(shared_);
  }
  if (hooks_.contextCreated) hooks_.contextCreated(shared_->context.get());
  return true;
}

bool GlViewFrame::MakeCurrent() {
  if (!shared_ || !shared_->context->MakeCurrent()) return false;
  TakeState();
  return true;
}

void GlViewFrame::TakeState() {
  Shared& s = *shared_;
  if (s.stateOf == this) return;
  // The defaults are kept on the attribute stacks from the first use on, with the window-system
  // framebuffer bound (the draw buffers saved and put back are that framebuffer's).
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (s.defaultsSaved) {
    glPopClientAttrib();
    glPopAttrib();
  }
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  const bool someoneDrew = s.defaultsSaved;
  s.defaultsSaved = true;
  s.stateOf = this;
  if (!someoneDrew) return;
  for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
    glMatrixMode(mode);
    glLoadIdentity();
  }
  if (target_.valid()) target_.Bind();
  if (stateMade_ && hooks_.initGL) hooks_.initGL();
}

void GlViewFrame::OnSize(int cx, int cy) {
  if (cx <= 0 || cy <= 0 || (cx == width_ && cy == height_)) return;
  width_ = cx;
  height_ = cy;
  targetFailed_ = drawFailed_ = false;
  // The context is made once, on the first size, and kept for every later size: textures and
  // display lists survive resizing.
  if (!EnsureContext()) {
    Report(L"Rendering Context Create Failed");
    return;
  }
  if (!MakeCurrent()) {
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
  stateMade_ = true;
  return true;
}

bool GlViewFrame::Draw() {
  if (!shared_ || width_ <= 0 || height_ <= 0 || drawFailed_) return false;
  if (!MakeCurrent()) return false;
  if (!PrepareTarget()) {
    EglContext::ReleaseCurrent();
    return false;
  }
  target_.Bind();
  try {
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
  } catch (...) {
    // A large document on a machine short of memory: the view has no frame, the document and
    // the program stay.
    DropFrame();
    EglContext::ReleaseCurrent();
    Report(L"DIB Create Failed");
    return false;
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

void GlViewFrame::DropFrame() {
  keyHeld_ = frameDone_ = false;
  drawFailed_ = true;
  try {
    if (hooks_.renderFailed) hooks_.renderFailed();
  } catch (...) {
  }
  // The surface goes too (its memory with it): the view shows no picture until it draws again.
  target_.Release();
}

void GlViewFrame::Failed() {
  // Said once: a view that failed already stays quiet until it may draw again.
  if (drawFailed_) return;
  if (MakeCurrent()) {
    DropFrame();
    EglContext::ReleaseCurrent();
  } else {
    keyHeld_ = frameDone_ = false;
    drawFailed_ = true;
  }
  Report(L"DIB Create Failed");
}

bool GlViewFrame::HasFrame() const {
  return frameDone_ && target_.valid() && target_.width() == width_ && target_.height() == height_;
}

// Draws into a framebuffer object with RGBA8 colour and 24-bit depth renderbuffers, then copies
// each frame into a Cairo RGB24 image surface of the same size. Resize always releases everything
// first, then builds the objects and undoes them on any failure, so valid() stays false. ReadBack
// fills readBack_ and flips its rows into the surface. RestoreLastReadBack repeats that copy from
// the kept bytes without touching GL.
#define GL_GLEXT_PROTOTYPES 1
#include "views/GlOffscreenTarget.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

GlOffscreenTarget::~GlOffscreenTarget() {
  // Without the owning context current the GL names cannot be deleted here; the view calls
  // Release with its context current before it lets the target go. The surface is ours alone.
  surface_.reset();
}

void GlOffscreenTarget::DeleteGlObjects() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (colour_) glDeleteRenderbuffers(1, &colour_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
  // Zeroed names make valid() false and keep a later call from deleting them again.
  fbo_ = colour_ = depth_ = 0;
}

void GlOffscreenTarget::Release() {
  DeleteGlObjects();
  surface_.reset();
  readBack_.clear();
  readBack_.shrink_to_fit();
  // With no bytes held, RestoreLastReadBack refuses until the next ReadBack.
  readBackHeld_ = false;
  width_ = height_ = 0;
}

bool GlOffscreenTarget::Resize(int width, int height) {
  Release();
  if (width <= 0 || height <= 0) return false;
  glGenFramebuffers(1, &fbo_);
  glGenRenderbuffers(1, &colour_);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, colour_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    DeleteGlObjects();
    return false;
  }
  surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) {
    surface_.reset();
    DeleteGlObjects();
    return false;
  }
  // Four bytes a pixel in unpadded rows (800 x 600 gives 1,920,000 bytes). The size_t cast keeps
  // the product from overflowing int.
  readBack_.resize(static_cast<std::size_t>(width) * height * 4);
  width_ = width;
  height_ = height;
  return true;
}

void GlOffscreenTarget::Bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glViewport(0, 0, width_, height_);
}

void GlOffscreenTarget::ReadBack() {
  if (!valid()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  // Alignment 4 with row length 0 packs rows at exactly width * 4 bytes, the layout the copy
  // assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // BGRA bytes are Cairo's native 32-bit pixels on a little-endian machine.
  glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, readBack_.data());
  readBackHeld_ = true;
  CopyReadBackToSurface();
}

bool GlOffscreenTarget::RestoreLastReadBack() {
  if (!valid() || !readBackHeld_) return false;
  CopyReadBackToSurface();
  return true;
}

void GlOffscreenTarget::CopyReadBackToSurface() {
  // Cairo needs a flush before its data is written directly, and mark_dirty afterwards.
  cairo_surface_flush(surface_.get());
  unsigned char* dst = cairo_image_surface_get_data(surface_.get());
  const int stride = cairo_image_surface_get_stride(surface_.get());
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
  // Rows are copied one at a time because the stride may exceed rowBytes. At height 600, surface
  // row 0 takes GL row 599.
  for (int y = 0; y < height_; ++y) {
    // GL's row 0 is the bottom row of the picture.
    const std::uint8_t* src = readBack_.data() + static_cast<std::size_t>(height_ - 1 - y) * rowBytes;
    std::memcpy(dst + static_cast<std::size_t>(y) * stride, src, rowBytes);
  }
  cairo_surface_mark_dirty(surface_.get());
}

#pragma once
// A view's offscreen frame: a framebuffer object (colour and depth renderbuffers) in the view's
// current OpenGL context, the read-back buffer and the Cairo image surface that receives each
// frame, top row first, for the overlays and the blit to the window.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

struct CairoSurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

class GlOffscreenTarget {
 public:
  GlOffscreenTarget() = default;
  ~GlOffscreenTarget();  // the GL objects need their context current (see Release)
  GlOffscreenTarget(const GlOffscreenTarget&) = delete;
  GlOffscreenTarget& operator=(const GlOffscreenTarget&) = delete;

  // (Re)creates the framebuffer, the read-back buffer and the surface at width x height with the
  // owning context current. False (and nothing kept) when the framebuffer is incomplete or the
  // surface cannot be made.
  bool Resize(int width, int height);
  // Binds the framebuffer and sets the viewport to it.
  void Bind() const;
  // Reads the framebuffer into the surface, flipping GL's bottom-up rows.
  void ReadBack();
  // Puts the picture of the last ReadBack into the surface again (the overlays drawn on it since
  // are gone); false when none was read at this size. Needs no context.
  bool RestoreLastReadBack();
  // Deletes the GL objects (context current) and the surface.
  void Release();

  bool valid() const { return fbo_ != 0 && surface_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  cairo_surface_t* surface() const { return surface_.get(); }

 private:
  void DeleteGlObjects();

  unsigned fbo_ = 0, colour_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
  // Copies the read-back rows into the surface, top row first.
  void CopyReadBackToSurface();

  std::vector<std::uint8_t> readBack_;
  bool readBackHeld_ = false;
  CairoSurfacePtr surface_;
};

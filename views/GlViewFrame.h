#pragma once
// The frame both views draw through: an offscreen OpenGL context (made on the first non-empty
// size, or the partner's when it has one), the framebuffer at client size, and each frame
// rendered, read back into a Cairo image surface and completed with overlays, ready to be
// blitted. Nothing here knows about windows, so it runs headless as well.
//
// The two views draw with one context rather than one each: Mesa's software renderer keeps the
// binned primitives of each context's last frames (tens of MB at a large model), so a second
// context held as much again. Each frame owns the context's drawing state while it uses it: when
// a frame takes the context from the other, the state goes back to the context's defaults and
// the frame's own set-up (initGL) is made again, which is the state its first frame began from.
//
// Rendering is most of a frame's time on the software renderer. A view that can tell what its
// picture is made from (the frame key) has the picture of its last frame kept: while the key
// stays the same, a new frame is that picture with the overlays drawn on it again.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/EglContext.h"
#include "views/GlOffscreenTarget.h"

class GlViewFrame {
 public:
  struct Hooks {
    std::function<void()> initGL;            // context current; after a new surface, before drawing on it
    std::function<void()> render;            // context current, framebuffer bound
    // Context current, before rendering: a value that changes whenever what `render` would draw
    // changes (unset: every frame is rendered).
    std::function<std::uint64_t()> frameKey;
    std::function<void(cairo_t*)> overlays;  // on the finished surface
    std::function<void()> updateProjection;  // after a size change, no context current
    std::function<void(EglContext*)> contextCreated;        // made or taken from the partner
    std::function<void(const std::wstring&)> report;        // failures, for a message box
    // Context current, after a frame failed while it was rendered (out of memory, say): what
    // the view keeps for drawing may be half made, and goes.
    std::function<void()> renderFailed;
  };
  // The partner's context, drawn with as well when it is a frame's (else one is made sharing
  // objects with it); null: none.
  using ShareProvider = std::function<const EglContext*()>;

  explicit GlViewFrame(Hooks hooks, ShareProvider share = {});
  // Sets the frame key after construction (the view that has one sets it once it is made).
  void SetFrameKey(std::function<std::uint64_t()> key) {
    hooks_.frameKey = std::move(key);
    keyHeld_ = false;
  }
  ~GlViewFrame();
  GlViewFrame(const GlViewFrame&) = delete;
  GlViewFrame& operator=(const GlViewFrame&) = delete;

  // Creates the context when there is none yet; true when one exists afterwards.
  bool EnsureContext();
  // A new client size: a 0 in either dimension or the same size changes nothing. The context
  // is made on the first size; the framebuffer and the surface of a size are made when it is
  // first drawn.
  void OnSize(int cx, int cy);
  // Renders one frame into the surface (made for the current size first); false (nothing
  // drawn) without a context or when the surface cannot be made. With a frame key equal to the
  // last frame's, the rendered picture is taken from that frame. A frame that fails while it is
  // rendered (out of memory, say) is said once, like a surface that cannot be made, and no frame
  // is drawn until the next size or Retry.
  bool Draw();
  // The next Draw renders again after a failed one (a new document, say).
  void Retry() { drawFailed_ = false; }
  // The view could not prepare what it draws (out of memory outside Draw): said and handled as
  // a frame that failed while it was rendered.
  void Failed();
  // The next frame is rendered whatever its key.
  void DropKeptPicture() { keyHeld_ = false; }
  // True when the surface holds a finished frame at the current size.
  bool HasFrame() const;
  // Runs before each frame that is rendered anew, the context current (tests, benchmarks).
  void SetBeforeRender(std::function<void()> f) { beforeRender_ = std::move(f); }
  // How many frames were rendered and how many took the kept picture (tests, benchmarks).
  int renderedFrames() const { return renderedFrames_; }
  int reusedFrames() const { return reusedFrames_; }
  // Makes the context current for work outside Draw; pair with EglContext::ReleaseCurrent().
  bool MakeCurrent();
  // Releases the surface and the context (also done by the destructor).
  void Release();

  EglContext* context() const { return shared_ ? shared_->context.get() : nullptr; }
  // The surface of the last frame drawn (null before the first).
  cairo_surface_t* surface() const { return target_.surface(); }
  int clientWidth() const { return width_; }
  int clientHeight() const { return height_; }

 private:
  void Report(const wchar_t* text);
  // A frame failed while it was prepared or rendered (the context current).
  void DropFrame();
  // The framebuffer and surface at the current size, made when missing (context current).
  bool PrepareTarget();

  Hooks hooks_;
  ShareProvider share_;
  // A context and the frame whose drawing state it holds (none: its defaults, or a frame gone).
  struct Shared {
    std::unique_ptr<EglContext> context;
    const GlViewFrame* stateOf = nullptr;
    bool defaultsSaved = false;
  };
  // Makes the context's drawing state this frame's (context current).
  void TakeState();

  std::shared_ptr<Shared> shared_;
  bool stateMade_ = false;  // initGL has run for this frame
  GlOffscreenTarget target_;
  int width_ = 0, height_ = 0;
  bool targetFailed_ = false;
  bool drawFailed_ = false;   // the last frame failed while it was rendered
  bool frameDone_ = false;    // the surface holds a finished frame at the target's size
  bool keyHeld_ = false;      // the kept picture was rendered under key_
  std::uint64_t key_ = 0;
  int renderedFrames_ = 0, reusedFrames_ = 0;
  std::function<void()> beforeRender_;
};

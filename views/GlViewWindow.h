#pragma once
// The window side of a view's GL frame: sizes the frame to the client area, paints by rendering
// a frame and blitting the finished surface, and never erases the background. A paint that no
// one asked for (the window uncovered by a menu, a tool tip or a dialog) blits the last frame
// again: only Refresh, a new size or a missing frame has a new one drawn. While a view is
// being sized, messages wait until the size event is over (a message box inside the toolkit's
// size handling would re-enter it): the user-interface services ask IsSizing().
//
// The toolkit sends the window's pixels to the screen once every view has painted. After a new
// size (a maximise, the splitter moved) a view that has a picture therefore paints that picture
// stretched to the new size at once, and renders the new frame after the paint, on its own,
// showing it as soon as it is done: each view's new picture reaches the screen as soon as it is
// ready instead of all of them when the slowest is.

#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>

#include "views/GlViewFrame.h"

class GlViewWindow : public wxWindow {
 public:
  GlViewWindow(wxWindow* parent, GlViewFrame::ShareProvider share,
               std::function<void(EglContext*)> contextCreated);
  ~GlViewWindow() override;

  // What the view does for an update hint; the frame redraws.
  virtual void OnUpdate(int hint);

  // Asks for a new frame at the next paint (every change to what the view shows comes here).
  void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;

  GlViewFrame& frame() { return *frame_; }

  // True while any view handles a size event.
  static bool IsSizing();
  // Marks a size event in progress (nests).
  class SizingScope {
   public:
    SizingScope();
    ~SizingScope();
    SizingScope(const SizingScope&) = delete;
    SizingScope& operator=(const SizingScope&) = delete;
  };
  // Runs after each paint that produced a frame.
  void SetAfterPaint(std::function<void()> f) { afterPaint_ = std::move(f); }

 protected:
  virtual void InitGL() {}
  virtual void Render() {}
  virtual void DrawOverlays(cairo_t*) {}
  virtual void UpdateProjection() {}
  // After each paint that showed a frame, drawn or kept.
  virtual void FrameShown() {}
  // Context current, after a frame failed while it was rendered: the arrays kept for drawing
  // go, made anew by the next frame.
  virtual void DropArrays() {}

 private:
  void OnSizeEvent(wxSizeEvent& event);
  void OnPaintEvent(wxPaintEvent& event);
  void OnEraseEvent(wxEraseEvent&) {}
  // Renders the frame of the new size after the paint that showed the old one stretched, and
  // shows it at once.
  void RenderResizedFrame();

  std::unique_ptr<GlViewFrame> frame_;
  std::function<void()> afterPaint_;
  bool frameWanted_ = true;
  bool resizedRenderPending_ = false;
};

#pragma once
// The window side of a view's GL frame: sizes the frame to the client area, paints by rendering
// a frame and blitting the finished surface, never erases the background, and shows the
// failures of a size change once, after the size event (a message box inside the toolkit's
// size handling would re-enter it).

#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "views/GlViewFrame.h"

class GlViewWindow : public wxWindow {
 public:
  GlViewWindow(wxWindow* parent, GlViewFrame::ShareProvider share,
               std::function<void(EglContext*)> contextCreated);
  ~GlViewWindow() override;

  // What the view does for an update hint; the frame redraws.
  virtual void OnUpdate(int hint);

  GlViewFrame& frame() { return *frame_; }
  // Runs after each paint that produced a frame.
  void SetAfterPaint(std::function<void()> f) { afterPaint_ = std::move(f); }

 protected:
  virtual void InitGL() {}
  virtual void Render() {}
  virtual void DrawOverlays(cairo_t*) {}
  virtual void UpdateProjection() {}

 private:
  void OnSizeEvent(wxSizeEvent& event);
  void OnPaintEvent(wxPaintEvent& event);
  void OnEraseEvent(wxEraseEvent&) {}
  void Report(const std::wstring& text);
  void FlushMessages();

  std::unique_ptr<GlViewFrame> frame_;
  std::vector<std::wstring> pending_;
  bool inSize_ = false;
  bool flushQueued_ = false;
  std::function<void()> afterPaint_;
};

#pragma once
// The 3D model view (left pane): the window around ModelViewCore. It feeds the core the
// window's mouse, key, timer and size events and draws its frames through the GL view frame;
// camera, drawing and picking live in the core's files.

#include <wx/timer.h>

#include <functional>

#include "views/GlViewWindow.h"
#include "views/ModelViewCore.h"
#include "views/ViewInput.h"

class CModelviewerView : public GlViewWindow {
 public:
  CModelviewerView(wxWindow* parent, GlViewFrame::ShareProvider share,
                   std::function<void(EglContext*)> contextCreated);
  ~CModelviewerView() override;

  void OnUpdate(int hint) override;

  // Turns the camera towards (targetX, targetY) degrees in 10 timer steps, the shorter way
  // round; a request while a turn runs is dropped. The 2D view's face check calls this.
  void StartTurnAnimation(double targetX, double targetY);
  void ResetView() { core_.ResetView(); }
  void UpdateProjection() override;
  void RebuildModelTextures() { core_.RebuildModelTextures(); }
  void ClearPicks() { core_.ClearPicks(); }
  // The perspective parameter p (PerspectiveFromSlider of the field-of-view slider), applied at once.
  void SetPerspective(double p) {
    core_.camera.perspective = p;
    core_.UpdateProjection();
  }

  // Where the view's own changes are announced (the document's UpdateAllViews); without it the
  // view updates only itself.
  void SetUpdateAllViews(std::function<void(int)> f) { updateAllViews_ = std::move(f); }
  // The 2D view, which takes the focus when the wheel turns over it.
  void SetPatternView(wxWindow* w) { patternView_ = w; }

  ModelViewCore& core() { return core_; }

 protected:
  void InitGL() override { core_.InitGL(); }
  void Render() override { core_.Render(); }
  void DropArrays() override { core_.DropArrays(); }
  void DrawOverlays(cairo_t* cr) override { core_.DrawSizeLabels(cr); }

 private:
  void OnMouseEvent(wxMouseEvent& e);
  void OnWheel(wxMouseEvent& e);
  void OnKey(wxKeyEvent& e);
  void OnTurnTimer(wxTimerEvent& e);

  ModelViewCore core_;
  ViewInput input_;
  wxTimer turnTimer_;
  std::function<void(int)> updateAllViews_;
  wxWindow* patternView_ = nullptr;
};

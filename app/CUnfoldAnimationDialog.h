#pragma once
// The fold animation panel (res/CUnfoldAnimationDialog.xrc): position and speed sliders, play
// and stop buttons with their icons and a close button, over a FoldAnimation driven by a 40 ms
// timer. Modeless; created hidden by the frame the first time the animation command needs it.
// The window's close box acts as its Close button.

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>

#include "app/FoldAnimation.h"

class wxSlider;

// What every stop from outside the panel does (opening, printing, the animation command):
// the panel hidden, then the animation stopped (the document's flag off, the 2D view back to
// select and move, the timer killed). Without a panel only the document's side is stopped.
void HideFoldAnimationPanel();

class CUnfoldAnimationDialog : public wxDialog {
 public:
  // `redraw` tells the views that the pose changed (hint 0 on the active document).
  CUnfoldAnimationDialog(wxWindow* parent, std::function<void()> redraw);
  ~CUnfoldAnimationDialog() override;

  // The panel made last that still exists (null before the first).
  static CUnfoldAnimationDialog* Current();

  // The document's animation on and the controls reset; the timer stays off.
  void StartAnimation();
  // The document's animation off, the 2D view back to select and move, the timer killed.
  void StopAnimation();

  FoldAnimation& logic() { return anim_; }
  bool IsTimerRunning() const { return timer_.IsRunning(); }

 private:
  void OnTimer(wxTimerEvent&);
  void OnClose();
  void WriteControls();

  FoldAnimation anim_;
  wxTimer timer_;
  wxSlider* position_ = nullptr;
  wxSlider* speed_ = nullptr;
  std::function<void()> redraw_;
};

/*
 * Builds the fold animation panel from its layout and wires its controls to a FoldAnimation. Play
 * starts a repeating timer and Stop pauses the animation and kills the timer. Each tick advances
 * the animation on the current document, redraws through the callback inside a
 * FoldAnimationStepScope, and copies position and speed back into the sliders. One file-wide
 * pointer records the panel so that Current and HideFoldAnimationPanel can reach it. Closing, by
 * button or close box, stops the animation, redraws once and only hides the panel.
 */
#include "app/CUnfoldAnimationDialog.h"

#include <wx/button.h>
#include <wx/slider.h>
#include <wx/xrc/xmlres.h>

#include "app/DisplayCommands.h"
#include "app/ResourceImages.h"
#include "res/xrc/XrcResources.h"
#include "core/PMdoc.h"

namespace {
CUnfoldAnimationDialog* g_animationPanel = nullptr;
constexpr int kPlayIcon = 349, kStopIcon = 352;
}  // namespace

CUnfoldAnimationDialog::CUnfoldAnimationDialog(wxWindow* parent, std::function<void()> redraw)
    : timer_(this), redraw_(std::move(redraw)) {
  LoadDialogLayout(*this, parent, "CUnfoldAnimationDialog");
  position_ = XRCCTRL(*this, "1269", wxSlider);
  speed_ = XRCCTRL(*this, "1242", wxSlider);
  auto* play = XRCCTRL(*this, "1270", wxButton);
  auto* stop = XRCCTRL(*this, "1271", wxButton);
  auto* close = XRCCTRL(*this, "wxID_OK", wxButton);
  // With any control missing the constructor returns here: no ranges, icons or bindings are set
  // and the panel is not registered as current.
  wxCHECK_RET(position_ && speed_ && play && stop && close, "the fold animation panel's layout is incomplete");
  // Position runs 0 to 100 in page steps of 10; speed takes the three indices 0, 1 and 2, passed
  // to SetSpeedIndex as they are.
  position_->SetRange(0, 100);
  position_->SetPageSize(10);
  speed_->SetRange(0, 2);
  play->SetBitmap(DialogIcon(kPlayIcon, 16));
  stop->SetBitmap(DialogIcon(kStopIcon, 16));
  Fit();
  g_animationPanel = this;

  play->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    anim_.Play();
    // The timer repeats every FoldAnimation::kTimerMs until Stop, a close, or a tick that finds
    // the document's animation off.
    timer_.Start(FoldAnimation::kTimerMs);
  });
  stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    anim_.Pause();
    timer_.Stop();
  });
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); });
  // The close box is the Close button: the animation never keeps running behind a hidden panel.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
  // Slider events come only from the user; a position set by the program sends none, and the
  // snap to the shown hundredth is made by the tick itself.
  position_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
    // The document is read as g_pmdoc at the moment of the event, not kept by the panel.
    anim_.SetPosition(position_->GetValue(), g_pmdoc);
    if (!redraw_) return;
    FoldAnimationStepScope step;
    redraw_();
  });
  speed_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { anim_.SetSpeedIndex(speed_->GetValue(), g_pmdoc); });
  Bind(wxEVT_TIMER, &CUnfoldAnimationDialog::OnTimer, this);
}

CUnfoldAnimationDialog::~CUnfoldAnimationDialog() {
  // Cleared only when it still points here, so destroying an older panel leaves a newer one
  // current.
  if (g_animationPanel == this) g_animationPanel = nullptr;
}

CUnfoldAnimationDialog* CUnfoldAnimationDialog::Current() { return g_animationPanel; }

void HideFoldAnimationPanel() {
  if (CUnfoldAnimationDialog* panel = CUnfoldAnimationDialog::Current()) {
    panel->Hide();
    panel->StopAnimation();
  } else {
    StopFoldAnimation(g_pmdoc);
  }
}

void CUnfoldAnimationDialog::StartAnimation() {
  anim_.Start(g_pmdoc);
  WriteControls();
}

void CUnfoldAnimationDialog::StopAnimation() {
  anim_.Stop(g_pmdoc);
  timer_.Stop();
}

void CUnfoldAnimationDialog::OnTimer(wxTimerEvent&) {
  // The timer stops itself once the document is gone or its animation flag was cleared elsewhere.
  if (!g_pmdoc || !g_pmdoc->animRunning) {
    timer_.Stop();
    return;
  }
  // When Tick reports false, this tick ends with no redraw and no slider update.
  if (!anim_.Tick(g_pmdoc)) return;
  if (redraw_) {
    FoldAnimationStepScope step;
    redraw_();
  }
  WriteControls();
}

void CUnfoldAnimationDialog::OnClose() {
  StopAnimation();
  // One redraw of the stopped pose, outside a step scope, before the panel goes out of sight.
  if (redraw_) redraw_();
  Hide();
}

void CUnfoldAnimationDialog::WriteControls() {
  if (!position_ || !speed_) return;
  position_->SetValue(anim_.position());
  speed_->SetValue(anim_.speedIndex());
}

#include "app/CUnfoldAnimationDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "core/PMdoc.h"

CUnfoldAnimationDialog::CUnfoldAnimationDialog(wxWindow* parent, std::function<void()> redraw)
    : wxDialog(parent, wxID_ANY, wxString(L"展開アニメーション"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX),
      timer_(this),
      redraw_(std::move(redraw)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  position_ = new wxSlider(this, wxID_ANY, 0, 0, 100, wxDefaultPosition, wxSize(240, -1));
  position_->SetPageSize(10);
  top->Add(position_, 0, wxEXPAND | wxALL, 6);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* play = new wxButton(this, wxID_ANY, wxString(L"▶"), wxDefaultPosition, wxSize(40, -1));
  auto* stop = new wxButton(this, wxID_ANY, wxString(L"■"), wxDefaultPosition, wxSize(40, -1));
  row->Add(play, 0, wxRIGHT, 4);
  row->Add(stop, 0, wxRIGHT, 12);
  row->Add(new wxStaticText(this, wxID_ANY, wxString(L"速度")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  speed_ = new wxSlider(this, wxID_ANY, 0, 0, 2, wxDefaultPosition, wxSize(80, -1));
  row->Add(speed_, 0, wxALIGN_CENTER_VERTICAL);
  top->Add(row, 0, wxLEFT | wxRIGHT, 6);
  auto* close = new wxButton(this, wxID_OK, wxString(L"閉じる"));
  top->Add(close, 0, wxALIGN_RIGHT | wxALL, 6);
  SetSizerAndFit(top);

  play->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    anim_.Play();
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
    anim_.SetPosition(position_->GetValue(), g_pmdoc);
    if (redraw_) redraw_();
  });
  speed_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { anim_.SetSpeedIndex(speed_->GetValue(), g_pmdoc); });
  Bind(wxEVT_TIMER, &CUnfoldAnimationDialog::OnTimer, this);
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
  if (!g_pmdoc || !g_pmdoc->animRunning) {
    timer_.Stop();
    return;
  }
  if (!anim_.Tick(g_pmdoc)) return;
  if (redraw_) redraw_();
  WriteControls();
}

void CUnfoldAnimationDialog::OnClose() {
  StopAnimation();
  if (redraw_) redraw_();
  Hide();
}

void CUnfoldAnimationDialog::WriteControls() {
  position_->SetValue(anim_.position());
  speed_->SetValue(anim_.speedIndex());
}

/*
 * Builds the drawing-settings dialog and sends each control change through the RenderSettingsLogic
 * functions, then repaints the views through the updateAllViews callback. Radio changes read all
 * five values with Read and pass them to ApplyRenderRadios. The separation slider goes to
 * ApplySeparation, whose result decides whether to repaint. The field-of-view slider passes its
 * value and the setPerspective callback to ApplyFieldOfView. Reset shows the values returned by
 * ResetRenderSettings through SetValues. SetValues also ties the separation slider's enable state
 * to whether the global document has a pattern.
 */
#include "app/CRenderSettingDialog.h"

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "core/PMdoc.h"

// Both callbacks are moved into members. An empty updateAllViews makes Redraw do nothing, while
// setPerspective is passed on as it stands to the logic functions.
CRenderSettingDialog::CRenderSettingDialog(wxWindow* parent, std::function<void(int)> updateAllViews,
                                           std::function<void(double)> setPerspective)
    : wxDialog(parent, wxID_ANY, wxString(L"描画設定"), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX),
      updateAllViews_(std::move(updateAllViews)),
      setPerspective_(std::move(setPerspective)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  const wxString faces[] = {wxString(L"色とテクスチャ"), wxString(L"白塗り"), wxString(L"擬似陰影")};
  const wxString edges[] = {wxString(L"カラー"), wxString(L"黒")};
  const wxString lights[] = {"ON", "OFF"};
  // One column per box (last argument 1), so the choices stack vertically; each box's selection
  // index is the value RenderSettingsValues carries, 0..2 for faces and 0..1 for edges and
  // lighting.
  face_ = new wxRadioBox(this, wxID_ANY, wxString(L"面"), wxDefaultPosition, wxDefaultSize, 3, faces, 1);
  edge_ = new wxRadioBox(this, wxID_ANY, wxString(L"辺"), wxDefaultPosition, wxDefaultSize, 2, edges, 1);
  lighting_ = new wxRadioBox(this, wxID_ANY, wxString(L"照光"), wxDefaultPosition, wxDefaultSize, 2, lights, 1);
  // The toolkit makes a radio box just as wide as its longest label, which then touches the
  // box's right side: each gets some room there.
  for (wxRadioBox* r : {face_, edge_, lighting_}) r->SetMinSize(r->GetBestSize() + FromDIP(wxSize(12, 0)));
  auto* radios = new wxBoxSizer(wxHORIZONTAL);
  radios->Add(face_, 0, wxALL, 4);
  radios->Add(edge_, 0, wxALL, 4);
  radios->Add(lighting_, 0, wxALL, 4);
  top->Add(radios);
  auto* sepBox = new wxStaticBoxSizer(wxHORIZONTAL, this, wxString(L"切開部の分離間隔(展開後)"));
  // Starts at 1 in the range 0..9, as a child of the static box like the other controls of that
  // sizer; SetValues at the end of the constructor replaces the start value.
  separation_ = new wxSlider(sepBox->GetStaticBox(), wxID_ANY, 1, 0, 9, wxDefaultPosition, wxSize(200, -1),
                             wxSL_HORIZONTAL, wxDefaultValidator, "1226");
  sepBox->Add(new wxStaticText(sepBox->GetStaticBox(), wxID_ANY, wxString(L"小")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  sepBox->Add(separation_, 1, wxEXPAND);
  sepBox->Add(new wxStaticText(sepBox->GetStaticBox(), wxID_ANY, wxString(L"大")), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
  top->Add(sepBox, 0, wxEXPAND | wxALL, 4);
  auto* fovBox = new wxStaticBoxSizer(wxHORIZONTAL, this, wxString(L"視野角の調整"));
  // Range 0..100 with 25 as the start position, which the current settings overwrite at the end of
  // the constructor.
  fieldOfView_ = new wxSlider(fovBox->GetStaticBox(), wxID_ANY, 25, 0, 100, wxDefaultPosition, wxSize(200, -1),
                              wxSL_HORIZONTAL, wxDefaultValidator, "1242");
  fovBox->Add(fieldOfView_, 1, wxEXPAND);
  top->Add(fovBox, 0, wxEXPAND | wxALL, 4);
  auto* reset = new wxButton(this, wxID_ANY, wxString(L"リセット"));
  top->Add(reset, 0, wxALIGN_RIGHT | wxALL, 4);
  SetSizerAndFit(top);

  // One handler for all three boxes: it always applies the whole set read back from the controls,
  // so a change in one box also re-applies the other boxes' current selections.
  for (wxRadioBox* r : {face_, edge_, lighting_})
    r->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) {
      ApplyRenderRadios(Read());
      Redraw();
    });
  separation_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
    // Only a true result from ApplySeparation repaints; the slider passes its integer position
    // 0..9.
    if (ApplySeparation(g_pmdoc, separation_->GetValue())) Redraw();
  });
  fieldOfView_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
    ApplyFieldOfView(fieldOfView_->GetValue(), setPerspective_);
    Redraw();
  });
  reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    SetValues(ResetRenderSettings(g_pmdoc, setPerspective_));
    Redraw();
  });
  // Hiding without Skip keeps the window from being destroyed, so the member pointers stay valid
  // for later SetValues and EnableSeparation calls.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });
  SetValues(CurrentRenderSettings());
}

void CRenderSettingDialog::SetValues(const RenderSettingsValues& v) {
  face_->SetSelection(v.faceMode);
  edge_->SetSelection(v.edgeMode);
  lighting_->SetSelection(v.lighting);
  separation_->SetValue(v.separation);
  fieldOfView_->SetValue(v.fieldOfView);
  // The values carry no enable state, so it is recomputed from the document on every call.
  FollowPattern();
}

void CRenderSettingDialog::EnableSeparation(bool enable) {
  separation_->Enable(enable);
  // Repaints the whole dialog so the slider's greyed or active look shows at once.
  Refresh();
}

bool CRenderSettingDialog::separationEnabled() const { return separation_->IsEnabled(); }

// With no global document, or one whose sheet is unset, the slider is disabled.
void CRenderSettingDialog::FollowPattern() { separation_->Enable(g_pmdoc && g_pmdoc->sheet); }

RenderSettingsValues CRenderSettingDialog::Read() const {
  RenderSettingsValues v;
  v.faceMode = face_->GetSelection();
  v.edgeMode = edge_->GetSelection();
  v.lighting = lighting_->GetSelection();
  v.separation = separation_->GetValue();
  v.fieldOfView = fieldOfView_->GetValue();
  return v;
}

void CRenderSettingDialog::Redraw() {
  // Hint 0 is passed on every repaint.
  if (updateAllViews_) updateAllViews_(0);
}

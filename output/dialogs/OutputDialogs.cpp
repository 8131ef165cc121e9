/*
 * Windows over the field structs that the caller passes in. Each dialog loads its layout by class
 * name and records whether that worked, and DoModal returns false at once when it did not.
 * Otherwise DoModal copies the fields into the controls and binds handlers that re-read the
 * controls and recompute which ones are enabled as the user changes them. It then shows the window
 * modally and, on OK, copies the controls back. Dialogs with a TryOk hook it onto the OK button,
 * so the window closes only when TryOk accepts, and call it once more after the modal loop ends.
 */
#include "output/dialogs/OutputDialogs.h"

#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "res/xrc/XrcResources.h"
#include "core/CPaper.h"
#include "platform/UiServices.h"

// The layout is looked up by the class's name; only DoModal checks loaded_, so Read and Enable
// must not run on a dialog whose layout failed to load.
CConfigPaperAndPrintDailog_ZENTA::CConfigPaperAndPrintDailog_ZENTA(wxWindow* parent, PrintSettingsFields& fields)
    : fields_(fields) {
  loaded_ = LoadDialogLayout(*this, parent, "CConfigPaperAndPrintDailog_ZENTA");
}

// Checkboxes and the radio button become 1 or 0, and each choice gives its selection index, which
// is wxNOT_FOUND when nothing is selected. This also runs on every refresh, so the fields follow
// the controls while the dialog is open.
void CConfigPaperAndPrintDailog_ZENTA::Read() {
  fields_.noLines = XRCCTRL(*this, "1264", wxCheckBox)->GetValue() ? 1 : 0;
  fields_.pageNumbers = XRCCTRL(*this, "1018", wxCheckBox)->GetValue() ? 1 : 0;
  fields_.lineWidth = XRCCTRL(*this, "1043", wxChoice)->GetSelection();
  fields_.resolution = XRCCTRL(*this, "1069", wxChoice)->GetSelection();
  // DoModal ticks "1034" for a nonzero lineMode and "1029" otherwise, so reading "1034" alone
  // gives the mode back.
  fields_.lineMode = XRCCTRL(*this, "1034", wxRadioButton)->GetValue() ? 1 : 0;
  fields_.darkness = XRCCTRL(*this, "1037", wxSlider)->GetValue();
}

// The enablement comes from predicates of the fields, not from the controls, so Read has to run
// first for it to reflect what the user just changed.
void CConfigPaperAndPrintDailog_ZENTA::Enable() {
  XRCCTRL(*this, "1037", wxSlider)->Enable(fields_.DarknessEnabled());
  XRCCTRL(*this, "1029", wxRadioButton)->Enable(fields_.LineChoicesEnabled());
  XRCCTRL(*this, "1034", wxRadioButton)->Enable(fields_.LineChoicesEnabled());
  XRCCTRL(*this, "1043", wxChoice)->Enable(fields_.LineChoicesEnabled());
}

bool CConfigPaperAndPrintDailog_ZENTA::DoModal() {
  if (!loaded_) return false;
  XRCCTRL(*this, "1264", wxCheckBox)->SetValue(fields_.noLines != 0);
  XRCCTRL(*this, "1018", wxCheckBox)->SetValue(fields_.pageNumbers != 0);
  // A stored index outside 0..9 (or 0..3 for the resolution below) shows no selection instead;
  // unless the user picks one, Read then gives wxNOT_FOUND back.
  XRCCTRL(*this, "1043", wxChoice)->SetSelection(fields_.lineWidth >= 0 && fields_.lineWidth <= 9 ? fields_.lineWidth : wxNOT_FOUND);
  XRCCTRL(*this, "1069", wxChoice)->SetSelection(fields_.resolution >= 0 && fields_.resolution <= 3 ? fields_.resolution : wxNOT_FOUND);
  XRCCTRL(*this, fields_.lineMode ? "1034" : "1029", wxRadioButton)->SetValue(true);
  // A darkness of 14 is shown as 10, and is stored as 10 if the dialog is confirmed.
  XRCCTRL(*this, "1037", wxSlider)->SetValue(std::clamp(fields_.darkness, 0, 10));
  Enable();
  // Only the checkbox and the two radio buttons refresh; the choices and the slider have no
  // handler.
  auto refresh = [this](wxCommandEvent&) {
    Read();
    Enable();
  };
  XRCCTRL(*this, "1264", wxCheckBox)->Bind(wxEVT_CHECKBOX, refresh);
  XRCCTRL(*this, "1029", wxRadioButton)->Bind(wxEVT_RADIOBUTTON, refresh);
  XRCCTRL(*this, "1034", wxRadioButton)->Bind(wxEVT_RADIOBUTTON, refresh);
  Fit();
  CentreOnParent();
  if (ShowModal() != wxID_OK) return false;
  // This final Read is what copies the choices and the slider into the fields.
  Read();
  return true;
}

CConfigCutTombo::CConfigCutTombo(wxWindow* parent, CutMarkFields& fields, bool inch) : fields_(fields), inch_(inch) {
  loaded_ = LoadDialogLayout(*this, parent, "CConfigCutTombo");
}

// The five size texts are filled and read back through one table of control name and string
// member, so both directions stay paired; the texts are copied as typed, with no parsing here.
bool CConfigCutTombo::DoModal() {
  if (!loaded_) return false;
  struct Field {
    const char* name;
    std::wstring* text;
  };
  const Field fields[] = {{"1177", &fields_.size}, {"1175", &fields_.left}, {"1167", &fields_.top},
                          {"1172", &fields_.right}, {"1169", &fields_.bottom}};
  // ChangeValue, unlike SetValue, sends no text event, so filling the fields runs no handler.
  for (const Field& f : fields) XRCCTRL(*this, f.name, wxTextCtrl)->ChangeValue(wxString(*f.text));
  // Ids above the toolkit's range are named with a letter in front.
  for (const char* unit : {"u32959", "u32961", "u32963", "u32965", "u32966"})
    XRCCTRL(*this, unit, wxStaticText)->SetLabel(inch_ ? wxS("in") : wxS("mm"));
  // The mark types with their pictures: cells 0, 1 and 2 of the strip, magenta see-through.
  auto* types = XRCCTRL(*this, "1274", wxBitmapComboBox);
  const std::vector<wxBitmap> pictures = LoadImageStrip("bitmap369", 18, wxColour(255, 0, 255));
  types->Clear();
  const wxString names[] = {wxS("Off"), wxS("Type 1"), wxS("Type 2")};
  for (std::size_t i = 0; i < std::size(names); ++i)
    types->Append(names[i], i < pictures.size() ? pictures[i] : wxNullBitmap);
  // A type outside 0..2 shows no selection; confirming without picking one stores wxNOT_FOUND.
  types->SetSelection(fields_.type >= 0 && fields_.type <= 2 ? fields_.type : wxNOT_FOUND);
  Fit();
  CentreOnParent();
  // On Cancel nothing is written back, so the caller's fields keep their values.
  if (ShowModal() != wxID_OK) return false;
  for (const Field& f : fields) *f.text = XRCCTRL(*this, f.name, wxTextCtrl)->GetValue().ToStdWstring();
  fields_.type = types->GetSelection();
  return true;
}

// --- shrink for cutting ----------------------------------------------------------------------

CScaleForZENTADialog::CScaleForZENTADialog(wxWindow* parent, int percent) : percent_(percent) {
  loaded_ = LoadDialogLayout(*this, parent, "CScaleForZENTADialog");
}

// CheckShrinkPercent judges the typed text; a result without a percent carries the message shown,
// and percent_ keeps its previous value.
bool CScaleForZENTADialog::TryOk() {
  const ShrinkCheck check = CheckShrinkPercent(XRCCTRL(*this, "1056", wxTextCtrl)->GetValue().ToStdWstring());
  if (!check.percent) {
    ShowMessage(check.message);
    return false;
  }
  percent_ = *check.percent;
  return true;
}

bool CScaleForZENTADialog::DoModal() {
  if (!loaded_) return false;
  auto* text = XRCCTRL(*this, "1056", wxTextCtrl);
  auto* spin = XRCCTRL(*this, "1053", wxSpinButton);
  // The text shows percent_ as it is while the spin is clamped: a starting 120 shows "120" beside
  // a spin at 100.
  text->ChangeValue(wxString::Format("%d", percent_));
  spin->SetRange(50, 100);
  spin->SetValue(std::clamp(percent_, 50, 100));
  // The spin writes through ChangeValue, which raises no text event, so the text handler below is
  // not re-entered.
  spin->Bind(wxEVT_SPIN, [text](wxSpinEvent& e) { text->ChangeValue(wxString::Format("%d", e.GetPosition())); });
  // Typed digits move the spin control with them, so its arrows start from what is shown.
  text->Bind(wxEVT_TEXT, [text, spin](wxCommandEvent&) {
    long v = 0;
    // Text that is not a whole number in 50..100 leaves the spin where it was; TryOk judges the
    // text itself.
    if (text->GetValue().ToLong(&v) && v >= 50 && v <= 100) spin->SetValue(static_cast<int>(v));
  });
  // Handlers bound here run before the dialog's own OK handling, which ends the modal loop;
  // skipping only on success keeps the dialog open on a refused value.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    if (TryOk()) e.Skip();
  }, wxID_OK);
  Fit();
  CentreOnParent();
  // After the loop TryOk takes percent_ from the text as it stood at close, and false comes back
  // if that text is refused.
  return ShowModal() == wxID_OK && TryOk();
}

// --- cut line kinds ----------------------------------------------------------------------------

CSelectCutLineTypeDialogZENTA::CSelectCutLineTypeDialogZENTA(wxWindow* parent, CutLineTypeFields& fields)
    : fields_(fields) {
  loaded_ = LoadDialogLayout(*this, parent, "CSelectCutLineTypeDialogZENTA");
}

void CSelectCutLineTypeDialogZENTA::Read() {
  fields_.cut = XRCCTRL(*this, "1259", wxCheckBox)->GetValue() ? 1 : 0;
  fields_.mountain = XRCCTRL(*this, "1085", wxCheckBox)->GetValue() ? 1 : 0;
  fields_.valley = XRCCTRL(*this, "1087", wxCheckBox)->GetValue() ? 1 : 0;
  fields_.straight = XRCCTRL(*this, "1262", wxCheckBox)->GetValue() ? 1 : 0;
}

// StraightEnabled is computed from the fields, so Read must run before this.
void CSelectCutLineTypeDialogZENTA::Enable() {
  XRCCTRL(*this, "1262", wxCheckBox)->Enable(fields_.StraightEnabled());
}

// Reads first so CheckOk sees the current ticks; an empty message means accepted.
bool CSelectCutLineTypeDialogZENTA::TryOk() {
  Read();
  const std::wstring message = fields_.CheckOk();
  if (message.empty()) return true;
  ShowMessage(message);
  return false;
}

bool CSelectCutLineTypeDialogZENTA::DoModal() {
  if (!loaded_) return false;
  XRCCTRL(*this, "1259", wxCheckBox)->SetValue(fields_.cut != 0);
  XRCCTRL(*this, "1085", wxCheckBox)->SetValue(fields_.mountain != 0);
  XRCCTRL(*this, "1087", wxCheckBox)->SetValue(fields_.valley != 0);
  XRCCTRL(*this, "1262", wxCheckBox)->SetValue(fields_.straight != 0);
  Enable();
  auto refresh = [this](wxCommandEvent&) {
    Read();
    Enable();
  };
  // Only the two fold checks trigger a refresh; ticking the cut or straight check re-reads nothing
  // until OK.
  XRCCTRL(*this, "1085", wxCheckBox)->Bind(wxEVT_CHECKBOX, refresh);
  XRCCTRL(*this, "1087", wxCheckBox)->Bind(wxEVT_CHECKBOX, refresh);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    if (TryOk()) e.Skip();
  }, wxID_OK);
  Fit();
  CentreOnParent();
  if (ShowModal() != wxID_OK) return false;
  // Brings the cut and straight checks, which have no handler, into the fields.
  Read();
  return true;
}

// --- page of a direct cut ---------------------------------------------------------------------

CCutPageDialog::CCutPageDialog(wxWindow* parent, int pageCount) : pageCount_(pageCount) {
  loaded_ = LoadDialogLayout(*this, parent, "CCutPageDialog");
}

// pageIndex_ changes only when CutPageCanConfirm accepts the count and selection; a refusal shows
// no message and keeps the dialog open.
bool CCutPageDialog::TryOk() {
  const int selection = XRCCTRL(*this, "1076", wxChoice)->GetSelection();
  if (!CutPageCanConfirm(pageCount_, selection)) return false;
  pageIndex_ = selection;
  return true;
}

// Edits a copy of the global cut settings and stores it back only when the nested dialog is
// confirmed, so cancelling it changes nothing.
void CCutPageDialog::OnLineKinds() {
  CutLineTypeFields fields = CutLineTypeFields::FromGlobals();
  CSelectCutLineTypeDialogZENTA dialog(this, fields);
  if (dialog.DoModal()) fields.StoreToGlobals();
}

bool CCutPageDialog::DoModal() {
  if (!loaded_) return false;
  auto* list = XRCCTRL(*this, "1076", wxChoice);
  for (const std::wstring& item : CutPageChoices(pageCount_)) list->Append(wxString(item));
  // The first page is preselected whenever there is one, so OK needs no pick.
  if (pageCount_ >= 1) list->SetSelection(0);
  // Nothing to cut: the list stays empty and OK cannot be pressed.
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(pageCount_ >= 1);
  XRCCTRL(*this, "1099", wxButton)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLineKinds(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    if (TryOk()) e.Skip();
  }, wxID_OK);
  Fit();
  CentreOnParent();
  return ShowModal() == wxID_OK && TryOk();
}

// --- the editing edition's paper and print dialog ----------------------------------------------

namespace {
// The stored paperIndex is a position in this array; Write falls back to the first entry for an
// index outside 0..11.
const wchar_t* const kPaperNames[12] = {L"A4", L"A3", L"A2", L"A1", L"Letter", L"legal",
                                        L"B5", L"B4", L"B3", L"B2", L"B1", L"その他"};
// Four entries, matching the 0..3 range Write accepts for the resolution.
const wchar_t* const kResolutionNames[4] = {L"最高解像度", L"高解像度", L"中解像度", L"低解像度"};
}  // namespace

// The choices are filled once, here, so that Write can select by index each time it runs; after a
// failed load nothing else is touched.
CConfigPaperAndPrintDialog::CConfigPaperAndPrintDialog(wxWindow* parent, PaperDialogFields& fields,
                                                       const CPaper& paper, bool inch)
    : fields_(fields), paper_(paper), inch_(inch) {
  loaded_ = LoadDialogLayout(*this, parent, "CConfigPaperAndPrintDialog");
  if (!loaded_) return;
  for (const wchar_t* name : kPaperNames) XRCCTRL(*this, "1009", wxChoice)->Append(wxString(name));
  for (const wchar_t* name : kResolutionNames) XRCCTRL(*this, "1069", wxChoice)->Append(wxString(name));
  for (const char* unit : {"unitWidth", "unitHeight"})
    XRCCTRL(*this, unit, wxStaticText)->SetLabel(inch_ ? wxS("in") : wxS("mm"));
  // The width, height, side margin and top margin texts take at most ten characters.
  for (const char* name : {"1027", "1041", "1012", "1013"}) XRCCTRL(*this, name, wxTextCtrl)->SetMaxLength(10);
}

void CConfigPaperAndPrintDialog::Read() {
  fields_.paperIndex = XRCCTRL(*this, "1009", wxChoice)->GetSelection();
  fields_.orientation = XRCCTRL(*this, "1011", wxRadioButton)->GetValue() ? 1 : 0;
  fields_.widthText = XRCCTRL(*this, "1027", wxTextCtrl)->GetValue().ToStdWstring();
  fields_.heightText = XRCCTRL(*this, "1041", wxTextCtrl)->GetValue().ToStdWstring();
  fields_.sideMarginText = XRCCTRL(*this, "1012", wxTextCtrl)->GetValue().ToStdWstring();
  fields_.topMarginText = XRCCTRL(*this, "1013", wxTextCtrl)->GetValue().ToStdWstring();
  fields_.lineMode = XRCCTRL(*this, "1034", wxRadioButton)->GetValue() ? 1 : 0;
  fields_.darkness = XRCCTRL(*this, "1037", wxSlider)->GetValue();
  fields_.pageNumbers = XRCCTRL(*this, "1018", wxCheckBox)->GetValue() ? 1 : 0;
  fields_.alignmentMarks = XRCCTRL(*this, "1022", wxCheckBox)->GetValue() ? 1 : 0;
  fields_.resolution = XRCCTRL(*this, "1069", wxChoice)->GetSelection();
  fields_.lineWidth = XRCCTRL(*this, "1043", wxChoice)->GetSelection();
}

// The inverse of Read, and also where enablement follows the fields: the size texts become
// read-only and the slider disabled according to the fields' predicates.
void CConfigPaperAndPrintDialog::Write() {
  // The paper falls back to the first entry, while the resolution and line width show no selection
  // when out of range.
  XRCCTRL(*this, "1009", wxChoice)->SetSelection(fields_.paperIndex >= 0 && fields_.paperIndex < 12 ? fields_.paperIndex : 0);
  XRCCTRL(*this, fields_.orientation ? "1011" : "1010", wxRadioButton)->SetValue(true);
  auto* width = XRCCTRL(*this, "1027", wxTextCtrl);
  auto* height = XRCCTRL(*this, "1041", wxTextCtrl);
  width->ChangeValue(wxString(fields_.widthText));
  height->ChangeValue(wxString(fields_.heightText));
  width->SetEditable(fields_.SizeEditable());
  height->SetEditable(fields_.SizeEditable());
  XRCCTRL(*this, "1012", wxTextCtrl)->ChangeValue(wxString(fields_.sideMarginText));
  XRCCTRL(*this, "1013", wxTextCtrl)->ChangeValue(wxString(fields_.topMarginText));
  XRCCTRL(*this, fields_.lineMode ? "1034" : "1029", wxRadioButton)->SetValue(true);
  auto* slider = XRCCTRL(*this, "1037", wxSlider);
  slider->SetValue(std::clamp(fields_.darkness, 0, 10));
  slider->Enable(fields_.DarknessEnabled());
  XRCCTRL(*this, "1018", wxCheckBox)->SetValue(fields_.pageNumbers != 0);
  XRCCTRL(*this, "1022", wxCheckBox)->SetValue(fields_.alignmentMarks != 0);
  XRCCTRL(*this, "1069", wxChoice)->SetSelection(fields_.resolution >= 0 && fields_.resolution <= 3 ? fields_.resolution : wxNOT_FOUND);
  XRCCTRL(*this, "1043", wxChoice)->SetSelection(fields_.lineWidth >= 0 && fields_.lineWidth <= 9 ? fields_.lineWidth : wxNOT_FOUND);
}

// Reads first so edits in other controls survive the Write that rewrites them all; ChoosePaper
// updates the fields from the index, the custom paper and the unit.
void CConfigPaperAndPrintDialog::OnPaperChosen() {
  Read();
  fields_.ChoosePaper(fields_.paperIndex, paper_, inch_);
  Write();
}

// CheckOk judges the fields against paper_ and inch_; a non-empty message is shown and keeps the
// dialog open.
bool CConfigPaperAndPrintDialog::TryOk() {
  Read();
  const std::wstring message = fields_.CheckOk(paper_, inch_);
  if (message.empty()) return true;
  ShowMessage(message);
  return false;
}

bool CConfigPaperAndPrintDialog::DoModal() {
  if (!loaded_) return false;
  Write();
  XRCCTRL(*this, "1009", wxChoice)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnPaperChosen(); });
  // Re-applying the fields through Write is how a switch of line mode updates the slider's
  // enablement.
  auto refresh = [this](wxCommandEvent&) {
    Read();
    Write();
  };
  XRCCTRL(*this, "1029", wxRadioButton)->Bind(wxEVT_RADIOBUTTON, refresh);
  XRCCTRL(*this, "1034", wxRadioButton)->Bind(wxEVT_RADIOBUTTON, refresh);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    if (TryOk()) e.Skip();
  }, wxID_OK);
  Fit();
  CentreOnParent();
  return ShowModal() == wxID_OK && TryOk();
}

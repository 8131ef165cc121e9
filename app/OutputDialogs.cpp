/*
 * Two modal dialogs, each loaded from a named layout resource, that edit a fields object they hold
 * by reference: DoModal copies the fields into the controls, shows the dialog, and on OK copies
 * the controls back into the fields. A layout that failed to load makes DoModal return false
 * without showing anything. The print-settings dialog also re-reads its controls whenever a check
 * box or line radio button changes, so that its enabled controls follow the current choices.
 */
#include "app/OutputDialogs.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

#include "app/XrcResources.h"

CConfigPaperAndPrintDailog_ZENTA::CConfigPaperAndPrintDailog_ZENTA(wxWindow* parent, PrintSettingsFields& fields)
    : fields_(fields) {
  // Kept so that DoModal can refuse to run on a dialog whose controls were never created.
  loaded_ = LoadDialogLayout(*this, parent, "CConfigPaperAndPrintDailog_ZENTA");
}

void CConfigPaperAndPrintDailog_ZENTA::Read() {
  fields_.noLines = XRCCTRL(*this, "1264", wxCheckBox)->GetValue() ? 1 : 0;
  fields_.pageNumbers = XRCCTRL(*this, "1018", wxCheckBox)->GetValue() ? 1 : 0;
  fields_.lineWidth = XRCCTRL(*this, "1043", wxChoice)->GetSelection();
  fields_.resolution = XRCCTRL(*this, "1069", wxChoice)->GetSelection();
  // Only the 1034 button is read, so lineMode always comes back as 1 or 0.
  fields_.lineMode = XRCCTRL(*this, "1034", wxRadioButton)->GetValue() ? 1 : 0;
  fields_.darkness = XRCCTRL(*this, "1037", wxSlider)->GetValue();
}

void CConfigPaperAndPrintDailog_ZENTA::Enable() {
  // The fields' predicates decide what is enabled, so the fields must already hold the controls'
  // values, which is why every refresh runs Read first.
  XRCCTRL(*this, "1037", wxSlider)->Enable(fields_.DarknessEnabled());
  XRCCTRL(*this, "1029", wxRadioButton)->Enable(fields_.LineChoicesEnabled());
  XRCCTRL(*this, "1034", wxRadioButton)->Enable(fields_.LineChoicesEnabled());
  XRCCTRL(*this, "1043", wxChoice)->Enable(fields_.LineChoicesEnabled());
}

bool CConfigPaperAndPrintDailog_ZENTA::DoModal() {
  if (!loaded_) return false;
  XRCCTRL(*this, "1264", wxCheckBox)->SetValue(fields_.noLines != 0);
  XRCCTRL(*this, "1018", wxCheckBox)->SetValue(fields_.pageNumbers != 0);
  // An index outside 0..9 selects nothing, and Read then gets wxNOT_FOUND back; for example,
  // lineWidth 12 shows an empty choice.
  XRCCTRL(*this, "1043", wxChoice)->SetSelection(fields_.lineWidth >= 0 && fields_.lineWidth <= 9 ? fields_.lineWidth : wxNOT_FOUND);
  XRCCTRL(*this, "1069", wxChoice)->SetSelection(fields_.resolution >= 0 && fields_.resolution <= 3 ? fields_.resolution : wxNOT_FOUND);
  // Any nonzero lineMode selects 1034; zero selects 1029.
  XRCCTRL(*this, fields_.lineMode ? "1034" : "1029", wxRadioButton)->SetValue(true);
  // The slider only shows 0..10, so a stored 14 appears as 10.
  XRCCTRL(*this, "1037", wxSlider)->SetValue(std::clamp(fields_.darkness, 0, 10));
  Enable();
  // Bound after the controls are filled, so setting their values above raises no refresh.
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
  Read();
  return true;
}

CConfigCutTombo::CConfigCutTombo(wxWindow* parent, CutMarkFields& fields, bool inch) : fields_(fields), inch_(inch) {
  loaded_ = LoadDialogLayout(*this, parent, "CConfigCutTombo");
}

bool CConfigCutTombo::DoModal() {
  if (!loaded_) return false;
  struct Field {
    const char* name;
    std::wstring* text;
  };
  const Field fields[] = {{"1177", &fields_.size}, {"1175", &fields_.left}, {"1167", &fields_.top},
                          {"1172", &fields_.right}, {"1169", &fields_.bottom}};
  // ChangeValue fills the boxes without raising text events.
  for (const Field& f : fields) XRCCTRL(*this, f.name, wxTextCtrl)->ChangeValue(wxString(*f.text));
  // Ids above the toolkit's range are named with a letter in front.
  for (const char* unit : {"u32959", "u32961", "u32963", "u32965", "u32966"})
    XRCCTRL(*this, unit, wxStaticText)->SetLabel(inch_ ? wxS("in") : wxS("mm"));
  // Only types 0..2 are shown; any other value leaves the choice empty.
  XRCCTRL(*this, "1274", wxChoice)->SetSelection(fields_.type >= 0 && fields_.type <= 2 ? fields_.type : wxNOT_FOUND);
  Fit();
  CentreOnParent();
  if (ShowModal() != wxID_OK) return false;
  // Written back only on OK, so Cancel leaves every field as it was.
  for (const Field& f : fields) *f.text = XRCCTRL(*this, f.name, wxTextCtrl)->GetValue().ToStdWstring();
  fields_.type = XRCCTRL(*this, "1274", wxChoice)->GetSelection();
  return true;
}

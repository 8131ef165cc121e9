/*
 * Builds the dash dialog as one row of six labelled text fields above OK and Cancel.
 * EditDashPattern runs it: the pattern is turned into texts and shown, and the texts are read back
 * into the pattern only on OK.
 */
#include "app/CConfigDotLineDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/ProgramLanguage.h"
#include "app/SettingsSheetLogic.h"

CConfigDotLineDialog::CConfigDotLineDialog(wxWindow* parent)
    : wxDialog(parent, 159, wxString(L"破線のカスタマイズ")) {
  static const int kIds[6] = {1056, 1061, 1064, 1067, 1070, 1072};
  static const wchar_t* const kLabels[6] = {L"線分", L"間隔", L"線分", L"間隔", L"線分", L"間隔(mm)"};
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (int i = 0; i < 6; ++i) {
    row->Add(new wxStaticText(this, wxID_ANY, wxString(kLabels[i])), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    // Each field's window name is its control id in decimal, for example "1056" for the first
    // dash.
    fields_[i] = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, FromDIP(wxSize(48, -1)), 0,
                                wxDefaultValidator, wxString::Format("%d", kIds[i]));
    row->Add(fields_[i], 0, wxRIGHT, 4);
  }
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(row, 0, wxALL, 8);
  box->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_RIGHT | wxALL, 8);
  // Called before the fit, so the sizes take in the changed button labels.
  UseProgramButtonLabels(*this);
  SetSizerAndFit(box);
  CentreOnParent();
}

void CConfigDotLineDialog::SetTexts(const std::wstring (&texts)[6]) {
  // ChangeValue sets the text without sending a text-changed event.
  for (int i = 0; i < 6; ++i) fields_[i]->ChangeValue(wxString(texts[i]));
}

void CConfigDotLineDialog::GetTexts(std::wstring (&texts)[6]) const {
  for (int i = 0; i < 6; ++i) texts[i] = fields_[i]->GetValue().ToStdWstring();
}

bool EditDashPattern(wxWindow* parent, double (&pattern)[6], bool valley) {
  std::wstring texts[6];
  DashFieldTexts(pattern, texts);
  CConfigDotLineDialog dlg(parent);
  dlg.SetTexts(texts);
  // On Cancel the pattern is left untouched.
  if (dlg.ShowModal() != wxID_OK) return false;
  dlg.GetTexts(texts);
  ReadDashTexts(texts, pattern, valley);
  return true;
}

/*
 * Builds the information, length-unit and size dialogs from their XRC layouts and fills their
 * controls with values computed elsewhere. Controls are found by their layout names, and a name
 * that is absent or belongs to another type of window is skipped instead of failing. The size
 * dialog edits a SizeSetModel it holds by reference: each text edit goes to the model, the other
 * fields are rewritten from it, and OK checks the sizes before the dialog closes.
 */
#include "app/InfoDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/OwnerDrawnButtons.h"
#include "app/ResourceImages.h"
#include "app/SizeSetModel.h"
#include "res/xrc/XrcResources.h"
#include "platform/DialogNumber.h"
#include "platform/UiServices.h"

namespace {
template <class T>
T* Control(wxWindow& dialog, const char* name) {
  // Returns null when the layout lacks the name or the window is not a T; every caller checks for
  // this.
  return dynamic_cast<T*>(dialog.FindWindow(XRCID(name)));
}

// ChangeValue, unlike SetValue, sends no text event, so filling a field runs no edit handler.
void SetText(wxWindow& dialog, const char* name, const std::wstring& text) {
  if (auto* t = Control<wxTextCtrl>(dialog, name)) t->ChangeValue(wxString(text));
}

// Puts the dash sample button of a line kind in the place `name` holds in the layout: the
// pattern drawn two periods and one dash wide, a solid line, or the word for none.
void AttachLineSample(wxDialog& dialog, const char* name, const LineSample& sample) {
  auto* button = new CDotLineViewButton(&dialog, wxID_ANY, dialog.FromDIP(wxSize(120, 18)), name);
  // The layout holds an unknown-control placeholder under this name; if it cannot take the button,
  // the button, already a child of the dialog, is destroyed so that no stray window is left.
  if (!wxXmlResource::Get()->AttachUnknownControl(name, button, &dialog)) {
    button->Destroy();
    return;
  }
  // A sample, not a button: it takes no clicks and no focus.
  button->Enable(false);
  button->SetForegroundColour(*wxBLACK);
  if (sample.mode == LineSample::kDashed) {
    button->SetPattern(sample.dash);
  } else {
    button->SetMode(sample.mode == LineSample::kSolid ? CDotLineViewButton::kSolid : CDotLineViewButton::kNone);
  }
  button->Refresh();
}
}  // namespace

CDialogLineInfo::CDialogLineInfo(wxWindow* parent, const LineInfoFields& fields) : fields_(fields) {
  LoadDialogLayout(*this, parent, "CDialogLineInfo");
  AttachLineSample(*this, "1099", fields_.cut);
  AttachLineSample(*this, "1102", fields_.mountain);
  AttachLineSample(*this, "1105", fields_.valley);
  SetText(*this, "1170", fields_.paperType);
  SetText(*this, "1014", FormatDialogInt(fields_.faceCount));
  SetText(*this, "1178", FormatDialogInt(fields_.partCount));
  Fit();
  CentreOnParent();
}

CPropertyDialog::CPropertyDialog(wxWindow* parent, const std::wstring& author, const std::wstring& comment) {
  LoadDialogLayout(*this, parent, "CPropertyDialog");
  SetText(*this, "1056", author);
  SetText(*this, "1061", comment);
  Fit();
  CentreOnParent();
}

CModelInfoDialog::CModelInfoDialog(wxWindow* parent, const ModelInfoFields& f) {
  LoadDialogLayout(*this, parent, "CModelInfoDialog");
  SetText(*this, "1014", FormatDialogInt(f.faceCount));
  SetText(*this, "1019", FormatDialogInt(f.vertexCount));
  SetText(*this, "1023", FormatDialogInt(f.materialCount));
  SetText(*this, "1035", FormatDialogInt(f.objectCount));
  SetText(*this, "1028", f.uvText);
  SetText(*this, "1031", FormatDialogInt(f.textureImageCount));
  Fit();
  CentreOnParent();
}

CLengthUnitDialog::CLengthUnitDialog(wxWindow* parent, int unit) {
  LoadDialogLayout(*this, parent, "CLengthUnitDialog");
  // Unit 1 checks the in button; any other value checks the mm button.
  if (auto* mm = Control<wxRadioButton>(*this, "1276")) mm->SetValue(unit != 1);
  if (auto* in = Control<wxRadioButton>(*this, "1182")) in->SetValue(unit == 1);
  Fit();
  CentreOnParent();
}

int CLengthUnitDialog::Unit() const {
  auto* in = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("1182")));
  // Returns 1 only when the in button exists and is checked, and 0 otherwise.
  return in && in->GetValue() ? 1 : 0;
}

int AskLengthUnit(wxWindow* parent) {
  CLengthUnitDialog dialog(parent, 0);
  // A cancelled dialog also returns 0, the same as choosing the mm button.
  return dialog.ShowModal() == wxID_OK ? dialog.Unit() : 0;
}

namespace {
// The index order follows SizeSetModel::Field, since each index is cast to that enum.
const char* const kSizeFieldNames[4] = {"1040", "1038", "1238", "1020"};  // height, width, depth, scale
// Window ids stop at 32767: larger ids are named with "id" in front.
const char* const kUnitLabelNames[4] = {"id32959", "id32961", "id32963", "id32965"};
}  // namespace

CSizeSetDialog::CSizeSetDialog(wxWindow* parent, SizeSetModel& model) : model_(model) {
  LoadDialogLayout(*this, parent, "CSizeSetDialog");
  for (int f = 0; f < 4; ++f) {
    fields_[f] = Control<wxTextCtrl>(*this, kSizeFieldNames[f]);
    if (!fields_[f]) continue;
    fields_[f]->SetMaxLength(SizeSetModel::MaxLength(static_cast<SizeSetModel::Field>(f)));
    // Each field's text event edits the model for that field alone.
    fields_[f]->Bind(wxEVT_TEXT, [this, f](wxCommandEvent&) { OnFieldEdited(f); });
  }
  for (const char* name : kUnitLabelNames)
    if (auto* label = Control<wxStaticText>(*this, name)) label->SetLabel(model_.UnitLabel());
  if (auto* picture = Control<wxStaticBitmap>(*this, "373")) picture->SetBitmap(DialogIcon(373, 100));
  if (auto* check = Control<wxCheckBox>(*this, "1154")) {
    check->Show(model_.showFontSizeCheck);
    check->SetValue(model_.changeFontSize);
  }
  // No field has index -1, so every field is written from the model.
  WriteFields(-1);
  Bind(wxEVT_BUTTON, &CSizeSetDialog::OnOk, this, wxID_OK);
  Fit();
  CentreOnParent();
}

void CSizeSetDialog::WriteFields(int except) {
  // ChangeValue raises no change event: writing a field never starts another update.
  for (int f = 0; f < 4; ++f)
    if (f != except && fields_[f]) fields_[f]->ChangeValue(wxString(model_.Text(static_cast<SizeSetModel::Field>(f))));
}

void CSizeSetDialog::OnFieldEdited(int field) {
  if (!fields_[field]) return;
  // The field being typed in is left out of the rewrite so that its text and caret stay as the
  // user left them; the other fields follow the model only when Edit returns true.
  if (model_.Edit(static_cast<SizeSetModel::Field>(field), fields_[field]->GetValue().ToStdWstring())) WriteFields(field);
}

void CSizeSetDialog::OnOk(wxCommandEvent&) {
  // Returning without EndModal leaves the dialog open so the sizes can be corrected.
  if (!model_.SizesAcceptable()) {
    ShowMessage(SizeSetModel::kMsgSizeRange, MB_OK);
    return;
  }
  // A hidden check always gives false, whatever its value.
  if (auto* check = Control<wxCheckBox>(*this, "1154")) model_.changeFontSize = check->IsShown() && check->GetValue();
  EndModal(wxID_OK);
}

/*
 * Runs a modal dialog over a LayoutDialogModel owned by the caller. Each edit to a text field,
 * radio or checkbox goes into the model, which decides the linked texts, the enable state and
 * whether OK is accepted. Controls are looked up with dynamic_cast, so a missing one stays null
 * and every use checks for it. AskLayoutOptions builds the model from the document and stores it
 * back only on OK.
 */
#include "app/CLayoutDialog.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include "res/xrc/XrcResources.h"
#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "platform/UiServices.h"

namespace {

// Field names by LayoutDialogModel::Field.
const char* const kFieldNames[5] = {"1038", "1040", "1238", "1020", "1024"};
// The unit labels: their old numbers lie above the range of window ids, so they are named.
const char* const kUnitLabelNames[4] = {"unit32959", "unit32961", "unit32963", "unit32965"};

// Null when the name is absent or the window is of another type.
template <typename T>
T* Find(wxWindow& dialog, const char* name) {
  return dynamic_cast<T*>(dialog.FindWindow(XRCID(name)));
}

}  // namespace

CLayoutDialog::CLayoutDialog(wxWindow* parent, LayoutDialogModel& model) : model_(model) {
  loaded_ = LoadDialogLayout(*this, parent, "CLayoutDialog");
  // When the layout fails to load, no controls are looked up and DoModal returns false without
  // showing anything.
  if (!loaded_) return;
  for (int f = 0; f < 5; ++f) {
    fields_[f] = Find<wxTextCtrl>(*this, kFieldNames[f]);
    if (!fields_[f]) continue;
    fields_[f]->SetMaxLength(LayoutDialogModel::MaxLength(static_cast<LayoutDialogModel::Field>(f)));
    // The field index is captured by value, so each handler knows which field it edits.
    fields_[f]->Bind(wxEVT_TEXT, [this, f](wxCommandEvent&) { OnFieldEdited(f); });
  }
  if (wxTextCtrl* spacing = fields_[LayoutDialogModel::kSpacing]) {
    // Digits as typed; in inches also the decimal point the field's own text has.
    spacing->Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
      const int key = event.GetKeyCode();
      const wxChar ch = event.GetUnicodeKey();
      // Passes on events with no character, control codes below space, Delete and special keys
      // above WXK_START. A printable character passes only when SpacingAccepts allows it; anything
      // else is swallowed.
      if (ch == WXK_NONE || key < WXK_SPACE || key == WXK_DELETE || key > WXK_START || model_.SpacingAccepts(ch))
        event.Skip();
    });
  }
  for (const char* name : kUnitLabelNames)
    if (auto* label = Find<wxStaticText>(*this, name)) label->SetLabel(model_.UnitLabel());
  fit_ = Find<wxRadioButton>(*this, "1092");
  dimensions_ = Find<wxRadioButton>(*this, "1095");
  keep_ = Find<wxCheckBox>(*this, "1033");
  makeDefault_ = Find<wxCheckBox>(*this, "1257");
  if (fit_) {
    // layoutKind 0 checks the fit radio and 1 the dimensions radio; any other value checks
    // neither.
    fit_->SetValue(model_.layoutKind == 0);
    fit_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
      ReadChoices();
      UpdateEnabled();
    });
  }
  if (dimensions_) {
    dimensions_->SetValue(model_.layoutKind == 1);
    dimensions_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
      ReadChoices();
      UpdateEnabled();
    });
  }
  for (wxCheckBox* box : {keep_, makeDefault_}) {
    if (!box) continue;
    box->SetValue(box == keep_ ? model_.keepInPages : model_.makeDefault);
    box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ReadChoices(); });
  }
  // An index of -1 matches no field, so every field is written.
  WriteFields(-1);
  UpdateEnabled();
  // The handler does not skip the event, so the dialog closes only through EndModal.
  Bind(wxEVT_BUTTON, &CLayoutDialog::OnOk, this, wxID_OK);
  Fit();
}

// `except` is the field being typed in, so the user's text and caret stay untouched.
void CLayoutDialog::WriteFields(int except) {
  // ChangeValue raises no change event: writing a field never starts another update.
  for (int f = 0; f < 5; ++f)
    if (f != except && fields_[f])
      fields_[f]->ChangeValue(wxString(model_.Text(static_cast<LayoutDialogModel::Field>(f))));
}

void CLayoutDialog::OnFieldEdited(int field) {
  if (!fields_[field]) return;
  // Only when Edit reports a change are the other fields rewritten from the model.
  if (model_.Edit(static_cast<LayoutDialogModel::Field>(field), fields_[field]->GetValue().ToStdWstring()))
    WriteFields(field);
}

void CLayoutDialog::ReadChoices() {
  // Only a checked radio writes layoutKind; with neither checked, the model keeps its value.
  if (fit_ && fit_->GetValue()) model_.layoutKind = 0;
  if (dimensions_ && dimensions_->GetValue()) model_.layoutKind = 1;
  if (keep_) model_.keepInPages = keep_->GetValue();
  if (makeDefault_) model_.makeDefault = makeDefault_->GetValue();
}

void CLayoutDialog::UpdateEnabled() {
  // A single model flag rules all the fields and both checkboxes, while the radios stay enabled.
  const bool on = model_.FieldsEnabled();
  for (wxTextCtrl* field : fields_)
    if (field) field->Enable(on);
  if (keep_) keep_->Enable(on);
  if (makeDefault_) makeDefault_->Enable(on);
}

void CLayoutDialog::OnOk(wxCommandEvent&) {
  ReadChoices();
  // On an unacceptable size the message is shown and the dialog stays open for correction.
  if (!model_.SizesAcceptable()) {
    ShowMessage(LayoutDialogModel::kSizeRangeMessage, MB_OK);
    return;
  }
  EndModal(wxID_OK);
}

bool CLayoutDialog::DoModal() {
  if (!loaded_) return false;
  CentreOnParent();
  return ShowModal() == wxID_OK;
}

bool AskLayoutOptions(PMdoc& doc) {
  // The bounding box is updated before the dialog model is built from the document.
  if (doc.model) doc.model->UpdateBoundingBox();
  LayoutDialogModel model = LayoutDialogModel::ForDocument(doc);
  CLayoutDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, model);
  if (!dialog.DoModal()) return false;
  // The document is changed only on OK; a cancel returns before Store.
  model.Store(doc);
  return true;
}

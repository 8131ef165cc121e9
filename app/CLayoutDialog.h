#pragma once
// The layout options dialog (layout res/CLayoutDialog.xrc) over a LayoutDialogModel: the two
// radio buttons switch the other controls on and off, a typed size or scale recomputes the
// linked fields (written back without change events), and OK is refused with a message while
// the largest size is out of range.

#include <wx/dialog.h>

#include "core/unfold/LayoutDialogModel.h"

class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;
class PMdoc;

class CLayoutDialog : public wxDialog {
 public:
  CLayoutDialog(wxWindow* parent, LayoutDialogModel& model);

  // Shows the dialog; true on OK, with the model holding what the user chose.
  bool DoModal();

 private:
  void OnFieldEdited(int field);
  void WriteFields(int except);
  void UpdateEnabled();
  void ReadChoices();
  void OnOk(wxCommandEvent& event);

  LayoutDialogModel& model_;
  bool loaded_ = false;
  wxTextCtrl* fields_[5] = {};
  wxRadioButton* fit_ = nullptr;
  wxRadioButton* dimensions_ = nullptr;
  wxCheckBox* keep_ = nullptr;
  wxCheckBox* makeDefault_ = nullptr;
};

// The layout-options step of the unfold and layout commands: fills the dialog from the layout
// options and `doc`, shows it over the main window and, on OK, stores the options and the
// document's scale. False (nothing changed) when the user cancels.
bool AskLayoutOptions(PMdoc& doc);

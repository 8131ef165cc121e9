#pragma once
// The five-page settings sheet of the editing program: line styles (with the dash-pattern
// editors), display colours, shortcut keys, general and advanced options. This viewer has no
// command that opens it. The pages show EditingSheetValues; OK refuses to close while an
// integer field is not a whole number in its range (the message names the range and the page
// shows the field focused), then copies the controls back into the values.

#include <wx/propdlg.h>

#include "app/SettingsSheetLogic.h"

class wxCheckBox;
class wxComboBox;
class wxRadioButton;
class wxTextCtrl;
class CDotLineViewButton;

class CSettingPropertySheet : public wxPropertySheetDialog {
 public:
  enum Page { kLineStylePage = 0, kColourPage, kShortcutPage, kGeneralPage, kAdvancedPage };
  CSettingPropertySheet(wxWindow* parent, unsigned captionId, EditingSheetValues& values, int firstPage = 0);
  CSettingPropertySheet(wxWindow* parent, const wxString& caption, EditingSheetValues& values, int firstPage = 0);

  // The integer fields checked as OK checks them (every page, or only page `onlyPage` as when
  // the user leaves it); false (after the message, with the field's page shown and the field
  // focused) when one is refused.
  bool CheckFields(int onlyPage = -1);
  // What OK does before the sheet closes: the checks, then the controls copied into the values.
  // False (values untouched) when a field was refused.
  bool CommitFields();

 private:
  void Build(int firstPage);
  wxWindow* LineStylePage(wxWindow* book);
  wxWindow* ShortcutPage(wxWindow* book);
  wxWindow* GeneralPage(wxWindow* book);
  wxWindow* AdvancedPage(wxWindow* book);
  void UpdateEnabling();
  void ReadBack();
  void OnOk(wxCommandEvent& event);

  EditingSheetValues& values_;
  // Line styles.
  wxRadioButton* cut_[2] = {};
  wxRadioButton* mountain_[3] = {};
  wxRadioButton* valley_[3] = {};
  wxCheckBox* whiteUnder_ = nullptr;
  wxCheckBox* hideFlat_ = nullptr;
  wxTextCtrl* flatAngle_ = nullptr;
  CDotLineViewButton* mountainSample_ = nullptr;
  CDotLineViewButton* valleySample_ = nullptr;
  // Shortcut keys.
  wxComboBox* keys_[kShortcutRows] = {};
  wxCheckBox* alt_[kShortcutRows] = {};
  wxCheckBox* ctrl_[kShortcutRows] = {};
  wxCheckBox* shift_[kShortcutRows] = {};
  // General.
  wxCheckBox* clickSound_ = nullptr;
  wxCheckBox* wheel_ = nullptr;
  wxCheckBox* outside_ = nullptr;
  wxComboBox* edgeSize_ = nullptr;
  wxCheckBox* alternate_ = nullptr;
  wxCheckBox* update_ = nullptr;
  wxCheckBox* backups_ = nullptr;
  wxCheckBox* keepCentre_ = nullptr;
  wxCheckBox* faceCheck_ = nullptr;
  wxTextCtrl* grid_ = nullptr;
  wxTextCtrl* overlap_ = nullptr;
  wxTextCtrl* viewer_ = nullptr;
  // Advanced.
  wxCheckBox* smooth_ = nullptr;
  wxCheckBox* mipmap_ = nullptr;
  wxCheckBox* hardware_ = nullptr;
  wxCheckBox* joinIsolated_ = nullptr;
  wxCheckBox* autoJoin_ = nullptr;
  wxTextCtrl* threshold_ = nullptr;
  wxCheckBox* connect_ = nullptr;
  wxCheckBox* neighbour_ = nullptr;
  wxTextCtrl* flapAngle_ = nullptr;
  wxTextCtrl* maxUndo_ = nullptr;
};

// Fills the sheet from the settings, runs it and on OK writes it back and returns the hint for
// the views; -1 when cancelled (colour choices stay, as in the viewer's sheet).
int RunEditingSettingsSheet(wxWindow* parent);

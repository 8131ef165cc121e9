#pragma once
// The information dialogs: pattern information, work information (author and comment), model
// information, the length-unit question and the assembled size. Each is laid out in
// res/<ClassName>.xrc; its values come from the wx-free classes in InfoDialogFields.h and
// SizeSetModel.h, which the caller fills before ShowModal and reads after it.

#include <wx/dialog.h>

#include <string>

#include "app/InfoDialogFields.h"

class SizeSetModel;
class wxTextCtrl;

// Dialog 191, read only.
class CDialogLineInfo : public wxDialog {
 public:
  CDialogLineInfo(wxWindow* parent, const LineInfoFields& fields);

 private:
  LineInfoFields fields_;
};

// Dialog 314: the fields are read only; `author` and `comment` hold what it shows.
class CPropertyDialog : public wxDialog {
 public:
  CPropertyDialog(wxWindow* parent, const std::wstring& author, const std::wstring& comment);
};

// Dialog 103, read only.
class CModelInfoDialog : public wxDialog {
 public:
  CModelInfoDialog(wxWindow* parent, const ModelInfoFields& fields);
};

// Dialog 375: 0 millimetres, 1 inches. Unit() reads the radio buttons.
class CLengthUnitDialog : public wxDialog {
 public:
  explicit CLengthUnitDialog(wxWindow* parent, int unit = 0);
  int Unit() const;
};

// Dialog 371 over `model` (kept by reference): a typed field recomputes the others through the
// model, which are then written without raising change events; OK is refused with message 197
// while the sizes are out of range.
class CSizeSetDialog : public wxDialog {
 public:
  CSizeSetDialog(wxWindow* parent, SizeSetModel& model);

 private:
  void OnFieldEdited(int field);
  void WriteFields(int except);
  void OnOk(wxCommandEvent& event);

  SizeSetModel& model_;
  wxTextCtrl* fields_[4] = {};
};

// The length-unit question as start-up asks it: 0 unless the user chose inches with OK.
int AskLengthUnit(wxWindow* parent);

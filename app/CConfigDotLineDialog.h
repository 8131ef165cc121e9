#pragma once
// The dash-pattern editor: three (dash, gap) pairs in mm as six text fields. The dialog checks
// nothing itself; EditDashPattern reads the fields back with ReadDashTexts.

#include <wx/dialog.h>

#include <string>

class wxTextCtrl;

class CConfigDotLineDialog : public wxDialog {
 public:
  explicit CConfigDotLineDialog(wxWindow* parent);
  // Field texts in the order dash 1, gap 1, dash 2, gap 2, dash 3, gap 3.
  void SetTexts(const std::wstring (&texts)[6]);
  void GetTexts(std::wstring (&texts)[6]) const;
  wxTextCtrl* field(int i) const { return fields_[i]; }

 private:
  wxTextCtrl* fields_[6] = {};
};

// Runs the editor on `pattern` (the current values above 0 shown with one decimal); on OK the
// pattern is replaced by what the fields give (valley: the default when none stands is the
// valley one). True on OK.
bool EditDashPattern(wxWindow* parent, double (&pattern)[6], bool valley);

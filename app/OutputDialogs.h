#pragma once
// The print settings and cutter-mark dialogs over their window-free fields.

#include <wx/dialog.h>

#include "output/OutputDialogFields.h"

class CConfigPaperAndPrintDailog_ZENTA : public wxDialog {
 public:
  CConfigPaperAndPrintDailog_ZENTA(wxWindow* parent, PrintSettingsFields& fields);
  // True on OK with the fields read back.
  bool DoModal();

 private:
  void Read();
  void Enable();
  PrintSettingsFields& fields_;
  bool loaded_ = false;
};

class CConfigCutTombo : public wxDialog {
 public:
  CConfigCutTombo(wxWindow* parent, CutMarkFields& fields, bool inch);
  bool DoModal();

 private:
  CutMarkFields& fields_;
  bool inch_ = false;
  bool loaded_ = false;
};

#pragma once
// The EPS options dialog (layout res/CExportEPSDialog.xrc): two check boxes over an
// ExportEPSOptions, which it changes only when the user presses OK.

#include <wx/dialog.h>

#include "output/ExportEPSOptions.h"

class CExportEPSDialog : public wxDialog {
 public:
  CExportEPSDialog(wxWindow* parent, ExportEPSOptions& options);

  // Shows the dialog; true (and the options taken from the boxes) on OK, false on Cancel.
  bool DoModal();

 private:
  ExportEPSOptions& options_;
  bool loaded_ = false;
};

// Asks for the EPS options with the dialog over the application's main window.
bool AskExportEPSOptions(ExportEPSOptions& options);

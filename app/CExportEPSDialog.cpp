/*
 * Shows the EPS options dialog loaded from its layout resource. It fills its two check boxes from
 * the options and writes them back as 0 or 1 only on OK.
 */
#include "app/CExportEPSDialog.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/xrc/xmlres.h>

#include "res/xrc/XrcResources.h"

CExportEPSDialog::CExportEPSDialog(wxWindow* parent, ExportEPSOptions& options) : options_(options) {
  loaded_ = LoadDialogLayout(*this, parent, "CExportEPSDialog");
}

bool CExportEPSDialog::DoModal() {
  // Without the layout or either check box, nothing is shown and the result is false, as on
  // Cancel.
  if (!loaded_) return false;
  auto* face = XRCCTRL(*this, "1155", wxCheckBox);
  auto* flap = XRCCTRL(*this, "1161", wxCheckBox);
  if (!face || !flap) return false;
  face->SetValue(options_.FaceBoxChecked());
  flap->SetValue(options_.FlapBoxChecked());
  Fit();
  CentreOnParent();
  if (ShowModal() != wxID_OK) return false;
  options_.noFaceFill = face->GetValue() ? 1 : 0;
  options_.noFlapFill = flap->GetValue() ? 1 : 0;
  return true;
}

bool AskExportEPSOptions(ExportEPSOptions& options) {
  CExportEPSDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, options);
  return dialog.DoModal();
}

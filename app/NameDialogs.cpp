/*
 * Two modal name prompts, each loaded from its XRC layout, prefill their text field with `name`,
 * select it all, and write the result back into `name` only on OK. The object-name prompt checks
 * the length on OK and stays open with a warning when the text is too long; the parts-name prompt
 * accepts any text. When the layout or its field is missing, or the prompt is cancelled, both
 * return false and leave `name` unchanged.
 */
#include "app/NameDialogs.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

#include "app/ListLogic.h"
#include "res/xrc/XrcResources.h"
#include "platform/UiServices.h"
#include "views/ElementDialogLogic.h"

bool AskObjectName(wxWindow* parent, std::wstring& name) {
  wxDialog dialog;
  if (!LoadDialogLayout(dialog, parent, "CInputObjNameDialog")) return false;
  auto* text = XRCCTRL(dialog, "1173", wxTextCtrl);
  if (!text) return false;
  text->ChangeValue(wxString(name));
  // The limit stops typing; a name that is already longer is not cut by it, so nothing changes
  // unless the user shortens it.
  text->SetMaxLength(static_cast<unsigned long>(std::max(kObjectNameMax, name.size())));
  // Filled by the OK handler and copied into `name` only after ShowModal returns wxID_OK.
  std::wstring entered = name;
  dialog.Bind(
      wxEVT_BUTTON,
      [&](wxCommandEvent& event) {
        entered = text->GetValue().ToStdWstring();
        if (!ObjectNameFits(entered)) {
          ShowMessage(NameTooLongMessage(), MB_OK | MB_ICONWARNING);
          // Without Skip, the default OK handling never runs, so the modal loop does not end.
          return;  // stays open with the typed text
        }
        // Skip lets the dialog's default OK handling close it with wxID_OK.
        event.Skip();
      },
      wxID_OK);
  dialog.Fit();
  dialog.CentreOnParent();
  text->SetFocus();
  text->SelectAll();
  if (dialog.ShowModal() != wxID_OK) return false;
  name = entered;
  return true;
}

bool AskPartsName(wxWindow* parent, std::wstring& name) {
  wxDialog dialog;
  if (!LoadDialogLayout(dialog, parent, "CPartsNameChangeDialog")) return false;
  auto* text = XRCCTRL(dialog, "1200", wxTextCtrl);
  if (!text) return false;
  text->ChangeValue(wxString(name));
  dialog.Fit();
  dialog.CentreOnParent();
  text->SetFocus();
  text->SelectAll();
  if (dialog.ShowModal() != wxID_OK) return false;
  // No length check here, unlike AskObjectName.
  name = text->GetValue().ToStdWstring();
  return true;
}

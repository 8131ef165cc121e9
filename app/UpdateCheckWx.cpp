/*
 * Runs the update check in wxWidgets. WxHooks posts the handling to the GUI thread with CallAfter
 * and shows the silent notice as a dialog with a do-not-notify box. It sets no browser hook, so
 * the default browser opens. Only the interactive AppCheckForUpdate waits, under a wait cursor.
 */
#include "app/UpdateCheckWx.h"

#include <wx/app.h>
#include <wx/richmsgdlg.h>

#include "app/UpdateCheck.h"
#include "platform/UiServices.h"

namespace {

UpdateCheckHooks WxHooks() {
  UpdateCheckHooks h;
  h.post = [](std::function<void()> f) {
    // With no application object the handling is dropped, so done never runs.
    if (wxTheApp) wxTheApp->CallAfter(std::move(f));
  };
  h.notice = [](bool& dontNotify) {
    wxRichMessageDialog dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                            wxString(L"新しいバージョンが公開されています。\n新しいバージョンに関するWebページを表示しますか？"),
                            wxString(L"アップデート情報"), wxYES_NO);
    dlg.SetYesNoLabels(wxString(L"はい"), wxString(L"いいえ"));
    dlg.ShowCheckBox(wxString(L"今後は新しいバージョンが公開されても通知しない"));
    const bool yes = dlg.ShowModal() == wxID_YES;
    // The box counts however the notice was closed.
    dontNotify = dlg.IsCheckBoxChecked();
    return yes;
  };
  return h;
}

}  // namespace

bool AppCheckForUpdate(bool interactive) {
  if (!interactive) {
    StartUpdateCheck(DefaultUpdateUrl(), false, WxHooks());
    return true;
  }
  WaitCursor wait;
  return RunUpdateCheck(DefaultUpdateUrl(), true, WxHooks());
}

void StartInteractiveUpdateCheck() { StartUpdateCheck(DefaultUpdateUrl(), true, WxHooks()); }

#include "app/WxDocumentShell.h"

#include <wx/utils.h>

#include <filesystem>
#include <system_error>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CMaterialListDialog.h"
#include "app/CRenderSettingDialog.h"
#include "app/CUnfoldAnimationDialog.h"
#include "app/ListPanels.h"
#include "app/CommandTable.h"
#include "app/InfoDialogs.h"
#include "views/CModelviewerView.h"
#include "views/CTenkaizuView.h"
#include "platform/StringTable.h"
#include "platform/codepage.h"

void WxDocumentShell::SetTitle(const std::wstring& title) {
  if (CMainFrame* frame = app_.mainFrame())
    frame->SetTitle(wxString(title) + wxS(" - ") + wxString(LoadResString(AFX_IDS_APP_TITLE)));
}

void WxDocumentShell::AddToRecentFileList(const std::wstring& path) { app_.AddToRecentFileList(path); }

// The fold panel is hidden and its timer killed, not only the document's animation flag cleared.
void WxDocumentShell::StopAnimation() { HideFoldAnimationPanel(); }

void WxDocumentShell::RefreshStatusBar() {
  if (CMainFrame* frame = app_.mainFrame()) frame->OnSetMessageString(AFX_IDS_IDLEMESSAGE);
}

void WxDocumentShell::PaintViews(const std::function<void()>& beforeEach) {
  CMainFrame* frame = app_.mainFrame();
  if (!frame || !frame->IsShown()) return;
  for (wxWindow* view : {static_cast<wxWindow*>(frame->modelView()), static_cast<wxWindow*>(frame->patternView())}) {
    if (!view) continue;
    beforeEach();
    view->Update();
  }
}

void WxDocumentShell::StartReloadTimer() {
  if (CMainFrame* frame = app_.mainFrame()) frame->StartReloadTimer();
}

void WxDocumentShell::ResetTools() {
  CMainFrame* frame = app_.mainFrame();
  if (!frame) return;
  // An opened document ends the watch of an imported model file.
  frame->StopReloadTimer();
  // The lists and the drawing settings start hidden on the new document; the drawing settings
  // show its face mode (the document may have set it) and whether it has a pattern.
  for (wxWindow* child : frame->GetChildren()) {
    if (auto* render = dynamic_cast<CRenderSettingDialog*>(child)) {
      render->Hide();
      render->SetValues(CurrentRenderSettings());
    } else if (dynamic_cast<CObjectListDialog*>(child) || dynamic_cast<CPartsListDialog*>(child) ||
               dynamic_cast<CMaterialListDialog*>(child)) {
      child->Hide();
    }
  }
}

void WxDocumentShell::ShowWorkInfo(const std::wstring& author, const std::wstring& comment) {
  // Over the main window, like the same dialog from the menu.
  CPropertyDialog dialog(app_.mainFrame(), author, comment);
  dialog.ShowModal();
}

bool WxDocumentShell::RunSizeSetDialog(SizeSetModel& model) {
  CSizeSetDialog dialog(app_.mainFrame(), model);
  return dialog.ShowModal() == wxID_OK;
}

bool WxDocumentShell::StartProgram(const std::wstring& program, const std::wstring& document) {
  // Only an executable regular file is started, with the document as its one argument: no
  // shell sees either text.
  std::error_code ec;
  const std::filesystem::path p(WideToUtf8(program));
  if (!std::filesystem::is_regular_file(p, ec)) return false;
  const wxString arg0(program), arg1(document);
  const wchar_t* argv[] = {arg0.wc_str(), arg1.wc_str(), nullptr};
  return wxExecute(argv, wxEXEC_ASYNC) > 0;
}

#include "app/WxUiServices.h"

#include "app/ListPanels.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/CMessageBoxWithCheckBox.h"
#include "app/CProgressWnd.h"
#include "app/CSplashWnd.h"
#include "app/CommandTable.h"
#include "app/FileChooserNames.h"
#include "output/PatternBitmapFiles.h"
#include "platform/FileNames.h"
#include "platform/StringTable.h"
#include "platform/codepage.h"
#include "views/GlViewWindow.h"

wxWindow* DialogParent() {
  // Top-level windows are listed in the order they were made: the last modal dialog shown is
  // the innermost.
  wxWindow* parent = nullptr;
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal() && dialog->IsShown())
      parent = dialog;
  if (!parent && wxTheApp) parent = wxTheApp->GetTopWindow();
  return parent;
}

std::wstring AcceptSavePath(wxWindow* parent, const FileChooserRequest& request, const std::wstring& typed,
                            int filterIndex) {
  const std::wstring path = request.addFilterExtension ? AddFilterExtension(typed, request.filter, filterIndex) : typed;
  if (path.empty()) return path;
  // A name the system cannot hold is said so, by name, and asked again; the export would
  // otherwise fail at its very end with no word why.
  if (IsFileNameTooLong(path)) {
    wxMessageDialog tooLong(parent, wxString(TooLongToSaveMessage(FileNameForDisplay(path))),
                            wxString(LoadResString(AFX_IDS_APP_TITLE)), wxOK | wxICON_WARNING);
    tooLong.SetOKLabel(wxS("OK"));
    tooLong.ShowModal();
    return {};
  }
  if (!request.overwritePrompt) return path;
  // By the path's bytes: the toolkit cannot convert a name that is not UTF-8.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::path(WideToUtf8(path)), ec)) return path;
  const wxString question =
      wxString::Format(wxS("%s は既にあります。\n上書きしますか？"), wxString(FileNameForDisplay(path)));
  wxMessageDialog ask(parent, question, wxString(LoadResString(AFX_IDS_APP_TITLE)), wxYES_NO | wxICON_WARNING);
  ask.SetYesNoLabels(wxS("はい(&Y)"), wxS("いいえ(&N)"));
  return ask.ShowModal() == wxID_YES ? path : std::wstring();
}

int WxUiServices::MessageBox(const std::wstring& text, unsigned type) {
  // A message raised while a view is being sized is shown once, after the size event; it can
  // only be a notice, so it gets its answer now.
  if (GlViewWindow::IsSizing() && (type & MB_TYPEMASK) == MB_OK && wxTheApp) {
    if (std::find(deferred_.begin(), deferred_.end(), text) == deferred_.end()) {
      if (deferred_.empty())
        wxTheApp->CallAfter([this, alive = std::weak_ptr<bool>(alive_)] {
          if (alive.lock()) ShowDeferred();
        });
      deferred_.push_back(text);
    }
    return IDOK;
  }
  long style = 0;
  const unsigned buttons = type & MB_TYPEMASK;
  const bool second = (type & MB_DEFBUTTON2) != 0, third = (type & MB_DEFBUTTON3) != 0;
  switch (buttons) {
    case MB_OKCANCEL:
    case MB_RETRYCANCEL: style = wxOK | wxCANCEL | (second ? wxCANCEL_DEFAULT : 0); break;
    case MB_YESNO: style = wxYES_NO | (second ? wxNO_DEFAULT : 0); break;
    case MB_YESNOCANCEL:
    case MB_ABORTRETRYIGNORE:
      style = wxYES_NO | wxCANCEL | (second ? wxNO_DEFAULT : third ? wxCANCEL_DEFAULT : 0);
      break;
    default: style = wxOK; break;
  }
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONWARNING: style |= wxICON_WARNING; break;
    case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
    default: style |= wxICON_NONE; break;
  }
  wxMessageDialog dlg(DialogParent(), wxString(text), wxString(LoadResString(AFX_IDS_APP_TITLE)), style);
  // The buttons speak the program's language whatever the user's locale, like its menus.
  switch (buttons) {
    case MB_RETRYCANCEL: dlg.SetOKCancelLabels(wxS("再試行(&R)"), wxS("キャンセル")); break;
    case MB_ABORTRETRYIGNORE: dlg.SetYesNoCancelLabels(wxS("中止(&A)"), wxS("再試行(&R)"), wxS("無視(&I)")); break;
    case MB_OKCANCEL: dlg.SetOKCancelLabels(wxS("OK"), wxS("キャンセル")); break;
    case MB_YESNO: dlg.SetYesNoLabels(wxS("はい(&Y)"), wxS("いいえ(&N)")); break;
    case MB_YESNOCANCEL: dlg.SetYesNoCancelLabels(wxS("はい(&Y)"), wxS("いいえ(&N)"), wxS("キャンセル")); break;
    default: dlg.SetOKLabel(wxS("OK")); break;
  }
  const int r = dlg.ShowModal();
  if (buttons == MB_ABORTRETRYIGNORE) return r == wxID_YES ? IDABORT : r == wxID_NO ? IDRETRY : IDIGNORE;
  if (buttons == MB_RETRYCANCEL) return r == wxID_OK ? IDRETRY : IDCANCEL;
  switch (r) {
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    case wxID_CANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

void WxUiServices::ShowDeferred() {
  std::vector<std::wstring> messages;
  messages.swap(deferred_);
  for (const std::wstring& text : messages) MessageBox(text, MB_OK);
}

int WxUiServices::MessageBoxWithCheckBox(const std::wstring& text, bool okCancel, bool& checked) {
  std::unique_ptr<CMessageBoxWithCheckBox> box;
  if (okCancel)
    box = std::make_unique<CMessageBoxWithCheckBoxOKCancel>();
  else
    box = std::make_unique<CMessageBoxWithCheckBox>();
  box->m_message = text;
  int r = box->DoModal();
  checked = box->m_check;
  return r;
}

std::unique_ptr<IProgressWindow> WxUiServices::CreateProgress(const std::wstring& title, bool cancelDisabled) {
  return std::make_unique<CProgressWnd>(DialogParent(), title, true, cancelDisabled);
}

std::wstring WxWildcardFromFilter(const std::wstring& filter) {
  std::wstring s = filter;
  while (s.size() >= 2 && s.compare(s.size() - 2, 2, L"||") == 0) s.erase(s.size() - 2);
  while (!s.empty() && s.back() == L'|') s.pop_back();
  return s;
}

std::wstring WxUiServices::ChooseFile(const FileChooserRequest& request) {
  // A save asks about an existing file in a message box of its own (the file chooser's own
  // question has no title and speaks the desktop's language).
  long style = request.save ? wxFD_SAVE : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  // The name the user edits is text: a document name that is not UTF-8 is offered as it is shown.
  wxString name(FileNameForDisplay(request.defaultName));
  if (request.save && !request.defaultExtension.empty() && !name.empty() && name.Find('.') == wxNOT_FOUND)
    name += wxS(".") + wxString(request.defaultExtension);
  // A folder or a file whose name is not UTF-8 reaches the dialog by its bytes.
  const bool folderByBytes = HasUndecodedBytes(request.initialFolder);
  const std::wstring wildcard = WxWildcardFromFilter(request.filter);
  wxFileDialog dlg(DialogParent(), wxString(request.title), folderByBytes ? wxString() : wxString(request.initialFolder),
                   name, wxString(wildcard), style);
  ListFileNamesByBytes(dlg, wildcard);
  OpenDialogInFolder(dlg, request.initialFolder);
  while (dlg.ShowModal() == wxID_OK) {
    const std::wstring typed = ChosenFilePath(dlg);
    if (!request.save || typed.empty()) return typed;
    const std::wstring path = AcceptSavePath(&dlg, request, typed, dlg.GetFilterIndex());
    if (!path.empty()) return path;
    // Not replaced: the dialog comes back with the name asked about, to choose another.
    const std::wstring asked =
        request.addFilterExtension ? AddFilterExtension(typed, request.filter, dlg.GetFilterIndex()) : typed;
    dlg.SetFilename(wxFileName(wxString(FileNameForDisplay(asked))).GetFullName());
  }
  return {};
}

int WxUiServices::ChooseOption(unsigned, const std::wstring& caption, const std::vector<std::wstring>& options,
                               int initial) {
  // Radio buttons and an OK button only: Esc and the close box end it without a choice.
  wxDialog dlg(DialogParent(), wxID_ANY, wxString(caption), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* column = new wxBoxSizer(wxVERTICAL);
  std::vector<wxRadioButton*> buttons;
  for (std::size_t i = 0; i < options.size(); ++i) {
    auto* b = new wxRadioButton(&dlg, wxID_ANY, wxString(options[i]), wxDefaultPosition, wxDefaultSize,
                                i == 0 ? wxRB_GROUP : 0);
    if (static_cast<int>(i) == initial) b->SetValue(true);
    column->Add(b, 0, wxALL, 4);
    buttons.push_back(b);
  }
  row->Add(column, 1, wxALL, 6);
  auto* ok = new wxButton(&dlg, wxID_OK, wxS("OK"));
  ok->SetDefault();
  row->Add(ok, 0, wxALIGN_BOTTOM | wxALL, 10);
  dlg.SetEscapeId(wxID_CANCEL);
  dlg.SetSizerAndFit(row);
  dlg.CentreOnParent();
  if (dlg.ShowModal() != wxID_OK) return -1;
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]->GetValue()) return static_cast<int>(i);
  return initial;
}

void WxUiServices::Refresh(UiRefresh what) {
  // The lists that follow the document receive it once they exist.
  DispatchUiRefresh(what);
}

void WxUiServices::PaintPending() {
  CSplashWnd::HideSplashIfDue();
  YieldToolkitEvents(wxEVT_CATEGORY_UI);
}

void WxUiServices::BeginWaitCursor() { wxBeginBusyCursor(); }

void WxUiServices::EndWaitCursor() { wxEndBusyCursor(); }

/*
 * Builds and runs the check-box message dialog on each DoModal: a scrolling read-only text, the
 * check box (its label differs between the OK-only and OK/Cancel forms), and the buttons. The
 * check box starts from m_check and is written back to it after the dialog ends, whatever the
 * answer.
 */
#include "app/CMessageBoxWithCheckBox.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/WxUiServices.h"
#include "platform/UiServices.h"

namespace {
constexpr int kMessageId = 1056;
constexpr int kCheckId = 1152;
}  // namespace

int CMessageBoxWithCheckBox::DoModal() {
  wxWindow* parent = parent_ ? parent_ : DialogParent();
  wxDialog dlg(parent, wxID_ANY, wxS("タベルンデザイナー３"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE);
  auto* top = new wxBoxSizer(wxVERTICAL);
  // A read-only field, so that a long text scrolls inside it.
  auto* text = new wxTextCtrl(&dlg, kMessageId, wxString(m_message), wxDefaultPosition,
                              dlg.ConvertDialogToPixels(wxSize(172, 21)),
                              wxTE_MULTILINE | wxTE_READONLY);
  auto* check = new wxCheckBox(&dlg, kCheckId,
                               okCancel_ ? wxS("このメッセージを次回以降表示しない") : wxS("次回以降表示しない"));
  check->SetValue(m_check);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(&dlg, wxID_OK, wxS("OK"));
  ok->SetDefault();
  buttons->Add(ok, 0, wxALL, 4);
  if (okCancel_) buttons->Add(new wxButton(&dlg, wxID_CANCEL, wxS("キャンセル")), 0, wxALL, 4);
  top->Add(text, 1, wxEXPAND | wxALL, 7);
  top->Add(check, 0, wxLEFT | wxRIGHT, 7);
  top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 4);
  dlg.SetSizerAndFit(top);
  dlg.CentreOnParent();
  // Esc closes with Cancel in both forms.
  dlg.SetEscapeId(wxID_NONE);
  dlg.Bind(wxEVT_CHAR_HOOK, [&dlg](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE)
      dlg.EndModal(wxID_CANCEL);
    else
      e.Skip();
  });
  ok->SetFocus();
  int result = dlg.ShowModal();
  // Read after the dialog ends, whatever the answer.
  m_check = check->GetValue();
  return result == wxID_OK ? IDOK : IDCANCEL;
}

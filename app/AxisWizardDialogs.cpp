/*
 * Builds and runs the wizard's modal dialogs, one per step, and paints the colour buttons they
 * hold. RunAxisWizardStep lays out the step's text, the colour buttons of steps 1 and 2, and a row
 * of plain buttons. Every button ends the modal loop with its own code, and that code becomes the
 * step's result. CMySimpleButton tracks a press from mouse down to mouse up and ends its top-level
 * dialog only when the release falls inside itself.
 */
#include "app/AxisWizardDialogs.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/AxisWizardLogic.h"

namespace {

// Indexed by colour button: button i ends its dialog with kAxisColour0 + i. Step 1 shows all five
// colours and step 2 shows the first three.
const COLORREF kAxisColours[5] = {RGB(128, 255, 128), RGB(255, 128, 128), RGB(128, 128, 255),
                                  RGB(255, 255, 128), RGB(255, 128, 255)};

wxColour ToWx(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

void AddEndButton(wxDialog& d, wxSizer* row, const wchar_t* label, int code) {
  auto* b = new wxButton(&d, wxID_ANY, wxString(label));
  // The dialog is captured by reference; both the dialog and its buttons exist only while
  // RunAxisWizardStep shows it, so the reference stays valid for every click.
  b->Bind(wxEVT_BUTTON, [&d, code](wxCommandEvent&) { d.EndModal(code); });
  row->Add(b, 0, wxALL, 4);
}

}  // namespace

CMySimpleButton::CMySimpleButton(wxWindow* parent, int endCode, COLORREF colour)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(40, 24)), endCode_(endCode), colour_(colour) {
  // The paint handler fills the whole client area itself, so no background erase is wanted.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CMySimpleButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CMySimpleButton::OnDown, this);
  Bind(wxEVT_LEFT_UP, &CMySimpleButton::OnUp, this);
}

void CMySimpleButton::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize s = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(ToWx(colour_)));
  dc.DrawRectangle(0, 0, s.x, s.y);
  // A two-pixel frame: light above and left, dark below and right; the other way while pressed.
  const wxColour light(255, 255, 255), dark(64, 64, 64);
  const wxColour& topLeft = pressed_ ? dark : light;
  const wxColour& bottomRight = pressed_ ? light : dark;
  // Ring 0 is the outermost pixel and ring 1 lies one pixel inside it. The bottom and right lines
  // run to s.x - i and s.y - i because a drawn line stops short of its end point.
  for (int i = 0; i < 2; ++i) {
    dc.SetPen(wxPen(topLeft));
    dc.DrawLine(i, i, s.x - 1 - i, i);
    dc.DrawLine(i, i, i, s.y - 1 - i);
    dc.SetPen(wxPen(bottomRight));
    dc.DrawLine(i, s.y - 1 - i, s.x - i, s.y - 1 - i);
    dc.DrawLine(s.x - 1 - i, i, s.x - 1 - i, s.y - i);
  }
}

void CMySimpleButton::OnDown(wxMouseEvent&) {
  pressed_ = true;
  // The capture keeps the release coming here even when the pointer has left the button.
  CaptureMouse();
  Refresh(false);
}

void CMySimpleButton::OnUp(wxMouseEvent& event) {
  if (HasCapture()) ReleaseMouse();
  const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
  const bool wasPressed = pressed_;
  pressed_ = false;
  Refresh(false);
  // This works like an ordinary button: a press dragged off and released outside does nothing.
  if (!wasPressed || !inside) return;
  if (auto* d = wxDynamicCast(wxGetTopLevelParent(this), wxDialog)) d->EndModal(endCode_);
}

int RunAxisWizardStep(wxWindow* parent, int step) {
  static const wchar_t* const kTitles[4] = {
      L"モデルの向きの変更（ステップ1/4）", L"モデルの向きの変更（ステップ2/4）",
      L"モデルの向きの変更（ステップ3/4）", L"モデルの向きの変更（ステップ4/4）"};
  static const wchar_t* const kTexts[4] = {
      L"面の裏表を反転しますか？（裏面は濃い灰色で表示されています）",
      L"「正面」の向きが正しくない場合、正しい向きの色を指定してください。",
      L"「底面」の向きが正しくない場合、正しい向きの色を指定してください。",
      L"左右を鏡像反転しますか？"};
  // An unknown step shows no dialog and is read as a close.
  if (step < 0 || step > 3) return kAxisClose;
  wxDialog d(parent, wxID_ANY, wxString(kTitles[step]));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(&d, wxID_ANY, wxString(kTexts[step])), 0, wxALL, 12);
  if (step == 1 || step == 2) {
    auto* colours = new wxBoxSizer(wxHORIZONTAL);
    colours->Add(new wxStaticText(&d, wxID_ANY, wxString(L"変更する")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    const int count = step == 1 ? 5 : 3;
    for (int i = 0; i < count; ++i)
      colours->Add(new CMySimpleButton(&d, kAxisColour0 + i, kAxisColours[i]), 0, wxALL, 4);
    top->Add(colours, 0, wxLEFT | wxRIGHT, 8);
  }
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  switch (step) {
    case 0:
      AddEndButton(d, row, L"反転する", kAxisYes);
      AddEndButton(d, row, L"反転しない", kAxisNo);
      AddEndButton(d, row, L"閉じる", kAxisClose);
      break;
    case 1:
    case 2:
      AddEndButton(d, row, L"<< 戻る", kAxisBack);
      // This is a plain label, not a button; at these steps kAxisYes moves on without a turn.
      row->Add(new wxStaticText(&d, wxID_ANY, wxString(L"変更しない")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
      AddEndButton(d, row, L"次へ", kAxisYes);
      AddEndButton(d, row, L"完了", kAxisNo);
      break;
    default:
      AddEndButton(d, row, L"<< 戻る", kAxisBack);
      AddEndButton(d, row, L"反転する", kAxisYes);
      AddEndButton(d, row, L"反転しない（完了）", kAxisNo);
      break;
  }
  top->Add(row, 0, wxALL | wxALIGN_RIGHT, 8);
  d.SetSizerAndFit(top);
  d.CentreOnParent();
  const int code = d.ShowModal();
  // Closing the window (Escape or the title bar) ends the wizard like "閉じる" / "完了".
  return code == wxID_CANCEL ? (step == 0 ? kAxisClose : kAxisNo) : code;
}

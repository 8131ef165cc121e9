/*
 * Builds the colour page used by both settings sheets, and the viewer's two-page settings sheet.
 * The colour page reads each colour from CColorHolder by slot index and writes a choice back as
 * soon as it is made, calling the optional colourChanged callback each time. Its reset button
 * restores the holder's defaults and re-reads every button. RunSettingsSheet opens on that page,
 * then adds a page of general options built from SettingsSheetValues. It copies those controls
 * back into the values only on OK and returns whether OK was pressed.
 */
#include "app/CSettingPropertySheetViewer.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/propdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <vector>

#include "app/ColourChoice.h"
#include "app/OwnerDrawnButtons.h"
#include "app/ProgramLanguage.h"
#include "core/Settings.h"
#include "platform/StringTable.h"
#include "views/CColorHolder.h"

wxPanel* CreateColourPage(wxWindow* book, std::function<void()> colourChanged) {
  struct Entry {
    int id;
    const wchar_t* label;
    int index;
  };
  // The index field is the CColorHolder slot, so the display order does not follow the slot order;
  // the unset-material row comes seventh but reads slot 0.
  static const Entry kEntries[] = {{1111, L"山折りの辺", 1},
                                   {1113, L"谷折りの辺", 2},
                                   {1115, L"境界の辺", 3},
                                   {1116, L"切開指定した辺", 4},
                                   {1123, L"モデルウィンドウの背景(上)", 7},
                                   {1126, L"モデルウィンドウの背景(下)", 8},
                                   {1109, L"材質が設定されていない面", 0},
                                   {1119, L"展開図ウィンドウ編集要素", 9},
                                   {1122, L"辺の接続番号", 10}};
  auto* page = new wxPanel(book, 310);
  auto* grid = new wxFlexGridSizer(2, 4, 8);
  // Buttons are paired with their slots so that the reset handler, which gets a copy of this
  // vector, can re-read each one.
  std::vector<std::pair<CSimpleColorButton*, int>> buttons;
  for (const Entry& e : kEntries) {
    grid->Add(new wxStaticText(page, wxID_ANY, wxString(e.label)), 0, wxALIGN_CENTER_VERTICAL);
    auto* b = new CSimpleColorButton(page, wxID_ANY, page->FromDIP(wxSize(48, 20)), wxString::Format("%d", e.id));
    b->color = CColorHolder::GetColor(e.index);
    const int index = e.index;
    // A choice is stored at once (a cancelled sheet keeps it) and shown at once, and the colour
    // dialog's custom colours are kept for the next choice.
    b->Bind(wxEVT_BUTTON, [b, index, page, colourChanged](wxCommandEvent&) {
      // The colour dialog starts from the button's colour; a cancelled choice changes nothing.
      COLORREF chosen = b->color;
      if (!ChooseColourWithCustomColours(page, chosen)) return;
      CColorHolder::SetColor(index, chosen);
      b->color = chosen;
      b->Refresh();
      if (colourChanged) colourChanged();
    });
    buttons.emplace_back(b, index);
    grid->Add(b);
  }
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(grid, 0, wxALL, 8);
  auto* reset = new wxButton(page, wxID_ANY, wxString(L"初期設定に戻す"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "1089");
  reset->Bind(wxEVT_BUTTON, [buttons, page, colourChanged](wxCommandEvent&) {
    CColorHolder::ResetColors();
    // After the reset each button re-reads its slot, then the whole page is refreshed to repaint
    // them.
    for (const auto& [b, index] : buttons) b->color = CColorHolder::GetColor(index);
    page->Refresh();
    if (colourChanged) colourChanged();
  });
  box->Add(reset, 0, wxALL, 8);
  page->SetSizer(box);
  return page;
}

bool RunSettingsSheet(wxWindow* parent, SettingsSheetValues& v, std::function<void()> colourChanged) {
  wxPropertySheetDialog sheet(parent, wxID_ANY, wxString(LoadResString(340)));
  sheet.CreateButtons(wxOK | wxCANCEL);
  UseProgramButtonLabels(sheet);
  // Added selected (last argument true), so the sheet opens on the colour page.
  sheet.GetBookCtrl()->AddPage(CreateColourPage(sheet.GetBookCtrl(), std::move(colourChanged)), wxString(L"表示色"),
                               true);
  auto* page = new wxPanel(sheet.GetBookCtrl(), 324);
  auto* box = new wxBoxSizer(wxVERTICAL);
  // Controls are named after their numeric ids, as the dialog layouts name theirs.
  auto check = [&](int id, const wchar_t* label, bool value) {
    auto* c = new wxCheckBox(page, wxID_ANY, wxString(label), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, wxString::Format("%d", id));
    c->SetValue(value);
    box->Add(c, 0, wxALL, 4);
    return c;
  };
  auto* smooth = check(1036, L"テクスチャを滑らかに表示する", v.textureSmooth);
  auto* mipmap = check(1260, L"印刷時にミップマップを使用する", v.mipmapForPrint);
  // Mipmap follows texture smoothing: enabled only while smoothing is ticked, both at the start
  // and on each toggle.
  mipmap->Enable(v.textureSmooth);
  smooth->Bind(wxEVT_CHECKBOX, [smooth, mipmap](wxCommandEvent&) { mipmap->Enable(smooth->GetValue()); });
  auto* hardware = check(1272, L"ハードウェアレンダリングを有効にする", v.hardwareRendering);
  auto* wheel = check(1032, L"マウスホイールによるズームの向きを反転する", v.zoomWheelInvert);
  // Its checked state is stored in v.edgeNumberInside.
  auto* inside = check(1048, L"接続番号を表示するときは面の外側に配置する", v.edgeNumberInside);
  auto* sizeRow = new wxBoxSizer(wxHORIZONTAL);
  sizeRow->Add(new wxStaticText(page, wxID_ANY, wxString(L"接続番号のサイズ")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  const wxString sizes[] = {"6", "8", "10", "12", "14"};
  // An editable combo: a typed size outside the list is kept and stored as text.
  auto* size = new wxComboBox(page, wxID_ANY, wxString(v.edgeNumberSize), wxDefaultPosition, wxDefaultSize, 5, sizes, 0,
                              wxDefaultValidator, "1137");
  sizeRow->Add(size, 0, wxRIGHT, 4);
  sizeRow->Add(new wxStaticText(page, wxID_ANY, "pt"), 0, wxALIGN_CENTER_VERTICAL);
  box->Add(sizeRow, 0, wxALL, 4);
  auto* update = check(1129, L"起動時にネット接続して新しいバージョンの有無をチェックする", v.checkNewVersionAtStart);
  auto* neighbour = check(1258, L"はみ出し塗り処理を「のりしろを隣接面の色で塗る」に変更", v.paintFlapWithNeighbour);
  auto* widthRow = new wxBoxSizer(wxHORIZONTAL);
  widthRow->Add(new wxStaticText(page, wxID_ANY, wxString(L"はみだし塗りの幅")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  auto* width = new wxTextCtrl(page, wxID_ANY, wxString(v.overlapWidth), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "1208");
  // At most ten characters; the width is stored as text without any numeric check.
  width->SetMaxLength(10);
  widthRow->Add(width, 0, wxRIGHT, 4);
  widthRow->Add(new wxStaticText(page, wxID_ANY, iLengthUnitID == 1 ? "in" : "mm", wxDefaultPosition, wxDefaultSize, 0,
                                 "id32959"),
                0, wxALIGN_CENTER_VERTICAL);
  box->Add(widthRow, 0, wxALL, 4);
  auto* faceCheck = check(1263, L"対応する面の確認時に3Dモデルを回転させる", v.animateFaceCheck);
  page->SetSizer(box);
  sheet.GetBookCtrl()->AddPage(page, wxString(L"一般設定"), false);
  sheet.LayoutDialog();
  // On Cancel v is left as it was, though colours already chosen on the colour page stay in
  // CColorHolder.
  if (sheet.ShowModal() != wxID_OK) return false;
  // The control pointers are still valid here, because the sheet is a local that is destroyed only
  // when the function returns.
  v.textureSmooth = smooth->GetValue();
  v.mipmapForPrint = mipmap->GetValue();
  v.hardwareRendering = hardware->GetValue();
  v.zoomWheelInvert = wheel->GetValue();
  v.edgeNumberInside = inside->GetValue();
  v.edgeNumberSize = size->GetValue().ToStdWstring();
  v.checkNewVersionAtStart = update->GetValue();
  v.paintFlapWithNeighbour = neighbour->GetValue();
  v.overlapWidth = width->GetValue().ToStdWstring();
  v.animateFaceCheck = faceCheck->GetValue();
  return true;
}

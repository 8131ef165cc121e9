#include "app/CSettingPropertySheetViewer.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/propdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/Settings.h"
#include "platform/StringTable.h"

bool RunSettingsSheet(wxWindow* parent, SettingsSheetValues& v) {
  wxPropertySheetDialog sheet(parent, wxID_ANY, wxString(LoadResString(340)));
  sheet.CreateButtons(wxOK | wxCANCEL);
  auto* page = new wxPanel(sheet.GetBookCtrl());
  auto* box = new wxBoxSizer(wxVERTICAL);
  auto check = [&](const wchar_t* label, bool value) {
    auto* c = new wxCheckBox(page, wxID_ANY, wxString(label));
    c->SetValue(value);
    box->Add(c, 0, wxALL, 4);
    return c;
  };
  auto* smooth = check(L"テクスチャを滑らかに表示する", v.textureSmooth);
  auto* mipmap = check(L"印刷時にミップマップを使用する", v.mipmapForPrint);
  mipmap->Enable(v.textureSmooth);
  smooth->Bind(wxEVT_CHECKBOX, [smooth, mipmap](wxCommandEvent&) { mipmap->Enable(smooth->GetValue()); });
  auto* hardware = check(L"ハードウェアレンダリングを有効にする", v.hardwareRendering);
  auto* wheel = check(L"マウスホイールによるズームの向きを反転する", v.zoomWheelInvert);
  auto* inside = check(L"接続番号を表示するときは面の外側に配置する", v.edgeNumberInside);
  auto* sizeRow = new wxBoxSizer(wxHORIZONTAL);
  sizeRow->Add(new wxStaticText(page, wxID_ANY, wxString(L"接続番号のサイズ")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  const wxString sizes[] = {"6", "8", "10", "12", "14"};
  auto* size = new wxComboBox(page, wxID_ANY, wxString(v.edgeNumberSize), wxDefaultPosition, wxDefaultSize, 5, sizes);
  sizeRow->Add(size, 0, wxRIGHT, 4);
  sizeRow->Add(new wxStaticText(page, wxID_ANY, "pt"), 0, wxALIGN_CENTER_VERTICAL);
  box->Add(sizeRow, 0, wxALL, 4);
  auto* update = check(L"起動時にネット接続して新しいバージョンの有無をチェックする", v.checkNewVersionAtStart);
  auto* neighbour = check(L"はみ出し塗り処理を「のりしろを隣接面の色で塗る」に変更", v.paintFlapWithNeighbour);
  auto* widthRow = new wxBoxSizer(wxHORIZONTAL);
  widthRow->Add(new wxStaticText(page, wxID_ANY, wxString(L"はみだし塗りの幅")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  auto* width = new wxTextCtrl(page, wxID_ANY, wxString(v.overlapWidth));
  width->SetMaxLength(10);
  widthRow->Add(width, 0, wxRIGHT, 4);
  widthRow->Add(new wxStaticText(page, wxID_ANY, iLengthUnitID == 1 ? "in" : "mm"), 0, wxALIGN_CENTER_VERTICAL);
  box->Add(widthRow, 0, wxALL, 4);
  auto* faceCheck = check(L"対応する面の確認時に3Dモデルを回転させる", v.animateFaceCheck);
  page->SetSizer(box);
  sheet.GetBookCtrl()->AddPage(page, wxString(L"一般設定"), true);
  sheet.LayoutDialog();
  if (sheet.ShowModal() != wxID_OK) return false;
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

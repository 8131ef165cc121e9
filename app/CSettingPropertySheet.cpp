/*
 * Builds the editing program's settings sheet over an EditingSheetValues reference owned by the
 * caller. The pages are created from those values, and OK checks the integer fields and then
 * copies every control back into them. RunEditingSettingsSheet fills the values from the settings,
 * runs the sheet modally and applies the values on OK. The colour page comes from CreateColourPage
 * and stores its colours at once, outside the values. The enable states of dependent fields are
 * set once after all pages exist, and again whenever one of their controlling checkboxes changes.
 */
#include "app/CSettingPropertySheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/CConfigDotLineDialog.h"
#include "app/CSettingPropertySheetViewer.h"
#include "app/OwnerDrawnButtons.h"
#include "app/ProgramLanguage.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"

namespace {

// Controls are named after their numeric ids ("id" before ids from 32767 on), as the dialog
// layouts name theirs.
wxString Name(int id) { return id >= 32767 ? wxString::Format("id%d", id) : wxString::Format("%d", id); }

// Creates a checkbox named by its id, set to `value`, and appends it to `sizer` with a 3-pixel
// border; the caller keeps the pointer to read it back.
wxCheckBox* Check(wxWindow* parent, wxSizer* sizer, int id, const wchar_t* label, bool value) {
  auto* c = new wxCheckBox(parent, wxID_ANY, wxString(label), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, Name(id));
  c->SetValue(value);
  sizer->Add(c, 0, wxALL, 3);
  return c;
}

// The width is in DIPs scaled by the parent's DPI; height -1 keeps the default. The caller places
// the field itself, usually through Row.
wxTextCtrl* Edit(wxWindow* parent, int id, const std::wstring& value, int width = 80) {
  auto* t = new wxTextCtrl(parent, wxID_ANY, wxString(value), wxDefaultPosition, parent->FromDIP(wxSize(width, -1)), 0,
                           wxDefaultValidator, Name(id));
  return t;
}

// Labels without an id keep the default static-text name; a given id goes through Name, e.g. 32959
// becomes "id32959".
wxStaticText* Label(wxWindow* parent, const wxString& text, int id = wxID_ANY) {
  return new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0,
                          id == wxID_ANY ? wxString(wxStaticTextNameStr) : Name(id));
}

// A labelled row: label, field, optional unit (and optional extra control after the field).
wxBoxSizer* Row(wxWindow* parent, const wchar_t* label, wxWindow* field, wxWindow* extra = nullptr,
                wxWindow* unit = nullptr) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(Label(parent, wxString(label)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  row->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
  if (extra) row->Add(extra, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  if (unit) row->Add(unit, 0, wxALIGN_CENTER_VERTICAL);
  return row;
}

// iLengthUnitID 1 shows inches; any other value shows millimetres.
wxString UnitLabel() { return iLengthUnitID == 1 ? "in" : "mm"; }

// A spin button that steps the integer in `field` within [low, high].
wxSpinButton* Spin(wxWindow* parent, int id, wxTextCtrl* field, int low, int high) {
  // The spin and the field follow each other both ways. A spin event writes the position with
  // ChangeValue, which sends no text event, so it does not loop back. Typing an integer that
  // passes CheckIntField moves the spin, while refused text leaves the spin where it was. The
  // start position is set only when the field's starting text passes the check.
  auto* spin = new wxSpinButton(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL, Name(id));
  spin->SetRange(low, high);
  int value = low;
  if (CheckIntField(field->GetValue().ToStdWstring(), low, high, value).empty()) spin->SetValue(value);
  spin->Bind(wxEVT_SPIN, [field](wxSpinEvent& e) { field->ChangeValue(wxString::Format("%d", e.GetPosition())); });
  field->Bind(wxEVT_TEXT, [spin, field, low, high](wxCommandEvent& e) {
    int v = 0;
    if (CheckIntField(field->GetValue().ToStdWstring(), low, high, v).empty()) spin->SetValue(v);
    // Skip lets any other text handlers of the field run too.
    e.Skip();
  });
  return spin;
}

// The combo of the edge-number size: the usual sizes, any typed text accepted.
wxComboBox* EdgeSizeCombo(wxWindow* parent, const std::wstring& value) {
  // No read-only style, so a typed size outside the list is kept and read back as text; nothing
  // here checks it.
  const wxString sizes[] = {"6", "8", "10", "12", "14"};
  return new wxComboBox(parent, wxID_ANY, wxString(value), wxDefaultPosition, wxDefaultSize, 5, sizes, 0,
                        wxDefaultValidator, Name(1137));
}

}  // namespace

// Loads the caption string by its resource id and delegates to the caption constructor.
CSettingPropertySheet::CSettingPropertySheet(wxWindow* parent, unsigned captionId, EditingSheetValues& values,
                                             int firstPage)
    : CSettingPropertySheet(parent, wxString(LoadResString(captionId)), values, firstPage) {}

CSettingPropertySheet::CSettingPropertySheet(wxWindow* parent, const wxString& caption, EditingSheetValues& values,
                                             int firstPage)
    : wxPropertySheetDialog(parent, wxID_ANY, caption), values_(values) {
  Build(firstPage);
}

void CSettingPropertySheet::Build(int firstPage) {
  CreateButtons(wxOK | wxCANCEL);
  UseProgramButtonLabels(*this);
  wxBookCtrlBase* book = GetBookCtrl();
  // Pages are added in the order of the Page enum, line style 0 to advanced 4. CheckFields uses
  // those enum values as book indices, so this order must match the enum.
  book->AddPage(LineStylePage(book), wxString(L"線のスタイル"));
  book->AddPage(CreateColourPage(book), wxString(L"表示色"));
  book->AddPage(ShortcutPage(book), wxString(L"ショートカットのカスタマイズ"));
  book->AddPage(GeneralPage(book), wxString(L"その他"));
  book->AddPage(AdvancedPage(book), wxString(L"高度な設定"));
  // A negative or too large firstPage is ignored and the book keeps its default selection.
  if (firstPage >= 0 && firstPage < static_cast<int>(book->GetPageCount())) book->SetSelection(firstPage);
  // Runs only after every page exists, because it reads checkboxes on both the line-style and the
  // advanced page.
  UpdateEnabling();
  LayoutDialog();
  // OnOk lets the default OK handling, which closes the sheet, run only after CommitFields
  // succeeds.
  Bind(wxEVT_BUTTON, &CSettingPropertySheet::OnOk, this, wxID_OK);
  // A page with a refused integer field is not left, as OK does not close the sheet.
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, [this](wxBookCtrlEvent& e) {
    // wxNOT_FOUND means no page was shown yet, so nothing is checked. Only the page being left is
    // checked. For example, leaving the advanced page with max undo "150" against the range 0..100
    // vetoes the change.
    if (e.GetOldSelection() != wxNOT_FOUND && !CheckFields(e.GetOldSelection())) e.Veto();
  });
}

wxWindow* CSettingPropertySheet::LineStylePage(wxWindow* book) {
  auto* page = new wxPanel(book, 308);
  auto* box = new wxBoxSizer(wxVERTICAL);
  // Creates one static-box group of n radio buttons. The first button gets wxRB_GROUP, so each box
  // is its own exclusive set, and the button at index `selected` is checked. If `selected` lies
  // outside 0..n-1, no button starts checked. The sizer is returned so a sample can join the same
  // box.
  auto group = [&](const wchar_t* title, wxRadioButton** radios, const int* ids, const wchar_t* const* labels, int n,
                   int selected) {
    auto* s = new wxStaticBoxSizer(wxHORIZONTAL, page, wxString(title));
    for (int i = 0; i < n; ++i) {
      radios[i] = new wxRadioButton(s->GetStaticBox(), wxID_ANY, wxString(labels[i]), wxDefaultPosition,
                                    wxDefaultSize, i == 0 ? wxRB_GROUP : 0, wxDefaultValidator, Name(ids[i]));
      radios[i]->SetValue(i == selected);
      s->Add(radios[i], 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    }
    box->Add(s, 0, wxEXPAND | wxALL, 4);
    return s;
  };
  static const wchar_t* const kThree[] = {L"実線", L"なし", L"破線"};
  static const int kCutIds[] = {1104, 1106}, kMountainIds[] = {1090, 1093, 1096}, kValleyIds[] = {1107, 1108, 1110};
  // The cut group uses only the first two labels, so its style is 0 or 1.
  group(L"切り取り線", cut_, kCutIds, kThree, 2, values_.cutStyle);
  auto* mountain = group(L"山折り線", mountain_, kMountainIds, kThree, 3, values_.mountainStyle);
  auto* valley = group(L"谷折り線", valley_, kValleyIds, kThree, 3, values_.valleyStyle);

  // The samples show the current document's patterns; the editors change them in place.
  auto sample = [&](wxStaticBoxSizer* s, int sampleId, int buttonId, bool isValley) {
    // Without a document the sample gets no pattern.
    auto* b = new CDotLineViewButton(s->GetStaticBox(), wxID_ANY, page->FromDIP(wxSize(90, 16)), Name(sampleId));
    if (g_pmdoc) b->SetPattern(isValley ? g_pmdoc->valleyDash : g_pmdoc->mountainDash);
    auto* edit = new wxButton(s->GetStaticBox(), wxID_ANY, wxString(L"編集..."), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, Name(buttonId));
    edit->Bind(wxEVT_BUTTON, [this, b, isValley](wxCommandEvent&) {
      if (!g_pmdoc) return;
      // A reference into the document's six-value array, so a confirmed edit writes into the
      // document directly, not into values_; nothing in this sheet undoes it on Cancel.
      double (&pattern)[6] = isValley ? g_pmdoc->valleyDash : g_pmdoc->mountainDash;
      // On a false result the sample keeps its old pattern.
      if (!EditDashPattern(this, pattern, isValley)) return;
      b->SetPattern(pattern);
      b->Refresh();
    });
    s->Add(b, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    s->Add(edit, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    return b;
  };
  mountainSample_ = sample(mountain, 1098, 1101, false);
  valleySample_ = sample(valley, 1112, 1114, true);

  whiteUnder_ = Check(page, box, 1045, L"破線の背景を白色で描画する", values_.whiteUnderDashes);
  hideFlat_ = Check(page, box, 1049, L"角度の大きな辺は非表示にする", values_.hideFlatFolds);
  // Toggling re-runs UpdateEnabling so the angle field and its spin follow this box.
  hideFlat_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateEnabling(); });
  flatAngle_ = Edit(page, 1052, values_.flatFoldAngle, 60);
  // The spin range 0..180 matches the range CheckFields enforces for this field.
  auto* spin = Spin(page, 1053, flatAngle_, 0, 180);
  box->Add(Row(page, L"角度が大きいと見なす角度", flatAngle_, spin, Label(page, wxString(L"度"))), 0, wxALL, 4);
  page->SetSizer(box);
  return page;
}

wxWindow* CSettingPropertySheet::ShortcutPage(wxWindow* book) {
  struct RowIds {
    const wchar_t* label;
    int key, alt, ctrl, shift;
  };
  // Each row holds a label and the numeric ids naming its key combo and its Alt, Ctrl and Shift
  // boxes. Row r is tied to values_.shortcuts[r] and to the r-th entry of keys_, alt_, ctrl_ and
  // shift_.
  static const RowIds kRows[kShortcutRows] = {
      {L"選択と移動", 1236, 1158, 1162, 1164},         {L"パーツの回転", 1237, 1166, 1168, 1171},
      {L"面の分離と接続", 1239, 1174, 1181, 1185},     {L"辺の色の指定", 1241, 1186, 1189, 1192},
      {L"のりしろの編集", 1243, 1195, 1198, 1201},     {L"文字の入力", 1245, 1204, 1206, 1209},
      {L"対応する面の確認", 1247, 1212, 1215, 1217},   {L"展開図を10%拡大する", 1249, 1220, 1223, 1225},
      {L"展開図を10%縮小する", 1251, 1227, 1228, 1230}};
  auto* page = new wxPanel(book, 302);
  // Entry 0 is empty, meaning no key, followed by A to Z: 27 entries in all.
  wxArrayString letters;
  letters.Add(wxString());
  for (wchar_t c = L'A'; c <= L'Z'; ++c) letters.Add(wxString(c));
  // Five columns for label, key, Alt, Ctrl and Shift; the header row's first cell is an empty
  // label over the row names.
  auto* grid = new wxFlexGridSizer(5, 4, 10);
  grid->Add(Label(page, wxString()));
  grid->Add(Label(page, "(A-Z)"));
  grid->Add(Label(page, "Alt"));
  grid->Add(Label(page, "Ctrl"));
  grid->Add(Label(page, "Shift"));
  for (int r = 0; r < kShortcutRows; ++r) {
    const RowIds& ids = kRows[r];
    const ShortcutKeyRow& row = values_.shortcuts[r];
    grid->Add(Label(page, wxString(ids.label)), 0, wxALIGN_CENTER_VERTICAL);
    keys_[r] = new wxComboBox(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, letters, wxCB_READONLY,
                              wxDefaultValidator, Name(ids.key));
    // A stored key that matches no entry, e.g. a digit, falls back to the empty entry.
    if (!keys_[r]->SetStringSelection(wxString(row.key))) keys_[r]->SetSelection(0);
    grid->Add(keys_[r], 0, wxALIGN_CENTER_VERTICAL);
    auto box = [&](int id, bool value) {
      auto* c = new wxCheckBox(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               Name(id));
      c->SetValue(value);
      grid->Add(c, 0, wxALIGN_CENTER);
      return c;
    };
    alt_[r] = box(ids.alt, row.alt);
    ctrl_[r] = box(ids.ctrl, row.ctrl);
    shift_[r] = box(ids.shift, row.shift);
  }
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(grid, 0, wxALL, 8);
  auto* note = Label(page, wxString(L"ここで指定した値が優先されます。値を指定しなければ通常のショートカットキーが適用されます。"));
  // Wraps at 360 DIPs scaled to the page's DPI.
  note->Wrap(page->FromDIP(360));
  box->Add(note, 0, wxALL, 8);
  page->SetSizer(box);
  return page;
}

wxWindow* CSettingPropertySheet::GeneralPage(wxWindow* book) {
  auto* page = new wxPanel(book, 300);
  auto* box = new wxBoxSizer(wxVERTICAL);
  const EditingSheetValues& v = values_;
  clickSound_ = Check(page, box, 1051, L"「切開する辺を指定する」モードで辺のクリック音を鳴らす", v.clickSound);
  wheel_ = Check(page, box, 1032, L"マウスホイールによるズームの向きを反転する", v.zoomWheelInvert);
  outside_ = Check(page, box, 1048, L"接続番号の配置を面の外側にする", v.edgeNumberOutside);
  edgeSize_ = EdgeSizeCombo(page, v.edgeNumberSize);
  box->Add(Row(page, L"接続番号のサイズ", edgeSize_, nullptr, Label(page, "pt")), 0, wxALL, 3);
  alternate_ = Check(page, box, 1279, L"のりしろの初期配置を交互にする", v.flapAlternate);
  update_ = Check(page, box, 1129, L"起動時にネット接続して新しいバージョンの有無をチェックする", v.checkNewVersionAtStart);
  backups_ = Check(page, box, 1083, L"上書き保存時に過去のファイルを連番で保存する", v.numberedBackups);
  keepCentre_ = Check(page, box, 1205, L"パーツ回転操作後にパーツの中心位置を維持する", v.keepPartCentreOnRotate);
  faceCheck_ = Check(page, box, 1263, L"対応する面の確認時に3Dモデルを回転させる", v.animateFaceCheck);
  grid_ = Edit(page, 1057, v.gridSize);
  // Caps typed text at ten characters; the grid size is read back as text and not range-checked
  // here.
  grid_->SetMaxLength(10);
  box->Add(Row(page, L"グリッドサイズ", grid_, nullptr, Label(page, UnitLabel(), 32959)), 0, wxALL, 3);
  overlap_ = Edit(page, 1208, v.overlapWidth);
  overlap_->SetMaxLength(10);
  box->Add(Row(page, L"はみだし塗りの幅", overlap_, nullptr, Label(page, UnitLabel(), 32961)), 0, wxALL, 3);
  viewer_ = Edit(page, 1248, v.viewerPath, 260);
  auto* choose = new wxButton(page, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                              wxDefaultValidator, Name(1250));
  // Only the path field changes: whatever else was typed on the page stays.
  choose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    std::wstring path = viewer_->GetValue().ToStdWstring();
    // path holds the field's text before the call, and is copied back into the field only when the
    // call returns true; ChangeValue sends no text event.
    if (ChooseViewerProgram(path)) viewer_->ChangeValue(wxString(path));
  });
  box->Add(Row(page, L"タベルンビューワーの場所", viewer_, choose), 0, wxALL, 3);
  page->SetSizer(box);
  return page;
}

wxWindow* CSettingPropertySheet::AdvancedPage(wxWindow* book) {
  auto* page = new wxPanel(book, 306);
  auto* box = new wxBoxSizer(wxVERTICAL);
  const EditingSheetValues& v = values_;
  smooth_ = Check(page, box, 1036, L"テクスチャを滑らかに表示する", v.textureSmooth);
  mipmap_ = Check(page, box, 1260, L"印刷時にミップマップを使用する", v.mipmapForPrint);
  hardware_ = Check(page, box, 1272, L"ハードウェアレンダリングを有効にする", v.hardwareRendering);
  joinIsolated_ = Check(page, box, 1253, L"3Dモデルを開いた直後に互いに隣接する孤立辺を接合する", v.joinIsolatedEdgesOnOpen);
  autoJoin_ = Check(page, box, 1159, L"近い位置にある辺と辺を展開図編集時に自動で接合する", v.autoJoinNearEdges);
  threshold_ = Edit(page, 1187, v.joinThreshold);
  threshold_->SetMaxLength(10);
  box->Add(Row(page, L"しきい値", threshold_, nullptr, Label(page, UnitLabel(), 32959)), 0, wxLEFT | wxALL, 3);
  connect_ = Check(page, box, 1084, L"ビットマップ出力時に輪郭線を連結する", v.connectOutlines);
  neighbour_ = Check(page, box, 1258, L"はみ出し塗り処理を「のりしろを隣接面の色で塗る」に変更", v.paintFlapWithNeighbour);
  flapAngle_ = Edit(page, 1184, v.flapBaseAngle, 60);
  // The label's 45-90 matches the range CheckFields enforces, but this field gets no spin.
  box->Add(Row(page, L"のりしろの底辺と側辺の角度の規定値", flapAngle_, nullptr, Label(page, wxString(L"度(45-90)"))),
           0, wxALL, 3);
  maxUndo_ = Edit(page, 1165, v.maxUndo, 60);
  // The spin's 0..100 is the same range CheckFields enforces for max undo.
  box->Add(Row(page, L"最大アンドゥ回数", maxUndo_, Spin(page, 1054, maxUndo_, 0, 100)), 0, wxALL, 3);
  // Smoothing enables the mipmap option and auto-join enables the threshold field, both through
  // UpdateEnabling.
  smooth_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateEnabling(); });
  autoJoin_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateEnabling(); });
  page->SetSizer(box);
  return page;
}

void CSettingPropertySheet::UpdateEnabling() {
  // Disabling keeps a field's text, and ReadBack still copies it.
  const bool hide = hideFlat_->GetValue();
  flatAngle_->Enable(hide);
  // The flat-angle spin has no member pointer, so it is found by name among the angle field's
  // siblings; if it is not found, it is left as it is.
  if (wxWindow* spin = flatAngle_->GetParent()->FindWindow(Name(1053))) spin->Enable(hide);
  mipmap_->Enable(smooth_->GetValue());
  threshold_->Enable(autoJoin_->GetValue());
}

bool CSettingPropertySheet::CheckFields(int onlyPage) {
  struct Field {
    wxTextCtrl* field;
    int low, high, page;
  };
  // Each entry ties a field to its inclusive range and its page. Only these three fields are
  // checked; the grid, overlap and threshold texts are not.
  const Field fields[] = {{flatAngle_, 0, 180, kLineStylePage},
                          {flapAngle_, 45, 90, kAdvancedPage},
                          {maxUndo_, 0, 100, kAdvancedPage}};
  for (const Field& f : fields) {
    // A negative onlyPage checks every entry in table order. The first refused field ends the
    // loop, so only one message shows at a time.
    if (onlyPage >= 0 && f.page != onlyPage) continue;
    int value = 0;
    const std::wstring message = CheckIntField(f.field->GetValue().ToStdWstring(), f.low, f.high, value);
    if (message.empty()) continue;
    ShowMessage(message, MB_OK | MB_ICONWARNING);
    // While a page change is being refused the book is in the middle of switching: the field
    // is focused once that is over.
    wxTextCtrl* field = f.field;
    if (onlyPage < 0) {
      // ChangeSelection switches to the field's page without sending a page-changing event, so
      // this check is not entered again.
      if (GetBookCtrl()->GetSelection() != f.page) GetBookCtrl()->ChangeSelection(f.page);
      field->SetFocus();
      field->SelectAll();
    } else {
      CallAfter([field] {
        field->SetFocus();
        field->SelectAll();
      });
    }
    return false;
  }
  return true;
}

void CSettingPropertySheet::ReadBack() {
  EditingSheetValues& v = values_;
  // 1 only when the second button is checked, otherwise 0.
  v.cutStyle = cut_[1]->GetValue() ? 1 : 0;
  // Tests the third button, then the second; with neither checked the result is 0.
  auto radio = [](wxRadioButton* const* r) { return r[2]->GetValue() ? 2 : r[1]->GetValue() ? 1 : 0; };
  v.mountainStyle = radio(mountain_);
  v.valleyStyle = radio(valley_);
  v.whiteUnderDashes = whiteUnder_->GetValue();
  v.hideFlatFolds = hideFlat_->GetValue();
  v.flatFoldAngle = flatAngle_->GetValue().ToStdWstring();
  for (int r = 0; r < kShortcutRows; ++r) {
    // The empty first entry reads back as an empty key.
    v.shortcuts[r].key = keys_[r]->GetStringSelection().ToStdWstring();
    v.shortcuts[r].alt = alt_[r]->GetValue();
    v.shortcuts[r].ctrl = ctrl_[r]->GetValue();
    v.shortcuts[r].shift = shift_[r]->GetValue();
  }
  v.clickSound = clickSound_->GetValue();
  v.zoomWheelInvert = wheel_->GetValue();
  v.edgeNumberOutside = outside_->GetValue();
  v.edgeNumberSize = edgeSize_->GetValue().ToStdWstring();
  v.flapAlternate = alternate_->GetValue();
  v.checkNewVersionAtStart = update_->GetValue();
  v.numberedBackups = backups_->GetValue();
  v.keepPartCentreOnRotate = keepCentre_->GetValue();
  v.animateFaceCheck = faceCheck_->GetValue();
  v.gridSize = grid_->GetValue().ToStdWstring();
  v.overlapWidth = overlap_->GetValue().ToStdWstring();
  v.viewerPath = viewer_->GetValue().ToStdWstring();
  v.textureSmooth = smooth_->GetValue();
  v.mipmapForPrint = mipmap_->GetValue();
  v.hardwareRendering = hardware_->GetValue();
  v.joinIsolatedEdgesOnOpen = joinIsolated_->GetValue();
  v.autoJoinNearEdges = autoJoin_->GetValue();
  v.joinThreshold = threshold_->GetValue().ToStdWstring();
  v.connectOutlines = connect_->GetValue();
  v.paintFlapWithNeighbour = neighbour_->GetValue();
  v.flapBaseAngle = flapAngle_->GetValue().ToStdWstring();
  v.maxUndo = maxUndo_->GetValue().ToStdWstring();
}

bool CSettingPropertySheet::CommitFields() {
  // The full check runs before any copy, so values_ stays untouched when a field is refused.
  if (!CheckFields()) return false;
  ReadBack();
  return true;
}

void CSettingPropertySheet::OnOk(wxCommandEvent& event) {
  // Without Skip the click is swallowed and the sheet stays open.
  if (CommitFields()) event.Skip();
}

int RunEditingSettingsSheet(wxWindow* parent) {
  // The values live in this frame and the sheet only holds a reference, so they outlive the sheet.
  EditingSheetValues values = FillEditingSettingsSheet();
  // 340u is the caption's string resource id, the same one the viewer's sheet loads.
  CSettingPropertySheet sheet(parent, 340u, values);
  // Cancel returns -1 without calling ApplyEditingSettingsSheet; otherwise that call's result is
  // returned.
  if (sheet.ShowModal() != wxID_OK) return -1;
  return ApplyEditingSettingsSheet(values);
}

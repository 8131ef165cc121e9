// The editing program's settings sheet under a display: five pages in order, the controls show
// the settings, OK refuses an integer out of range and otherwise carries a change through to
// the settings store; the dash editor changes the document's pattern and the sample; the colour
// page's swatches paint the colour table and go back to its defaults.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/testing.h>
#include <wx/propdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/CConfigDotLineDialog.h"
#include "app/CSettingPropertySheet.h"
#include "app/CSettingPropertySheetViewer.h"
#include "app/OwnerDrawnButtons.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "platform/StringTable.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"
#include "views/CColorHolder.h"

namespace {

// The OK and Cancel buttons of a dialog read in the program's language, whatever the desktop's.
void ExpectProgramButtonLabels(wxWindow* dlg) {
  auto* ok = dynamic_cast<wxButton*>(dlg->FindWindow(wxID_OK));
  auto* cancel = dynamic_cast<wxButton*>(dlg->FindWindow(wxID_CANCEL));
  ASSERT_TRUE(ok && cancel);
  EXPECT_EQ(ok->GetLabel(), wxString(L"OK"));
  EXPECT_EQ(cancel->GetLabel(), wxString(L"キャンセル"));
}

template <class T>
T* Find(wxWindow* root, const char* name) {
  wxWindow* w = wxWindow::FindWindowByName(name, root);
  T* typed = dynamic_cast<T*>(w);
  EXPECT_NE(typed, nullptr) << name;
  return typed;
}

TEST(SettingsSheetEditingGui, PagesShowTheSettingsAndOkStoresAChange) {
  ScopedUiRecorder ui;
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  const bool wheel = bZoomWheelInvert, next = g_softwareRenderingNextStart;
  const int size = iEdgeIDfontSizePoint, undo = g_editingOnlyOptions.maxUndoCount;
  bZoomWheelInvert = false;
  g_softwareRenderingNextStart = bSoftwareRendering;

  EditingSheetValues values = FillEditingSettingsSheet();
  auto* sheet = new CSettingPropertySheet(nullptr, 340u, values, CSettingPropertySheet::kGeneralPage);
  EXPECT_EQ(sheet->GetTitle(), wxString(LoadResString(340)));
  wxBookCtrlBase* book = sheet->GetBookCtrl();
  ASSERT_EQ(book->GetPageCount(), 5u);
  const wchar_t* titles[] = {L"線のスタイル", L"表示色", L"ショートカットのカスタマイズ", L"その他", L"高度な設定"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(book->GetPageText(i), wxString(titles[i])) << i;
  EXPECT_EQ(book->GetSelection(), CSettingPropertySheet::kGeneralPage);

  // The controls show the fields.
  EXPECT_TRUE(Find<wxRadioButton>(sheet, "1096")->GetValue());  // mountain folds dashed
  EXPECT_TRUE(Find<wxRadioButton>(sheet, "1110")->GetValue());  // valley folds dashed
  EXPECT_EQ(Find<wxTextCtrl>(sheet, "1052")->GetValue(), "175");
  EXPECT_FALSE(Find<wxCheckBox>(sheet, "1032")->GetValue());
  EXPECT_EQ(Find<wxComboBox>(sheet, "1236")->GetCount(), 27u);  // blank and A..Z
  EXPECT_EQ(Find<wxTextCtrl>(sheet, "1165")->GetValue(), wxString::Format("%d", undo));
  // Hiding flat folds off disables their angle; smoothing off disables the mipmap box.
  auto* hide = Find<wxCheckBox>(sheet, "1049");
  hide->SetValue(false);
  wxCommandEvent click(wxEVT_CHECKBOX, hide->GetId());
  click.SetEventObject(hide);
  hide->HandleWindowEvent(click);
  EXPECT_FALSE(Find<wxTextCtrl>(sheet, "1052")->IsEnabled());

  // An angle out of range is refused with the range, and nothing is copied back.
  Find<wxCheckBox>(sheet, "1032")->SetValue(true);
  Find<wxComboBox>(sheet, "1137")->SetValue("60");
  Find<wxComboBox>(sheet, "1241")->SetStringSelection("E");
  Find<wxTextCtrl>(sheet, "1184")->ChangeValue("95");
  EXPECT_FALSE(sheet->CommitFields());
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{L"45 から 90 までの整数を入力してください。"});
  EXPECT_EQ(book->GetSelection(), CSettingPropertySheet::kAdvancedPage);
  EXPECT_FALSE(values.zoomWheelInvert);

  Find<wxTextCtrl>(sheet, "1184")->ChangeValue("50");
  ASSERT_TRUE(sheet->CommitFields());
  sheet->Destroy();
  EXPECT_TRUE(values.zoomWheelInvert);
  EXPECT_FALSE(values.hideFlatFolds);
  EXPECT_EQ(values.shortcuts[3].key, L"E");
  ApplyEditingSettingsSheet(values);
  EXPECT_TRUE(bZoomWheelInvert);
  EXPECT_EQ(iEdgeIDfontSizePoint, 50);
  EXPECT_EQ(iMaxFlapBaseAngle, 50);
  EXPECT_FALSE(doc->bCullEdge);
  EXPECT_EQ(FillEditingSettingsSheet().shortcuts[3].key, L"E");

  bZoomWheelInvert = wheel, g_softwareRenderingNextStart = next;
  iEdgeIDfontSizePoint = size;
  iMaxFlapBaseAngle = 45;
  g_editingOnlyOptions = EditingOnlyOptions();
}

class CancelSheet : public wxExpectModalBase<CSettingPropertySheet, CancelSheet> {
 protected:
  int OnInvoked(CSettingPropertySheet* dlg) const override {
    EXPECT_EQ(dlg->GetBookCtrl()->GetPageCount(), 5u);
    ExpectProgramButtonLabels(dlg);
    dlg->GetBookCtrl()->ChangeSelection(CSettingPropertySheet::kGeneralPage);
    wxCheckBox* wheel = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByName("1032", dlg));
    if (wheel) wheel->SetValue(!wheel->GetValue());
    return wxID_CANCEL;
  }
};

TEST(SettingsSheetEditingGui, CancelledSheetWritesNothing) {
  ScopedUiRecorder ui;
  const bool wheel = bZoomWheelInvert;
  int hint = 0;
  wxTEST_DIALOG(hint = RunEditingSettingsSheet(nullptr), CancelSheet());
  EXPECT_EQ(hint, -1);
  EXPECT_EQ(bZoomWheelInvert, wheel);
}

// Types the given texts into the dash editor and presses OK (or Cancel).
class AnswerDashEditor : public wxExpectModalBase<CConfigDotLineDialog, AnswerDashEditor> {
 public:
  AnswerDashEditor(std::vector<std::wstring> texts, int result, std::vector<std::wstring> shown)
      : texts_(std::move(texts)), result_(result), shown_(std::move(shown)) {}

 protected:
  int OnInvoked(CConfigDotLineDialog* dlg) const override {
    EXPECT_EQ(dlg->GetTitle(), wxString(L"破線のカスタマイズ"));
    ExpectProgramButtonLabels(dlg);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(dlg->field(i)->GetValue().ToStdWstring(), shown_[i]) << i;
      dlg->field(i)->ChangeValue(wxString(texts_[i]));
    }
    return result_;
  }

 private:
  std::vector<std::wstring> texts_;
  int result_;
  std::vector<std::wstring> shown_;
};

TEST(SettingsSheetEditingGui, DashEditorChangesTheDocumentAndTheSample) {
  ScopedUiRecorder ui;
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  EditingSheetValues values = FillEditingSettingsSheet();
  auto* sheet = new CSettingPropertySheet(nullptr, wxString(L"各種設定"), values);
  auto* sample = Find<CDotLineViewButton>(sheet, "1112");
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->mode(), CDotLineViewButton::kPattern);
  EXPECT_EQ(sample->pattern().count, 4);
  auto* edit = Find<wxButton>(sheet, "1114");
  ASSERT_NE(edit, nullptr);
  auto press = [edit] {
    wxCommandEvent e(wxEVT_BUTTON, edit->GetId());
    e.SetEventObject(edit);
    edit->HandleWindowEvent(e);
  };
  const std::vector<std::wstring> shown = {L"2.0", L"1.0", L"0.5", L"1.0", L"", L""};
  // Cancel leaves the pattern alone.
  wxTEST_DIALOG(press(), AnswerDashEditor({L"9", L"9", L"", L"", L"", L""}, wxID_CANCEL, shown));
  EXPECT_DOUBLE_EQ(doc->valleyDash[0], 2.0);
  wxTEST_DIALOG(press(), AnswerDashEditor({L"3", L"1.26", L"0", L"5", L"2", L"2"}, wxID_OK, shown));
  const double expect[6] = {3, 1.3, -1, -1, -1, -1};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(doc->valleyDash[i], expect[i], 1e-9) << i;
  EXPECT_EQ(sample->pattern().count, 2);
  EXPECT_NEAR(sample->pattern().sum, 4.3, 1e-9);
  EXPECT_DOUBLE_EQ(doc->mountainDash[0], 1.0);  // the other pattern is untouched
  sheet->Destroy();
}

// Answers the colour dialog with OK after checking what it offers. (The toolkit's dialog reads
// its answer back from its own widgets, which keep the colour and custom colours offered.)
class AcceptColour : public wxExpectModalBase<wxColourDialog, AcceptColour> {
 public:
  explicit AcceptColour(wxColour offered) : offered_(offered) {}

 protected:
  int OnInvoked(wxColourDialog* dlg) const override {
    const wxColourData& data = dlg->GetColourData();
    EXPECT_TRUE(data.GetChooseFull());
    EXPECT_EQ(data.GetColour(), offered_);
    EXPECT_EQ(data.GetCustomColour(3), wxColour(10, 20, 30));  // the custom colours of the run
    return wxID_OK;
  }

 private:
  wxColour offered_;
};

TEST(SettingsSheetEditingGui, ColourSwatchesShowTheTableAndReturnToItsDefaults) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "colours");
  int redraws = 0;
  wxPanel* page = CreateColourPage(frame, [&] { ++redraws; });
  const struct {
    const char* name;
    int index;
  } swatches[] = {{"1111", 1}, {"1113", 2}, {"1115", 3}, {"1116", 4}, {"1123", 7},
                  {"1126", 8}, {"1109", 0}, {"1119", 9}, {"1122", 10}};
  const COLORREF before = CColorHolder::GetColor(1);
  CColorHolder::SetColor(1, RGB(1, 2, 3));
  wxPanel* page2 = CreateColourPage(frame, [&] { ++redraws; });
  for (const auto& s : swatches) {
    auto* b = Find<CSimpleColorButton>(page2, s.name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->color, CColorHolder::GetColor(s.index)) << s.name;
  }
  auto* reset = Find<wxButton>(page2, "1089");
  ASSERT_NE(reset, nullptr);
  wxCommandEvent e(wxEVT_BUTTON, reset->GetId());
  e.SetEventObject(reset);
  reset->HandleWindowEvent(e);
  EXPECT_EQ(CColorHolder::GetColor(1), CColorHolder::GetDefaultColor(1));
  EXPECT_EQ(Find<CSimpleColorButton>(page2, "1111")->color, CColorHolder::GetDefaultColor(1));
  EXPECT_EQ(redraws, 1);

  // A colour chosen on a swatch goes into the table and is drawn at once; the dialog offers the
  // run's custom colours and they come back whole.
  const COLORREF custom3 = iCustomColors[3];
  iCustomColors[3] = RGB(10, 20, 30);
  auto* valley = Find<CSimpleColorButton>(page, "1113");
  ASSERT_NE(valley, nullptr);
  CColorHolder::SetColor(2, RGB(200, 100, 50));
  wxTEST_DIALOG(valley->Click(), AcceptColour(wxColour(GetRValue(valley->color), GetGValue(valley->color),
                                                        GetBValue(valley->color))));
  EXPECT_EQ(CColorHolder::GetColor(2), valley->color);
  EXPECT_EQ(iCustomColors[3], RGB(10, 20, 30));
  EXPECT_EQ(redraws, 2);
  iCustomColors[3] = custom3;
  CColorHolder::SetColor(1, before);
  frame->Destroy();
}

}  // namespace

namespace {

// The face of `button` painted on a white bitmap of its size.
wxImage Painted(OwnerDrawnButton* button, int w, int h) {
  wxBitmap bitmap(w, h, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    button->PaintTo(dc, wxRect(0, 0, w, h));
  }
  return bitmap.ConvertToImage();
}

bool PixelIs(const wxImage& image, int x, int y, int r, int g, int b) {
  return image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b;
}

TEST(SettingsSheetEditingGui, ButtonsPaintTheirColoursAndDashes) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "buttons");
  auto* swatch = new CSimpleColorButton(frame, wxID_ANY, wxSize(48, 20), "swatch");
  swatch->color = RGB(200, 10, 20);
  EXPECT_TRUE(PixelIs(Painted(swatch, 48, 20), 24, 10, 200, 10, 20));
  // A white swatch on a white dialog still shows its edge; so does the text dialog's.
  auto* chosen = new CColorButton(frame, wxID_ANY, wxSize(48, 20), "chosen");
  for (OwnerDrawnButton* button : {static_cast<OwnerDrawnButton*>(swatch), static_cast<OwnerDrawnButton*>(chosen)}) {
    swatch->color = chosen->color = RGB(255, 255, 255);
    const wxImage white = Painted(button, 48, 20);
    EXPECT_TRUE(PixelIs(white, 24, 10, 255, 255, 255));
    for (const wxPoint& edge : {wxPoint(0, 10), wxPoint(47, 10), wxPoint(24, 0), wxPoint(24, 19)})
      EXPECT_LT(white.GetRed(edge.x, edge.y), 160) << button->GetName() << " " << edge.x << "," << edge.y;
  }

  auto* edge = new CEdgeColorButton(frame, wxID_ANY, wxSize(20, 20), "edge");
  edge->SetColor(RGB(0, 0, 255));
  wxImage plain = Painted(edge, 20, 20);
  EXPECT_TRUE(PixelIs(plain, 1, 1, 0, 0, 255));
  edge->SetSelected(true);
  wxImage ring = Painted(edge, 20, 20);  // colour, black, white, colour from the border in
  EXPECT_TRUE(PixelIs(ring, 0, 10, 0, 0, 255));
  EXPECT_TRUE(PixelIs(ring, 1, 10, 0, 0, 0));
  EXPECT_TRUE(PixelIs(ring, 2, 10, 255, 255, 255));
  EXPECT_TRUE(PixelIs(ring, 10, 10, 0, 0, 255));

  auto* sample = new CDotLineViewButton(frame, wxID_ANY, wxSize(90, 16), "sample");
  sample->SetForegroundColour(*wxBLACK);
  wxImage empty = Painted(sample, 90, 16);  // mode 3 draws nothing
  EXPECT_TRUE(PixelIs(empty, 5, 8, 255, 255, 255));
  const double pattern[6] = {2, 1, 0.5, 1, -1, -1};
  sample->SetPattern(pattern);
  wxImage dashed = Painted(sample, 90, 16);
  // s = 90 / 11: the first dash covers 0..16.4, the first gap 16.4..24.5, the second dash
  // 24.5..28.6, the second gap 28.6..36.8.
  EXPECT_TRUE(PixelIs(dashed, 8, 8, 0, 0, 0));
  EXPECT_TRUE(PixelIs(dashed, 20, 8, 255, 255, 255));
  EXPECT_TRUE(PixelIs(dashed, 26, 8, 0, 0, 0));
  EXPECT_TRUE(PixelIs(dashed, 32, 8, 255, 255, 255));
  EXPECT_TRUE(PixelIs(dashed, 8, 2, 255, 255, 255));  // only the middle line
  sample->SetMode(CDotLineViewButton::kSolid);
  EXPECT_TRUE(PixelIs(Painted(sample, 90, 16), 20, 8, 0, 0, 0));
  frame->Destroy();
}

}  // namespace

namespace {

// What the book asks before the user leaves a page, answered as a tab click gets it.
bool LeavingAllowed(wxBookCtrlBase* book, int from, int to) {
  wxBookCtrlEvent e(wxEVT_BOOKCTRL_PAGE_CHANGING, book->GetId(), to, from);
  e.SetEventObject(book);
  book->HandleWindowEvent(e);
  return e.IsAllowed();
}

TEST(SettingsSheetEditingGui, PageWithARefusedFieldIsNotLeft) {
  ScopedUiRecorder ui;
  EditingSheetValues values = FillEditingSettingsSheet();
  auto* sheet = new CSettingPropertySheet(nullptr, wxString(L"各種設定"), values);
  wxBookCtrlBase* book = sheet->GetBookCtrl();
  ASSERT_EQ(book->GetSelection(), CSettingPropertySheet::kLineStylePage);
  Find<wxTextCtrl>(sheet, "1052")->ChangeValue("abc");
  EXPECT_FALSE(LeavingAllowed(book, CSettingPropertySheet::kLineStylePage, CSettingPropertySheet::kShortcutPage));
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(61712)});
  // A bad field on another page does not hold this one.
  Find<wxTextCtrl>(sheet, "1052")->ChangeValue("90");
  Find<wxTextCtrl>(sheet, "1165")->ChangeValue("101");
  EXPECT_TRUE(LeavingAllowed(book, CSettingPropertySheet::kLineStylePage, CSettingPropertySheet::kShortcutPage));
  EXPECT_FALSE(LeavingAllowed(book, CSettingPropertySheet::kAdvancedPage, CSettingPropertySheet::kShortcutPage));
  EXPECT_EQ(ui->messages().size(), 2u);
  sheet->Destroy();
}

}  // namespace

namespace {

// Changes the viewer sheet's general page as a user would and presses OK.
class AnswerViewerSheet : public wxExpectModalBase<wxPropertySheetDialog, AnswerViewerSheet> {
 protected:
  int OnInvoked(wxPropertySheetDialog* dlg) const override {
    EXPECT_EQ(dlg->GetBookCtrl()->GetPageText(1), wxString(L"一般設定"));
    ExpectProgramButtonLabels(dlg);
    if (auto* wheel = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByName("1032", dlg)))
      wheel->SetValue(!wheel->GetValue());
    else
      ADD_FAILURE() << "1032";
    if (auto* width = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("1208", dlg)))
      width->ChangeValue("250");
    else
      ADD_FAILURE() << "1208";
    if (auto* unit = dynamic_cast<wxStaticText*>(wxWindow::FindWindowByName("id32959", dlg)))
      EXPECT_EQ(unit->GetLabel(), "in");
    else
      ADD_FAILURE() << "id32959";
    return wxID_OK;
  }
};

TEST(SettingsSheetViewerGui, GeneralPageCarriesAChangeToTheSettings) {
  ScopedUiRecorder ui;
  const bool wheel = bZoomWheelInvert, next = g_softwareRenderingNextStart;
  const int unit = iLengthUnitID, size = iEdgeIDfontSizePoint;
  const double width = iVirtualFlapHeightMM;
  iLengthUnitID = 1;
  SettingsSheetValues values = FillSettingsSheet();
  bool ok = false;
  wxTEST_DIALOG(ok = RunSettingsSheet(nullptr, values), AnswerViewerSheet());
  ASSERT_TRUE(ok);
  ApplySettingsSheet(values);
  EXPECT_EQ(bZoomWheelInvert, !wheel);
  EXPECT_DOUBLE_EQ(iVirtualFlapHeightMM, 100.0);  // 250 in is held to 100 mm
  bZoomWheelInvert = wheel, g_softwareRenderingNextStart = next;
  iLengthUnitID = unit, iEdgeIDfontSizePoint = size, iVirtualFlapHeightMM = width;
}

}  // namespace

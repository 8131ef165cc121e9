// The print settings and cutter-mark dialogs under a display.
#include <gtest/gtest.h>
#include <wx/bmpcbox.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <vector>

#include "core/CPaper.h"
#include "core/Settings.h"
#include "output/dialogs/OutputDialogs.h"
#include "support/UiRecorder.h"

namespace {

// Answers the print-settings dialog when the test opens it modally: it checks the controls filled
// from the fields, changes two of them, and returns wxID_OK so that DoModal reports acceptance.
class AnswerPrintSettings : public wxExpectModalBase<CConfigPaperAndPrintDailog_ZENTA, AnswerPrintSettings> {
 protected:
  int OnInvoked(CConfigPaperAndPrintDailog_ZENTA* dlg) const override {
    auto* slider = XRCCTRL(*dlg, "1037", wxSlider);
    // The slider starts at fields.darkness, which the test sets to 5.
    EXPECT_EQ(slider->GetValue(), 5);
    // Lines off: the line choices and the darkness are disabled, the resolution is not.
    EXPECT_FALSE(XRCCTRL(*dlg, "1029", wxRadioButton)->IsEnabled());
    EXPECT_FALSE(XRCCTRL(*dlg, "1043", wxChoice)->IsEnabled());
    EXPECT_FALSE(slider->IsEnabled());
    EXPECT_TRUE(XRCCTRL(*dlg, "1069", wxChoice)->IsEnabled());
    // Both changes are read back into the fields on OK, so the test expects darkness 7 and
    // resolution 3, while the untouched lineWidth keeps its 2.
    slider->SetValue(7);
    XRCCTRL(*dlg, "1069", wxChoice)->SetSelection(3);
    return wxID_OK;
  }
};

// noLines = 1 is the state in which the answer expects the line controls to be disabled. lineWidth
// is set so the test can check that a field the answer never touches survives the read-back.
TEST(OutputDialogs, PrintSettingsShowEnableAndReadBack) {
  PrintSettingsFields fields;
  fields.noLines = 1;
  fields.lineMode = 1;
  fields.darkness = 5;
  fields.lineWidth = 2;
  CConfigPaperAndPrintDailog_ZENTA dialog(nullptr, fields);
  bool ok = false;
  // wxTEST_DIALOG runs DoModal with the answer installed, and the assignment inside the macro is
  // how the test keeps the result of DoModal.
  wxTEST_DIALOG(ok = dialog.DoModal(), AnswerPrintSettings());
  EXPECT_TRUE(ok);
  EXPECT_EQ(fields.darkness, 7);
  EXPECT_EQ(fields.resolution, 3);
  EXPECT_EQ(fields.lineWidth, 2);
}

// Answers the cutter-mark dialog: it checks the size text and its unit, the pictures of the types
// and the layout of the position box. It then types 9 into one distance field and returns OK.
class AnswerCutMarks : public wxExpectModalBase<CConfigCutTombo, AnswerCutMarks> {
 protected:
  int OnInvoked(CConfigCutTombo* dlg) const override {
    // The size string appears as given. The unit label is expected to read "in" for a dialog built
    // with true as its third argument.
    EXPECT_EQ(XRCCTRL(*dlg, "1177", wxTextCtrl)->GetValue(), wxS("0.787"));
    EXPECT_EQ(XRCCTRL(*dlg, "u32966", wxStaticText)->GetLabel(), wxS("in"));
    auto* types = XRCCTRL(*dlg, "1274", wxBitmapComboBox);
    // fields.type = 2 is expected to select the third entry, named "Type 2" below.
    EXPECT_EQ(types->GetSelection(), 2);
    ExpectTypePictures(*types);
    ExpectPositionGroup(*dlg);
    XRCCTRL(*dlg, "1169", wxTextCtrl)->ChangeValue(wxS("9"));
    return wxID_OK;
  }

 private:
  // Each type with its own 18 x 20 picture whose magenta surround is see-through.
  static void ExpectTypePictures(wxBitmapComboBox& types) {
    // ASSERT ends the check if the count is wrong, because the loop below reads three entries by
    // index.
    ASSERT_EQ(types.GetCount(), 3u);
    const wxString names[] = {wxS("Off"), wxS("Type 1"), wxS("Type 2")};
    std::vector<wxImage> pictures;
    for (unsigned i = 0; i < 3; ++i) {
      EXPECT_EQ(types.GetString(i), names[i]);
      const wxBitmap bitmap = types.GetItemBitmap(i);
      ASSERT_TRUE(bitmap.IsOk()) << i;
      EXPECT_EQ(bitmap.GetSize(), wxSize(18, 20)) << i;
      const wxImage image = bitmap.ConvertToImage();
      // (0, 0) is a corner of the 18 x 20 picture and (9, 10) its centre, so the first must be
      // transparent and the second opaque.
      EXPECT_TRUE(image.IsTransparent(0, 0)) << i << ": the corner outside the page";
      EXPECT_FALSE(image.IsTransparent(9, 10)) << i << ": the page";
      // Counts opaque pixels that are exactly (255, 0, 255). Any nonzero count means the magenta
      // surround was drawn instead of being made transparent.
      int magenta = 0;
      for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
          if (!image.IsTransparent(x, y) && image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 0 &&
              image.GetBlue(x, y) == 255)
            ++magenta;
      EXPECT_EQ(magenta, 0) << i << ": magenta pixels shown";
      pictures.push_back(image);
    }
    // Compares only the RGB bytes, width x height x 3, so alpha is ignored. The sizes are compared
    // first, so std::equal never reads more of b than b holds.
    auto same = [](const wxImage& a, const wxImage& b) {
      return a.GetSize() == b.GetSize() && std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
    };
    // Only neighbouring entries are required to differ.
    EXPECT_FALSE(same(pictures[0], pictures[1]));
    EXPECT_FALSE(same(pictures[1], pictures[2]));
  }
  // The group box "トンボの位置" holds the four distances, not the mark size.
  static void ExpectPositionGroup(CConfigCutTombo& dlg) {
    // Looks only among the dialog's direct children and matches the box by its label; if several
    // boxes match, the last one is kept.
    wxStaticBox* group = nullptr;
    for (wxWindow* child : dlg.GetChildren())
      if (auto* box = dynamic_cast<wxStaticBox*>(child); box && box->GetLabel() == wxS("トンボの位置")) group = box;
    ASSERT_NE(group, nullptr);
    // In the dialog's coordinates: the fields may be the box's children or the dialog's.
    auto inDialog = [&dlg](wxWindow* w) {
      // Starts from the window's rectangle in its parent and adds the position of each ancestor up
      // to, but not including, the dialog.
      wxRect r = w->GetRect();
      for (wxWindow* p = w->GetParent(); p && p != &dlg; p = p->GetParent()) r.Offset(p->GetPosition());
      return r;
    };
    const wxRect area = inDialog(group);
    // Each of the four distance fields must lie wholly inside the box, and the size field "1177"
    // must not even overlap it.
    for (const char* distance : {"1175", "1167", "1172", "1169"})
      EXPECT_TRUE(area.Contains(inDialog(XRCCTRL(dlg, distance, wxTextCtrl)))) << distance;
    EXPECT_FALSE(area.Intersects(inDialog(XRCCTRL(dlg, "1177", wxTextCtrl))));
  }
};

// On OK the typed 9 comes back as fields.bottom, which shows that field "1169" is bound to bottom;
// the type stays at 2.
TEST(OutputDialogs, CutMarksShowTextsInTheUnit) {
  CutMarkFields fields;
  fields.type = 2;
  fields.size = L"0.787";
  CConfigCutTombo dialog(nullptr, fields, true);
  bool ok = false;
  wxTEST_DIALOG(ok = dialog.DoModal(), AnswerCutMarks());
  EXPECT_TRUE(ok);
  EXPECT_EQ(fields.bottom, L"9");
  EXPECT_EQ(fields.type, 2);
}


// Answers the shrink dialog: with the starting 80 shown in both the text and the spin button, it
// runs five entries through TryOk and checks which are refused and with what message. It then
// leaves 65 in the field and returns OK.
class AnswerShrink : public wxExpectModalBase<CScaleForZENTADialog, AnswerShrink> {
 protected:
  int OnInvoked(CScaleForZENTADialog* dlg) const override {
    auto* text = XRCCTRL(*dlg, "1056", wxTextCtrl);
    EXPECT_EQ(text->GetValue(), wxS("80"));
    EXPECT_EQ(XRCCTRL(*dlg, "1053", wxSpinButton)->GetValue(), 80);
    struct Case {
      const wchar_t* text;
      const wchar_t* message;  // empty: accepted
    };
    // The range ends are tried from outside (49 and 101) and the lower end from inside (50). A
    // decimal and an empty text get the integer message instead of the range one.
    const Case cases[] = {{L"49", L"50 から 100 までの整数を入力してください。"},
                          {L"101", L"50 から 100 までの整数を入力してください。"},
                          {L"7.5", L"整数を入力してください。"},
                          {L"", L"整数を入力してください。"},
                          {L"50", L""}};
    for (const Case& c : cases) {
      // A fresh recorder for each case, so each refusal must show exactly its own single message.
      ScopedUiRecorder ui;
      text->ChangeValue(wxString(c.text));
      const bool ok = dlg->TryOk();
      // A case expects acceptance only when its message is empty, that is, when its first
      // character is the terminator.
      EXPECT_EQ(ok, *c.message == 0) << c.text;
      if (!ok) {
        EXPECT_EQ(ui->texts(), std::vector<std::wstring>{c.message}) << c.text;
      }
    }
    // The value left in the field on return is what percent() reports afterwards: 65, not the 50
    // that TryOk last accepted.
    text->ChangeValue(wxS("65"));
    return wxID_OK;
  }
};

TEST(OutputDialogs, ShrinkPercentChecked) {
  CScaleForZENTADialog dialog(nullptr, 80);
  bool ok = false;
  wxTEST_DIALOG(ok = dialog.DoModal(), AnswerShrink());
  EXPECT_TRUE(ok);
  EXPECT_EQ(dialog.percent(), 65);
}

// Answers the cut-line dialog: it checks when straight folds are enabled, checks that OK is
// refused with nothing ticked, and then accepts valley folds with straight folds.
class AnswerCutLines : public wxExpectModalBase<CSelectCutLineTypeDialogZENTA, AnswerCutLines> {
 protected:
  int OnInvoked(CSelectCutLineTypeDialogZENTA* dlg) const override {
    auto* cut = XRCCTRL(*dlg, "1259", wxCheckBox);
    auto* mountain = XRCCTRL(*dlg, "1085", wxCheckBox);
    auto* valley = XRCCTRL(*dlg, "1087", wxCheckBox);
    auto* straight = XRCCTRL(*dlg, "1262", wxCheckBox);
    // Filled with cut lines only: no fold is cut, so the straight-fold choice is off.
    EXPECT_TRUE(cut->GetValue());
    EXPECT_FALSE(straight->IsEnabled());
    // Ticking valley folds enables it at once.
    valley->SetValue(true);
    // SetValue sends no checkbox event, so the test builds one and processes it, letting the
    // dialog's handler update the straight-fold control.
    wxCommandEvent click(wxEVT_CHECKBOX, valley->GetId());
    click.SetEventObject(valley);
    click.SetInt(1);
    valley->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(straight->IsEnabled());
    // Nothing ticked: OK refused with the message.
    cut->SetValue(false);
    valley->SetValue(false);
    mountain->SetValue(false);
    {
      ScopedUiRecorder ui;
      EXPECT_FALSE(dlg->TryOk());
      EXPECT_EQ(ui->texts(), std::vector<std::wstring>{L"少なくともどちらか一方は選択してください。"});
    }
    // Valley plus straight is accepted, so afterwards the test expects cut 0, valley 1 and
    // straight 1 in the fields.
    valley->SetValue(true);
    straight->SetValue(true);
    EXPECT_TRUE(dlg->TryOk());
    return wxID_OK;
  }
};

TEST(OutputDialogs, CutLineKindsEnableAndRefuseNone) {
  CutLineTypeFields fields;
  fields.cut = 1;
  CSelectCutLineTypeDialogZENTA dialog(nullptr, fields);
  bool ok = false;
  wxTEST_DIALOG(ok = dialog.DoModal(), AnswerCutLines());
  EXPECT_TRUE(ok);
  EXPECT_EQ(fields.cut, 0);
  EXPECT_EQ(fields.valley, 1);
  EXPECT_EQ(fields.straight, 1);
}

// Answers the cut-page dialog for a list expected to hold items_ entries.
class AnswerCutPage : public wxExpectModalBase<CCutPageDialog, AnswerCutPage> {
 public:
  explicit AnswerCutPage(int expectedItems) : items_(expectedItems) {}

 protected:
  int OnInvoked(CCutPageDialog* dlg) const override {
    auto* list = XRCCTRL(*dlg, "1076", wxChoice);
    EXPECT_EQ(static_cast<int>(list->GetCount()), items_);
    wxWindow* ok = dlg->FindWindow(wxID_OK);
    EXPECT_TRUE(ok != nullptr);
    // With no pages the choice has no selection, OK is disabled and TryOk refuses. Returning
    // wxID_OK anyway lets the test show that DoModal still returns false.
    if (items_ == 0) {
      EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
      EXPECT_FALSE(ok && ok->IsEnabled());
      EXPECT_FALSE(dlg->TryOk());
      return wxID_OK;  // even a forced OK gives no page
    }
    EXPECT_EQ(list->GetSelection(), 0);
    // Entries are numbered from 1, so the last of 3 reads "3" at index 2, and that index is what
    // pageIndex() returns in the test.
    EXPECT_EQ(list->GetString(items_ - 1), wxString::Format("%d", items_));
    EXPECT_TRUE(ok && ok->IsEnabled());
    list->SetSelection(items_ - 1);
    return wxID_OK;
  }

 private:
  int items_;
};

TEST(OutputDialogs, CutPageListAndEmptyListNotConfirmed) {
  {
    CCutPageDialog dialog(nullptr, 3);
    bool ok = false;
    wxTEST_DIALOG(ok = dialog.DoModal(), AnswerCutPage(3));
    EXPECT_TRUE(ok);
    EXPECT_EQ(dialog.pageIndex(), 2);
  }
  {
    CCutPageDialog dialog(nullptr, 0);
    // ok starts as true, so the expected false can only come from DoModal.
    bool ok = true;
    wxTEST_DIALOG(ok = dialog.DoModal(), AnswerCutPage(0));
    EXPECT_FALSE(ok);
  }
}

// Changes the cut and mountain checkboxes of the line-kind dialog opened through the cut-page
// dialog, then returns the result it was given, so the same change is tried under Cancel and under
// OK.
class AnswerLineKindsThroughButton
    : public wxExpectModalBase<CSelectCutLineTypeDialogZENTA, AnswerLineKindsThroughButton> {
 public:
  explicit AnswerLineKindsThroughButton(int result) : result_(result) {}

 protected:
  int OnInvoked(CSelectCutLineTypeDialogZENTA* dlg) const override {
    XRCCTRL(*dlg, "1259", wxCheckBox)->SetValue(false);
    XRCCTRL(*dlg, "1085", wxCheckBox)->SetValue(true);
    return result_;
  }

 private:
  int result_;
};

TEST(OutputDialogs, CutPageButtonStoresLineKindsOnlyOnOk) {
  // The line-kind flags are globals shared with other tests, so they are reset before and after
  // the test. The two values set here are a known start that Cancel must keep and OK must flip.
  SetSettingsToDefaults();
  CCutPageDialog dialog(nullptr, 2);
  bCutCutline_zenta = true;
  bCutMountainLine_zenta = false;
  wxTEST_DIALOG(dialog.OnLineKinds(), AnswerLineKindsThroughButton(wxID_CANCEL));
  EXPECT_TRUE(bCutCutline_zenta);
  EXPECT_FALSE(bCutMountainLine_zenta);
  wxTEST_DIALOG(dialog.OnLineKinds(), AnswerLineKindsThroughButton(wxID_OK));
  EXPECT_FALSE(bCutCutline_zenta);
  EXPECT_TRUE(bCutMountainLine_zenta);
  SetSettingsToDefaults();
}

// Answers the full paper dialog: it checks A3 as shown in inches, switches to the custom paper,
// has OK refuse a narrow width and then wide margins, and finally accepts.
class AnswerPaper : public wxExpectModalBase<CConfigPaperAndPrintDialog, AnswerPaper> {
 protected:
  int OnInvoked(CConfigPaperAndPrintDialog* dlg) const override {
    auto* paper = XRCCTRL(*dlg, "1009", wxChoice);
    auto* width = XRCCTRL(*dlg, "1027", wxTextCtrl);
    EXPECT_EQ(paper->GetCount(), 12u);
    EXPECT_EQ(paper->GetStringSelection(), wxS("A3"));
    // A3's width of 297 mm is shown in inches with two decimals: 297 / 25.4 = 11.69.
    EXPECT_EQ(width->GetValue(), wxS("11.69"));  // inches
    EXPECT_EQ(XRCCTRL(*dlg, "unitWidth", wxStaticText)->GetLabel(), wxS("in"));
    EXPECT_FALSE(width->IsEditable());
    EXPECT_EQ(XRCCTRL(*dlg, "1069", wxChoice)->GetCount(), 4u);
    EXPECT_FALSE(XRCCTRL(*dlg, "1037", wxSlider)->IsEnabled());  // vector lines
    // The custom paper: the document's custom size, editable.
    paper->SetSelection(11);
    // OnPaperChosen is called directly because SetSelection sends no choice event. The call makes
    // the width editable and fills it from the custom size.
    dlg->OnPaperChosen();
    EXPECT_TRUE(width->IsEditable());
    EXPECT_EQ(width->GetValue(), wxS("3.94"));  // 100 mm
    // 1.9 in is refused, 2 in accepted; margins that eat the page are refused.
    width->ChangeValue(wxS("1.9"));
    {
      ScopedUiRecorder ui;
      EXPECT_FALSE(dlg->TryOk());
      EXPECT_EQ(ui->texts().size(), 1u);
    }
    width->ChangeValue(wxS("2"));
    // The width is now acceptable, so the refusal below comes from the 30 in margin field "1012".
    XRCCTRL(*dlg, "1012", wxTextCtrl)->ChangeValue(wxS("30"));
    {
      ScopedUiRecorder ui;
      EXPECT_FALSE(dlg->TryOk());  // 50.8 mm wide with 30 mm margins
      EXPECT_EQ(ui->texts().size(), 1u);
    }
    // With 5 mm margins OK passes. The radio button "1011" is what the test later reads back as
    // landscape = 1.
    XRCCTRL(*dlg, "1012", wxTextCtrl)->ChangeValue(wxS("5"));
    XRCCTRL(*dlg, "1011", wxRadioButton)->SetValue(true);
    return wxID_OK;
  }
};

// bLineAlpha = false is the state in which the answer expects the darkness slider to be disabled.
// The fields are taken from the paper by From, and written back by StoreTo only after OK.
TEST(OutputDialogs, FullPaperDialogChoosesPaperAndChecksOk) {
  SetSettingsToDefaults();
  bLineAlpha = false;
  CPaper paper;
  paper.id = kPaperA3;
  paper.customWidth = 100;
  paper.customHeight = 200;
  PaperDialogFields fields = PaperDialogFields::From(paper, true);
  CConfigPaperAndPrintDialog dialog(nullptr, fields, paper, true);
  bool ok = false;
  wxTEST_DIALOG(ok = dialog.DoModal(), AnswerPaper());
  ASSERT_TRUE(ok);
  fields.StoreTo(paper);
  EXPECT_EQ(paper.id, kPaperCustom);
  EXPECT_EQ(paper.landscape, 1);
  // 2 in x 25.4 = 50.8 mm: the width is typed in inches but stored in millimetres.
  EXPECT_NEAR(paper.customWidth, 50.8, 1e-9);
  EXPECT_EQ(paper.marginSide, 5);
  SetSettingsToDefaults();
}

}  // namespace

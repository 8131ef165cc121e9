// The print settings and cutter-mark dialogs under a display.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/OutputDialogs.h"

namespace {

class AnswerPrintSettings : public wxExpectModalBase<CConfigPaperAndPrintDailog_ZENTA, AnswerPrintSettings> {
 protected:
  int OnInvoked(CConfigPaperAndPrintDailog_ZENTA* dlg) const override {
    auto* slider = XRCCTRL(*dlg, "1037", wxSlider);
    EXPECT_EQ(slider->GetValue(), 5);
    // Lines off: the line choices and the darkness are disabled, the resolution is not.
    EXPECT_FALSE(XRCCTRL(*dlg, "1029", wxRadioButton)->IsEnabled());
    EXPECT_FALSE(XRCCTRL(*dlg, "1043", wxChoice)->IsEnabled());
    EXPECT_FALSE(slider->IsEnabled());
    EXPECT_TRUE(XRCCTRL(*dlg, "1069", wxChoice)->IsEnabled());
    slider->SetValue(7);
    XRCCTRL(*dlg, "1069", wxChoice)->SetSelection(3);
    return wxID_OK;
  }
};

TEST(OutputDialogs, PrintSettingsShowEnableAndReadBack) {
  PrintSettingsFields fields;
  fields.noLines = 1;
  fields.lineMode = 1;
  fields.darkness = 5;
  fields.lineWidth = 2;
  CConfigPaperAndPrintDailog_ZENTA dialog(nullptr, fields);
  bool ok = false;
  wxTEST_DIALOG(ok = dialog.DoModal(), AnswerPrintSettings());
  EXPECT_TRUE(ok);
  EXPECT_EQ(fields.darkness, 7);
  EXPECT_EQ(fields.resolution, 3);
  EXPECT_EQ(fields.lineWidth, 2);
}

class AnswerCutMarks : public wxExpectModalBase<CConfigCutTombo, AnswerCutMarks> {
 protected:
  int OnInvoked(CConfigCutTombo* dlg) const override {
    EXPECT_EQ(XRCCTRL(*dlg, "1177", wxTextCtrl)->GetValue(), wxS("0.787"));
    EXPECT_EQ(XRCCTRL(*dlg, "u32966", wxStaticText)->GetLabel(), wxS("in"));
    EXPECT_EQ(XRCCTRL(*dlg, "1274", wxChoice)->GetSelection(), 2);
    XRCCTRL(*dlg, "1169", wxTextCtrl)->ChangeValue(wxS("9"));
    return wxID_OK;
  }
};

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

}  // namespace

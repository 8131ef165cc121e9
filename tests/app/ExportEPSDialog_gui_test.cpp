// The EPS options dialog under a display: its layout has both check boxes, it shows the
// options it is given, OK takes the boxes back and Cancel leaves the options as they were.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/testing.h>
#include <wx/xrc/xmlres.h>

#include "app/CExportEPSDialog.h"

namespace {

// Checks what the dialog shows, then sets the boxes and closes it with `result`.
class AnswerEpsDialog : public wxExpectModalBase<CExportEPSDialog, AnswerEpsDialog> {
 public:
  AnswerEpsDialog(bool shownFace, bool shownFlap, bool face, bool flap, int result)
      : shownFace_(shownFace), shownFlap_(shownFlap), face_(face), flap_(flap), result_(result) {}

 protected:
  int OnInvoked(CExportEPSDialog* dlg) const override {
    auto* faceBox = XRCCTRL(*dlg, "1155", wxCheckBox);
    auto* flapBox = XRCCTRL(*dlg, "1161", wxCheckBox);
    EXPECT_TRUE(faceBox && flapBox);
    if (!faceBox || !flapBox) return wxID_CANCEL;
    EXPECT_EQ(dlg->GetTitle(), wxString::FromUTF8("EPS形式出力オプション"));
    EXPECT_EQ(faceBox->GetValue(), shownFace_);
    EXPECT_EQ(flapBox->GetValue(), shownFlap_);
    faceBox->SetValue(face_);
    flapBox->SetValue(flap_);
    return result_;
  }

 private:
  bool shownFace_, shownFlap_, face_, flap_;
  int result_;
};

TEST(ExportEPSDialog, ShowsTheOptionsAndTakesThemBackOnlyOnOk) {
  ExportEPSOptions options;
  options.noFaceFill = 1;
  options.noFlapFill = 0;
  {
    CExportEPSDialog dialog(nullptr, options);
    bool ok = true;
    wxTEST_DIALOG(ok = dialog.DoModal(), AnswerEpsDialog(true, false, false, true, wxID_CANCEL));
    EXPECT_FALSE(ok);
    EXPECT_EQ(options.noFaceFill, 1);
    EXPECT_EQ(options.noFlapFill, 0);
  }
  {
    CExportEPSDialog dialog(nullptr, options);
    bool ok = false;
    wxTEST_DIALOG(ok = dialog.DoModal(), AnswerEpsDialog(true, false, false, true, wxID_OK));
    EXPECT_TRUE(ok);
    EXPECT_EQ(options.noFaceFill, 0);
    EXPECT_EQ(options.noFlapFill, 1);
  }
}

}  // namespace

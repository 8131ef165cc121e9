// The settings sheet under a display: two pages, colours first; OK hands the values back,
// Cancel does not.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/propdlg.h>
#include <wx/testing.h>

#include "app/CSettingPropertySheetViewer.h"

namespace {

// Answers the property-sheet dialog for the test: it checks for two pages with the colour page
// first, then closes the dialog with the given result.
class AnswerSheet : public wxExpectModalBase<wxPropertySheetDialog, AnswerSheet> {
 public:
  explicit AnswerSheet(int result) : result_(result) {}

 protected:
  int OnInvoked(wxPropertySheetDialog* dlg) const override {
    EXPECT_EQ(dlg->GetBookCtrl()->GetPageCount(), 2u);
    EXPECT_EQ(dlg->GetBookCtrl()->GetPageText(0), wxString(L"表示色"));
    return result_;
  }

 private:
  int result_;
};

TEST(SettingsSheet, OkReturnsTheValuesCancelDoesNot) {
  SettingsSheetValues v;
  v.edgeNumberSize = L"12";
  v.overlapWidth = L"3.00";
  bool ok = true;
  // Cancel makes RunSettingsSheet return false. OK returns true and hands back the values as they
  // were filled in, "12" and "3.00".
  wxTEST_DIALOG(ok = RunSettingsSheet(nullptr, v), AnswerSheet(wxID_CANCEL));
  EXPECT_FALSE(ok);
  wxTEST_DIALOG(ok = RunSettingsSheet(nullptr, v), AnswerSheet(wxID_OK));
  EXPECT_TRUE(ok);
  EXPECT_EQ(v.edgeNumberSize, L"12");
  EXPECT_EQ(v.overlapWidth, L"3.00");
}

}  // namespace

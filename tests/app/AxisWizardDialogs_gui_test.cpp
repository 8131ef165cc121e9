// The orientation wizard's dialogs under a display: the painted colour buttons of the front and
// bottom steps in their colours, end codes passed through, and closing mapped to ending.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/testing.h>

#include <vector>

#include "app/AxisWizardDialogs.h"
#include "app/AxisWizardLogic.h"

namespace {

// Scripted answer for wxTEST_DIALOG. When the step's dialog turns modal, it collects the colour of
// each CMySimpleButton child in child order, checks that list against the expected one, and ends
// the dialog with the given code.
class AnswerStep : public wxExpectModalBase<wxDialog, AnswerStep> {
 public:
  AnswerStep(std::vector<COLORREF> colours, int code) : colours_(std::move(colours)), code_(code) {}

 protected:
  int OnInvoked(wxDialog* dlg) const override {
    std::vector<COLORREF> found;
    for (wxWindow* child : dlg->GetChildren())
      if (auto* b = dynamic_cast<CMySimpleButton*>(child)) found.push_back(b->colour());
    EXPECT_EQ(found, colours_);
    return code_;
  }

 private:
  std::vector<COLORREF> colours_;
  int code_;
};

TEST(AxisWizardDialogs, ColourButtonsAndEndCodes) {
  // An empty colour list means the step must show no painted button at all.
  const std::vector<COLORREF> five = {RGB(128, 255, 128), RGB(255, 128, 128), RGB(128, 128, 255),
                                      RGB(255, 255, 128), RGB(255, 128, 255)};
  // Step 2 shows only the first three of step 1's colours, in the same order.
  const std::vector<COLORREF> three(five.begin(), five.begin() + 3);
  struct Case {
    int step;
    std::vector<COLORREF> colours;
    int answer;
    int code;
  } cases[] = {
      {0, {}, kAxisYes, kAxisYes},      {0, {}, wxID_CANCEL, kAxisClose},
      {1, five, 104, 104},              {1, five, wxID_CANCEL, kAxisNo},
      {2, three, kAxisBack, kAxisBack}, {3, {}, wxID_CANCEL, kAxisNo},
  };
  // Cancel becomes kAxisClose at step 0 and kAxisNo at steps 1 and 3. Any other answer, 104
  // included, comes back unchanged.
  for (const Case& c : cases) {
    int code = -1;
    wxTEST_DIALOG(code = RunAxisWizardStep(nullptr, c.step), AnswerStep(c.colours, c.answer));
    EXPECT_EQ(code, c.code) << "step " << c.step;
  }
}

}  // namespace

// The fold animation panel under a display: the close box stops the animation like the Close
// button, and the position slider moved by the user poses the model at its hundredth.
#include <gtest/gtest.h>
#include <wx/slider.h>

#include "app/CUnfoldAnimationDialog.h"
#include "core/PMdoc.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/DisplayState.h"

namespace {

wxSlider* PositionSlider(wxWindow& w) {
  for (wxWindow* c : w.GetChildren())
    if (auto* s = dynamic_cast<wxSlider*>(c); s && s->GetMax() == 100) return s;
  return nullptr;
}

TEST(UnfoldAnimationDialog, CloseBoxStopsAndTheSliderPoses) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  const int tool = g_patternTool;
  int redraws = 0;
  auto* dlg = new CUnfoldAnimationDialog(nullptr, [&] { ++redraws; });
  dlg->Show();
  dlg->StartAnimation();
  EXPECT_TRUE(doc->animRunning);
  wxSlider* slider = PositionSlider(*dlg);
  ASSERT_NE(slider, nullptr);
  slider->SetValue(42);
  wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
  moved.SetEventObject(slider);
  moved.SetInt(42);
  slider->HandleWindowEvent(moved);
  EXPECT_DOUBLE_EQ(doc->animPos, 0.42);
  EXPECT_EQ(redraws, 1);

  dlg->logic().Play();
  dlg->Close();  // the close box
  EXPECT_FALSE(doc->animRunning);
  EXPECT_FALSE(dlg->IsShown());
  EXPECT_FALSE(dlg->logic().timerRunning());
  EXPECT_EQ(g_patternTool, 1);
  EXPECT_EQ(redraws, 2);
  dlg->Destroy();
  g_patternTool = tool;
}

}  // namespace

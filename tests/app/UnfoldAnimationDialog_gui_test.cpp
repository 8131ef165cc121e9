// The fold animation panel under a display: the close box stops the animation like the Close
// button, the position slider moved by the user poses the model at its hundredth, the layout
// carries its controls and icons, and a stop from the document's open road hides the panel and
// kills its timer.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/slider.h>

#include "app/CModelviewerApp.h"
#include "app/CUnfoldAnimationDialog.h"
#include "app/WxDocumentShell.h"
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

TEST(UnfoldAnimationDialog, LayoutHasTheSlidersAndIconButtons) {
  auto* dlg = new CUnfoldAnimationDialog(nullptr, [] {});
  auto* position = dynamic_cast<wxSlider*>(dlg->FindWindow(1269));
  auto* speed = dynamic_cast<wxSlider*>(dlg->FindWindow(1242));
  ASSERT_TRUE(position && speed);
  EXPECT_EQ(position->GetMin(), 0);
  EXPECT_EQ(position->GetMax(), 100);
  EXPECT_EQ(position->GetPageSize(), 10);
  EXPECT_EQ(speed->GetMax(), 2);
  for (int id : {1270, 1271}) {
    auto* button = dynamic_cast<wxButton*>(dlg->FindWindow(id));
    ASSERT_NE(button, nullptr) << id;
    EXPECT_TRUE(button->GetBitmap().IsOk()) << id;
  }
  EXPECT_EQ(CUnfoldAnimationDialog::Current(), dlg);
  dlg->Destroy();
}

// Opening a document stops the animation through the document's shell: the panel goes out of
// sight with its timer, not only the document's flag.
TEST(UnfoldAnimationDialog, ShellStopHidesThePanelAndKillsTheTimer) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  const int tool = g_patternTool;
  auto* dlg = new CUnfoldAnimationDialog(nullptr, [] {});
  dlg->Show();
  dlg->StartAnimation();
  auto* play = dynamic_cast<wxButton*>(dlg->FindWindow(1270));
  ASSERT_NE(play, nullptr);
  wxCommandEvent click(wxEVT_BUTTON, play->GetId());
  click.SetEventObject(play);
  play->HandleWindowEvent(click);
  ASSERT_TRUE(dlg->IsTimerRunning());
  g_patternTool = 0;

  WxDocumentShell shell(*static_cast<CModelviewerApp*>(wxTheApp));
  shell.StopAnimation();
  EXPECT_FALSE(dlg->IsShown());
  EXPECT_FALSE(dlg->IsTimerRunning());
  EXPECT_FALSE(doc->animRunning);
  EXPECT_EQ(g_patternTool, 1);
  dlg->Destroy();
  g_patternTool = tool;
}

}  // namespace

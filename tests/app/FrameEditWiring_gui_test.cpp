// The editing and export commands as the running main frame connects them: each command goes
// through the frame's command table (its enable rule included) and its effect on the frame's
// windows, the views and the tool globals is checked.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/testing.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/CLayoutDialog.h"
#include "app/CMainFrame.h"
#include "app/CMaterialListDialog.h"
#include "app/CModelviewerApp.h"
#include "app/CModelviewerDoc.h"
#include "app/CRenderSettingDialog.h"
#include "app/CSplashWnd.h"
#include "app/CUnfoldAnimationDialog.h"
#include "app/ToolPanels.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKsheet.h"
#include "platform/StringTable.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/GuiPump.h"
#include "support/RunningFrame.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"
#include "views/CModelviewerView.h"
#include "views/DisplayState.h"
#include "views/UpdateHints.h"

namespace {

using tvtest::Pump;

// A modal dialog of type T answered with `id`, as the user's click on that button ends it.
template <class T>
class Answer : public wxExpectModalBase<T, Answer<T>> {
 public:
  explicit Answer(int id) : id_(id) {}

 protected:
  int OnInvoked(T*) const override { return id_; }

 private:
  int id_;
};

template <class T>
T* FrameChild(wxWindow& frame) {
  for (wxWindow* child : frame.GetChildren())
    if (auto* w = dynamic_cast<T*>(child)) return w;
  return nullptr;
}

// One run of the program with a document made in code installed as the open road installs one.
class FrameEditWiring : public tvtest::RunningFrame {
 protected:
  void SetUp() override {
    RunningFrame::SetUp();
    if (HasFatalFailure()) return;
    hintListener_ = app_->document()->AddHintListener([this](int hint) { hints_.push_back(hint); });
  }
  void TearDown() override {
    if (app_ && hintListener_ >= 0) app_->document()->RemoveHintListener(hintListener_);
    RunningFrame::TearDown();
  }

  // A strip of two squares with a material; with `pattern`, laid out as two parts.
  PMdoc* Install(bool pattern) {
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    PMobject* strip = tvtest::AddOpenStrip(*doc->model, 2);
    tvtest::AddMaterial(*doc->model, L"paper");
    tvtest::FinishModel(*doc->model);
    doc->patternScale = 10.0;
    if (pattern) {
      tvtest::LayOutObject(*doc, strip, {0, 1});
      doc->sheet->UpdateBounds(true);
      doc->PushLayoutUndo(0);
    } else {
      doc->PushModelUndo();
    }
    PMdoc* installed = doc.get();
    app_->document()->InstallDocument(doc.release());
    app_->document()->UpdateAllViews(kHintNewDocument);
    Pump(50);
    hints_.clear();
    return installed;
  }

  // The command as a menu pick sends it: through the dispatcher and the command's enable rule.
  void Run(unsigned id) {
    wxCommandEvent pick(wxEVT_MENU, CMainFrame::WindowIdOf(id));
    frame_->ProcessWindowEvent(pick);
  }

  // The fold animation shown and playing, as the animation command and the play button leave it.
  CUnfoldAnimationDialog* StartAnimation() {
    Run(32953);
    CUnfoldAnimationDialog* panel = CUnfoldAnimationDialog::Current();
    if (!panel) return nullptr;
    auto* play = XRCCTRL(*panel, "1270", wxButton);
    if (!play) return nullptr;
    wxCommandEvent click(wxEVT_BUTTON, play->GetId());
    click.SetEventObject(play);
    play->ProcessWindowEvent(click);
    return panel;
  }

  int hintListener_ = -1;
  std::vector<int> hints_;
};

// Reloading the model, adding a document and discarding the pattern each stop a running fold
// animation: the panel hidden, its timer killed, the document's animation off. The add dialog
// starts in the folder of the last opened document while that folder exists.
TEST_F(FrameEditWiring, CommandsStopARunningFoldAnimation) {
  TempFolder lastFolder{"frame_edit_last"};
  ASSERT_TRUE(lastFolder.ok());
  const std::wstring savedLastDir = sLastDataOpenedDir;
  struct Case {
    unsigned id;
    const char* name;
    int patternToolAfter;
  } cases[] = {{32907, "reload model", 1}, {32841, "add document", 1}, {32782, "discard pattern", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PMdoc* doc = Install(true);
    CUnfoldAnimationDialog* panel = StartAnimation();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->IsShown());
    ASSERT_TRUE(panel->IsTimerRunning());
    ASSERT_TRUE(doc->animRunning);
    ASSERT_EQ(g_patternTool, 0);

    ScopedUiRecorder ui;
    sLastDataOpenedDir = Utf8ToWide(lastFolder.path().string());
    ui->QueueFile(L"");  // the add dialog cancelled
    if (c.id == 32782) {
      wxTEST_DIALOG(Run(c.id), Answer<wxDialog>(wxID_OK));
    } else {
      Run(c.id);
    }

    EXPECT_FALSE(panel->IsShown());
    EXPECT_FALSE(panel->IsTimerRunning());
    EXPECT_FALSE(g_pmdoc->animRunning);
    // Discarding leaves the 2D view on the parts check tool, as every 2D tool setter does.
    EXPECT_EQ(g_patternTool, c.patternToolAfter);
    if (c.id == 32841) {
      ASSERT_EQ(ui->fileRequests().size(), 1u);
      EXPECT_FALSE(ui->fileRequests()[0].save);
      EXPECT_EQ(ui->fileRequests()[0].filter, LoadResString(118));
      EXPECT_EQ(ui->fileRequests()[0].initialFolder, sLastDataOpenedDir);
      // A folder that is gone is not offered.
      ui->Clear();
      sLastDataOpenedDir = L"/nonexistent/folder/of/the/last/document";
      ui->QueueFile(L"");
      Run(c.id);
      ASSERT_EQ(ui->fileRequests().size(), 1u);
      EXPECT_TRUE(ui->fileRequests()[0].initialFolder.empty());
    }
    if (c.id == 32782) {
      EXPECT_EQ(g_pmdoc->sheet, nullptr);
    }
  }
  sLastDataOpenedDir = savedLastDir;
}

// The unfold bar's button unfolds and discards: unfolding hides both 3D tool panels and
// enables the drawing settings' separation slider; discarding disables it again.
TEST_F(FrameEditWiring, UnfoldAndDiscardFollowThePanels) {
  Install(false);
  ScopedUiRecorder ui;  // the unfolder's progress window
  Run(32911);           // the drawing settings
  auto* render = FrameChild<CRenderSettingDialog>(*frame_);
  ASSERT_NE(render, nullptr);
  EXPECT_FALSE(render->separationEnabled());
  Run(32823);  // the subdivision tool and its panel
  EXPECT_EQ(g_modelTool, 3);
  ASSERT_TRUE(frame_->toolPanels().subdivision().IsShown());

  wxTEST_DIALOG(Run(1078), Answer<CLayoutDialog>(wxID_OK));
  ASSERT_NE(g_pmdoc->sheet, nullptr);
  EXPECT_FALSE(frame_->toolPanels().subdivision().IsShown());
  EXPECT_EQ(g_modelTool, 0);
  EXPECT_EQ(g_patternTool, 1);
  EXPECT_TRUE(render->separationEnabled());
  EXPECT_EQ(hints_.back(), kHintUnfolded);

  wxTEST_DIALOG(Run(1078), Answer<wxDialog>(wxID_OK));
  EXPECT_EQ(g_pmdoc->sheet, nullptr);
  EXPECT_FALSE(render->separationEnabled());
  EXPECT_EQ(g_patternTool, 6);
  EXPECT_EQ(hints_.back(), kHintRedraw);
}

// Mirroring the model and its pattern leaves the 3D view without picks, with its camera reset
// and its projection built anew.
TEST_F(FrameEditWiring, MirrorResetsTheModelView) {
  PMdoc* doc = Install(true);
  ModelViewCore& view = frame_->modelView()->core();
  ASSERT_GT(view.clientWidth, 0);
  view.camera.angleX = 77;
  view.camera.dolly = -5;
  view.pickedVertex = doc->model->objects[0]->vertices[0];
  view.gizmoAxis = 2;
  view.projectionValid = false;
  std::vector<double> xs;
  for (PMvertex* v : doc->model->objects[0]->vertices) xs.push_back(v->x);
  Run(32802);
  for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_DOUBLE_EQ(doc->model->objects[0]->vertices[i]->x, -xs[i]);
  EXPECT_EQ(view.pickedVertex, nullptr);
  EXPECT_EQ(view.gizmoAxis, 0);
  EXPECT_DOUBLE_EQ(view.camera.angleX, 30);
  EXPECT_DOUBLE_EQ(view.camera.dolly, -1);
  EXPECT_TRUE(view.projectionValid);
  EXPECT_EQ(hints_.back(), kHintRedraw);
}

// The subdivision tool's Apply with no edge marked still ends the tool as a subdivision does:
// tool 0, one model undo entry, the document modified and a redraw.
TEST_F(FrameEditWiring, SubdivisionWithNothingMarkedEndsTheTool) {
  PMdoc* doc = Install(false);
  app_->document()->SetModifiedFlag(false);
  Run(32823);
  ASSERT_EQ(g_modelTool, 3);
  hints_.clear();
  const std::size_t undoBefore = doc->modelUndo.size();
  ScopedUiRecorder ui;
  EXPECT_TRUE(frame_->toolPanels().subdivision().Apply());
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_EQ(g_modelTool, 0);
  EXPECT_FALSE(frame_->toolPanels().subdivision().IsShown());
  EXPECT_EQ(doc->modelUndo.size(), undoBefore + 1);
  EXPECT_TRUE(app_->document()->modified());
  EXPECT_EQ(hints_, std::vector<int>{kHintRedraw});
}

// The OBJ export hides the texture-settings window before it asks for the file name.
TEST_F(FrameEditWiring, ObjExportHidesTheTextureSettings) {
  Install(true);
  Run(32833);
  auto* materials = FrameChild<CMaterialListDialog>(*frame_);
  ASSERT_NE(materials, nullptr);
  ASSERT_TRUE(materials->IsShown());
  ScopedUiRecorder ui;
  ui->QueueFile(L"");
  Run(32913);
  ASSERT_EQ(ui->fileRequests().size(), 1u);
  EXPECT_EQ(ui->fileRequests()[0].defaultExtension, L"obj");
  EXPECT_FALSE(materials->IsShown());
}

}  // namespace

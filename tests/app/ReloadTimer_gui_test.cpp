// What opening a document resets in the running program: the main frame's model-file watch
// timer (an import starts it, opening a document stops it) and the modeless panels (the lists
// and the drawing settings hide, and the drawing settings show the new document's values).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/testing.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CMaterialListDialog.h"
#include "app/CModelviewerDoc.h"
#include "app/CRenderSettingDialog.h"
#include "app/InfoDialogs.h"
#include "app/ListPanels.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "views/UpdateHints.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/GuiPump.h"
#include "support/TvdByteBuilder.h"
#include "support/UiRecorder.h"

namespace {

using tvtest::Pump;

// A binary STL of one closed tetrahedron.
std::string Tetrahedron() {
  const std::vector<std::array<float, 9>> t = {{0, 0, 0, 0, 1, 0, 1, 0, 0},
                                               {0, 0, 0, 1, 0, 0, 0, 0, 1},
                                               {0, 0, 0, 0, 0, 1, 0, 1, 0},
                                               {1, 0, 0, 0, 1, 0, 0, 0, 1}};
  std::string s(80, ' ');
  auto put32 = [&s](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  put32(static_cast<std::uint32_t>(t.size()));
  for (const auto& tri : t) {
    s.append(12, '\0');
    for (float f : tri) {
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      put32(bits);
    }
    s.append(2, '\0');
  }
  return s;
}

// Starts the application of this test program and gives it with its main frame.
void StartApp(CModelviewerApp*& app, CMainFrame*& frame) {
  app = dynamic_cast<CModelviewerApp*>(wxTheApp);
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(app->CallOnInit());
  frame = app->mainFrame();
  ASSERT_NE(frame, nullptr);
  Pump(100);
}

TEST(ReloadTimerGui, ImportStartsTheWatchAndOpeningADocumentStopsIt) {
  CModelviewerApp* app = nullptr;
  CMainFrame* frame = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartApp(app, frame));
  {
    // Messages go to a recorder instead of dialogs nobody closes.
    ScopedUiRecorder ui;
    TempFolder folder{"reload_timer"};
    const auto stl = folder.path() / "model.stl";
    std::ofstream(stl, std::ios::binary) << Tetrahedron();
    const auto tvd = folder.path() / "design.tvd";
    std::ofstream(tvd, std::ios::binary) << tvdtest::EncodeTvd(tvdtest::MakeTetraFile());

    EXPECT_FALSE(frame->IsReloadTimerRunning());
    app->document()->ImportModelFile(Utf8ToWide(stl.string()), false);
    ASSERT_NE(g_pmdoc->model, nullptr);
    EXPECT_EQ(g_pmdoc->importedModelPath, Utf8ToWide(stl.string()));
    EXPECT_TRUE(frame->IsReloadTimerRunning());
    // The ticks go unhandled; the program carries on.
    Pump(1200);
    EXPECT_TRUE(frame->IsReloadTimerRunning());

    app->OpenDocumentFile(Utf8ToWide(tvd.string()));
    EXPECT_EQ(g_pmdoc->path, Utf8ToWide(tvd.string()));
    EXPECT_FALSE(frame->IsReloadTimerRunning());
  }
  frame->Close(true);
  Pump(100);
  app->OnExit();
}

class CancelSizeDialog : public wxExpectModalBase<CSizeSetDialog, CancelSizeDialog> {
 protected:
  int OnInvoked(CSizeSetDialog*) const override { return wxID_CANCEL; }
};

// Runs a command as its menu item does.
void RunCommand(CMainFrame* frame, unsigned id) {
  wxCommandEvent e(wxEVT_MENU, CMainFrame::WindowIdOf(id));
  frame->ProcessWindowEvent(e);
}

template <class T>
T* Child(wxWindow* parent) {
  for (wxWindow* c : parent->GetChildren())
    if (auto* t = dynamic_cast<T*>(c)) return t;
  return nullptr;
}

// The drawing-settings panel's radio boxes (face, edge, lighting) and its separation slider.
struct RenderControls {
  std::vector<wxRadioBox*> radios;
  wxSlider* separation = nullptr;
  explicit RenderControls(CRenderSettingDialog* panel) {
    for (wxWindow* c : panel->GetChildren()) {
      if (auto* r = dynamic_cast<wxRadioBox*>(c)) radios.push_back(r);
      for (wxWindow* g : c->GetChildren())
        if (g->GetName() == "1226") separation = dynamic_cast<wxSlider*>(g);
    }
  }
  void Click(int box, int item) {
    radios.at(box)->SetSelection(item);
    wxCommandEvent e(wxEVT_RADIOBOX, radios[box]->GetId());
    e.SetEventObject(radios[box]);
    e.SetInt(item);
    radios[box]->HandleWindowEvent(e);
  }
};

TEST(OpenResetsPanelsGui, ListsHideAndTheDrawingSettingsFollowTheNewDocument) {
  CModelviewerApp* app = nullptr;
  CMainFrame* frame = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartApp(app, frame));
  const int faceMode = g_faceDisplayMode;
  const bool lighting = g_lighting;
  {
    ScopedUiRecorder ui;
    TempFolder folder{"open_panels"};
    // With a pattern, in colour; without one, in white.
    tvdtest::TvdFile first = tvdtest::MakeTetraFile();
    first.settings.colorsAndTextures = true;
    tvdtest::TvdFile second = tvdtest::MakeTetraFile();
    second.sheet.reset();
    second.settings.colorsAndTextures = false;
    const auto withPattern = folder.path() / "with.tvd", without = folder.path() / "without.tvd";
    std::ofstream(withPattern, std::ios::binary) << tvdtest::EncodeTvd(first);
    std::ofstream(without, std::ios::binary) << tvdtest::EncodeTvd(second);

    app->OpenDocumentFile(Utf8ToWide(withPattern.string()));
    ASSERT_NE(g_pmdoc->sheet, nullptr);
    for (unsigned id : {32911u, 32832u, 32912u, 32833u}) RunCommand(frame, id);
    auto* render = Child<CRenderSettingDialog>(frame);
    auto* objects = Child<CObjectListDialog>(frame);
    auto* parts = Child<CPartsListDialog>(frame);
    auto* materials = Child<CMaterialListDialog>(frame);
    ASSERT_TRUE(render && objects && parts && materials);
    for (wxWindow* w : std::initializer_list<wxWindow*>{render, objects, parts, materials}) EXPECT_TRUE(w->IsShown());
    RenderControls controls(render);
    ASSERT_EQ(controls.radios.size(), 3u);
    ASSERT_NE(controls.separation, nullptr);
    EXPECT_TRUE(controls.separation->IsEnabled());
    controls.Click(0, 2);  // pseudo-shading
    EXPECT_EQ(g_faceDisplayMode, 2);

    // The pattern goes and comes back while the panel is shown: the slider follows at once.
    TKsheet* sheet = g_pmdoc->sheet;
    g_pmdoc->sheet = nullptr;
    app->document()->UpdateAllViews(kHintRedraw);
    EXPECT_FALSE(controls.separation->IsEnabled());
    g_pmdoc->sheet = sheet;
    app->document()->UpdateAllViews(kHintRedraw);
    EXPECT_TRUE(controls.separation->IsEnabled());

    // Another document: every list and the drawing settings hide; the drawing settings show the
    // face mode the document brought and have no pattern to separate.
    // (The document has no scale yet: the size dialog proposes one and is cancelled.)
    wxTEST_DIALOG(app->OpenDocumentFile(Utf8ToWide(without.string())), CancelSizeDialog());
    ASSERT_EQ(g_pmdoc->path, Utf8ToWide(without.string()));
    ASSERT_EQ(g_pmdoc->sheet, nullptr);
    EXPECT_EQ(g_faceDisplayMode, 1);
    for (wxWindow* w : std::initializer_list<wxWindow*>{render, objects, parts, materials}) EXPECT_FALSE(w->IsShown());
    EXPECT_EQ(controls.radios[0]->GetSelection(), 1);
    EXPECT_FALSE(controls.separation->IsEnabled());
    // The next click on the panel writes the document's face mode, not the old one.
    controls.Click(2, 1);  // lighting off
    EXPECT_EQ(g_faceDisplayMode, 1);
    EXPECT_FALSE(g_lighting);
  }
  g_faceDisplayMode = faceMode;
  g_lighting = lighting;
  frame->Close(true);
  Pump(100);
  app->OnExit();
}

}  // namespace

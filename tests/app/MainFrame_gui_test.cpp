// The real application under a display: start-up, the frame's parts, closing with the window
// placement saved and restored, commands from keys, and a modal progress window.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CModelviewerDoc.h"
#include "app/CProgressWnd.h"
#include "app/CSplashWnd.h"
#include "app/CommandTable.h"
#include "core/FontNames.h"
#include "core/Settings.h"
#include "platform/StringTable.h"
#include "platform/codepage.h"
#include "views/CModelviewerView.h"
#include "views/CTenkaizuView.h"
#include "views/GlViewWindow.h"

namespace {

CModelviewerApp* g_app = nullptr;

void Pump(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Pumps until `done` holds, for at most `maxMs`; a slow machine gets the time it needs and a
// fast one does not wait for nothing.
template <class Pred>
bool PumpUntil(Pred done, int maxMs = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// One run of the program: start-up as the application does it, and its end.
class AppRun {
 public:
  AppRun() { started = g_app->CallOnInit(); }
  ~AppRun() {
    if (CMainFrame* f = g_app->mainFrame()) {
      f->Close(true);
      Pump(100);
    }
    g_app->OnExit();
  }
  CMainFrame* frame() const { return g_app->mainFrame(); }
  bool started = false;
};

TEST(MainFrameGui, StartsWithMenuToolbarStatusBarAndSplitter) {
  AppRun run;
  ASSERT_TRUE(run.started);
  CMainFrame* f = run.frame();
  ASSERT_NE(f, nullptr);
  Pump(300);
  EXPECT_EQ(f->GetTitle().ToStdWstring(), LoadResString(AFX_IDS_APP_TITLE));
  ASSERT_NE(f->GetMenuBar(), nullptr);
  EXPECT_EQ(f->GetMenuBar()->GetMenuCount(), 4u);
  EXPECT_EQ(f->GetMenuBar()->GetMenuLabel(0).ToStdWstring(), L"ファイル(&F)");
  ASSERT_NE(f->GetToolBar(), nullptr);
  EXPECT_EQ(f->GetToolBar()->GetToolsCount(), 18u);
  EXPECT_EQ(f->GetToolBar()->GetToolBitmapSize(), wxSize(iToolbarSize, iToolbarSize));
  ASSERT_NE(f->GetStatusBar(), nullptr);
  EXPECT_EQ(f->GetStatusBar()->GetFieldsCount(), 2);
  EXPECT_EQ(f->GetStatusBar()->GetStatusText(0).ToStdWstring(), LoadResString(259));
  EXPECT_TRUE(f->GetStatusBar()->GetStatusText(1).empty());
  ASSERT_TRUE(f->splitter()->IsSplit());
  EXPECT_EQ(f->splitter()->GetWindow1(), f->modelView());
  EXPECT_EQ(f->splitter()->GetWindow2(), f->patternView());
  EXPECT_FALSE(g_fontNames.empty());
  // The toolkit set the user's locale; numbers stay in the C form.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  // Both views drew through their own contexts, the 2D one sharing the 3D one's.
  EXPECT_NE(f->modelView()->frame().context(), nullptr);
  EXPECT_NE(f->patternView()->frame().context(), nullptr);
  EXPECT_NE(f->modelView()->frame().surface(), nullptr);
  // Nothing in an empty document enables a pattern command.
  wxUpdateUIEvent ui(CMainFrame::WindowIdOf(ID_FILE_PRINT));
  f->ProcessWindowEvent(ui);
  EXPECT_FALSE(ui.GetEnabled());
  // The buttons of commands with a check rule are toggle buttons, and their update sets the
  // check mark even while the command is grey.
  int checkTools = 0;
  for (const ToolbarEntry& t : MainToolbar()) {
    if (!t.id) continue;
    const wxToolBarToolBase* tool = f->GetToolBar()->FindById(CMainFrame::WindowIdOf(t.id));
    ASSERT_NE(tool, nullptr) << t.id;
    const bool checkRule = FindCommand(t.id)->check != CheckRule::None;
    EXPECT_EQ(tool->GetKind() == wxITEM_CHECK, checkRule) << t.id;
    if (!checkRule) continue;
    ++checkTools;
    wxUpdateUIEvent toolUi(CMainFrame::WindowIdOf(t.id));
    f->ProcessWindowEvent(toolUi);
    EXPECT_TRUE(toolUi.GetSetChecked()) << t.id;
  }
  EXPECT_EQ(checkTools, 8);
}

TEST(MainFrameGui, ClosingSavesThePlacementAndTheNextStartRestoresIt) {
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    CSplashWnd::HideSplash();
    run.frame()->SetSize(120, 90, 820, 610);
    Pump(300);
  }
  {
    wxFileConfig config(wxString(), wxString(), wxString(SettingsFilePath()), wxString(), wxCONFIG_USE_LOCAL_FILE);
    EXPECT_EQ(config.ReadLong("/Window/left", -1), 120);
    EXPECT_EQ(config.ReadLong("/Window/top", -1), 90);
    EXPECT_EQ(config.ReadLong("/Window/right", -1), 940);
    EXPECT_EQ(config.ReadLong("/Window/bottom", -1), 700);
    EXPECT_EQ(config.ReadLong("/MyOptions/bFirstLaunch", -1), 0);
  }
  AppRun again;
  ASSERT_TRUE(again.started);
  PumpUntil([&] {
    wxRect now = again.frame()->GetRect();
    return now.GetWidth() == 820 && now.GetHeight() == 610 && now.GetLeft() == 120 && now.GetTop() == 90;
  });
  wxRect r = again.frame()->GetRect();
  EXPECT_EQ(r.GetWidth(), 820);
  EXPECT_EQ(r.GetHeight(), 610);
  EXPECT_EQ(r.GetLeft(), 120);
  EXPECT_EQ(r.GetTop(), 90);
}

// Keys go through the same rules as the menu: Ctrl+P (print, disabled without a pattern) must
// not run, F1 (help, always enabled) runs once.
TEST(MainFrameGui, AcceleratorOfADisabledCommandDoesNotRun) {
  AppRun run;
  ASSERT_TRUE(run.started);
  CMainFrame* f = run.frame();
  CSplashWnd::HideSplash();
  int prints = 0, helps = 0;
  f->commands().Connect(ID_FILE_PRINT, [&] { ++prints; });
  f->commands().Connect(ID_HELP_OPEN, [&] { ++helps; });
  f->Raise();
  f->patternView()->SetFocus();
  Pump(300);
  wxUIActionSimulator sim;
  sim.MouseMove(f->patternView()->GetScreenRect().GetPosition() + wxPoint(20, 20));
  Pump(100);
  sim.Char('p', wxMOD_CONTROL);
  Pump(200);
  sim.Char(WXK_F1);
  PumpUntil([&] { return helps >= 1; });
  Pump(100);
  EXPECT_EQ(prints, 0);
  EXPECT_EQ(helps, 1);
}

TEST(MainFrameGui, ModalProgressWindowBlocksCommandsAndClosing) {
  AppRun run;
  ASSERT_TRUE(run.started);
  CMainFrame* f = run.frame();
  CSplashWnd::HideSplash();
  int abouts = 0;
  g_app->commands().Connect(ID_APP_ABOUT, [&] { ++abouts; });
  {
    CProgressWnd progress(nullptr, L"読み込み", true, false);
    ASSERT_TRUE(progress.BeginModal(L"Progress", false));
    EXPECT_FALSE(f->IsEnabled());
    progress.SetRange(0, 100, 1);
    progress.SetPos(42);
    EXPECT_EQ(progress.caption(), L"読み込み [42%]");
    progress.PumpMessages(true);
    wxCommandEvent about(wxEVT_MENU, CMainFrame::WindowIdOf(ID_APP_ABOUT));
    f->ProcessWindowEvent(about);
    EXPECT_EQ(abouts, 0);
    EXPECT_FALSE(f->Close(false));  // refused while the operation runs
    Pump(100);
    EXPECT_EQ(g_app->mainFrame(), f);
    progress.Cancel();
    EXPECT_TRUE(progress.IsCancelled());
  }
  EXPECT_TRUE(f->IsEnabled());
  EXPECT_EQ(CProgressWnd::ModalCount(), 0);
}

TEST(MainFrameGui, SplashGoesAfter750Milliseconds) {
  AppRun run;
  ASSERT_TRUE(run.started);
  EXPECT_NE(CSplashWnd::Current(), nullptr);
  PumpUntil([] { return CSplashWnd::Current() == nullptr; });
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

TEST(MainFrameGui, SplitterFollowsTheRatioOnEveryResize) {
  AppRun run;
  ASSERT_TRUE(run.started);
  CMainFrame* f = run.frame();
  CSplashWnd::HideSplash();
  g_splitterRatio = 0.25;
  f->SetClientSize(800, 600);
  PumpUntil([&] { return std::abs(f->splitter()->GetSashPosition() - 200) <= 2; });
  EXPECT_NEAR(f->splitter()->GetSashPosition(), 200, 2);
  // Dropping the bar at 300 of 800 makes the ratio 0.375; a wider frame keeps it.
  f->splitter()->SetSashPosition(300);
  wxSplitterEvent dropped(wxEVT_SPLITTER_SASH_POS_CHANGED, f->splitter());
  dropped.SetSashPosition(300);
  f->splitter()->ProcessWindowEvent(dropped);
  Pump(100);
  EXPECT_NEAR(g_splitterRatio, 300.0 / 800.0, 0.01);
  f->SetClientSize(1200, 600);
  PumpUntil([&] { return std::abs(f->splitter()->GetSashPosition() - 450) <= 3; });
  EXPECT_NEAR(f->splitter()->GetSashPosition(), 450, 3);
  // The pattern view alone: the 3D pane has no width and the 2D view still draws.
  g_splitterRatio = 0;
  f->ApplySplitterRatio();
  PumpUntil([&] { return f->modelView()->GetClientSize().x <= 1; });
  EXPECT_LE(f->modelView()->GetClientSize().x, 1);
  EXPECT_NE(f->patternView()->frame().surface(), nullptr);
  g_splitterRatio = 0.5;
}

// After the settings were reset in a run, closing keeps nothing of the layout or the options.
TEST(MainFrameGui, NothingIsSavedAfterAReset) {
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    run.frame()->SetSize(10, 20, 700, 500);
    Pump(200);
  }
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    g_settingsReset = true;
    run.frame()->SetSize(50, 60, 900, 650);
    bShowAssembledSizeOnScreen = false;
    Pump(200);
  }
  g_settingsReset = false;
  wxFileConfig config(wxString(), wxString(), wxString(SettingsFilePath()), wxString(), wxCONFIG_USE_LOCAL_FILE);
  EXPECT_EQ(config.ReadLong("/Window/left", -1), 10);
  EXPECT_EQ(config.ReadLong("/Window/right", -1), 710);
  EXPECT_EQ(config.ReadLong("/MyOptions/bShowAssembledSizeOnScreen", -1), 1);
}

TEST(MainFrameGui, LargeToolbarButtonsWhenTheSettingSaysSo) {
  std::filesystem::create_directories(std::filesystem::path(WideToUtf8(SettingsFilePath())).parent_path());
  {
    wxFileConfig config(wxString(), wxString(), wxString(SettingsFilePath()), wxString(), wxCONFIG_USE_LOCAL_FILE);
    config.Write("/MyOptions/iToolbarSize", 40L);
    config.Flush();
  }
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.frame()->GetToolBar()->GetToolBitmapSize(), wxSize(40, 40));
  }
  {
    wxFileConfig config(wxString(), wxString(), wxString(SettingsFilePath()), wxString(), wxCONFIG_USE_LOCAL_FILE);
    config.Write("/MyOptions/iToolbarSize", 30L);  // any other size is the small one, saved as 20
    config.Flush();
  }
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.frame()->GetToolBar()->GetToolBitmapSize(), wxSize(20, 20));
    EXPECT_EQ(iToolbarSize, 20);
  }
}

// The recent files stand in the File menu in place of its placeholder and come back at the next
// start; an unpacked model's temporary document is never listed.
TEST(MainFrameGui, RecentFilesAreListedSavedAndRestored) {
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    g_app->AddToRecentFileList(L"/data/a.tvd");
    g_app->AddToRecentFileList(L"/data/model.tmp.6KT");
    g_app->AddToRecentFileList(L"/data/b.tvd");
    wxMenuItem* first = run.frame()->GetMenuBar()->FindItem(CMainFrame::WindowIdOf(ID_FILE_MRU_FILE1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetItemLabel().ToStdWstring(), L"&1 /data/b.tvd");
    wxMenuItem* second = run.frame()->GetMenuBar()->FindItem(CMainFrame::WindowIdOf(ID_FILE_MRU_FILE1 + 1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetItemLabel().ToStdWstring(), L"&2 /data/a.tvd");
    EXPECT_EQ(run.frame()->GetMenuBar()->FindItem(CMainFrame::WindowIdOf(ID_FILE_MRU_FILE1 + 2)), nullptr);
  }
  AppRun again;
  ASSERT_TRUE(again.started);
  EXPECT_EQ(g_app->recentFiles(), (std::vector<std::wstring>{L"/data/b.tvd", L"/data/a.tvd"}));
  wxMenuItem* first = again.frame()->GetMenuBar()->FindItem(CMainFrame::WindowIdOf(ID_FILE_MRU_FILE1));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetItemLabel().ToStdWstring(), L"&1 /data/b.tvd");
}

// A notice raised while a view is being sized waits until the size event is over and is shown
// once however often it was raised.
TEST(MainFrameGui, MessagesRaisedWhileSizingAreShownOnceAfterwards) {
  AppRun run;
  ASSERT_TRUE(run.started);
  CSplashWnd::HideSplash();
  Pump(100);
  wxTEST_DIALOG(
      {
        {
          GlViewWindow::SizingScope sizing;
          EXPECT_EQ(ShowMessage(L"Rendering Context Create Failed", MB_OK), IDOK);
          EXPECT_EQ(ShowMessage(L"Rendering Context Create Failed", MB_OK), IDOK);
        }
        Pump(200);
      },
      wxExpectModal<wxMessageDialog>(wxID_OK));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // Settings of these runs go to a folder of their own.
  char dir[] = "/tmp/tv_gui_XXXXXX";
  if (!mkdtemp(dir)) return 2;
  setenv("XDG_CONFIG_HOME", dir, 1);
  g_app = new CModelviewerApp;
  wxApp::SetInstance(g_app);
  if (!wxEntryStart(argc, argv)) return 2;
  // Toolkit complaints go to the test's output, not into dialogs nobody closes; its assertions
  // (among them those of the dialog expectations) fail the test.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str(), line) << cond.utf8_str() << ": " << msg.utf8_str();
  });
  int result = RUN_ALL_TESTS();
  wxEntryCleanup();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return result;
}

// The real application under a display: start-up, the frame's parts, closing with the window
// placement saved and restored, commands from keys, and a modal progress window.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/msgdlg.h>
#include <wx/cmndata.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/gtk/print.h>
#include <wx/print.h>
#include <wx/timer.h>
#include <wx/testing.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CModelviewerDoc.h"
#include "app/CProgressWnd.h"
#include "app/CSplashWnd.h"
#include "app/CUnfoldAnimationDialog.h"
#include "app/WindowStacking.h"
#include "app/CommandTable.h"
#include "app/OutputCommands.h"
#include "app/ResourceImages.h"
#include "core/CMyFilePath.h"
#include "core/FontNames.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "output/PageList.h"
#include "views/CModelviewerView.h"
#include "views/GlViewFrame.h"
#include "views/CTenkaizuView.h"
#include "views/GlViewWindow.h"
#include "views/ModelViewCore.h"
#include "views/PatternPrintout.h"
#include "views/PatternViewCore.h"
#include "views/UpdateHints.h"
#include "support/DocBuilder.h"
#include "support/FilePrinter.h"
#include "support/GuiPump.h"
#include "support/PatternBuilder.h"
#include "support/ReturningUser.h"

extern char** environ;

namespace {

CModelviewerApp* g_app = nullptr;

using tvtest::Pump;

using tvtest::PumpUntil;

// One run of the program: start-up as the application does it, and its end.
class AppRun {
 public:
  // Returns once the window stands where it was saved (a test's own resizing comes after);
  // `atStart` runs before that, as the start-up's own steps do.
  explicit AppRun(const std::function<void()>& atStart = {}) {
    started = g_app->CallOnInit();
    if (started && atStart) atStart();
    if (started) PumpUntil([this] { return frame()->IsPlaced(); });
  }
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

// The start-up makes the splash with the frame and shows it once the frame has been placed, in
// its middle and at its picture's size, with a one-shot timer of 750 ms that takes it away. The
// timer is fired here rather than waited for, so a start-up that takes longer changes nothing.
TEST(MainFrameGui, SplashStandsOverThePlacedFrameUntilItsTimerOf750MillisecondsFires) {
  CSplashWnd* made = nullptr;
  bool shownBeforeThePlacement = true;
  AppRun run([&] {
    made = CSplashWnd::Current();
    shownBeforeThePlacement = made && made->IsShown();
  });
  ASSERT_TRUE(run.started);
  ASSERT_NE(made, nullptr) << "the start-up makes the splash";
  EXPECT_FALSE(shownBeforeThePlacement);
  CSplashWnd* splash = CSplashWnd::Current();
  ASSERT_EQ(splash, made);
  EXPECT_TRUE(splash->IsShown());
  EXPECT_EQ(splash->timer().GetInterval(), 750);
  EXPECT_TRUE(splash->timer().IsOneShot());
  EXPECT_TRUE(splash->timer().IsRunning());
  splash->timer().Stop();
  Pump(100);
  ASSERT_EQ(CSplashWnd::Current(), splash);
  EXPECT_EQ(splash->GetClientSize(), SplashBitmap().GetSize());
  const wxRect s = splash->GetScreenRect(), f = run.frame()->GetScreenRect();
  EXPECT_NEAR(s.x + s.width / 2, f.x + f.width / 2, 2);
  EXPECT_NEAR(s.y + s.height / 2, f.y + f.height / 2, 2);
  splash->timer().Notify();
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  // Gone for good: its window is destroyed once events run.
  wxWeakRef<wxWindow> gone(splash);
  EXPECT_TRUE(PumpUntil([&] { return !gone; }));
}

// Work that holds the event loop past the splash's time (a document opened at start-up) does
// not leave it standing: the first time the work lets the windows paint, it goes.
TEST(MainFrameGui, SplashGoesWhenWorkLetsTheWindowsPaintAfterItsTime) {
  AppRun run;
  ASSERT_TRUE(run.started);
  CSplashWnd* splash = CSplashWnd::Current();
  ASSERT_NE(splash, nullptr);
  ASSERT_TRUE(splash->IsShown());
  // The work runs without events for longer than the splash's time.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Ui().PaintPending();
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

bool SplitSettled(CMainFrame* f, double ratio);
void ExpectSplitAndPictures(CMainFrame* f, double ratio);

TEST(MainFrameGui, SplitterFollowsTheRatioOnEveryResize) {
  AppRun run;
  ASSERT_TRUE(run.started);
  CMainFrame* f = run.frame();
  CSplashWnd::HideSplash();
  g_splitterRatio = 0.25;
  f->SetClientSize(800, 600);
  PumpUntil([&] { return std::abs(f->splitter()->GetSashPosition() - 200) <= 2; });
  EXPECT_NEAR(f->splitter()->GetSashPosition(), 200, 2);
  // A move of the bar that the user did not make leaves the ratio alone.
  f->splitter()->SetSashPosition(600);
  wxSplitterEvent moved(wxEVT_SPLITTER_SASH_POS_CHANGED, f->splitter());
  moved.SetSashPosition(600);
  f->splitter()->ProcessWindowEvent(moved);
  Pump(100);
  EXPECT_DOUBLE_EQ(g_splitterRatio, 0.25);
  // Dropping the bar at 300 of 800 makes the ratio 0.375; a wider frame keeps it.
  f->splitter()->SetSashPosition(300);
  wxMouseEvent dropped(wxEVT_LEFT_UP);
  dropped.SetEventObject(f->splitter());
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
  // Nothing of the 3D view's window stays beside the bar.
  EXPECT_FALSE(f->modelView()->IsShown());
  // The bar dragged out of the edge brings it back; so does the split.
  f->splitter()->SetSashPosition(300);
  wxSplitterEvent dragged(wxEVT_SPLITTER_SASH_POS_CHANGED, f->splitter());
  dragged.SetSashPosition(300);
  f->splitter()->ProcessWindowEvent(dragged);
  Pump(100);
  EXPECT_TRUE(f->modelView()->IsShown());
  g_splitterRatio = 0;
  f->ApplySplitterRatio();
  EXPECT_FALSE(f->modelView()->IsShown());
  g_splitterRatio = 0.5;
  f->ApplySplitterRatio();
  EXPECT_TRUE(f->modelView()->IsShown());
  // Back at its width, with its picture and projection sized to it.
  EXPECT_TRUE(PumpUntil([&] { return SplitSettled(f, 0.5); }));
  ExpectSplitAndPictures(f, 0.5);
}

// The recent files as the tests before found them: opening the sample lists it.
void ForgetRecentFiles() {
  wxFileConfig config(wxString(), wxString(), wxString(SettingsFilePath()), wxString(), wxCONFIG_USE_LOCAL_FILE);
  config.DeleteGroup("/Recent File List");
  config.Flush();
}

std::wstring SampleDocumentPath() {
  const std::filesystem::path source = std::filesystem::weakly_canonical(__FILE__).parent_path().parent_path().parent_path();
  return Utf8ToWide((source / "sample_data" / "sample_house.tvd").string());
}

// The splash closed and the bundled sample open, as after a start from the desktop.
void OpenSampleShown() {
  CSplashWnd::HideSplash();
  g_app->OpenDocumentFile(SampleDocumentPath());
  ASSERT_NE(g_pmdoc->model, nullptr);
}

// The panes share the split area by the ratio, and each view's picture and the 3D view's
// projection have the size of its pane.
void ExpectSplitAndPictures(CMainFrame* f, double ratio) {
  const int area = f->splitter()->GetClientSize().x;
  const wxSize model = f->modelView()->GetClientSize(), pattern = f->patternView()->GetClientSize();
  EXPECT_NEAR(model.x, area * ratio, 3) << "split area " << area;
  EXPECT_NEAR(pattern.x, area - area * ratio, 6) << "split area " << area;
  EXPECT_GT(model.y, 0);
  EXPECT_EQ(f->modelView()->frame().clientWidth(), model.x);
  EXPECT_EQ(f->modelView()->frame().clientHeight(), model.y);
  EXPECT_EQ(f->patternView()->frame().clientWidth(), pattern.x);
  EXPECT_EQ(f->patternView()->frame().clientHeight(), pattern.y);
  const int* viewport = f->modelView()->core().projector.viewport;
  EXPECT_EQ(viewport[2], model.x);
  EXPECT_EQ(viewport[3], model.y);
}

bool SplitSettled(CMainFrame* f, double ratio) {
  const int area = f->splitter()->GetClientSize().x;
  const int model = f->modelView()->GetClientSize().x;
  return area > 0 && std::abs(model - area * ratio) <= 3 && f->modelView()->frame().clientWidth() == model &&
         f->patternView()->frame().clientWidth() == f->patternView()->GetClientSize().x;
}

// The pattern shows at the zoom a fit gives for the size the view is shown at.
void ExpectPatternFittedToTheView(CMainFrame* f) {
  PatternViewCore& core = f->patternView()->core();
  const wxSize shown = f->patternView()->GetClientSize();
  EXPECT_EQ(core.viewport.clientWidth, shown.x);
  EXPECT_EQ(core.viewport.clientHeight, shown.y);
  PatternViewport refit = core.viewport;
  ASSERT_TRUE(refit.ZoomToFit());
  EXPECT_DOUBLE_EQ(core.viewport.zoom, refit.zoom);
}

// Once the placement has ended, a resize by the user keeps the zoom the fit gave.
void ExpectAResizeKeepsTheZoom(CMainFrame* f) {
  const double zoom = f->patternView()->core().viewport.zoom;
  const wxSize shown = f->patternView()->GetClientSize();
  f->SetSize(f->GetSize() - wxSize(120, 80));
  PumpUntil([&] { return f->patternView()->GetClientSize() != shown; });
  Pump(200);
  EXPECT_NE(f->patternView()->GetClientSize(), shown);
  EXPECT_DOUBLE_EQ(f->patternView()->core().viewport.zoom, zoom);
}

// A document of several pages written once to a file of its own: 80 x 80 cells in parts of
// ten cells a row, over six A4 pages.
std::wstring MultiPageDocumentPath() {
  static const std::wstring path = [] {
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    tvtest::AddPartRowsPattern(*doc, 80, 10, 6.0, 2.0);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "tv_gui_pages.tvd";
    EXPECT_EQ(SaveWorkInfoV4(Utf8ToWide(file.string()), doc.get()), 0);
    return Utf8ToWide(file.string());
  }();
  return path;
}

// The pages of a PDF file as its page tree counts them ("/Count n" of the root's page list, the
// largest count in the file); 0 when there is none.
int PdfPageCount(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int count = 0;
  for (std::size_t at = text.find("/Count "); at != std::string::npos; at = text.find("/Count ", at + 1))
    count = std::max(count, std::atoi(text.c_str() + at + 7));
  return count;
}

// Runs the Print command's job for the installed document into `file` with no print dialog; at
// every page the job draws, `atPage` is called from the toolkit's loop with the pages drawn so
// far (it may stop the timer by returning false). True when the job printed.
bool PrintToFile(CMainFrame* frame, const std::filesystem::path& file, const std::function<bool(int)>& atPage,
                 int& pagesDrawn) {
  PMdoc* doc = g_pmdoc;
  BuildPrintPageList(doc);
  wxPrintDialogData data(PrintJobData(*doc));
  tvtest::FilePrinter printer(&data, file);
  JobDestination destination;
  std::unique_ptr<wxPrintout> printout = MakePatternJobPrintout(doc, destination);
  auto* pattern = dynamic_cast<PatternPrintout*>(printout.get());
  EXPECT_NE(pattern, nullptr);
  // The toolkit draws a page from its loop whenever it is idle; a timer runs between two pages.
  wxTimer timer;
  int seen = 0;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!pattern || pattern->pagesDrawn() == seen) return;
    seen = pattern->pagesDrawn();
    if (!atPage(seen)) timer.Stop();
  });
  timer.Start(5);
  const bool printed = RunPrintJob(printer, frame, *printout, destination, false);
  timer.Stop();
  pagesDrawn = pattern ? pattern->pagesDrawn() : 0;
  return printed;
}

// While a print job draws its pages the main window takes no command from any road (the recent
// files, the menu, a dropped file): the document the job draws stays, every page is printed
// from it, and afterwards the main window opens documents again.
TEST(MainFrameGui, NothingReplacesTheDocumentWhileAPrintJobDrawsIt) {
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    CMainFrame* f = run.frame();
    CSplashWnd::HideSplash();
    g_app->OpenDocumentFile(SampleDocumentPath());
    g_app->OpenDocumentFile(MultiPageDocumentPath());
    PMdoc* printed = g_pmdoc;
    BuildPrintPageList(printed);
    const int pages = g_printPageCount;
    ASSERT_GE(pages, 4);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "tv_gui_job.pdf";
    std::filesystem::remove(file);
    auto menu = [f](unsigned id) {
      wxCommandEvent event(wxEVT_MENU, CMainFrame::WindowIdOf(id));
      f->ProcessWindowEvent(event);
    };
    int tries = 0, drawn = 0;
    bool busyWindow = false, greyMenu = false;
    const bool ok = PrintToFile(f, file, [&](int page) {
      if (page != 2) return true;
      ++tries;
      // The sample is second in the recent files; then File > Open, print, preview, a drop.
      menu(ID_FILE_MRU_FILE1 + 1);
      menu(ID_FILE_PRINT);
      menu(ID_FILE_PRINT_PREVIEW);
      // The event owns its list of files.
      wxDropFilesEvent drop(wxEVT_DROP_FILES, 1, new wxString[1]{wxString(SampleDocumentPath())});
      f->ProcessWindowEvent(drop);
      busyWindow = !f->IsEnabled();
      wxUpdateUIEvent ui(CMainFrame::WindowIdOf(ID_FILE_OPEN));
      f->ProcessWindowEvent(ui);
      greyMenu = ui.GetSetEnabled() && !ui.GetEnabled();
      EXPECT_EQ(g_pmdoc, printed);
      return false;
    }, drawn);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(busyWindow) << "the main window takes no input while the job runs";
    EXPECT_TRUE(greyMenu) << "its commands are grey";
    EXPECT_EQ(g_pmdoc, printed);
    EXPECT_FALSE(PreviewIsOpen());
    EXPECT_EQ(drawn, pages);
    EXPECT_TRUE(PumpUntil([&] { return PdfPageCount(file) == pages; }, tvtest::kHangGuardMs)) << PdfPageCount(file);
    // The job over, the same commands work again.
    EXPECT_TRUE(f->IsEnabled());
    menu(ID_FILE_MRU_FILE1 + 1);
    EXPECT_NE(g_pmdoc, printed);
    std::filesystem::remove(file);
  }
  ForgetRecentFiles();
}

// Closing the main window while a print job draws its pages ends the job at its next page and
// then closes the window; nothing is said, and the document outlives the job.
TEST(MainFrameGui, ClosingTheWindowDuringAPrintJobEndsTheJobThenCloses) {
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    CMainFrame* f = run.frame();
    CSplashWnd::HideSplash();
    g_app->OpenDocumentFile(MultiPageDocumentPath());
    BuildPrintPageList(g_pmdoc);
    const int pages = g_printPageCount;
    ASSERT_GE(pages, 4);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "tv_gui_closed.pdf";
    std::filesystem::remove(file);
    bool refused = false;
    int drawn = 0;
    const bool ok = PrintToFile(f, file, [&](int page) {
      if (page != 2) return true;
      refused = !f->Close();
      return false;
    }, drawn);
    EXPECT_FALSE(ok) << "the job was ended";
    EXPECT_TRUE(refused) << "the window waits for the job";
    EXPECT_LT(drawn, pages);
    EXPECT_TRUE(PumpUntil([] { return g_app->mainFrame() == nullptr; }, 5000)) << "closed once the job ended";
    std::filesystem::remove(file);
  }
  ForgetRecentFiles();
}

// A window manager sizes a new window in steps (a tiny window first, then its own guess, then
// the size asked for): the split the user chose survives them, and both pictures and the 3D
// projection follow the panes.
TEST(MainFrameGui, SplitSurvivesTheSizingStepsOfAWindowManager) {
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    CMainFrame* f = run.frame();
    ASSERT_NO_FATAL_FAILURE(OpenSampleShown());
    g_splitterRatio = 0.5;
    f->SetSize(800, 600);
    ASSERT_TRUE(PumpUntil([&] { return SplitSettled(f, 0.5); }));
    for (wxSize step : {wxSize(4, 26), wxSize(285, 92), wxSize(800, 600)}) {
      f->SetSize(step);
      Pump(150);
    }
    PumpUntil([&] { return SplitSettled(f, 0.5); });
    EXPECT_DOUBLE_EQ(g_splitterRatio, 0.5);
    ExpectSplitAndPictures(f, 0.5);
  }
  ForgetRecentFiles();
}

// The unit commands from the menu rewrite the assembled size in the status bar at once, without
// a menu being opened or any idle time passing.
TEST(MainFrameGui, StatusBarSizeFollowsTheLengthUnitAtOnce) {
  const int unit = iLengthUnitID;
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    CMainFrame* f = run.frame();
    ASSERT_NO_FATAL_FAILURE(OpenSampleShown());
    Pump(100);
    auto runMenu = [f](unsigned id) {
      wxCommandEvent menu(wxEVT_MENU, CMainFrame::WindowIdOf(id));
      f->ProcessWindowEvent(menu);
      return f->GetStatusBar()->GetStatusText(1).ToStdWstring();
    };
    const std::wstring mm = runMenu(32962);
    int h = 0, w = 0, d = 0;
    ASSERT_EQ(std::swscanf(mm.c_str(), L"H%dmm W%dmm D%dmm", &h, &w, &d), 3) << mm;
    const std::wstring inch = runMenu(32964);
    double hi = 0, wi = 0, di = 0;
    ASSERT_EQ(std::swscanf(inch.c_str(), L"H%lfin W%lfin D%lfin", &hi, &wi, &di), 3) << inch;
    EXPECT_NEAR(hi * 25.4, h, 0.8);
    EXPECT_NEAR(wi * 25.4, w, 0.8);
    EXPECT_NEAR(di * 25.4, d, 0.8);
    EXPECT_EQ(runMenu(32962), mm);
  }
  iLengthUnitID = unit;
  ForgetRecentFiles();
}

// The printer set-up stands in the File menu and runs whatever the document; the printer and
// settings chosen there are where later print jobs start, on the paper of their document.
TEST(MainFrameGui, PrinterSetupIsKeptForLaterPrintJobsOnTheDocumentsPaper) {
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    CMainFrame* f = run.frame();
    CSplashWnd::HideSplash();
    wxMenu* fileMenu = f->GetMenuBar()->GetMenu(0);
    ASSERT_NE(fileMenu->FindItem(CMainFrame::WindowIdOf(ID_FILE_PRINT_SETUP)), nullptr);
    int shown = 0;
    bool accept = true;
    wxPrintData seen;
    g_app->printerSetupDialog = [&](wxWindow* parent, wxPageSetupDialogData& setup) {
      ++shown;
      EXPECT_EQ(parent, f);
      seen = setup.GetPrintData();
      setup.GetPrintData().SetPrinterName(accept ? "Cutter A" : "Cutter B");
      setup.GetPrintData().SetColour(false);
      setup.GetPrintData().SetPaperId(wxPAPER_A3);
      setup.GetPrintData().SetOrientation(wxLANDSCAPE);
      return accept;
    };
    auto runSetup = [f] {
      wxUpdateUIEvent ui(CMainFrame::WindowIdOf(ID_FILE_PRINT_SETUP));
      f->ProcessWindowEvent(ui);
      EXPECT_TRUE(ui.GetEnabled());
      wxCommandEvent menu(wxEVT_MENU, CMainFrame::WindowIdOf(ID_FILE_PRINT_SETUP));
      f->ProcessWindowEvent(menu);
    };
    runSetup();  // no document
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(PatternPrintData().GetPrinterName(), "Cutter A");

    g_app->OpenDocumentFile(SampleDocumentPath());
    ASSERT_NE(g_pmdoc->sheet, nullptr);
    const wxSize paper(static_cast<int>(g_pmdoc->paper.GetWidth() + 0.5), static_cast<int>(g_pmdoc->paper.GetHeight() + 0.5));
    ASSERT_LT(paper.x, paper.y);  // the sample is upright
    accept = false;  // Cancel keeps the printer chosen before
    runSetup();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(seen.GetPrinterName(), "Cutter A");
    EXPECT_EQ(seen.GetPaperSize(), paper);  // the set-up opens on the document's paper
    EXPECT_EQ(PatternPrintData().GetPrinterName(), "Cutter A");

    const wxPrintData job = PrintJobData(*g_pmdoc);
    EXPECT_EQ(job.GetPrinterName(), "Cutter A");
    EXPECT_FALSE(job.GetColour());
    EXPECT_EQ(job.GetPaperSize(), paper);
    EXPECT_EQ(job.GetOrientation(), wxPORTRAIT);
    EXPECT_NE(job.GetPaperId(), wxPAPER_A3);
  }
  g_app->printerSetupDialog = nullptr;
  PatternPrintData() = wxPrintData();
  ForgetRecentFiles();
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

// A path with an ampersand is listed as it is; only the number is the item's key.
TEST(MainFrameGui, RecentFileWithAnAmpersandIsListedAsItIs) {
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    g_app->AddToRecentFileList(L"/data/R&D/a&&b.tvd");
    wxMenuItem* first = run.frame()->GetMenuBar()->FindItem(CMainFrame::WindowIdOf(ID_FILE_MRU_FILE1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetItemLabelText().ToStdWstring(), L"1 /data/R&D/a&&b.tvd");
    EXPECT_EQ(g_app->recentFiles().front(), L"/data/R&D/a&&b.tvd");
  }
  ForgetRecentFiles();
}

// Chooses a command of the main window's menus, as a click on its item does.
void ChooseMenu(CMainFrame* f, unsigned id) {
  wxCommandEvent menu(wxEVT_MENU, CMainFrame::WindowIdOf(id));
  f->ProcessWindowEvent(menu);
}

std::wstring SavedRecentFile(int n) {
  wxFileConfig config(wxString(), wxString(), wxString(SettingsFilePath()), wxString(), wxCONFIG_USE_LOCAL_FILE);
  return config.Read(wxString::Format("/Recent File List/File%d", n), wxString("(none)")).ToStdWstring();
}

// What the window shows after `path` was opened from the recent files, with `list` as the list.
void ExpectOpenedFromTheList(CMainFrame* f, const std::wstring& path, const std::vector<std::wstring>& list) {
  EXPECT_EQ(g_pmdoc->path, path);
  EXPECT_EQ(g_app->document()->pathName(), path);
  EXPECT_EQ(f->GetTitle().ToStdWstring(),
            CMyFilePath::GetNameWithoutExtension(path) + L" - " + LoadResString(AFX_IDS_APP_TITLE));
  EXPECT_EQ(sLastDataOpenedDir, CMyFilePath::GetFolder(path));
  EXPECT_EQ(g_app->recentFiles(), list);
  for (std::size_t i = 0; i < list.size(); ++i) {
    wxMenuItem* item = f->GetMenuBar()->FindItem(CMainFrame::WindowIdOf(ID_FILE_MRU_FILE1 + static_cast<unsigned>(i)));
    ASSERT_NE(item, nullptr) << i;
    EXPECT_EQ(item->GetItemLabel().ToStdWstring(), L"&" + std::to_wstring(i + 1) + L" " + list[i]);
  }
}

// Document A, then B, then File > 2: A opens and goes to the top of the list, B second; the
// next start finds the list as it was left. Nothing is said on the way (a dialog fails the test
// rather than waiting for an answer).
TEST(MainFrameGui, TheSecondRecentFileOpensFromTheFileMenu) {
  ForgetRecentFiles();
  const std::wstring a = SampleDocumentPath(), b = MultiPageDocumentPath();
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    CMainFrame* f = run.frame();
    CSplashWnd::HideSplash();
    wxTestingModalHook noDialog(__FILE__, __LINE__);
    g_app->OpenDocumentFile(a);
    g_app->OpenDocumentFile(b);
    ASSERT_EQ(g_app->recentFiles(), (std::vector<std::wstring>{b, a}));
    PMdoc* before = g_pmdoc;
    ChooseMenu(f, ID_FILE_MRU_FILE1 + 1);
    EXPECT_NE(g_pmdoc, before);
    ExpectOpenedFromTheList(f, a, {a, b});
    // And back: File > 2 is B now.
    ChooseMenu(f, ID_FILE_MRU_FILE1 + 1);
    ExpectOpenedFromTheList(f, b, {b, a});
    // Given one of its own entries, the list moves it to the top.
    g_app->AddToRecentFileList(g_app->recentFiles()[1]);
    EXPECT_EQ(g_app->recentFiles(), (std::vector<std::wstring>{a, b}));
  }
  EXPECT_EQ(SavedRecentFile(1), a);
  EXPECT_EQ(SavedRecentFile(2), b);
  EXPECT_EQ(SavedRecentFile(3), L"(none)");
  ForgetRecentFiles();
}

// A list of one: the sample, listed by an earlier run, opened with File > 1 stays the one entry,
// and the list is saved as it was.
TEST(MainFrameGui, TheOnlyRecentFileOpensFromTheFileMenu) {
  const std::wstring sample = SampleDocumentPath();
  ForgetRecentFiles();
  {
    wxFileConfig config(wxString(), wxString(), wxString(SettingsFilePath()), wxString(), wxCONFIG_USE_LOCAL_FILE);
    config.Write("/Recent File List/File1", wxString(sample));
    config.Flush();
  }
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    CMainFrame* f = run.frame();
    CSplashWnd::HideSplash();
    ASSERT_EQ(g_app->recentFiles(), std::vector<std::wstring>{sample});
    wxTestingModalHook noDialog(__FILE__, __LINE__);
    ChooseMenu(f, ID_FILE_MRU_FILE1);
    ASSERT_NE(g_pmdoc->model, nullptr);
    ExpectOpenedFromTheList(f, sample, {sample});
    // Chosen again, the same.
    ChooseMenu(f, ID_FILE_MRU_FILE1);
    ExpectOpenedFromTheList(f, sample, {sample});
  }
  EXPECT_EQ(SavedRecentFile(1), sample);
  EXPECT_EQ(SavedRecentFile(2), L"(none)");
  ForgetRecentFiles();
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

// A window manager for one test: openbox on the test's display, ready once it has run its
// start-up command. Nothing when openbox is not installed.
class WindowManager {
 public:
  WindowManager() {
    const char* path = std::getenv("PATH");
    bool found = false;
    for (std::string rest = path ? path : ""; !rest.empty() && !found;) {
      const size_t colon = rest.find(':');
      const std::string dir = rest.substr(0, colon);
      rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
      found = access((dir + "/openbox").c_str(), X_OK) == 0;
    }
    if (!found) return;
    char dir[] = "/tmp/tv_wm_XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    const std::string ready = dir_ + "/ready";
    std::string startup = "touch " + ready;
    std::vector<std::string> args{"openbox", "--sm-disable", "--startup", startup};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = 0;
      return;
    }
    ready_ = PumpUntil([&] { return std::filesystem::exists(ready); }, tvtest::kHangGuardMs);
  }
  ~WindowManager() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      Pump(100);
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = 0;
  std::string dir_;
  bool ready_ = false;
};

// Threads that keep every core the program may use busy while they exist: a busy machine.
class BusyCores {
 public:
  BusyCores() {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        unsigned long spins = 0;
        while (!stop_.load(std::memory_order_relaxed)) spins = spins * 3 + 1;
        sink_ += spins;
      });
  }
  ~BusyCores() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<unsigned long> sink_{0};
  std::vector<std::thread> threads_;
};

// On a busy machine the window is mapped, placed and sized before the program paints it for the
// first time, and no size follows the placement: the placement still ends by itself, and a
// resize by the user keeps the pattern's zoom.
void ExpectThePlacementToEndOnABusyMachine() {
  {
    // Nothing else shows over the window and goes again, which would paint the view anew.
    CSplashWnd::EnableSplash(false);
    AppRun run([] {
      BusyCores busy;
      g_app->OpenDocumentFile(SampleDocumentPath());
      // The window system does its part while the program looks at no event.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    });
    ASSERT_TRUE(run.started);
    CMainFrame* f = run.frame();
    ASSERT_NE(g_pmdoc->sheet, nullptr);
    {
      BusyCores busy;
      EXPECT_TRUE(PumpUntil([&] { return !f->patternView()->FitsOnEverySize(); }, 60000));
    }
    ASSERT_FALSE(f->patternView()->FitsOnEverySize());
    ExpectPatternFittedToTheView(f);
    ExpectAResizeKeepsTheZoom(f);
  }
  CSplashWnd::EnableSplash(true);
  ForgetRecentFiles();
}

TEST(MainFrameGui, ThePlacementEndsOnABusyMachine) { ExpectThePlacementToEndOnABusyMachine(); }

// A document opened while the window is being placed (the command line's) is fitted to the
// pattern view at the size it is shown at (with a window manager: the test below); a resize by
// the user after that keeps the zoom, as a fitted pattern always did.
TEST(MainFrameGui, PatternOpenedBeforeThePlacementIsFittedToTheShownView) {
  {
    AppRun run([] { g_app->OpenDocumentFile(SampleDocumentPath()); });
    ASSERT_TRUE(run.started);
    CMainFrame* f = run.frame();
    ASSERT_NE(g_pmdoc->sheet, nullptr);
    Pump(300);
    // The start-up ends with the first picture shown where the window stands; a resize that
    // comes before it is still part of the placement. A loaded machine may take a while.
    PumpUntil([&] { return !f->patternView()->FitsOnEverySize(); }, tvtest::kHangGuardMs);
    ASSERT_FALSE(f->patternView()->FitsOnEverySize());
    ExpectPatternFittedToTheView(f);
    ExpectAResizeKeepsTheZoom(f);
  }
  ForgetRecentFiles();
}

// The first start asks its questions over the main window once the window manager has placed
// it, with buttons in the program's language whatever the user's locale.
class FirstQuestion : public wxExpectModalBase<wxMessageDialog, FirstQuestion> {
 public:
  FirstQuestion(std::wstring& yes, std::wstring& no, bool& placed) : yes_(yes), no_(no), placed_(placed) {}

 protected:
  int OnInvoked(wxMessageDialog* dlg) const override {
    // The toolkit keeps the mnemonic in its own form ("_Y" for "&Y").
    auto plain = [](wxString label) {
      label.Replace("_", "&");
      return label.ToStdWstring();
    };
    yes_ = plain(dlg->GetYesLabel());
    no_ = plain(dlg->GetNoLabel());
    placed_ = g_app->mainFrame() && g_app->mainFrame()->IsPlaced();
    return wxID_NO;
  }

 private:
  std::wstring& yes_;
  std::wstring& no_;
  bool& placed_;
};

TEST(MainFrameGui, FirstStartQuestionsStandOverThePlacedWindow) {
  {
    wxFileConfig config(wxString(), wxString(), wxString(SettingsFilePath()), wxString(), wxCONFIG_USE_LOCAL_FILE);
    config.Write("/MyOptions/bFirstLaunch", 1L);
    config.Write("/MyOptions/iLengthUnitID", -1L);
    config.Flush();
  }
  int checks = 0, units = 0;
  bool placedAtUnit = false, placedAtQuestion = false;
  std::wstring yes, no;
  g_app->checkForUpdate = [&](bool) {
    ++checks;
    return true;
  };
  g_app->askLengthUnit = [&] {
    ++units;
    placedAtUnit = g_app->mainFrame() && g_app->mainFrame()->IsPlaced();
    return 0;
  };
  bool started = false;
  wxTEST_DIALOG(started = g_app->CallOnInit(), FirstQuestion(yes, no, placedAtQuestion));
  g_app->checkForUpdate = nullptr;
  g_app->askLengthUnit = nullptr;
  EXPECT_TRUE(started);
  EXPECT_TRUE(placedAtQuestion);
  EXPECT_EQ(yes, L"はい(&Y)");
  EXPECT_EQ(no, L"いいえ(&N)");
  EXPECT_EQ(checks, 0);  // answered no
  EXPECT_EQ(units, 1);
  EXPECT_TRUE(placedAtUnit);
  if (CMainFrame* f = g_app->mainFrame()) {
    f->Close(true);
    Pump(100);
  }
  g_app->OnExit();
  tvtest::SeedReturningUserSettings(std::getenv("XDG_CONFIG_HOME"));
}

// What the toolkit logs as critical or as a warning while it lives (the toolkit's own domain).
class ToolkitComplaints {
 public:
  ToolkitComplaints() {
    using SetHandler = unsigned (*)(const char*, int, void (*)(const char*, int, const char*, void*), void*);
    const auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "g_log_set_handler"));
    constexpr int kCritical = 1 << 3, kWarning = 1 << 4;
    if (set) id_ = set("Gtk", kCritical | kWarning, &ToolkitComplaints::Note, this);
  }
  ~ToolkitComplaints() {
    using RemoveHandler = void (*)(const char*, unsigned);
    const auto remove = reinterpret_cast<RemoveHandler>(dlsym(RTLD_DEFAULT, "g_log_remove_handler"));
    if (remove && id_) remove("Gtk", id_);
  }
  bool listening() const { return id_ != 0; }
  std::vector<std::string> messages;

 private:
  static void Note(const char*, int, const char* message, void* self) {
    static_cast<ToolkitComplaints*>(self)->messages.push_back(message ? message : "");
  }
  unsigned id_ = 0;
};

// The preview's frame shown now (null when none is).
wxPreviewFrame* ShownPreviewFrame() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* p = dynamic_cast<wxPreviewFrame*>(w); p && p->IsShown() && !p->IsBeingDeleted()) return p;
  return nullptr;
}

// The screen's pixels over a window, as the X server holds them.
wxImage OnScreen(wxWindow* w) {
  const wxRect r = w->GetScreenRect();
  wxBitmap bitmap(r.width, r.height, 24);
  {
    wxScreenDC screen;
    wxMemoryDC dc(bitmap);
    dc.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
  }
  return bitmap.ConvertToImage();
}

// How many pixels of the image differ from a view's frame (-1 for another size).
int DifferingFromFrame(const wxImage& image, cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  if (image.GetWidth() != w || image.GetHeight() != h) return -1;
  const int stride = cairo_image_surface_get_stride(s);
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * stride + x * 4);
      differing += image.GetRed(x, y) != ((p >> 16) & 0xFF) || image.GetGreen(x, y) != ((p >> 8) & 0xFF) ||
                   image.GetBlue(x, y) != (p & 0xFF);
    }
  return differing;
}

// A maximise lays the splitter's panes out once: each view renders one frame for it. And each
// view's new picture reaches the screen as soon as it is rendered: when the 2D view begins to
// render its frame, the 3D view's new one is already on the screen, instead of both arriving
// when the slower is done.
TEST(MainFrameGui, AMaximiseDrawsEachViewOnceAndShowsEachWhenReadyUnderAWindowManager) {
  WindowManager wm;
  if (!wm.ready()) GTEST_SKIP() << "openbox is not installed";
  AppRun run([] { g_app->OpenDocumentFile(SampleDocumentPath()); });
  ASSERT_TRUE(run.started);
  CMainFrame* f = run.frame();
  CSplashWnd::HideSplash();
  f->SetSize(800, 600);
  PumpUntil([&] { return f->GetSize() == wxSize(800, 600); }, tvtest::kHangGuardMs);
  Pump(500);
  GlViewFrame& model = f->modelView()->frame();
  GlViewFrame& pattern = f->patternView()->frame();
  const int rendered3d = model.renderedFrames(), rendered2d = pattern.renderedFrames();
  int differing = -2;
  pattern.SetBeforeRender([&] {
    if (differing == -2 && model.renderedFrames() > rendered3d)
      differing = DifferingFromFrame(OnScreen(f->modelView()), model.surface());
  });
  f->Maximize(true);
  ASSERT_TRUE(PumpUntil([&] { return model.renderedFrames() > rendered3d && pattern.renderedFrames() > rendered2d; },
                        tvtest::kHangGuardMs));
  Pump(500);
  pattern.SetBeforeRender({});
  EXPECT_TRUE(f->IsMaximized());
  EXPECT_EQ(model.renderedFrames() - rendered3d, 1);
  EXPECT_EQ(pattern.renderedFrames() - rendered2d, 1);
  EXPECT_EQ(differing, 0) << "the 3D view's new picture on the screen when the 2D view renders";
  EXPECT_EQ(cairo_image_surface_get_width(model.surface()), f->modelView()->GetClientSize().x);
  EXPECT_EQ(cairo_image_surface_get_width(pattern.surface()), f->patternView()->GetClientSize().x);
  ForgetRecentFiles();
}

// Under a window manager (which gives a new window the focus unless it is shown without it): a
// change of the page list while the preview is open opens the preview again beside the main
// window, and the focus stays in the main window, where the command came from.
TEST(MainFrameGui, APreviewOpenedAgainUnderAWindowManagerLeavesTheFocusWhereItWas) {
  WindowManager wm;
  if (!wm.ready()) GTEST_SKIP() << "openbox is not installed";
  const bool blankPages = bNoPrintBrankPage;
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    CMainFrame* f = run.frame();
    CSplashWnd::HideSplash();
    g_app->OpenDocumentFile(MultiPageDocumentPath());
    bNoPrintBrankPage = false;
    wxCommandEvent preview(wxEVT_MENU, CMainFrame::WindowIdOf(ID_FILE_PRINT_PREVIEW));
    f->ProcessWindowEvent(preview);
    wxPreviewFrame* first = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (first = ShownPreviewFrame()) != nullptr && first->IsActive(); }, tvtest::kHangGuardMs));
    f->Raise();
    f->patternView()->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return f->IsActive() && wxWindow::FindFocus() == f->patternView(); }, tvtest::kHangGuardMs));

    // Wider margins: more pages for the same pattern, as the page grid is counted again.
    g_pmdoc->paper.marginSide += 30;
    g_pmdoc->paper.marginTop += 30;
    g_app->document()->UpdateAllViews(kHintPageGrid);
    wxPreviewFrame* again = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return (again = ShownPreviewFrame()) != nullptr && again != first; }, tvtest::kHangGuardMs));
    Pump(1000);  // whatever the window manager does with the new window
    EXPECT_TRUE(f->IsActive()) << "the main window keeps the focus";
    EXPECT_EQ(wxWindow::FindFocus(), f->patternView());
    EXPECT_FALSE(again && again->IsActive());
  }
  bNoPrintBrankPage = blankPages;
  ForgetRecentFiles();
}

// What the process writes to its standard error while it lives (the toolkit's warnings, and
// pixman's, which go there directly), read back by text().
class StandardErrorText {
 public:
  StandardErrorText() {
    std::fflush(stderr);
    char name[] = "/tmp/tv_stderr_XXXXXX";
    file_ = mkstemp(name);
    if (file_ < 0) return;
    unlink(name);
    saved_ = dup(STDERR_FILENO);
    dup2(file_, STDERR_FILENO);
  }
  ~StandardErrorText() { Restore(); }
  bool listening() const { return saved_ >= 0; }
  std::string text() {
    Restore();
    std::string out;
    if (file_ < 0) return out;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t n = pread(file_, buffer, sizeof buffer, at);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
    return out;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  int file_ = -1;
  int saved_ = -1;
};

// What a window manager now and then tells a window it lets go of, just before the window goes: a
// frame of no size round it (the toolkit takes it for the frames of every such window). Sent here
// as the window manager sends it, as the window's "_NET_FRAME_EXTENTS" property. False when it
// could not be sent.
bool TellNoFrameAround(wxWindow& window) {
  auto sym = [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
  const auto defaultDisplay = reinterpret_cast<void* (*)()>(sym("gdk_display_get_default"));
  const auto xDisplay = reinterpret_cast<void* (*)(void*)>(sym("gdk_x11_display_get_xdisplay"));
  const auto gdkWindow = reinterpret_cast<void* (*)(void*)>(sym("gtk_widget_get_window"));
  const auto xid = reinterpret_cast<unsigned long (*)(void*)>(sym("gdk_x11_window_get_xid"));
  const auto atom = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(sym("XInternAtom"));
  const auto change = reinterpret_cast<int (*)(void*, unsigned long, unsigned long, unsigned long, int, int,
                                               const unsigned char*, int)>(sym("XChangeProperty"));
  const auto flush = reinterpret_cast<int (*)(void*)>(sym("XFlush"));
  if (!defaultDisplay || !xDisplay || !gdkWindow || !xid || !atom || !change || !flush) return false;
  void* display = xDisplay(defaultDisplay());
  void* gdk = window.GetHandle() ? gdkWindow(window.GetHandle()) : nullptr;
  if (!display || !gdk) return false;
  constexpr unsigned long kCardinal = 6;  // XA_CARDINAL
  constexpr int kReplace = 0;             // PropModeReplace
  const long none[4] = {0, 0, 0, 0};
  change(display, xid(gdk), atom(display, "_NET_FRAME_EXTENTS", 0), kCardinal, 32, kReplace,
         reinterpret_cast<const unsigned char*>(none), 4);
  flush(display);
  return true;
}

// File > 印刷プレビュー opened and closed ten times in a row under a window manager, then again
// with the main window maximised: the preview stands where it is put, at one size inside and out,
// every time, and neither the toolkit nor its drawing library says a word.
TEST(MainFrameGui, ThePreviewOpensInOnePlaceEveryTimeUnderAWindowManager) {
  WindowManager wm;
  if (!wm.ready()) GTEST_SKIP() << "openbox is not installed";
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    CMainFrame* f = run.frame();
    CSplashWnd::HideSplash();
    g_app->OpenDocumentFile(SampleDocumentPath());
    Pump(300);  // the window manager's last word on the main window
    ToolkitComplaints complaints;
    ASSERT_TRUE(complaints.listening());
    StandardErrorText said;
    ASSERT_TRUE(said.listening());
    struct Place {
      wxRect frame;
      wxSize inside;
    };
    auto openAndClose = [&](int times) {
      std::vector<Place> places;
      for (int i = 0; i < times; ++i) {
        wxCommandEvent open(wxEVT_MENU, CMainFrame::WindowIdOf(ID_FILE_PRINT_PREVIEW));
        f->ProcessWindowEvent(open);
        wxPreviewFrame* preview = nullptr;
        if (!PumpUntil([&] { return (preview = ShownPreviewFrame()) != nullptr && preview->IsActive(); },
                       tvtest::kHangGuardMs))
          break;
        Pump(300);  // whatever the window manager does with the new window
        places.push_back({preview->GetScreenRect(), preview->GetClientSize()});
        // Every other time, the window manager's word on the closing window comes first: the
        // next preview is then made while the toolkit knows no frame size for such windows
        // (which showed it in the screen's corner, laid out too small).
        if (i % 2 == 0) {
          if (!TellNoFrameAround(*preview)) break;
          Pump(200);
        }
        preview->Close();
        if (!PumpUntil([] { return ShownPreviewFrame() == nullptr; }, tvtest::kHangGuardMs)) break;
        Pump(100);
      }
      return places;
    };
    const wxRect expected = PreviewFrameRect(f);
    ASSERT_TRUE(expected.Contains(f->GetRect()));
    const std::vector<Place> places = openAndClose(10);
    ASSERT_EQ(places.size(), 10u);
    for (std::size_t i = 0; i < places.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(places[i].frame.x, expected.x, 2);
      EXPECT_NEAR(places[i].frame.y, expected.y, 2);
      EXPECT_EQ(places[i].frame.GetSize(), places[0].frame.GetSize());
      EXPECT_EQ(places[i].inside, places[0].inside);
      EXPECT_TRUE(places[i].frame.Contains(f->GetRect())) << "over the main window";
    }
    // A maximised main window has no borders round it: the preview keeps its own.
    f->Maximize();
    ASSERT_TRUE(PumpUntil([&] { return f->IsMaximized(); }, tvtest::kHangGuardMs));
    Pump(300);
    const wxRect expectedOverMaximised = PreviewFrameRect(f);
    const std::vector<Place> overMaximised = openAndClose(6);
    ASSERT_EQ(overMaximised.size(), 6u);
    for (std::size_t i = 0; i < overMaximised.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(overMaximised[i].frame.x, expectedOverMaximised.x, 2);
      EXPECT_NEAR(overMaximised[i].frame.y, expectedOverMaximised.y, 2);
      EXPECT_EQ(overMaximised[i].frame.GetSize(), places[0].frame.GetSize());
      EXPECT_EQ(overMaximised[i].inside, places[0].inside);
    }
    const std::string text = said.text();
    EXPECT_TRUE(complaints.messages.empty()) << complaints.messages.front();
    EXPECT_EQ(text.find("Gtk-"), std::string::npos) << text;
    EXPECT_EQ(text.find("pixman"), std::string::npos) << text;
  }
  ForgetRecentFiles();
}

// The X server's stacking of the program's top-level windows, through the libraries the toolkit
// runs on.
class Stacking {
 public:
  Stacking() {
    auto sym = [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
    defaultDisplay_ = reinterpret_cast<void* (*)()>(sym("gdk_display_get_default"));
    xDisplay_ = reinterpret_cast<void* (*)(void*)>(sym("gdk_x11_display_get_xdisplay"));
    gdkWindow_ = reinterpret_cast<void* (*)(void*)>(sym("gtk_widget_get_window"));
    xid_ = reinterpret_cast<unsigned long (*)(void*)>(sym("gdk_x11_window_get_xid"));
    queryTree_ = reinterpret_cast<int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**,
                                          unsigned*)>(sym("XQueryTree"));
    free_ = reinterpret_cast<int (*)(void*)>(sym("XFree"));
  }
  bool ready() const { return defaultDisplay_ && xDisplay_ && gdkWindow_ && xid_ && queryTree_ && free_; }
  // Whether `upper` is stacked above `lower` on the screen (their window manager's frames
  // compared).
  bool Above(wxWindow& upper, wxWindow& lower) const {
    const int u = Level(upper), l = Level(lower);
    return u >= 0 && l >= 0 && u > l;
  }

 private:
  // The place of the window's frame among the screen's windows, from the bottom; -1 unknown.
  int Level(wxWindow& window) const {
    void* display = xDisplay_(defaultDisplay_());
    void* gdk = window.GetHandle() ? gdkWindow_(window.GetHandle()) : nullptr;
    if (!display || !gdk) return -1;
    unsigned long w = xid_(gdk), root = 0, parent = 0;
    unsigned long* children = nullptr;
    unsigned count = 0;
    // Up to the window that is the root's child (the frame the window manager put round it).
    for (int depth = 0; depth < 16; ++depth) {
      if (!queryTree_(display, w, &root, &parent, &children, &count)) return -1;
      if (children) free_(children);
      if (parent == root || parent == 0) break;
      w = parent;
    }
    if (!queryTree_(display, root, &root, &parent, &children, &count)) return -1;
    int level = -1;
    for (unsigned i = 0; i < count; ++i)
      if (children[i] == w) level = int(i);
    if (children) free_(children);
    return level;
  }
  void* (*defaultDisplay_)() = nullptr;
  void* (*xDisplay_)(void*) = nullptr;
  void* (*gdkWindow_)(void*) = nullptr;
  unsigned long (*xid_)(void*) = nullptr;
  int (*queryTree_)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*) = nullptr;
  int (*free_)(void*) = nullptr;
};

// Under a window manager, with the main window moved to a corner of the screen: the preview
// opens over it (centred on it as far as the screen allows, not at the screen's centre), and
// the fold animation's panel, shown while the preview is open, stays above the preview when a
// command of the main window's View menu redraws the preview and when the preview is brought to
// the front. The main window keeps the focus through the View command; closing the preview
// leaves the panel above the main window.
TEST(MainFrameGui, PreviewOpensOverItsMovedWindowAndPanelsStayAboveItUnderAWindowManager) {
  WindowManager wm;
  if (!wm.ready()) GTEST_SKIP() << "openbox is not installed";
  Stacking stacking;
  ASSERT_TRUE(stacking.ready());
  {
    AppRun run;
    ASSERT_TRUE(run.started);
    CMainFrame* f = run.frame();
    CSplashWnd::HideSplash();
    g_app->OpenDocumentFile(SampleDocumentPath());
    const wxRect area = wxDisplay(0u).GetClientArea();
    // The lower right corner, clear of the screen's middle nine tenths.
    const wxRect moved(area.GetRight() - 400, area.GetBottom() - 380, 360, 300);
    f->SetSize(moved);
    PumpUntil([&] { return f->GetPosition() == moved.GetPosition(); }, tvtest::kHangGuardMs);
    Pump(300);  // the window manager's last word on the place
    auto menu = [f](unsigned id) {
      wxCommandEvent event(wxEVT_MENU, CMainFrame::WindowIdOf(id));
      f->ProcessWindowEvent(event);
    };
    menu(ID_FILE_PRINT_PREVIEW);
    wxPreviewFrame* preview = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (preview = ShownPreviewFrame()) != nullptr && preview->IsActive(); }, tvtest::kHangGuardMs));
    Pump(300);  // whatever the window manager does with the new window
    const wxRect place = preview->GetRect();
    EXPECT_TRUE(place.Contains(f->GetRect())) << "over the main window";
    EXPECT_TRUE(area.Contains(place)) << "on the screen";
    const wxRect expected = PreviewFrameRect(f);
    EXPECT_NEAR(place.x, expected.x, 8);
    EXPECT_NEAR(place.y, expected.y, 30);  // the window manager's title bar
    EXPECT_GT(place.x, area.x + (area.width - place.width) / 2 + 20) << "not at the screen's centre";

    // The animation's panel, from the main window.
    f->Raise();
    ASSERT_TRUE(PumpUntil([&] { return f->IsActive(); }, tvtest::kHangGuardMs));
    menu(ID_ANIMATION);
    CUnfoldAnimationDialog* panel = CUnfoldAnimationDialog::Current();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return panel->IsShown(); }, tvtest::kHangGuardMs));
    Pump(500);
    EXPECT_TRUE(stacking.Above(*panel, *preview));

    // A display command of the View menu ("テクスチャ"), which the preview follows.
    f->Raise();
    ASSERT_TRUE(PumpUntil([&] { return f->IsActive(); }, tvtest::kHangGuardMs));
    auto* printout = dynamic_cast<PatternPrintout*>(preview->GetControlBar()->GetPrintPreview()->GetPrintout());
    ASSERT_NE(printout, nullptr);
    const int drawn = printout->pagesDrawn();
    menu(32837);
    EXPECT_TRUE(PumpUntil([&] { return printout->pagesDrawn() > drawn; }, tvtest::kHangGuardMs)) << "the preview follows";
    Pump(1000);
    EXPECT_TRUE(f->IsActive()) << "the command's window keeps the focus";
    EXPECT_FALSE(preview->IsActive());
    EXPECT_TRUE(stacking.Above(*panel, *preview)) << "after the View command";
    menu(32837);

    // The preview brought to the front.
    preview->Raise();
    ASSERT_TRUE(PumpUntil([&] { return preview->IsActive(); }, tvtest::kHangGuardMs));
    Pump(500);
    EXPECT_TRUE(stacking.Above(*preview, *f));
    EXPECT_TRUE(stacking.Above(*panel, *preview)) << "with the preview in front";

    // The preview closed: the panel stays above the main window.
    preview->Close(true);
    ASSERT_TRUE(PumpUntil([] { return ShownPreviewFrame() == nullptr; }, tvtest::kHangGuardMs));
    Pump(300);
    EXPECT_EQ(KeptAbove(*panel), f);
    f->Raise();
    Pump(500);
    EXPECT_TRUE(stacking.Above(*panel, *f));
  }
  ForgetRecentFiles();
}

// Last in this file: the window manager's decorations stay in the toolkit's memory for the
// rest of the process.
// Under a window manager, started twice with the same settings and closed in between: each
// start opens the window at the saved rectangle (as fitted to the work area) with the split
// the ratio gives, and closing saves that same rectangle again.
TEST(MainFrameGui, EveryStartUnderAWindowManagerShowsTheSavedPlaceAndTheSplit) {
  WindowManager wm;
  if (!wm.ready()) GTEST_SKIP() << "openbox is not installed";
  std::filesystem::create_directories(std::filesystem::path(WideToUtf8(SettingsFilePath())).parent_path());
  const long left = 30, top = 20, right = 610, bottom = 440;
  {
    wxFileConfig config(wxString(), wxString(), wxString(SettingsFilePath()), wxString(), wxCONFIG_USE_LOCAL_FILE);
    config.Write("/Window/left", left);
    config.Write("/Window/top", top);
    config.Write("/Window/right", right);
    config.Write("/Window/bottom", bottom);
    config.Flush();
  }
  const wxRect expected = FitWindowRect(left, top, right, bottom, wxDisplay(0u).GetClientArea());
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    {
      // The document opens as one named on the command line does, while the window manager is
      // still placing the window.
      // The window is laid out without the toolkit complaining (a tool bar laid out narrower
      // than it can be did).
      ToolkitComplaints complaints;
      ASSERT_TRUE(complaints.listening());
      AppRun run([] { g_app->OpenDocumentFile(SampleDocumentPath()); });
      ASSERT_TRUE(run.started);
      CMainFrame* f = run.frame();
      EXPECT_DOUBLE_EQ(g_splitterRatio, 0.5);
      PumpUntil([&] { return f->GetRect() == expected && SplitSettled(f, 0.5); }, tvtest::kHangGuardMs);
      Pump(300);  // whatever the window manager still had to say
      EXPECT_TRUE(complaints.messages.empty()) << complaints.messages.front();
      EXPECT_EQ(f->GetRect(), expected);
      EXPECT_DOUBLE_EQ(g_splitterRatio, 0.5);
      ExpectSplitAndPictures(f, 0.5);
      ExpectPatternFittedToTheView(f);
    }
    wxFileConfig config(wxString(), wxString(), wxString(SettingsFilePath()), wxString(), wxCONFIG_USE_LOCAL_FILE);
    EXPECT_EQ(config.ReadLong("/Window/left", -1), expected.GetLeft());
    EXPECT_EQ(config.ReadLong("/Window/top", -1), expected.GetTop());
    EXPECT_EQ(config.ReadLong("/Window/right", -1), expected.GetRight() + 1);
    EXPECT_EQ(config.ReadLong("/Window/bottom", -1), expected.GetBottom() + 1);
  }
  ForgetRecentFiles();
}

TEST(MainFrameGui, ThePlacementEndsOnABusyMachineUnderAWindowManager) {
  WindowManager wm;
  if (!wm.ready()) GTEST_SKIP() << "openbox is not installed";
  ExpectThePlacementToEndOnABusyMachine();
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
  // A program that has run before: no first-start question waits for an answer.
  tvtest::SeedReturningUserSettings(dir);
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

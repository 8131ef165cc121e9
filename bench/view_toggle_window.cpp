// A display toggle in the running program, timed as the user meets it: from the command (what a
// tool-bar button or menu item sends) to the window's new pixels, that is until every paint the
// toggle causes, in either view, has ended and the X server has received what it blitted. The
// program runs in this process with its main window at 1280 x 1024, split in the middle, on the
// software renderer, with the document of 200,000 faces (2,528 parts on 12 x 11 A4 pages) open;
// the 2D view shows the whole pattern fitted, or one page of it filling the view.
//
// Goals: a toggle zoomed to one page within 0.3 s, fitted within 1 s.
//
// Counters: paints2d / paints3d, the paints of each view a toggle caused; first_paint_ms, the
// time until the first paint began (the command and what it sets off before drawing);
// paint2d_ms / paint3d_ms, the time spent in each view's paints. Needs a display (xvfb-run).
//
// Toggles (range 0): 0 texture and colour, 1 fold-line emphasis, 2 overlap paint, 3 edge
// numbers, 4 flaps, 5 page numbers, 6 grid. Range 1: 0 fitted, 1 one page. Range 2: 0 the
// command as a tool-bar button sends it; 1 picked from the View menu with the keyboard (the menu
// opened, the item chosen, then the time from the Return key; the menu closing uncovers the
// views), for the toggles the menu holds (flaps and grid have no item in this edition).

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CModelviewerDoc.h"
#include "core/PMdoc.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/ReturningUser.h"
#include "views/CModelviewerView.h"
#include "views/CTenkaizuView.h"
#include "views/UpdateHints.h"

// Xlib's round trip; its header's macros (None, Bool, Status) would clash with our names.
extern "C" int XSync(struct _XDisplay* display, int discard);

namespace {

using Clock = std::chrono::steady_clock;

CModelviewerApp* g_app = nullptr;
std::filesystem::path g_folder;

constexpr unsigned kToggleCommands[] = {32837, 32954, 32845, 32815, 32822, 32856, 32914};
// Where each toggle stands in the View menu (items counted from the first, separators not), or
// -1 without an item.
constexpr int kViewMenuItem[] = {0, 1, 3, 4, -1, 7, -1};

// What the views did since the last Reset.
struct PaintLog {
  int paints[2] = {0, 0};
  double busyMs[2] = {0, 0};
  Clock::time_point started[2];
  Clock::time_point firstStart;
  bool any = false;
  void Reset() { *this = PaintLog{}; }
};
PaintLog g_log;

void Watch(GlViewWindow* view, int which) {
  // Bound after the view's own handler, so it runs first and sees the paint begin.
  view->Bind(wxEVT_PAINT, [which](wxPaintEvent& e) {
    g_log.started[which] = Clock::now();
    if (!g_log.any) g_log.firstStart = g_log.started[which];
    g_log.any = true;
    e.Skip();
  });
  view->SetAfterPaint([which] {
    ++g_log.paints[which];
    g_log.busyMs[which] += std::chrono::duration<double, std::milli>(Clock::now() - g_log.started[which]).count();
  });
}

// Runs the toolkit until no paint has come for `quietMs`; returns when the last paint's pixels
// had reached the X server (or `from` when nothing was painted).
Clock::time_point PumpUntilQuiet(Clock::time_point from, int quietMs) {
  Clock::time_point lastPixels = from;
  Clock::time_point lastActivity = Clock::now();
  int seen = g_log.paints[0] + g_log.paints[1];
  while (Clock::now() - lastActivity < std::chrono::milliseconds(quietMs)) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    const int now = g_log.paints[0] + g_log.paints[1];
    if (now != seen) {
      seen = now;
      // The toolkit has ended the frame those paints drew: its copy to the window is sent.
      if (_XDisplay* x = wxGetX11Display()) XSync(x, 0);
      lastPixels = Clock::now();
      lastActivity = lastPixels;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return lastPixels;
}

class RunningProgram {
 public:
  static RunningProgram& Get() {
    static RunningProgram program;
    return program;
  }
  bool ok() const { return ok_; }
  CMainFrame* frame() const { return g_app->mainFrame(); }

  // The 2D view fitted (hint 4) or zoomed so that one page in the middle of the grid fills it.
  void Zoom(int onePage) {
    CTenkaizuView* view = frame()->patternView();
    view->OnUpdate(kHintFitPattern);
    if (onePage) {
      PatternViewCore& core = view->core();
      const PageGrid g = core.viewport.Grid();
      core.viewport.zoom = std::min((core.viewport.clientWidth - 60) / g.W, (core.viewport.clientHeight - 60) / g.H);
      const double px = g.PrintableWidth() * (g.nc / 2 + 0.5), py = g.PrintableHeight() * (g.nr / 2 + 0.5);
      core.viewport.panX = g.GW / 2 - g.ms - px;
      core.viewport.panY = g.GH / 2 - g.mt - py;
      core.UpdateProjection();
      view->Refresh(false);
    }
    PumpUntilQuiet(Clock::now(), 300);
  }

 private:
  RunningProgram() {
    // The document is written once; a second run of the program finds it.
    const std::filesystem::path path = g_folder / "big.tvd";
    {
      auto doc = tvtest::MakeDocument();
      tvtest::AddPartRowsPattern(*doc, 316, 40, 6.3, 2.9);
      if (SaveWorkInfoV4(Utf8ToWide(path.string()), doc.get()) != 0) return;
    }
    if (!g_app->CallOnInit()) return;
    CMainFrame* f = frame();
    if (!f) return;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!f->IsPlaced() && Clock::now() < end) {
      wxTheApp->Yield(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    f->SetSize(0, 0, 1280, 1024);
    g_app->OpenDocumentFile(Utf8ToWide(path.string()));
    Watch(f->modelView(), 0);
    Watch(f->patternView(), 1);
    PumpUntilQuiet(Clock::now(), 500);
    ok_ = g_pmdoc && g_pmdoc->sheet && !g_pmdoc->sheet->parts.empty();
  }
  bool ok_ = false;
};

void BM_ToggleToWindowPixels(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  RunningProgram& program = RunningProgram::Get();
  if (!program.ok()) {
    state.SkipWithError("the program did not start with the document");
    return;
  }
  program.Zoom(static_cast<int>(state.range(1)));
  const unsigned command = kToggleCommands[state.range(0)];
  const int menuItem = kViewMenuItem[state.range(0)];
  const bool byMenu = state.range(2) != 0;
  if (byMenu && menuItem < 0) {
    state.SkipWithError("the View menu has no item for this toggle");
    return;
  }
  CMainFrame* frame = program.frame();
  PaintLog total;
  double firstPaintMs = 0;
  for (auto _ : state) {
    Clock::time_point start;
    if (byMenu) {
      state.PauseTiming();
      wxUIActionSimulator keys;
      frame->Raise();
      keys.MouseMove(frame->GetScreenRect().GetPosition() + wxPoint(200, 300));
      keys.Char('v', wxMOD_ALT);
      PumpUntilQuiet(Clock::now(), 300);
      for (int i = 0; i < menuItem; ++i) keys.Char(WXK_DOWN);
      PumpUntilQuiet(Clock::now(), 300);
      g_log.Reset();
      state.ResumeTiming();
      start = Clock::now();
      keys.Char(WXK_RETURN);
    } else {
      g_log.Reset();
      start = Clock::now();
      wxCommandEvent event(wxEVT_MENU, CMainFrame::WindowIdOf(command));
      event.SetEventObject(frame);
      frame->ProcessWindowEvent(event);
    }
    const Clock::time_point pixels = PumpUntilQuiet(start, 300);
    state.SetIterationTime(std::chrono::duration<double>(pixels - start).count());
    if (g_log.any) firstPaintMs += std::chrono::duration<double, std::milli>(g_log.firstStart - start).count();
    for (int v = 0; v < 2; ++v) {
      total.paints[v] += g_log.paints[v];
      total.busyMs[v] += g_log.busyMs[v];
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["paints3d"] = total.paints[0] / n;
  state.counters["paints2d"] = total.paints[1] / n;
  state.counters["paint3d_ms"] = total.busyMs[0] / n;
  state.counters["paint2d_ms"] = total.busyMs[1] / n;
  state.counters["first_paint_ms"] = firstPaintMs / n;
}
BENCHMARK(BM_ToggleToWindowPixels)
    ->ArgNames({"toggle", "onepage", "menu"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}, {0}})
    ->ArgsProduct({{0, 1, 2, 3, 5}, {0, 1}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char dir[] = "/tmp/tv_bench_toggle_XXXXXX";
  if (!mkdtemp(dir)) return 2;
  g_folder = dir;
  setenv("XDG_CONFIG_HOME", dir, 1);
  // A program that has run before: no first-start question waits for an answer.
  tvtest::SeedReturningUserSettings(g_folder);
  g_app = new CModelviewerApp;
  wxApp::SetInstance(g_app);
  if (!wxEntryStart(argc, argv)) return 2;
  delete wxLog::SetActiveTarget(new wxLogStderr);
  benchmark::RunSpecifiedBenchmarks();
  if (CMainFrame* f = g_app->mainFrame()) {
    f->Close(true);
    wxTheApp->Yield(true);
  }
  g_app->OnExit();
  wxEntryCleanup();
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
  benchmark::Shutdown();
  return 0;
}

// A display toggle in the running program, timed as the user meets it: from the command (what a
// tool-bar button or menu item sends) to the window's new pixels, that is until every paint the
// toggle causes, in either view, has ended and the X server has received what it blitted. The
// program runs in this process with its main window at 1280 x 1024, split in the middle, on the
// software renderer; the 2D view shows the whole pattern fitted, or one page of it (the page
// holding the most faces) filling the view. Switching on and switching off are timed apart; a
// toggle that paints nothing fails.
//
// Documents (range 0): 0 the flat grid of 200,000 faces (2,528 parts on 12 x 11 A4 pages);
// 1, 2, 3 a sphere of quads (triangles round the poles) with a texture, unfolded into parts with
// their flaps over several pages, of about 5,000, 20,000 and 200,000 faces; 4 the sphere of
// 200,000 faces cut into 2,500 strips carrying about 202,000 flaps, textured (bench/
// ScaleDocuments.h). Any other document is timed too when named, after these (5, 6, ...):
//
//   bench_view_toggle_window a.tvd --document=b.tvd
//   TV_BENCH_DOCUMENT_FILES=a.tvd:b.tvd bench_view_toggle_window
//
// Goals: at 5,000 and 20,000 faces every toggle within 0.15 s, fitted and on one page; at
// 200,000 faces (the sphere and the strips) within 1 s fitted and 0.5 s on one page.
//
// Counters: paints2d / paints3d, the paints of each view a toggle caused; first_paint_ms, the
// time until the first paint began (the command and what it sets off before drawing);
// paint2d_ms / paint3d_ms, the time spent in each view's paints; first_ms, the first toggle of
// the run (run one benchmark per process to see the first of the program).
//
// Toggles (range 1): 0 texture and colour, 1 fold-line emphasis, 2 overlap paint, 3 edge
// numbers, 4 flaps, 5 page numbers, 6 grid, 7 assembled size, 8 cut highlight, 9 lighting,
// 10 part names, 11 print line darkness. Range 2: 0 fitted, 1 one page. Range 3: 1 the toggle
// switches on, 0 off. Range 4: 0 the command as a tool-bar button sends it; 1 picked from the
// View menu with the keyboard (the menu opened, the item chosen, then the time from the Return
// key; the menu closing uncovers the views), for the toggles the menu holds (flaps and grid
// have no item in this edition), on the flat grid.
//
// The documents are written at the first run that needs them; with TV_BENCH_DOCUMENTS naming a
// folder they are kept there for the next process (the 200,000-face documents take a while to
// unfold). Needs a display (xvfb-run).

#include <wx/uiaction.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "RunningProgramBench.h"
#include "ScaleDocuments.h"
#include "core/Settings.h"
#include "support/PatternBuilder.h"
#include "views/DisplayState.h"
#include "views/UpdateHints.h"

namespace {

using namespace bench_program;

// The display toggles: the command, where it stands in the View menu (items counted from the
// first, separators not; -1 without an item) and whether its switch is on.
struct Toggle {
  unsigned command;
  int viewMenuItem;
  bool (*on)();
};
const Toggle kToggles[] = {
    {32837, 0, [] { return g_faceDisplayMode == 0; }},
    {32954, 1, [] { return g_emphasizeFoldLines; }},
    {32845, 3, [] { return g_pmdoc && g_pmdoc->overlapPaint; }},
    {32815, 4, [] { return g_pmdoc && g_pmdoc->bDrawNumber; }},
    {32822, -1, [] { return g_pmdoc && g_pmdoc->bDrawFlap; }},
    {32856, 7, [] { return g_showPageNumbers; }},
    {32914, -1, [] { return g_showGrid; }},
    {32958, 2, [] { return bShowAssembledSizeOnScreen; }},
    {32843, 5, [] { return iPartsSeparateIndex != 0; }},
    {32779, 6, [] { return g_lighting; }},
    {32927, 8, [] { return bDispPartsName; }},
    {32935, 10, [] { return bApplyTransparencyToEdgeDraw; }},
};
constexpr int kToggleCount = static_cast<int>(std::size(kToggles));

constexpr int kDocumentCount = 5;
// The documents named on the command line or in the environment, after the benchmark's own.
std::vector<std::filesystem::path> g_named;

// The file of document `which`, written when it does not exist yet.
std::filesystem::path DocumentFile(int which) {
  if (which >= kDocumentCount) {
    const std::size_t i = static_cast<std::size_t>(which - kDocumentCount);
    return i < g_named.size() && std::filesystem::is_regular_file(g_named[i]) ? g_named[i] : std::filesystem::path();
  }
  if (which == 4) return scaledocs::ScaleDocumentFile(scaledocs::kStrips);
  static const char* const names[4] = {"grid_200000_v1.tvd", "quad_sphere_5000_v1.tvd", "quad_sphere_20000_v1.tvd",
                                       "quad_sphere_200000_v1.tvd"};
  return KeptDocument(names[which], [which](const std::filesystem::path& part) {
    switch (which) {
      case 0: {
        auto doc = tvtest::MakeDocument();
        tvtest::AddPartRowsPattern(*doc, 316, 40, 6.3, 2.9);
        return SaveWorkInfoV4(Utf8ToWide(part.string()), doc.get()) == 0;
      }
      case 1: return WriteSphere(part, 51, 100);    // 5,100 faces
      case 2: return WriteSphere(part, 101, 200);   // 20,200 faces
      case 3: return WriteSphere(part, 317, 632);   // 200,344 faces
      default: return false;
    }
  });
}

// The 2D view fitted (hint 4) or zoomed so that the page holding the most faces fills it.
void Zoom(CMainFrame* frame, int onePage) {
  CTenkaizuView* view = frame->patternView();
  view->OnUpdate(kHintFitPattern);
  if (onePage) {
    PatternViewCore& core = view->core();
    const PageGrid g = core.viewport.Grid();
    const double pw = g.PrintableWidth(), ph = g.PrintableHeight();
    std::vector<int> faces(static_cast<std::size_t>(std::max(1, g.nc * g.nr)), 0);
    for (const TKpart* part : g_pmdoc->sheet->parts)
      for (const PMface* face : part->faces) {
        if (face->corners.empty()) continue;
        const Point2& p = face->corners[0]->pos2d;
        const int c = static_cast<int>(std::floor((part->x + p.x) / pw));
        const int r = static_cast<int>(std::floor((part->y + p.y) / ph));
        if (c >= 0 && r >= 0 && c < g.nc && r < g.nr) ++faces[static_cast<std::size_t>(r * g.nc + c)];
      }
    const int best = static_cast<int>(std::max_element(faces.begin(), faces.end()) - faces.begin());
    const int column = g.nc > 0 ? best % g.nc : 0, row = g.nc > 0 ? best / g.nc : 0;
    core.viewport.zoom = std::min((core.viewport.clientWidth - 60) / g.W, (core.viewport.clientHeight - 60) / g.H);
    const double px = pw * (column + 0.5), py = ph * (row + 0.5);
    core.viewport.panX = g.GW / 2 - g.ms - px;
    core.viewport.panY = g.GH / 2 - g.mt - py;
    core.UpdateProjection();
    view->Refresh(false);
  }
  PumpUntilQuiet(Clock::now(), 300);
}

void BM_ToggleToWindowPixels(benchmark::State& state) {
  RunningProgram* running = RunningProgram::ForBenchmark(state);
  if (!running) return;
  RunningProgram& program = *running;
  if (!program.Open(DocumentFile(static_cast<int>(state.range(0))))) {
    state.SkipWithError("the document could not be made or opened");
    return;
  }
  CMainFrame* frame = program.frame();
  program.Restore();
  const Toggle& toggle = kToggles[state.range(1)];
  Zoom(frame, static_cast<int>(state.range(2)));
  const bool switchOn = state.range(3) != 0;
  const bool byMenu = state.range(4) != 0;
  if (byMenu && toggle.viewMenuItem < 0) {
    state.SkipWithError("the View menu has no item for this toggle");
    return;
  }
  const bool wasOn = toggle.on();
  auto settle = [&](bool on) {
    if (toggle.on() == on) return;
    SendCommand(frame, toggle.command);
    PumpUntilQuiet(Clock::now(), 300);
  };
  PaintLog total;
  double firstPaintMs = 0, firstMs = -1;
  bool painted = true, switched = true;
  for (auto _ : state) {
    state.PauseTiming();
    settle(!switchOn);
    Clock::time_point start;
    if (byMenu) {
      wxUIActionSimulator keys;
      frame->Raise();
      keys.MouseMove(frame->GetScreenRect().GetPosition() + wxPoint(200, 300));
      keys.Char('v', wxMOD_ALT);
      PumpUntilQuiet(Clock::now(), 300);
      for (int i = 0; i < toggle.viewMenuItem; ++i) keys.Char(WXK_DOWN);
      PumpUntilQuiet(Clock::now(), 300);
      Log().Reset();
      state.ResumeTiming();
      start = Clock::now();
      keys.Char(WXK_RETURN);
    } else {
      Log().Reset();
      state.ResumeTiming();
      start = Clock::now();
      SendCommand(frame, toggle.command);
    }
    const Clock::time_point pixels = PumpUntilQuiet(start, 300);
    const double seconds = std::chrono::duration<double>(pixels - start).count();
    state.SetIterationTime(seconds);
    if (firstMs < 0) firstMs = seconds * 1000;
    if (!Log().any) painted = false;
    if (toggle.on() != switchOn) switched = false;
    if (Log().any) firstPaintMs += Ms(Log().firstStart - start);
    for (int v = 0; v < 2; ++v) {
      total.paints[v] += Log().paints[v];
      total.busyMs[v] += Log().busyMs[v];
    }
  }
  settle(wasOn);
  if (!switched) state.SkipWithError("the command did not switch the toggle");
  if (!painted) state.SkipWithError("the toggle painted nothing");
  const double n = static_cast<double>(state.iterations());
  state.counters["paints3d"] = total.paints[0] / n;
  state.counters["paints2d"] = total.paints[1] / n;
  state.counters["paint3d_ms"] = total.busyMs[0] / n;
  state.counters["paint2d_ms"] = total.busyMs[1] / n;
  state.counters["first_paint_ms"] = firstPaintMs / n;
  state.counters["first_ms"] = firstMs;
}

void ToggleArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"doc", "toggle", "onepage", "on", "menu"});
  const int documents = kDocumentCount + static_cast<int>(g_named.size());
  for (int doc = 0; doc < documents; ++doc)
    for (int t = 0; t < kToggleCount; ++t)
      for (int onePage : {0, 1})
        for (int on : {1, 0}) b->Args({doc, t, onePage, on, 0});
  for (int t = 0; t < kToggleCount; ++t)
    if (kToggles[t].viewMenuItem >= 0)
      for (int onePage : {0, 1})
        for (int on : {1, 0}) b->Args({0, t, onePage, on, 1});
}
// The documents named by --document=PATH or as plain paths (any number), and by
// TV_BENCH_DOCUMENT_FILES (paths separated by ':').
void TakeNamedDocuments(const std::vector<std::string>& arguments) {
  if (const char* list = std::getenv("TV_BENCH_DOCUMENT_FILES")) {
    const std::string all = list;
    std::size_t at = 0;
    while (at <= all.size()) {
      const std::size_t end = std::min(all.find(':', at), all.size());
      if (end > at) g_named.emplace_back(all.substr(at, end - at));
      at = end + 1;
    }
  }
  const std::string flag = "--document=";
  for (const std::string& arg : arguments)
    g_named.emplace_back(arg.rfind(flag, 0) == 0 ? arg.substr(flag.size()) : arg);
}

void Register(const std::vector<std::string>& arguments) {
  TakeNamedDocuments(arguments);
  benchmark::RegisterBenchmark("BM_ToggleToWindowPixels", BM_ToggleToWindowPixels)
      ->Apply(ToggleArgs)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(3);
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv, Register); }

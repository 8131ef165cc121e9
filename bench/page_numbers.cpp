// The page numbers of the pattern view, painted again and again as the view repaints: with
// nothing changed (every face corner and flap is compared with what the page list was last built
// from, the list itself is kept) on patterns of about 5,000 and 100,000 faces, and with a part
// moved before each paint (the list is built again).
#include <benchmark/benchmark.h>

#include <memory>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/TKsheet.h"
#include "platform/gdi/RecordingDrawContext.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/DisplayState.h"
#include "views/PatternOverlays.h"
#include "views/PatternViewCore.h"

namespace {

void BM_PageNumbersRepaint(benchmark::State& state) {
  SetSettingsToDefaults();
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  tvtest::AddWavyGridPattern(*doc, static_cast<int>(state.range(0)));
  doc->sheet->UpdateBounds(true);
  doc->UpdatePageCount(true);
  PatternViewCore core;
  core.SetDocument(doc.get());
  core.SetClientSize(1280, 1024);
  core.ZoomToFit();
  PatternOverlays overlays(core.viewport);
  gdi::RecordingDrawContext dc;
  g_showPageNumbers = true;
  const bool moved = state.range(1) != 0;
  TKpart* part = doc->sheet->parts.front();
  for (auto _ : state) {
    if (moved) part->Move(0.5, 0);
    dc.ClearCalls();
    overlays.DrawOverlays(dc);
    benchmark::DoNotOptimize(dc.Calls().size());
  }
  g_showPageNumbers = false;
  state.counters["parts"] = double(doc->sheet->parts.size());
  state.counters["pages"] = double(doc->pageColumns * doc->pageRows);
  state.counters["builds"] = double(overlays.pageListBuilds());
}
BENCHMARK(BM_PageNumbersRepaint)
    ->Args({5000, 0})
    ->Args({100000, 0})
    ->Args({5000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

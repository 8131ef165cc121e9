// Unfolding shallow cones: thousands of thin triangles round one apex, which unfold into one
// sector short of a disc. Every join lays one more thin triangle beside a part whose faces all
// meet at that apex, so the overlap test must not read every face of the part again (that made
// 30,000 triangles take 3 s and grow with the square of their number). One cone of 10,000,
// 20,000 and 30,000 triangles, and ten cones of 30,000 (300,000 faces) in one model, unfolded
// as the unfold command does it. Goal: ten cones within 8 s with their import and save, the
// time growing with n log n.

#include <benchmark/benchmark.h>

#include <memory>

#include "BenchFiles.h"
#include "core/PMdoc.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "core/unfold/PartLayout.h"
#include "support/DocBuilder.h"
#include "support/HostileShapes.h"

namespace {

std::unique_ptr<PMdoc> MakeConesDocument(int cones, int triangles) {
  auto doc = tvtest::MakeDocument();
  for (int k = 0; k < cones; ++k) tvtest::AddShallowCone(*doc->model, triangles, 100.0, 10.0, 300.0 * k);
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 1.0;
  return doc;
}

// args: cones, triangles per cone. "parts" is the part count of the last unfold (one per cone).
void BM_UnfoldShallowCones(benchmark::State& state) {
  const int cones = static_cast<int>(state.range(0)), triangles = static_cast<int>(state.range(1));
  g_layoutFitToPage = false;
  g_layoutKeepInPages = true;
  g_layoutPartSpacingMM = 10.0;
  std::size_t parts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = MakeConesDocument(cones, triangles);
    state.ResumeTiming();
    benchmark::DoNotOptimize(UnfoldDocument(*doc));
    state.PauseTiming();
    parts = doc->sheet ? doc->sheet->parts.size() : 0;
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["parts"] = static_cast<double>(parts);
  state.counters["faces"] = static_cast<double>(cones) * triangles;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_UnfoldShallowCones)
    ->Args({1, 10000})
    ->Args({1, 20000})
    ->Args({1, 30000})
    ->Args({10, 30000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

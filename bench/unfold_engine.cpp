// Unfolding a whole model: a closed UV sphere of 10,000 triangles (flatten, priorities, joins
// with their overlap tests, orientation, scaling, near joins, flaps, layout and classes).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "core/unfold/PartLayout.h"
#include "support/DocBuilder.h"

namespace {

// `rings` latitude bands of `segments` quads, split into triangles; the poles are fans.
// rings = 51, segments = 100 gives 10,000 faces.
std::unique_ptr<PMdoc> MakeSphereDocument(int rings, int segments) {
  auto doc = tvtest::MakeDocument();
  const double pi = std::numbers::pi;
  std::vector<Point3> v{{0, 1, 0}};
  for (int r = 1; r < rings; ++r) {
    const double t = pi * r / rings;
    for (int s = 0; s < segments; ++s) {
      const double p = 2 * pi * s / segments;
      v.push_back({std::sin(t) * std::cos(p), std::cos(t), -std::sin(t) * std::sin(p)});
    }
  }
  v.push_back({0, -1, 0});
  const int south = static_cast<int>(v.size()) - 1;
  auto at = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
  std::vector<std::vector<int>> f;
  for (int s = 0; s < segments; ++s) f.push_back({0, at(1, s), at(1, s + 1)});
  for (int r = 1; r + 1 < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      f.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
      f.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
    }
  for (int s = 0; s < segments; ++s) f.push_back({south, at(rings - 1, s + 1), at(rings - 1, s)});
  tvtest::AddMeshObject(*doc->model, v, f, L"sphere");
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 100.0;
  return doc;
}

void BM_UnfoldSphere(benchmark::State& state) {
  g_layoutFitToPage = false;
  g_layoutKeepInPages = false;
  std::size_t parts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = MakeSphereDocument(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    state.ResumeTiming();
    CUnfolder unfolder;
    std::unique_ptr<TKsheet> sheet(unfolder.Unfold(*doc));
    state.PauseTiming();
    parts = sheet ? sheet->parts.size() : 0;
    sheet.reset();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["parts"] = static_cast<double>(parts);
}
BENCHMARK(BM_UnfoldSphere)->Args({51, 100})->Args({21, 40})->Unit(benchmark::kMillisecond);
// Growth with size: 25,000, 50,000, 100,000 and 200,000 faces.
BENCHMARK(BM_UnfoldSphere)
    ->Args({51, 250})
    ->Args({101, 250})
    ->Args({101, 500})
    ->Args({201, 500})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Unfolding an unchanged copy of the 10,000-face sphere onto the layout of the first: every
// face matched through the centroid hash, every part rebuilt and its folds joined again.
void BM_UnfoldSphereOntoLayout(benchmark::State& state) {
  g_layoutFitToPage = false;
  g_layoutKeepInPages = false;
  auto old = MakeSphereDocument(51, 100);
  UnfoldDocument(*old);
  std::size_t parts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = MakeSphereDocument(51, 100);
    fresh->defaultFlapWidth = old->defaultFlapWidth;
    fresh->patternScale = old->patternScale;
    state.ResumeTiming();
    CUnfolder unfolder;
    benchmark::DoNotOptimize(unfolder.UnfoldReusingLayout(*fresh, *old));
    state.PauseTiming();
    parts = fresh->sheet ? fresh->sheet->parts.size() : 0;
    fresh.reset();
    state.ResumeTiming();
  }
  state.counters["parts"] = static_cast<double>(parts);
}
BENCHMARK(BM_UnfoldSphereOntoLayout)->Unit(benchmark::kMillisecond);

}  // namespace

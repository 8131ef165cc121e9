// Automatic layout of many parts: the packing of part boxes of mixed sizes, with and without
// keeping parts inside pages, and the whole layout by material of a sheet of real parts, of
// mixed sizes and of parts far larger than a page (the search over the page cells; the whole
// unfold of such parts is in unfold_engine.cpp).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/PartLayout.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

// Part boxes like those of an unfolded model: mostly small, some long, a few large.
std::vector<LayoutRect> MixedRects(int n) {
  std::mt19937 rng(42);
  std::lognormal_distribution<double> size(2.3, 0.6);
  std::vector<LayoutRect> rects(n);
  for (LayoutRect& r : rects) {
    r.width = std::min(size(rng), 150.0);
    r.height = std::min(size(rng) * 1.4, 240.0);
  }
  std::stable_sort(rects.begin(), rects.end(),
                   [](const LayoutRect& a, const LayoutRect& b) { return a.height > b.height; });
  return rects;
}

// Packs a fresh copy of `source` (sorted tallest first) on A4 per iteration.
void PackEach(benchmark::State& state, const std::vector<LayoutRect>& source, bool keep, double spacing) {
  auto doc = tvtest::MakeDocument();
  TKsheet sheet;
  g_layoutKeepInPages = keep;
  g_layoutFitToPage = false;
  g_layoutPartSpacingMM = spacing;
  for (auto _ : state) {
    std::vector<LayoutRect> rects = source;
    std::vector<LayoutRect*> order;
    order.reserve(rects.size());
    for (LayoutRect& r : rects) order.push_back(&r);
    PartLayout layout(&sheet, doc.get());
    benchmark::DoNotOptimize(layout.PackRects(order));
  }
  state.counters["parts"] = static_cast<double>(source.size());
}

void BM_PackRects(benchmark::State& state) {
  PackEach(state, MixedRects(static_cast<int>(state.range(0))), state.range(1) != 0, 3.0);
}
BENCHMARK(BM_PackRects)
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond);

// A sheet of n one-face parts of varied sizes in four materials.
void BM_ArrangeByMaterial(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto doc = tvtest::MakeDocument();
  for (int m = 0; m < 3; ++m) tvtest::AddMaterial(*doc->model, L"m");
  const std::vector<LayoutRect> boxes = MixedRects(n);
  std::vector<std::vector<Point2>> polygons;
  for (const LayoutRect& r : boxes) polygons.push_back({{0, 0}, {r.width, 0}, {r.width, r.height}, {0, r.height}});
  PMobject* o = tvtest::AddSheetPolygons(*doc->model, polygons);
  std::vector<int> partOfFace(polygons.size());
  for (int i = 0; i < n; ++i) partOfFace[i] = i;
  tvtest::LayOutObject(*doc, o, partOfFace);
  for (int i = 0; i < n; ++i) o->faces[i]->material = (i % 4) - 1;
  doc->bDrawFlap = false;
  g_layoutKeepInPages = true;
  g_layoutFitToPage = false;
  g_layoutPartSpacingMM = 3.0;
  for (auto _ : state) {
    PartLayout layout(doc->sheet, doc.get());
    benchmark::DoNotOptimize(layout.ArrangeByMaterial(doc.get()));
  }
  state.counters["parts"] = n;
}
BENCHMARK(BM_ArrangeByMaterial)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Boxes of parts far larger than a page (17.5 m x 15.2 m, the box of an equilateral triangle
// with 17.5 m sides, and a tenth of them half as large), kept inside pages: no candidate point
// passes the page test, so every box goes to the search over the page cells.
void BM_PackLargeRects(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<LayoutRect> source(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double k = i % 10 == 9 ? 0.5 : 1.0;
    source[static_cast<std::size_t>(i)].width = 15155.0 * k;
    source[static_cast<std::size_t>(i)].height = 17500.0 * k;
  }
  std::stable_sort(source.begin(), source.end(),
                   [](const LayoutRect& a, const LayoutRect& b) { return a.height > b.height; });
  PackEach(state, source, true, 10.0);
}
BENCHMARK(BM_PackLargeRects)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

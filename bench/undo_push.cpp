// Pushing a layout undo snapshot of a pattern of about 10,000 faces: the deep copy of the sheet
// with the captured corner state, and, once the list is full, the deletion of the oldest entry.
// Goal: under 20 ms per push.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/PMdoc.h"
#include "core/Undo.h"
#include "core/mesh/PMobject.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

void BM_PushLayoutSnapshot(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto doc = tvtest::MakeDocument();
  PMobject* grid = tvtest::AddTriangleGrid(*doc->model, n);
  // One part per grid row: n parts of 2n faces with their folds.
  std::vector<int> partOfFace(grid->faces.size());
  for (size_t i = 0; i < partOfFace.size(); ++i) partOfFace[i] = static_cast<int>(i / (2 * static_cast<size_t>(n)));
  tvtest::LayOutObject(*doc, grid, partOfFace);
  for (auto _ : state) doc->PushLayoutUndo(0);
  state.counters["faces"] = static_cast<double>(grid->faces.size());
  state.counters["entries"] = static_cast<double>(doc->layoutUndo.size());
}
// 2 x 71 x 71 = 10,082 faces.
BENCHMARK(BM_PushLayoutSnapshot)->Arg(71)->Unit(benchmark::kMillisecond);

}  // namespace

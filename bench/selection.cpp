// The selection with a large pattern selected: every element destructor, those of the undo
// snapshots included, asks whether the element is selected. Goals: an undo push with 10,000
// selected parts under 20 ms, clearing a full undo list under 0.5 s, and selecting parts one
// by one growing linearly.

#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>
#include <vector>

#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Undo.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

// A triangle grid of 2 x n x n faces, each face a part of its own, every part selected, in the
// installed document.
struct SelectedGrid {
  explicit SelectedGrid(int n) {
    PMobject* grid = tvtest::AddTriangleGrid(*doc->model, n);
    std::vector<int> partOfFace(grid->faces.size());
    std::iota(partOfFace.begin(), partOfFace.end(), 0);
    tvtest::LayOutObject(*doc, grid, partOfFace);
    for (TKpart* p : doc->sheet->parts) AddToSelection(doc->selection, p, false);
  }
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};
};

// Once the list is full each push also deletes the oldest snapshot.
void BM_PushLayoutUndoAllSelected(benchmark::State& state) {
  SelectedGrid g(static_cast<int>(state.range(0)));
  for (int i = 0; i < 50; ++i) g.doc->PushLayoutUndo(0);
  for (auto _ : state) g.doc->PushLayoutUndo(0);
  state.counters["parts"] = static_cast<double>(g.doc->sheet->parts.size());
}
// 2 x 71 x 71 = 10,082 one-face parts.
BENCHMARK(BM_PushLayoutUndoAllSelected)->Arg(71)->Unit(benchmark::kMillisecond);

void BM_ClearFullLayoutUndoAllSelected(benchmark::State& state) {
  SelectedGrid g(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 50; ++i) g.doc->PushLayoutUndo(0);
    state.ResumeTiming();
    g.doc->ClearLayoutUndo();
  }
  state.counters["parts"] = static_cast<double>(g.doc->sheet->parts.size());
}
BENCHMARK(BM_ClearFullLayoutUndoAllSelected)->Arg(71)->Unit(benchmark::kMillisecond)->Iterations(3);

// Selecting every part one by one, as a ctrl-click at a time would.
void BM_SelectPartsOneByOne(benchmark::State& state) {
  SelectedGrid g(static_cast<int>(state.range(0)));
  ClearSelection(g.doc->selection, false);
  for (auto _ : state) {
    for (TKpart* p : g.doc->sheet->parts) AddToSelection(g.doc->selection, p, false);
    state.PauseTiming();
    ClearSelection(g.doc->selection, false);
    state.ResumeTiming();
  }
  state.SetComplexityN(static_cast<int64_t>(g.doc->sheet->parts.size()));
}
// 1,800, 5,000 and 10,082 parts.
BENCHMARK(BM_SelectPartsOneByOne)->Arg(30)->Arg(50)->Arg(71)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

// Pattern computations on large inputs: mirror-edge pairing (sorted once, each edge compared
// only with neighbours inside the key window), overlap marking of many parts (box rejection
// first) and the line collection with flap clipping.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/MirrorPairing.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

// A wavy grid of n x n cells (two triangles each) centred on x = 0 and symmetric about it.
PMobject* SymmetricGrid(PMmodel& model, int n) {
  std::vector<Point3> v;
  const int row = n + 1;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const double x = i - n / 2.0;
      v.push_back({x, double(j), 0.3 * std::cos(x * 0.37) * std::cos(j * 0.23)});
    }
  std::vector<std::vector<int>> f;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int p = j * row + i;
      f.push_back({p, p + 1, p + row + 1});
      f.push_back({p, p + row + 1, p + row});
    }
  return tvtest::AddMeshObject(model, v, f);
}

void BM_PairMirrorEdges(benchmark::State& state) {
  auto doc = tvtest::MakeDocument();
  SymmetricGrid(*doc->model, static_cast<int>(state.range(0)));
  tvtest::FinishModel(*doc->model);
  for (auto _ : state) PairMirrorEdges(doc->model);
  state.SetComplexityN(static_cast<int64_t>(doc->model->objects[0]->edges.size()));
  state.counters["edges"] = static_cast<double>(doc->model->objects[0]->edges.size());
}
BENCHMARK(BM_PairMirrorEdges)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Complexity();

// k x k separate square parts of 10 mm, 2 mm apart, each carrying a 3 mm flap on one side.
std::unique_ptr<PMdoc> SquareParts(int k) {
  auto doc = tvtest::MakeDocument();
  std::vector<std::vector<Point2>> squares;
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < k; ++i) {
      const double x = i * 12.0, y = j * 12.0;
      squares.push_back({{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}});
    }
  PMobject* o = tvtest::AddSheetPolygons(*doc->model, squares);
  std::vector<int> parts(squares.size());
  for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = static_cast<int>(i);
  tvtest::LayOutObject(*doc, o, parts);
  for (TKpart* p : doc->sheet->parts) {
    TKedge* e = p->edges[0];
    e->boundaryFlapMode = 1;
    e->halfedgeA->flap.present = true;
    e->halfedgeA->flap.width = 3;
  }
  return doc;
}

void BM_MarkOverlaps(benchmark::State& state) {
  auto doc = SquareParts(static_cast<int>(state.range(0)));
  tvtest::InstalledDocument installed(doc.get());
  doc->sheet->UpdateBounds(true);
  ClassifyPatternEdges(doc->sheet);
  for (auto _ : state) doc->sheet->MarkOverlaps();
  state.counters["parts"] = static_cast<double>(doc->sheet->parts.size());
}
BENCHMARK(BM_MarkOverlaps)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_CollectLinesClipped(benchmark::State& state) {
  auto doc = SquareParts(static_cast<int>(state.range(0)));
  tvtest::InstalledDocument installed(doc.get());
  doc->sheet->UpdateBounds(true);
  ClassifyPatternEdges(doc->sheet);
  for (auto _ : state) {
    PatternLineList lines;
    doc->sheet->CollectLines(lines, true, false);
    benchmark::DoNotOptimize(lines.size());
    FreePatternLines(lines);
  }
  state.counters["parts"] = static_cast<double>(doc->sheet->parts.size());
}
BENCHMARK(BM_CollectLinesClipped)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

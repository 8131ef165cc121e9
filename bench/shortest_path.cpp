// The shortest edge path of the 3D edge tools across a grid of about 100,000 vertices, corner to
// opposite corner (the search settles nearly every vertex before it reaches the target). Goal:
// under 50 ms per search, the rebuilding of the vertices' edge lists included.

#include <benchmark/benchmark.h>

#include "core/mesh/MeshWalks.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "support/DocBuilder.h"

namespace {

void BM_ShortestPathAcrossGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto doc = tvtest::MakeDocument();
  PMobject* grid = tvtest::AddTriangleGrid(*doc->model, n);
  PMvertex* from = grid->vertices.front();
  // The far end of the first row and then the last row: both a long way round the grid.
  PMvertex* to = grid->vertices.back();
  for (auto _ : state) {
    const bool found = FindShortestEdgePath(from, to, 1);
    benchmark::DoNotOptimize(found);
  }
  state.counters["vertices"] = static_cast<double>(grid->vertices.size());
}
// 317 x 317 = 100,489 vertices.
BENCHMARK(BM_ShortestPathAcrossGrid)->Arg(316)->Unit(benchmark::kMillisecond);

// The same grid, from a corner to a vertex of the middle row's far end: not along the diagonal.
void BM_ShortestPathToTheSide(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto doc = tvtest::MakeDocument();
  PMobject* grid = tvtest::AddTriangleGrid(*doc->model, n);
  PMvertex* from = grid->vertices.front();
  PMvertex* to = grid->vertices[static_cast<size_t>(n / 2) * (n + 1) + n];
  for (auto _ : state) benchmark::DoNotOptimize(FindShortestEdgePath(from, to, 2));
}
BENCHMARK(BM_ShortestPathToTheSide)->Arg(316)->Unit(benchmark::kMillisecond);

}  // namespace

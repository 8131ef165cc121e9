// Building a mesh of about 200,000 triangles from vertex and face arrays, the way a reader
// does: corners, rings, normals, centroids, edge pairing, edge geometry, bounding box and
// corner shades. Goal: under 0.5 s on one core. The pairing alone is also measured at several
// sizes so that its growth can be read off (it must stay near n log n, never quadratic).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMvertex.h"
#include "support/DocBuilder.h"

namespace {

struct MeshArrays {
  std::vector<Point3> vertices;
  std::vector<std::vector<int>> faces;
};

// A wavy grid of n x n cells, two triangles each, so that the folds are not all flat.
MeshArrays WavyGrid(int n) {
  MeshArrays a;
  const int row = n + 1;
  a.vertices.reserve(static_cast<size_t>(row) * row);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      a.vertices.push_back({double(i), double(j), 0.3 * std::sin(i * 0.37) * std::cos(j * 0.23)});
  a.faces.reserve(static_cast<size_t>(2) * n * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int p = j * row + i;
      a.faces.push_back({p, p + 1, p + row + 1});
      a.faces.push_back({p, p + row + 1, p + row});
    }
  return a;
}

// A closed fan of n triangles round one apex: every triangle meets at one vertex, the case
// that would make a search through a vertex's corners quadratic.
MeshArrays Fan(int n) {
  MeshArrays a;
  a.vertices.push_back({0, 0, 1});
  for (int i = 0; i < n; ++i) {
    const double t = 6.283185307179586 * i / n;
    a.vertices.push_back({std::cos(t), std::sin(t), 0});
  }
  for (int i = 0; i < n; ++i) a.faces.push_back({0, 1 + i, 1 + (i + 1) % n});
  return a;
}

// n for a grid of at least `triangles` triangles.
int GridSideFor(int triangles) { return static_cast<int>(std::ceil(std::sqrt(triangles / 2.0))); }

void BM_BuildMeshFromArrays(benchmark::State& state) {
  const MeshArrays arrays = WavyGrid(GridSideFor(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto doc = tvtest::MakeDocument();
    PMobject* o = tvtest::AddMeshObject(*doc->model, arrays.vertices, arrays.faces);
    tvtest::FinishModel(*doc->model);
    benchmark::DoNotOptimize(o->edges.data());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(arrays.faces.size());
}
BENCHMARK(BM_BuildMeshFromArrays)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Edge pairing alone, on an object whose faces and corners already exist.
void PairOnly(benchmark::State& state, const MeshArrays& arrays) {
  auto doc = tvtest::MakeDocument();
  PMobject* o = tvtest::AddMeshObject(*doc->model, arrays.vertices, arrays.faces);
  for (auto _ : state) {
    state.PauseTiming();
    for (PMedge* e : o->edges) delete e;
    o->edges.clear();
    for (PMface* f : o->faces)
      for (PMhalfedge* c : f->corners) c->twin = nullptr;
    state.ResumeTiming();
    o->BuildEdges();
    benchmark::DoNotOptimize(o->edges.data());
  }
  state.SetComplexityN(static_cast<int64_t>(arrays.faces.size()));
}

void BM_PairHalfedgesGrid(benchmark::State& state) {
  PairOnly(state, WavyGrid(GridSideFor(static_cast<int>(state.range(0)))));
}
BENCHMARK(BM_PairHalfedgesGrid)
    ->RangeMultiplier(2)
    ->Range(25000, 800000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_PairHalfedgesFan(benchmark::State& state) {
  PairOnly(state, Fan(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PairHalfedgesFan)
    ->RangeMultiplier(4)
    ->Range(4096, 262144)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

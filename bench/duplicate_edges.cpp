// Welding open edges and pairing mirror edges on models made of many copies of one triangle,
// as imported models sometimes are: in one object (each copy with its own vertices, or all on
// the same three), turned both ways so that every copy welds onto another, on both sides of the
// mirror plane, and spread over one object per copy (a triangle repeated on every layer or
// group). Both must grow like n log n in the number of coincident edges.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/EdgeWelding.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/MirrorPairing.h"
#include "support/DocBuilder.h"

namespace {

enum class Copies { OwnVertices, SharedVertices, BothWays, BothSides, OnePerObject };

std::unique_ptr<PMdoc> MakeCopies(Copies kind, int n) {
  auto doc = tvtest::MakeDocument();
  const Point3 a(0.2, 0, 0), b(1.2, 0, 0), c(0.7, 1, 0.3);
  std::vector<Point3> v;
  std::vector<std::vector<int>> f;
  for (int i = 0; i < n; ++i) {
    const int k = static_cast<int>(v.size());
    if (kind == Copies::SharedVertices) {
      if (i == 0) v.insert(v.end(), {a, b, c});
      f.push_back({0, 1, 2});
      continue;
    }
    if (kind == Copies::BothSides && (i & 1)) {
      // The mirror image across x = 0, turned so that it faces the same way.
      v.insert(v.end(), {Point3(-a.x, a.y, a.z), Point3(-c.x, c.y, c.z), Point3(-b.x, b.y, b.z)});
    } else {
      v.insert(v.end(), {a, b, c});
    }
    if (kind == Copies::BothWays && (i & 1))
      f.push_back({k, k + 2, k + 1});
    else
      f.push_back({k, k + 1, k + 2});
    if (kind == Copies::OnePerObject) {
      tvtest::AddMeshObject(*doc->model, v, f);
      v.clear();
      f.clear();
    }
  }
  if (!f.empty()) tvtest::AddMeshObject(*doc->model, v, f);
  tvtest::FinishModel(*doc->model);
  return doc;
}

void Weld(benchmark::State& state, Copies kind) {
  const int n = static_cast<int>(state.range(0));
  int welded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = MakeCopies(kind, n);
    state.ResumeTiming();
    welded = JoinIsolatedEdges(doc->model, false);
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["welded"] = welded;
  state.SetComplexityN(n);
}

void Mirror(benchmark::State& state, Copies kind) {
  const int n = static_cast<int>(state.range(0));
  auto doc = MakeCopies(kind, n);
  for (auto _ : state) PairMirrorEdges(doc->model);
  std::size_t linked = 0;
  for (const PMobject* o : doc->model->objects)
    for (const PMedge* e : o->edges) linked += e->linked != nullptr;
  state.counters["linked"] = static_cast<double>(linked);
  state.SetComplexityN(n);
}

void BM_WeldCopiesOwnVertices(benchmark::State& s) { Weld(s, Copies::OwnVertices); }
void BM_WeldCopiesSharedVertices(benchmark::State& s) { Weld(s, Copies::SharedVertices); }
void BM_WeldCopiesBothWays(benchmark::State& s) { Weld(s, Copies::BothWays); }
void BM_WeldCopiesOnePerObject(benchmark::State& s) { Weld(s, Copies::OnePerObject); }
void BM_MirrorCopiesOwnVertices(benchmark::State& s) { Mirror(s, Copies::OwnVertices); }
void BM_MirrorCopiesBothSides(benchmark::State& s) { Mirror(s, Copies::BothSides); }
void BM_MirrorCopiesOnePerObject(benchmark::State& s) { Mirror(s, Copies::OnePerObject); }

#define DUPLICATES(b) \
  BENCHMARK(b)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN)

DUPLICATES(BM_WeldCopiesOwnVertices);
DUPLICATES(BM_WeldCopiesSharedVertices);
DUPLICATES(BM_WeldCopiesBothWays);
DUPLICATES(BM_WeldCopiesOnePerObject);
DUPLICATES(BM_MirrorCopiesOwnVertices);
DUPLICATES(BM_MirrorCopiesBothSides);
DUPLICATES(BM_MirrorCopiesOnePerObject);

}  // namespace

// Unfolding a whole model: a closed UV sphere of 10,000 triangles (flatten, priorities, joins
// with their overlap tests, orientation, scaling, near joins, flaps, layout and classes), and
// how that grows from 25,000 to 200,000 faces, on the sphere (few large parts), on a torus of
// quads (long strips that refuse to join side by side) and on a rough height field (thousands
// of parts, many joins refused because they would overlap). Then the hostile shapes: one convex
// face of 50,000 corners and flat fans of 8,000 and 16,000 triangles round one vertex, unfolded
// the whole way a command does it (flap angle limits first), and the fans' flap angle limits
// alone; and 500 and 2,000 separate triangles larger than a page, laid out on the page cells.
// Faces of 100,000 corners unfolded the same way: convex, one that goes round three vertices
// again and again, a long thin strip and a C whose corner list starts on its inner arc (the
// unfold of the first kind took 19 s with its save); the first two with tens of thousands of
// small faces joined to them; and the interior sample of a C of 300 to 100,000 corners alone.
// Goal: time that grows with n log n.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "core/unfold/PartLayout.h"
#include "support/DocBuilder.h"
#include "support/HostileShapes.h"

namespace {

// A UV sphere of `rings` latitude bands of `segments` quads split into triangles, poles as
// fans; rings = 51, segments = 100 gives 10,000 faces.
std::unique_ptr<PMdoc> MakeSphereDocument(int rings, int segments) {
  auto doc = tvtest::MakeDocument();
  tvtest::AddUvSphere(*doc->model, rings, segments);
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 100.0;
  return doc;
}

// Unfolds a fresh document from `make` per iteration; the parts of the last one as a counter.
// With `whole` the unfold runs as the unfold command runs it (flap angle limits and edge
// geometry first, parts kept inside pages, the pattern stored in the document).
template <class Make>
void UnfoldEach(benchmark::State& state, Make make, bool whole = false) {
  g_layoutFitToPage = false;
  g_layoutKeepInPages = whole;
  g_layoutPartSpacingMM = 10.0;
  std::size_t parts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = make();
    state.ResumeTiming();
    std::unique_ptr<TKsheet> sheet;
    if (whole) {
      benchmark::DoNotOptimize(UnfoldDocument(*doc));
    } else {
      CUnfolder unfolder;
      sheet.reset(unfolder.Unfold(*doc));
    }
    state.PauseTiming();
    const TKsheet* result = whole ? doc->sheet : sheet.get();
    parts = result ? result->parts.size() : 0;
    sheet.reset();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["parts"] = static_cast<double>(parts);
}

void BM_UnfoldSphere(benchmark::State& state) {
  const int rings = static_cast<int>(state.range(0)), segments = static_cast<int>(state.range(1));
  UnfoldEach(state, [&] { return MakeSphereDocument(rings, segments); });
}
BENCHMARK(BM_UnfoldSphere)->Args({51, 100})->Args({21, 40})->Unit(benchmark::kMillisecond);
// Growth with size: 25,000, 50,000, 100,000 and 200,000 faces.
BENCHMARK(BM_UnfoldSphere)
    ->Args({51, 250})
    ->Args({101, 250})
    ->Args({101, 500})
    ->Args({201, 500})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A torus of `major` x `minor` quads, outward.
std::unique_ptr<PMdoc> MakeTorusDocument(int major, int minor) {
  auto doc = tvtest::MakeDocument();
  tvtest::AddTorus(*doc->model, major, minor);
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 30.0;
  return doc;
}

// An n x n height field of random heights, two triangles per cell: 2 n^2 faces.
std::unique_ptr<PMdoc> MakeFieldDocument(int n) {
  auto doc = tvtest::MakeDocument();
  std::mt19937 random(9);
  const std::vector<Point3> v = tvtest::RandomHeightFieldCorners(n, random);
  std::vector<std::vector<int>> f;
  const int row = n + 1;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int p = j * row + i;
      f.push_back({p, p + 1, p + row + 1});
      f.push_back({p, p + row + 1, p + row});
    }
  tvtest::AddMeshObject(*doc->model, v, f, L"field");
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 10.0;
  return doc;
}

void BM_UnfoldTorus(benchmark::State& state) {
  const int major = static_cast<int>(state.range(0)), minor = static_cast<int>(state.range(1));
  UnfoldEach(state, [&] { return MakeTorusDocument(major, minor); });
}
// 25,000, 50,000, 100,000 and 200,000 quads.
BENCHMARK(BM_UnfoldTorus)
    ->Args({250, 100})
    ->Args({500, 100})
    ->Args({500, 200})
    ->Args({1000, 200})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_UnfoldField(benchmark::State& state) {
  UnfoldEach(state, [&] { return MakeFieldDocument(static_cast<int>(state.range(0))); });
}
// 25,088, 49,928, 100,352 and 199,712 faces.
BENCHMARK(BM_UnfoldField)->Arg(112)->Arg(158)->Arg(224)->Arg(316)->Unit(benchmark::kMillisecond)->Iterations(3);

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

template <class Add>
std::unique_ptr<PMdoc> MakeShapeDocument(Add add, double scale = 1.0) {
  auto doc = tvtest::MakeDocument();
  add(*doc->model);
  tvtest::FinishModel(*doc->model);
  doc->patternScale = scale;
  return doc;
}

void BM_UnfoldConvexFace(benchmark::State& state) {
  const int corners = static_cast<int>(state.range(0));
  UnfoldEach(
      state, [&] { return MakeShapeDocument([&](PMmodel& m) { tvtest::AddConvexPolygon(m, corners); }); }, true);
}
BENCHMARK(BM_UnfoldConvexFace)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnfoldFaceRoundATriangle(benchmark::State& state) {
  const int corners = static_cast<int>(state.range(0));
  UnfoldEach(
      state, [&] { return MakeShapeDocument([&](PMmodel& m) { tvtest::AddFaceRoundATriangle(m, corners); }); }, true);
}
BENCHMARK(BM_UnfoldFaceRoundATriangle)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnfoldLongThinFace(benchmark::State& state) {
  const int corners = static_cast<int>(state.range(0));
  UnfoldEach(
      state, [&] { return MakeShapeDocument([&](PMmodel& m) { tvtest::AddLongThinFace(m, corners); }); }, true);
}
BENCHMARK(BM_UnfoldLongThinFace)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnfoldCShapedFace(benchmark::State& state) {
  const int arc = static_cast<int>(state.range(0));
  UnfoldEach(
      state, [&] { return MakeShapeDocument([&](PMmodel& m) { tvtest::AddCShapedFace(m, arc); }); }, true);
}
BENCHMARK(BM_UnfoldCShapedFace)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Faces of 100,000 corners with many small faces joined to them: a strip with a triangle on each
// side of one long edge (each tested against the strip), and a face that goes round a triangle
// with a fan of 1,000 to 16,000 triangles on one side (the fan's sides against the face's sides,
// which repeat tens of thousands of times). Were 4.2 s and 4.5 s at the largest sizes.
void BM_UnfoldStripWithTeeth(benchmark::State& state) {
  const int corners = static_cast<int>(state.range(0));
  UnfoldEach(
      state, [&] { return MakeShapeDocument([&](PMmodel& m) { tvtest::AddStripWithTeeth(m, corners); }); }, true);
}
BENCHMARK(BM_UnfoldStripWithTeeth)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnfoldRoundFaceWithFan(benchmark::State& state) {
  const int triangles = static_cast<int>(state.range(0));
  UnfoldEach(
      state,
      [&] { return MakeShapeDocument([&](PMmodel& m) { tvtest::AddRoundFaceWithFan(m, 100000, triangles); }); },
      true);
}
BENCHMARK(BM_UnfoldRoundFaceWithFan)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InteriorSampleOfCShape(benchmark::State& state) {
  const std::vector<Point2> pts = tvtest::CShapeOutline(static_cast<int>(state.range(0)));
  double depth = -1.0;
  for (auto _ : state) {
    Point2 sample;
    depth = PolygonInteriorSample(pts.data(), pts.size(), sample);
    benchmark::DoNotOptimize(sample);
  }
  state.counters["depth"] = depth;
  state.SetComplexityN(static_cast<std::int64_t>(pts.size()));
}
BENCHMARK(BM_InteriorSampleOfCShape)->Arg(300)->Arg(3000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_UnfoldFlatFan(benchmark::State& state) {
  const int triangles = static_cast<int>(state.range(0));
  UnfoldEach(
      state, [&] { return MakeShapeDocument([&](PMmodel& m) { tvtest::AddFlatFan(m, triangles); }); }, true);
}
BENCHMARK(BM_UnfoldFlatFan)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The flap angle limits of every corner of a fan: a closed disc, and an open sector of 30
// degrees whose limits all stay below the setting.
void BM_FlapAngleLimitsFan(benchmark::State& state) {
  const int triangles = static_cast<int>(state.range(0));
  const double sweep = static_cast<double>(state.range(1));
  auto doc = MakeShapeDocument([&](PMmodel& m) { tvtest::AddFlatFan(m, triangles, sweep); });
  for (auto _ : state) doc->model->UpdateFlapAngles();
}
BENCHMARK(BM_FlapAngleLimitsFan)
    ->Args({8000, 360})
    ->Args({16000, 360})
    ->Args({16000, 30})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Separate triangles with 17.5 m sides on paper: every part far larger than a page, each placed
// by the layout's search over the page cells.
void BM_UnfoldLargeTriangles(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  UnfoldEach(
      state,
      [&] { return MakeShapeDocument([&](PMmodel& m) { tvtest::AddSeparateTriangles(m, n, 17.5); }, 1000.0); },
      true);
}
BENCHMARK(BM_UnfoldLargeTriangles)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

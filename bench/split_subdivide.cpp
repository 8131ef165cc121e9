// Splitting a large pattern part into its connected pieces, and one round of the edge
// subdivision on a large model.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/EdgeSubdivision.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/ConnectedFaces.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

// One part of 100 x 100 squares of 10 mm. `gap` mm between squares: 0 glues them into one
// piece, more leaves every square a piece of its own. With `halves` only the middle row is
// kept apart, so the part is two pieces of 5,000 faces.
std::unique_ptr<PMdoc> BigPart(double gap, bool halves) {
  auto doc = tvtest::MakeDocument();
  std::vector<std::vector<Point2>> squares;
  for (int j = 0; j < 100; ++j)
    for (int i = 0; i < 100; ++i) {
      const double step = 10.0 + gap;
      const double x = i * step, y = j * 10.0 + (halves && j >= 50 ? 5.0 : 0.0) + (halves ? 0.0 : j * gap);
      squares.push_back({{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}});
    }
  PMobject* o = tvtest::AddSheetPolygons(*doc->model, squares);
  tvtest::LayOutObject(*doc, o, std::vector<int>(o->faces.size(), 0));
  return doc;
}

// Puts the pieces back into the first part (positions made relative to it again).
void Reassemble(TKsheet& sheet) {
  TKpart* first = sheet.parts[0];
  for (std::size_t i = 1; i < sheet.parts.size(); ++i) {
    TKpart* p = sheet.parts[i];
    const double dx = p->x - first->x, dy = p->y - first->y;
    for (PMface* f : p->faces) {
      f->part = first;
      for (PMhalfedge* h : f->corners) {
        h->pos2d.x += dx;
        h->pos2d.y += dy;
      }
      first->faces.push_back(f);
    }
    first->edges.insert(first->edges.end(), p->edges.begin(), p->edges.end());
    p->edges.clear();
    p->faces.clear();
    delete p;
  }
  sheet.parts.resize(1);
}

void RunSplit(benchmark::State& state, double gap, bool halves) {
  auto doc = BigPart(gap, halves);
  TKsheet& sheet = *doc->sheet;
  std::size_t pieces = 0;
  for (auto _ : state) {
    SplitDisconnectedPart(&sheet, sheet.parts[0], doc.get());
    pieces = sheet.parts.size();
    state.PauseTiming();
    Reassemble(sheet);
    state.ResumeTiming();
  }
  state.counters["faces"] = 10000;
  state.counters["pieces"] = static_cast<double>(pieces);
}

void BM_SplitConnectedPart(benchmark::State& state) { RunSplit(state, 0.0, false); }
void BM_SplitPartInTwoHalves(benchmark::State& state) { RunSplit(state, 0.0, true); }
void BM_SplitPartOfIslands(benchmark::State& state) { RunSplit(state, 2.0, false); }
BENCHMARK(BM_SplitConnectedPart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitPartInTwoHalves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitPartOfIslands)->Unit(benchmark::kMillisecond);

// A grid of 71 x 71 cells cut into triangles (10,082 faces), every row of horizontal edges a
// marked chain; with the split limit at 1 % every inner chain edge is split.
std::unique_ptr<PMdoc> MarkedGrid() {
  auto doc = tvtest::MakeDocument();
  PMobject* o = tvtest::AddTriangleGrid(*doc->model, 71);
  tvtest::FinishModel(*doc->model);
  for (PMedge* e : o->edges)
    if (e->v1->y == e->v2->y) e->subdivMark = true;
  return doc;
}

void BM_SubdivideEdgesOnce(benchmark::State& state) {
  g_subdivSplitLimitPercent = 1;
  std::size_t faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = MarkedGrid();
    PMobject* o = doc->model->objects[0];
    state.ResumeTiming();
    SubdivideEdgesOnce(o);
    state.PauseTiming();
    faces = o->faces.size();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["faces_after"] = static_cast<double>(faces);
}
BENCHMARK(BM_SubdivideEdgesOnce)->Unit(benchmark::kMillisecond);

// The whole tool run on the same model: quad pass, rounds until nothing splits, swaps between.
void BM_SubdivideMarkedEdges(benchmark::State& state) {
  g_subdivSplitLimitPercent = 1;
  std::size_t faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = MarkedGrid();
    state.ResumeTiming();
    SubdivideMarkedEdges(doc->model);
    state.PauseTiming();
    faces = doc->model->objects[0]->faces.size();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["faces_after"] = static_cast<double>(faces);
}
BENCHMARK(BM_SubdivideMarkedEdges)->Unit(benchmark::kMillisecond);

}  // namespace

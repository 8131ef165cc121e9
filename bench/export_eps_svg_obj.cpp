// The EPS, SVG and OBJ exports of a pattern of 10,082 faces (a 71 x 71 grid of squares split
// into triangles, laid out as 81 parts of up to 8 x 8 squares, every cut edge between parts
// numbered through a flap on one side), edge numbers and fold angles shown. Goal: each export
// at most 200 ms. The OBJ export of 30,000 corners (10,082 triangles in one part): at most
// 100 ms. The animated OBJ of the same model is measured as well.
//
// BM_ExportEPSManyParts lays every square out as its own part (5,041 parts): the flap outlines
// are then clipped against thousands of parts by the line collection, which dominates.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "output/ExporterAnimationOBJ.h"
#include "output/ExporterEPS.h"
#include "output/ExporterOBJ.h"
#include "output/ExporterSVG.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

struct BenchDoc {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  std::unique_ptr<tvtest::InstalledDocument> installed;
  TempFolder dir{"bench_export"};

  // block: the side of a part in squares (0: one part for everything).
  BenchDoc(int n, int block) {
    SetSettingsToDefaults();
    installed = std::make_unique<tvtest::InstalledDocument>(doc.get());
    PMobject* grid = tvtest::AddTriangleGrid(*doc->model, n, 1.0);
    std::vector<int> partOf(grid->faces.size());
    const int blocks = block > 0 ? (n + block - 1) / block : 1;
    for (std::size_t i = 0; i < partOf.size(); ++i) {
      const int square = int(i / 2), row = square / n, col = square % n;
      partOf[i] = block > 0 ? (row / block) * blocks + col / block : 0;
    }
    tvtest::LayOutObject(*doc, grid, partOf, tvtest::PlanarLayout(5.0, 10, 10 + 5.0 * n));
    for (std::size_t i = 0; i < grid->faces.size(); ++i) grid->faces[i]->index = int(i);
    // A flap on the first side of every cut edge between parts: the edge gets its number.
    for (TKpart* part : doc->sheet->parts)
      for (TKedge* e : part->edges) {
        PMhalfedge* h = e->halfedgeA;
        if (e->halfedgeB || !h->twin || h->face->index > h->twin->face->index) continue;
        h->flap.present = true;
        h->flap.width = 1.0;
        h->flap.ComputeOutline();
      }
    doc->bDrawNumber = true;
    doc->bDrawAngle = true;
    doc->bCullEdge = false;
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet, doc.get());
  }
  std::wstring Path(const char* name) const { return Utf8ToWide((dir.path() / name).string()); }
};

BenchDoc& Labelled() {
  static BenchDoc d(71, 8);
  return d;
}

void BM_ExportEPS(benchmark::State& state) {
  BenchDoc& d = Labelled();
  ExporterEPS exporter(d.Path("a.eps"), d.doc->sheet, d.doc.get());
  for (auto _ : state) benchmark::DoNotOptimize(exporter.Write());
  std::size_t labels = 0;
  for (std::size_t p = exporter.Contents().find(")show"); p != std::string::npos;
       p = exporter.Contents().find(")show", p + 1))
    ++labels;
  state.counters["labels"] = double(labels);
  if (labels == 0) state.SkipWithError("the pattern has no edge numbers");
}
BENCHMARK(BM_ExportEPS)->Unit(benchmark::kMillisecond);

void BM_ExportEPSManyParts(benchmark::State& state) {
  static BenchDoc d(71, 1);
  for (auto _ : state) benchmark::DoNotOptimize(ExportEPS(d.Path("m.eps"), d.doc->sheet));
}
BENCHMARK(BM_ExportEPSManyParts)->Unit(benchmark::kMillisecond);

void BM_ExportSVG(benchmark::State& state) {
  BenchDoc& d = Labelled();
  for (auto _ : state) benchmark::DoNotOptimize(ExportSVG(d.Path("a.svg"), d.doc.get()));
}
BENCHMARK(BM_ExportSVG)->Unit(benchmark::kMillisecond);

void BM_ExportOBJ(benchmark::State& state) {
  BenchDoc& d = Labelled();
  for (auto _ : state) benchmark::DoNotOptimize(ExportOBJ(d.Path("a.obj"), d.doc.get()));
}
BENCHMARK(BM_ExportOBJ)->Unit(benchmark::kMillisecond);

// 10,000 triangles in one part: 30,000 corners, their coordinates merged where they meet.
void BM_ExportOBJ30000Corners(benchmark::State& state) {
  static BenchDoc d(71, 0);
  for (auto _ : state) benchmark::DoNotOptimize(ExportOBJ(d.Path("b.obj"), d.doc.get()));
}
BENCHMARK(BM_ExportOBJ30000Corners)->Unit(benchmark::kMillisecond);

void BM_ExportAnimationOBJ(benchmark::State& state) {
  BenchDoc& d = Labelled();
  for (auto _ : state) benchmark::DoNotOptimize(ExportAnimationOBJ(d.Path("c.obj"), d.doc.get(), 0.5));
}
BENCHMARK(BM_ExportAnimationOBJ)->Unit(benchmark::kMillisecond);

}  // namespace

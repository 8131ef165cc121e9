// Rendering one A4 page at 300 dpi through PatternRenderer::RenderToBitmap: 2,048 textured
// faces in 64 parts with glue flaps on every cut edge, edge numbers and lines. Goal: under
// 0.4 s on one core. The face rasteriser alone is compared with Cairo filling the same
// triangles in solid colours; the goal is at most 3 times Cairo's time.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "output/PatternRenderer.h"
#include "platform/gdi/Bitmap.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

constexpr int kCells = 32;        // 32 x 32 cells of two triangles: 2,048 faces
constexpr int kBlock = 4;         // 4 x 4 cells per part: 64 parts
constexpr double kCellMM = 5.0;
constexpr double kGapMM = 7.0;    // room for the flaps between parts
constexpr double kDpi = 300.0;
constexpr int kPageW = 2480, kPageH = 3508;  // A4 at 300 dpi

struct BenchDoc {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  std::unique_ptr<tvtest::InstalledDocument> installed;

  BenchDoc() {
    SetSettingsToDefaults();
    installed = std::make_unique<tvtest::InstalledDocument>(doc.get());
    PMmodel& model = *doc->model;
    const int m = tvtest::AddTexturedMaterial(model, L"texture");
    PMobject* grid = tvtest::AddTriangleGrid(model, kCells, 1.0);
    std::vector<int> partOfFace;
    for (PMface* f : grid->faces) {
      f->material = m;
      for (PMhalfedge* h : f->corners) {
        h->u = h->vertex->x / kCells;
        h->v = h->vertex->y / kCells;
      }
      const int cx = int(f->centroid.x) / kBlock, cy = int(f->centroid.y) / kBlock;
      partOfFace.push_back(cy * (kCells / kBlock) + cx);
    }
    // Each part keeps its own gap: a corner's block is that of its face. The model's y runs
    // up the page, so that the faces keep their turning sense and the flaps point outwards.
    tvtest::LayOutObject(*doc, grid, partOfFace, [](const PMhalfedge* h) {
      const int bx = int(h->face->centroid.x) / kBlock, by = int(h->face->centroid.y) / kBlock;
      const int blocks = kCells / kBlock;
      return Point2(5 + h->vertex->x * kCellMM + bx * kGapMM,
                    5 + (kCells - h->vertex->y) * kCellMM + (blocks - 1 - by) * kGapMM);
    });
    // A flap on one side of every cut edge between parts.
    for (TKpart* part : doc->sheet->parts)
      for (TKedge* e : part->edges) {
        PMhalfedge* h = e->halfedgeA;
        if (e->halfedgeB || !h->twin || h->twin->flap.present) continue;
        h->flap.present = true;
        h->flap.width = 3.0;
        h->flap.ComputeOutline();
      }
    doc->bDrawFlap = true;
    doc->bDrawNumber = true;
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet, doc.get());
  }
};

void BM_RenderA4Page300dpi(benchmark::State& state) {
  BenchDoc bench;
  auto bitmap = gdi::Bitmap::Create(kPageW, kPageH);
  for (auto _ : state) {
    PatternRenderer renderer;
    renderer.RenderToBitmap(*bitmap, kDpi / 25.4, 0, 0, true, true);
    renderer.Clear();
    benchmark::DoNotOptimize(bitmap->Surface());
  }
}
BENCHMARK(BM_RenderA4Page300dpi)->Unit(benchmark::kMillisecond);

void BM_RasterizeFaces(benchmark::State& state) {
  BenchDoc bench;
  auto bitmap = gdi::Bitmap::Create(kPageW, kPageH);
  PatternRenderer renderer;
  for (auto _ : state) {
    renderer.RasterizeFaces(*bitmap, kDpi / 25.4, 0, 0);
    benchmark::DoNotOptimize(bitmap->Surface());
  }
}
BENCHMARK(BM_RasterizeFaces)->Unit(benchmark::kMillisecond);

// The same triangles (band, flaps, faces) filled by Cairo, each in its own solid colour.
void BM_CairoFillSameTriangles(benchmark::State& state) {
  BenchDoc bench;
  auto bitmap = gdi::Bitmap::Create(kPageW, kPageH);
  PatternRenderer renderer;
  std::vector<RenderTriangle> triangles;
  renderer.BuildFaceTriangles(kDpi / 25.4, 0, 0, triangles);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(bitmap->Surface());
    int k = 0;
    for (const RenderTriangle& t : triangles) {
      cairo_set_source_rgb(cr, (k % 7) / 7.0, (k % 5) / 5.0, (k % 3) / 3.0);
      ++k;
      cairo_move_to(cr, t.x[0], t.y[0]);
      cairo_line_to(cr, t.x[1], t.y[1]);
      cairo_line_to(cr, t.x[2], t.y[2]);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(bitmap->Surface());
    benchmark::DoNotOptimize(bitmap->Surface());
  }
  state.counters["triangles"] = double(triangles.size());
}
BENCHMARK(BM_CairoFillSameTriangles)->Unit(benchmark::kMillisecond);

}  // namespace

// The 2D pattern view: one frame of 500 parts with 5,000 textured faces, flaps, dashed folds
// and edge numbers at 1280 x 1024 (OpenGL on the software renderer, read back, overlays and the
// copy to the window's surface), the overlay pass alone, a redraw for the labels alone of the
// 200,000-face document over its kept OpenGL picture, and the hover test of one mouse move over
// a sheet of 2,000 parts. Goals: a frame in at most 50 ms, a hover in at most 2 ms; a labels
// redraw of the large document within the 0.3 s of a display switch.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "platform/EglContext.h"
#include "platform/gdi/CairoDrawContext.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/DisplayState.h"
#include "views/GlViewFrame.h"
#include "views/PatternGLRenderer.h"
#include "views/PatternOverlays.h"
#include "views/PatternViewCore.h"
#include "PatternViewWindow.h"

namespace {

// A grid of cells x cells squares (two triangles each) cut into parts of `cellsPerPart` cells in
// a row, laid out with gaps for the flaps; a flap on one side of every cut edge, edge numbers.
struct ViewBenchDoc {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  std::unique_ptr<tvtest::InstalledDocument> installed;

  ViewBenchDoc(int cells, int cellsPerPart, double cellMM, double gapMM = 6.0) {
    SetSettingsToDefaults();
    installed = std::make_unique<tvtest::InstalledDocument>(doc.get());
    tvtest::AddPartRowsPattern(*doc, cells, cellsPerPart, cellMM, gapMM);
  }
};

// 500 parts, 5,000 faces.
struct FrameBench : ViewBenchDoc, PatternViewWindow {
  FrameBench() : ViewBenchDoc(50, 5, 4.0), PatternViewWindow(doc.get(), 3) {}
};

void BM_PatternViewFrame(benchmark::State& state) {
  FrameBench b;
  b.core.viewport.zoom *= state.range(0) / 100.0;
  for (auto _ : state) {
    b.frame->Draw();
    b.Blit();
    benchmark::DoNotOptimize(b.window);
  }
  state.counters["parts"] = double(b.doc->sheet->parts.size());
  state.counters["zoom"] = b.core.viewport.zoom;
}
// 100: the whole sheet fitted; 400: four times closer, labels and fold angles large enough.
BENCHMARK(BM_PatternViewFrame)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_PatternViewGLOnly(benchmark::State& state) {
  FrameBench b;
  b.drawOverlays = false;
  for (auto _ : state) {
    b.frame->Draw();
    benchmark::DoNotOptimize(b.frame->surface());
  }
}
BENCHMARK(BM_PatternViewGLOnly)->Unit(benchmark::kMillisecond);

void BM_PatternViewOverlayPass(benchmark::State& state) {
  FrameBench b;
  b.core.viewport.zoom *= state.range(0) / 100.0;
  g_showPageNumbers = true;
  b.doc->bDrawAngle = true;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(b.frame->surface());
    {
      gdi::CairoDrawContext dc(cr, gdi::DeviceCaps{});
      b.overlays.DrawOverlays(dc);
      b.overlays.DrawGdiPlusOverlay(dc, b.core.hoverRun, b.core.hoveredHalfedge);
    }
    cairo_destroy(cr);
    benchmark::DoNotOptimize(b.frame->surface());
  }
  g_showPageNumbers = false;
}
BENCHMARK(BM_PatternViewOverlayPass)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// A redraw for the labels alone (edge numbers, page numbers, part names, hover marks) of a
// document of 200,000 faces (2,528 parts on 12 x 11 A4 pages, edge numbers shown) in a view of
// 1280 x 1024 pixels: the frame prepared and its key taken, the kept OpenGL picture put back,
// the overlays drawn on it and the copy to the window. range(0): 0 the pattern fitted, 1 one
// page in the middle of the grid filling the view.
struct BigLabelsBench : ViewBenchDoc, PatternViewWindow {
  BigLabelsBench() : ViewBenchDoc(316, 40, 6.3, 2.9), PatternViewWindow(doc.get(), 1, true) {}
};

void BM_BigViewLabelsRedraw(benchmark::State& state) {
  BigLabelsBench b;
  if (state.range(0) != 0) {
    const PageGrid g = b.core.viewport.Grid();
    b.core.viewport.zoom = std::min((b.kWidth - 60) / g.W, (b.kHeight - 60) / g.H);
    b.core.viewport.panX = g.GW / 2 - g.ms - g.PrintableWidth() * (g.nc / 2 + 0.5);
    b.core.viewport.panY = g.GH / 2 - g.mt - g.PrintableHeight() * (g.nr / 2 + 0.5);
    b.core.UpdateProjection();
  }
  b.frame->Draw();
  const int rendered = b.frame->renderedFrames();
  for (auto _ : state) {
    b.doc->bDrawNumber = !b.doc->bDrawNumber;
    b.frame->Draw();
    b.Blit();
    benchmark::DoNotOptimize(b.window);
  }
  if (b.frame->renderedFrames() != rendered) state.SkipWithError("the OpenGL picture was rendered again");
  state.counters["zoom"] = b.core.viewport.zoom;
}
BENCHMARK(BM_BigViewLabelsRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HoverEdgePerMouseMove(benchmark::State& state) {
  ViewBenchDoc bench(50, 1, 4.0);  // 2,500 parts of two faces
  PatternViewCore core;
  core.SetDocument(bench.doc.get());
  core.SetClientSize(1280, 1024);
  core.ZoomToFit();
  core.UpdateProjection();
  // Alternate between a glued outline edge and empty paper so each move recomputes.
  const TKpart* part = bench.doc->sheet->parts[bench.doc->sheet->parts.size() / 2];
  PMhalfedge* h = nullptr;
  for (TKedge* e : part->edges)
    if (!e->halfedgeB && e->halfedgeA->twin) h = e->halfedgeA;
  const gdi::Point onEdge = core.viewport.PatternToScreen(
      Point2(part->x + (h->pos2d.x + h->next->pos2d.x) / 2, part->y + (h->pos2d.y + h->next->pos2d.y) / 2));
  const gdi::Point away = core.viewport.PatternToScreen(Point2(-10, -10));
  bool toggle = false;
  for (auto _ : state) {
    const gdi::Point p = toggle ? onEdge : away;
    toggle = !toggle;
    core.HoverEdge({}, p.x, p.y);
    benchmark::DoNotOptimize(core.hoveredHalfedge);
  }
  state.counters["parts"] = double(bench.doc->sheet->parts.size());
}
BENCHMARK(BM_HoverEdgePerMouseMove)->Unit(benchmark::kMicrosecond);

}  // namespace

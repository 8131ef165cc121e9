// Output jobs at the size of real models. A document of 200,000 faces in 2,500 parts on 132 A4
// pages (textured faces, flaps, edge numbers, the default print settings): its PDF file (goal:
// at most 3 minutes), the print preview of its first page at the preview's 70 % (goal: at most
// 1 s, the page list and the job's preparation included), and a display toggle redrawn in the
// 2D view, fitted and zoomed to one page, and in an open preview (goal: at most 0.3 s). A
// one-page pattern of one part with 5,000 faces: its PDF file (goal: at most 1 s).
//
// TV_BENCH_TVD_DIR=folder writes both documents there once (big.tvd, onepage.tvd), for timing
// whole commands (tvdtool pdf).

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "output/ExporterPDF.h"
#include "output/PageList.h"
#include "output/PatternRenderer.h"
#include "platform/EglContext.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "platform/gdi/CairoDrawContext.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/DisplayState.h"
#include "views/GlViewFrame.h"
#include "views/PatternGLRenderer.h"
#include "views/PatternOverlays.h"
#include "views/PatternViewCore.h"
#include "views/PatternViewport.h"
#include "OutputDocuments.h"
#include "PatternViewWindow.h"
#include "views/UpdateHints.h"
#include "views/PrintPagePainter.h"

namespace {

void WriteDocumentsOnce() {
  static bool written = false;
  const char* dir = std::getenv("TV_BENCH_TVD_DIR");
  if (written || !dir) return;
  written = true;
  {
    BigDocument big;
    SaveWorkInfoV4(Utf8ToWide((std::filesystem::path(dir) / "big.tvd").string()), big.doc.get());
  }
  OnePageDocument one;
  SaveWorkInfoV4(Utf8ToWide((std::filesystem::path(dir) / "onepage.tvd").string()), one.doc.get());
}

int PdfPages(PMdoc& doc, benchmark::State& state, int stopAfterPages) {
  TempFolder folder("tv_bench_jobs");
  const std::wstring path = Utf8ToWide((folder.path() / "pattern.pdf").string());
  int result = 0;
  for (auto _ : state) {
    ExporterPDF exporter(path, &doc);
    if (stopAfterPages > 0)
      exporter.SetProgress([stopAfterPages](const ExporterPDF::ProgressStep& step) {
        return step.saving || step.page <= stopAfterPages;
      });
    result = exporter.Write();
    if (stopAfterPages > 0 && exporter.Cancelled()) result = 0;
  }
  return result;
}

// The first `range(0)` pages of the big document's PDF (the export cancelled after them).
void BM_BigPdfFirstPages(benchmark::State& state) {
  WriteDocumentsOnce();
  BigDocument big;
  if (PdfPages(*big.doc, state, static_cast<int>(state.range(0))) != 0) state.SkipWithError("the export failed");
  BuildPrintPageList(big.doc.get());
  state.counters["pages"] = g_printPageCount;
  state.counters["faces"] = 199712;
}
BENCHMARK(BM_BigPdfFirstPages)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BigPdfExport(benchmark::State& state) {
  BigDocument big;
  if (PdfPages(*big.doc, state, 0) != 0) state.SkipWithError("the export failed");
  state.counters["pages"] = g_printPageCount;
}
BENCHMARK(BM_BigPdfExport)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OnePagePdf5000(benchmark::State& state) {
  OnePageDocument one;
  if (PdfPages(*one.doc, state, 0) != 0) state.SkipWithError("the export failed");
  state.counters["pages"] = g_printPageCount;
}
BENCHMARK(BM_OnePagePdf5000)->Unit(benchmark::kMillisecond);

// The collection of the big document's lines with their flap outlines clipped, which every job
// that draws lines makes once (the rest of a job's time is the drawing's).
void BM_BigCollectLines(benchmark::State& state) {
  BigDocument big;
  for (auto _ : state) {
    PatternLineList lines;
    big.doc->sheet->CollectLines(lines, true, false, big.doc.get());
    state.counters["lines"] = double(lines.size());
    FreePatternLines(lines);
  }
}
BENCHMARK(BM_BigCollectLines)->Unit(benchmark::kMillisecond)->Iterations(1);

// The preview's page bitmap: A4 at 70 % of a 96 dpi screen, drawn in 600 dpi printer dots.
struct PreviewSurface {
  static constexpr int kPrinterDpi = 600;
  static constexpr double kScale = 0.7 * 96 / kPrinterDpi;
  cairo_surface_t* surface = nullptr;
  PreviewSurface(const PMdoc& doc) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(doc.paper.GetWidth() / 25.4 * 96 * 0.7),
                                         int(doc.paper.GetHeight() / 25.4 * 96 * 0.7));
  }
  ~PreviewSurface() { cairo_surface_destroy(surface); }
  void Paint(PMdoc& doc, PatternRenderer& renderer, PatternOverlays& overlays) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, kScale, kScale);
    {
      gdi::CairoDrawContext dc(cr, gdi::DeviceCaps{kPrinterDpi, kPrinterDpi, 0, 0});
      PrintPageRequest request{1, true, gdi::DeviceCaps{96, 96, 0, 0}};
      PaintPrintPage(dc, doc, request, renderer, overlays);
    }
    cairo_destroy(cr);
  }
};

// An open preview of the first page: its picture and the job it keeps, prepared when it opened.
struct OpenPreviewPage {
  PMdoc& doc;
  PreviewSurface surface;
  PatternViewport viewport;
  PatternOverlays overlays{viewport};
  PatternRenderer job;
  explicit OpenPreviewPage(PMdoc& d) : doc(d), surface(d), job(&d) {
    viewport.SetDocument(&doc);
    g_printScale = 1;
    g_printOriginX = doc.paper.marginSide;
    g_printOriginY = doc.paper.marginTop;
    BuildPrintPageList(&doc);
    Repaint();
  }
  void Repaint() {
    job.ForgetChangedContent();
    surface.Paint(doc, job, overlays);
  }
};

// range(0): 1 lines in the page bitmap (the default), 0 lines drawn as vectors.
void BM_BigPreviewFirstPage(benchmark::State& state) {
  BigDocument big;
  PMdoc& doc = *big.doc;
  bLineAlpha = state.range(0) != 0;
  PreviewSurface preview(doc);
  PatternViewport viewport;
  viewport.SetDocument(&doc);
  PatternOverlays overlays(viewport);
  for (auto _ : state) {
    g_printScale = 1;
    g_printOriginX = doc.paper.marginSide;
    g_printOriginY = doc.paper.marginTop;
    BuildPrintPageList(&doc);
    PatternRenderer renderer(&doc);
    preview.Paint(doc, renderer, overlays);
  }
}
BENCHMARK(BM_BigPreviewFirstPage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// The 2D view of the big document in a 1280 x 1024 window, drawn as the view draws a frame.
struct BigView : PatternViewWindow {
  PMdoc& doc;
  explicit BigView(PMdoc& d) : PatternViewWindow(&d, 1), doc(d) {}
  // Zoomed so that one page in the middle of the grid fills the window.
  void ZoomToOnePage() {
    const PageGrid g = core.viewport.Grid();
    core.viewport.zoom = std::min((1280 - 60) / g.W, (1024 - 60) / g.H);
    const double px = g.PrintableWidth() * (g.nc / 2 + 0.5), py = g.PrintableHeight() * (g.nr / 2 + 0.5);
    core.viewport.panX = g.GW / 2 - g.ms - px;
    core.viewport.panY = g.GH / 2 - g.mt - py;
    core.UpdateProjection();
  }
  void Paint() {
    frame->Draw();
    Blit();
  }
};

// A display toggle as its command makes it, with the hint the command sends handed to the
// view: 0 edge numbers, 1 flaps (line types classified again), 2 overlap paint, 3 the texture
// switch (face display 0 and 1), 4 pseudo-shading (face display 0 and 2), 5 page numbers,
// 6 fold-line emphasis.
void Toggle(PMdoc& doc, int kind, PatternViewCore* view = nullptr) {
  int hint = kHintRedraw;
  switch (kind) {
    case 0: doc.bDrawNumber = !doc.bDrawNumber; break;
    case 1:
      doc.bDrawFlap = !doc.bDrawFlap;
      ClassifyPatternEdges(doc.sheet, &doc);
      doc.sheet->UpdateBounds(true);
      hint = kHintFlapsShown;
      break;
    case 2: doc.overlapPaint = !doc.overlapPaint; break;
    case 3: g_faceDisplayMode = g_faceDisplayMode == 0 ? 1 : 0; break;
    case 4: g_faceDisplayMode = g_faceDisplayMode == 0 ? 2 : 0; break;
    case 5: g_showPageNumbers = !g_showPageNumbers; break;
    default: g_emphasizeFoldLines = !g_emphasizeFoldLines; break;
  }
  if (view) view->OnUpdate(hint);
}

void ResetToggles() {
  g_faceDisplayMode = 0;
  g_showPageNumbers = false;
  g_emphasizeFoldLines = false;
}

// A toggle redrawn in the 2D view and in an open preview of the first page (whose job was
// prepared when it opened).
void BM_BigDisplayToggle(benchmark::State& state) {
  BigDocument big;
  PMdoc& doc = *big.doc;
  BigView view(doc);
  OpenPreviewPage preview(doc);
  const int kind = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Toggle(doc, kind, &view.core);
    view.Paint();
    preview.Repaint();
  }
  ResetToggles();
}
BENCHMARK(BM_BigDisplayToggle)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(4);

// The open preview's page drawn again with its job kept (what a redraw without a change costs).
void BM_BigPreviewRepaint(benchmark::State& state) {
  BigDocument big;
  OpenPreviewPage preview(*big.doc);
  for (auto _ : state) preview.Repaint();
}
BENCHMARK(BM_BigPreviewRepaint)->Unit(benchmark::kMillisecond)->Iterations(4);

// The same toggles redrawn in the 2D view alone: range(1) 0 the pattern fitted to the window,
// 1 one page filling it; range(2) 0 the OpenGL frame alone (no overlays, no copy).
void BM_BigViewToggle(benchmark::State& state) {
  BigDocument big;
  BigView view(*big.doc);
  if (state.range(1) == 1) view.ZoomToOnePage();
  view.drawOverlays = state.range(2) != 0;
  const int kind = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Toggle(*big.doc, kind, &view.core);
    if (view.drawOverlays)
      view.Paint();
    else
      view.frame->Draw();
  }
  ResetToggles();
}
BENCHMARK(BM_BigViewToggle)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}, {1}})
    ->Args({0, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace

// Printing one A4 page of a pattern of 400 parts at 600 dpi to a Cairo PDF surface (the
// print job's path without a printer), full resolution and the default half resolution. Goal:
// at most 1 s and 300 MB peak memory (reported as the counter peak_MB, the process's peak).
// The clipboard copy of the same pattern at 4096 x 4096 pixels, rendered and PNG-encoded:
// at most 1 s.

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/resource.h>

#include <memory>
#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKsheet.h"
#include "output/OutputOptions.h"
#include "output/PageList.h"
#include "output/PatternBitmap.h"
#include "output/PatternRenderer.h"
#include "platform/gdi/CairoDrawContext.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/PatternOverlays.h"
#include "views/PatternViewport.h"
#include "views/PrintPagePainter.h"

namespace {

struct PrintDoc {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};
  PrintDoc() {
    SetSettingsToDefaults();
    doc->paper.marginSide = doc->paper.marginTop = 10;
    std::vector<std::vector<Point2>> squares;
    std::vector<int> parts;
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 20; ++j) {
        const double x = 2 + i * 9.5, y = 2 + j * 13.5;
        squares.push_back({{x, y}, {x + 8, y}, {x + 8, y + 12}, {x, y + 12}});
        parts.push_back(int(parts.size()));
      }
    PMobject* o = tvtest::AddSheetPolygons(*doc->model, squares);
    tvtest::LayOutObject(*doc, o, parts);
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet);
    BuildPrintPageList(doc.get());
  }
};

double PeakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

cairo_status_t Discard(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

void BM_PrintA4PageToPdf600(benchmark::State& state) {
  PrintDoc p;
  iResolutionID = static_cast<int>(state.range(0));
  bLineAlpha = false;
  g_printOriginX = g_printOriginY = 10;
  PatternViewport viewport;
  viewport.SetDocument(p.doc.get());
  PatternOverlays overlays(viewport);
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Discard, nullptr, 595.28, 841.89);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 72.0 / 600, 72.0 / 600);
    {
      PatternRenderer renderer(p.doc.get());
      gdi::CairoDrawContext dc(cr, gdi::DeviceCaps{600, 600, 0, 0});
      PaintPrintPage(dc, *p.doc, PrintPageRequest{1, false, {}}, renderer, overlays);
    }
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
  state.counters["peak_MB"] = PeakMb();
}
BENCHMARK(BM_PrintA4PageToPdf600)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClipboardCopy4096(benchmark::State& state) {
  PrintDoc p;
  const auto box = PatternBitmapBox(*p.doc);
  for (auto _ : state) {
    auto bitmap = RenderPatternBitmap(*p.doc, *box, 4096, 4096, 5, 5);
    if (!bitmap) state.SkipWithError("no bitmap");
    cairo_surface_write_to_png_stream(bitmap->Surface(), Discard, nullptr);
  }
  state.counters["peak_MB"] = PeakMb();
}
BENCHMARK(BM_ClipboardCopy4096)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

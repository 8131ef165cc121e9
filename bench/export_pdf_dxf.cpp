// The PDF export of a 20-page A4 document at the default resolution (144 dpi page tiles),
// against zlib deflating the same raw page-tile bytes (what the PDF's image streams hold).
// Goal: the export at most 2.5 times zlib's time. The cutter's 20 DXF files of the same
// document: under 0.2 s.
//
// TV_BENCH_PDF_OUT=path writes one export of the document there, for looking at (with
// TV_BENCH_PDF_VECTOR=1 its lines are vectors and it carries edge numbers and fold labels).

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "output/ExporterDXF.h"
#include "output/ExporterPDF.h"
#include "output/PageList.h"
#include "output/PatternRenderer.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "platform/gdi/Bitmap.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

// Five columns by four rows of pages gives the 20 pages the benchmarks count.
constexpr int kColumns = 5, kRows = 4;  // 20 pages
constexpr int kCells = 8;               // 8 x 8 cells of two triangles per part
constexpr double kCellMM = 18.0;

// Builds the benchmark document. The doc member is made by its initializer before the constructor
// body runs, so the installed wrapper can take doc.get(). The settings are reset to their defaults
// before anything else is built.
struct BenchDoc {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  std::unique_ptr<tvtest::InstalledDocument> installed;

  BenchDoc() {
    SetSettingsToDefaults();
    installed = std::make_unique<tvtest::InstalledDocument>(doc.get());
    tvtest::AddTexturedPageGrid(*doc, kColumns, kRows, kCells, kCellMM, 18, 60);
    for (TKpart* part : doc->sheet->parts)
      for (TKedge* e : part->edges) {
        PMhalfedge* h = e->halfedgeA;
        // Only edges with no second halfedge get a flap: edges shared by two faces are skipped.
        if (e->halfedgeB) continue;
        e->boundaryFlapMode = 1;
        h->flap.present = true;
        h->flap.width = 5.0;
        // The outline is computed after the width is set, so it is built for the 5.0 width.
        h->flap.ComputeOutline();
      }
    doc->bDrawFlap = true;
    doc->bDrawNumber = true;
    // Bounds, edge classification and page count are refreshed in this order, after the flaps
    // exist.
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet, doc.get());
    doc->UpdatePageCount(true);
  }
};

// The raw RGB bytes of every page tile, rendered as the exporter renders them.
std::vector<std::vector<unsigned char>> PageTiles(PMdoc& doc) {
  std::vector<std::vector<unsigned char>> tiles;
  BuildPrintPageList(&doc);
  const double wMM = doc.paper.GetWidth() - 2 * doc.paper.marginSide;
  const double hMM = doc.paper.GetHeight() - 2 * doc.paper.marginTop;
  // 11.338582677165356 is 288 / 25.4, pixels per mm at 288 dpi; halving gives 144 dpi. For
  // example, a 190 mm printable width gives int(2154.3) = 2154, then 1077 pixels.
  const int pw = int(wMM * 11.338582677165356) / 2, ph = int(hMM * 11.338582677165356) / 2;
  // s is pixels per mm. Dividing a pixel offset by s turns it back into the millimetre offset of a
  // tile's origin.
  const double s = pw / wMM;
  // One 512 x 512 bitmap is reused for every tile. Tiles on the right and bottom edges are still
  // rendered whole, but only tw x th pixels are copied out.
  auto bitmap = gdi::Bitmap::Create(512, 512);
  PatternRenderer renderer(&doc);
  // Print pages are numbered from 1 up to g_printPageCount inclusive.
  for (int i = 1; i <= g_printPageCount; ++i) {
    const PrintPageCell cell = GetPrintPagePosition(i);
    const PageRect rect = PrintablePageRect(doc, cell.column, cell.row);
    for (int oy = 0; oy < ph; oy += 512)
      for (int ox = 0; ox < pw; ox += 512) {
        // With pw = 1077, the x offsets are 0, 512 and 1024, with widths 512, 512 and 53.
        const int tw = std::min(512, pw - ox), th = std::min(512, ph - oy);
        renderer.RenderToBitmap(*bitmap, s, rect.x0 + ox / s, rect.y0 + oy / s, false, bLineAlpha);
        gdi::BitmapLock lock(*bitmap);
        std::vector<unsigned char> rgb(std::size_t(tw) * th * 3);
        unsigned char* out = rgb.data();
        // Source rows are read through lock.Row(y) at 4 bytes a pixel. Bytes 2, 1 and 0 are
        // written as R, G and B, and the fourth byte is dropped.
        for (int y = 0; y < th; ++y) {
          const unsigned char* in = lock.Row(y);
          for (int x = 0; x < tw; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
          }
        }
        tiles.push_back(std::move(rgb));
      }
  }
  renderer.Clear();
  return tiles;
}

void BM_ZlibDeflatePageTiles(benchmark::State& state) {
  BenchDoc bench;
  const auto tiles = PageTiles(*bench.doc);
  std::size_t raw = 0;
  for (const auto& t : tiles) raw += t.size();
  // No tile is larger than 512 x 512 x 3 bytes, so one buffer of compressBound for that size
  // serves every tile.
  std::vector<unsigned char> out(compressBound(512 * 512 * 3));
  std::size_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (const auto& t : tiles) {
      // length is reset to the buffer's capacity before each call, because compress2 overwrites it
      // with the compressed size.
      uLongf length = out.size();
      compress2(out.data(), &length, t.data(), t.size(), Z_DEFAULT_COMPRESSION);
      packed += length;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["tiles"] = double(tiles.size());
  state.counters["rawMB"] = raw / 1e6;
  state.counters["deflatedMB"] = packed / 1e6;
}
BENCHMARK(BM_ZlibDeflatePageTiles)->Unit(benchmark::kMillisecond);

// The rendering part of the export alone: the 120 tiles of the 20 pages.
void BM_RenderPageTiles(benchmark::State& state) {
  BenchDoc bench;
  // Each iteration rebuilds the print page list and renders every tile again.
  for (auto _ : state) benchmark::DoNotOptimize(PageTiles(*bench.doc).size());
}
BENCHMARK(BM_RenderPageTiles)->Unit(benchmark::kMillisecond);

void BM_PdfExport20PagesA4(benchmark::State& state) {
  BenchDoc bench;
  TempFolder folder("tv_bench_pdf");
  const std::wstring path = Utf8ToWide((folder.path() / "pattern.pdf").string());
  // This optional copy for inspection is written once, before and outside the timed loop.
  if (const char* keep = std::getenv("TV_BENCH_PDF_OUT")) {
    const bool vector = std::getenv("TV_BENCH_PDF_VECTOR") != nullptr;
    // The global line-alpha setting is saved so it can be put back before timing starts.
    const bool lineAlpha = bLineAlpha;
    if (vector) {
      bLineAlpha = false;
      bench.doc->bDrawAngle = true;
      bench.doc->bCullEdge = false;
      // One-sided edges that have a mesh edge are numbered from 100 upward, in part and edge
      // order.
      int n = 100;
      for (TKpart* part : bench.doc->sheet->parts)
        for (TKedge* e : part->edges)
          if (e->edge && !e->halfedgeB) e->edge->number = n++;
    }
    ExporterPDF exporter(Utf8ToWide(keep), bench.doc.get());
    exporter.Write();
    // The timed exports run with bDrawAngle false and bCullEdge true.
    if (vector) {
      bLineAlpha = lineAlpha;
      bench.doc->bDrawAngle = false;
      bench.doc->bCullEdge = true;
    }
  }
  int result = 0;
  for (auto _ : state) {
    ExporterPDF exporter(path, bench.doc.get());
    // Results are ORed together, so a nonzero result from any iteration marks the run as failed.
    result |= exporter.Write();
  }
  if (result != 0) state.SkipWithError("the export failed");
  // The page count reported is the one left by the last export.
  state.counters["pages"] = g_printPageCount;
}
BENCHMARK(BM_PdfExport20PagesA4)->Unit(benchmark::kMillisecond);

void BM_CutterDxf20Pages(benchmark::State& state) {
  BenchDoc bench;
  TempFolder folder("tv_bench_dxf");
  const std::wstring path = Utf8ToWide((folder.path() / "cut.dxf").string());
  int result = 0;
  // Every iteration writes the same path again.
  for (auto _ : state) result |= ExportCutterDXF(path, bench.doc.get());
  if (result != 0) state.SkipWithError("the export failed");
  state.counters["pages"] = g_printPageCount;
}
BENCHMARK(BM_CutterDxf20Pages)->Unit(benchmark::kMillisecond);

}  // namespace

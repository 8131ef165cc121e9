// How long the PDF export takes to refuse a pattern that no PDF file can hold: a grid of a
// million pages (with every page kept, and with blank pages left out while every page has
// something on it), A1 pages at full resolution past the file's object limit, and a custom
// paper of 1e9 x 1e9 mm. Goal: every refusal within 1 s, before any page is drawn.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/CPaper.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "output/ExporterPDF.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

struct RefusedDoc {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  std::unique_ptr<tvtest::InstalledDocument> installed;
  TempFolder folder{"tv_bench_pdf_refusal"};

  RefusedDoc() {
    SetSettingsToDefaults();
    installed = std::make_unique<tvtest::InstalledDocument>(doc.get());
    doc->sheet = new TKsheet();
    PMobject* o = tvtest::AddSheetPolygons(*doc->model, {{{10, 10}, {30, 10}, {30, 30}, {10, 30}}});
    tvtest::LayOutObject(*doc, o, {0});
  }
  // A text element whose box reaches `columns` x `rows` pages of the paper.
  void Span(int columns, int rows) {
    auto* text = new TKstring();
    text->lines = {L"text"};
    const double pw = doc->paper.GetWidth() - 2.0 * doc->paper.marginSide;
    const double ph = doc->paper.GetHeight() - 2.0 * doc->paper.marginTop;
    // The page grid takes a part of a page past its edge as one more page.
    text->width = (columns - 0.5) * pw * 1.01;
    text->height = (rows - 0.5) * ph * 1.01;
    doc->sheet->texts.push_back(text);
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet);
    doc->UpdatePageCount(true);
  }
  void Refuse(benchmark::State& state) {
    const std::wstring path = Utf8ToWide((folder.path() / "refused.pdf").string());
    int drawn = 0;
    bool refused = true;
    for (auto _ : state) {
      ExporterPDF exporter(path, doc.get());
      exporter.SetProgress([&drawn](const ExporterPDF::ProgressStep&) { return ++drawn, true; });
      refused = refused && exporter.Write() == 1;
    }
    if (!refused) state.SkipWithError("the export was not refused");
    if (drawn != 0) state.SkipWithError("pages were drawn before the refusal");
    state.counters["pages"] = double(doc->pageColumns) * doc->pageRows;
  }
};

void BM_PdfRefusedMillionPages(benchmark::State& state) {
  RefusedDoc bench;
  bNoPrintBrankPage = state.range(0) != 0;
  bench.Span(1000, 1000);
  bench.Refuse(state);
  SetSettingsToDefaults();
}
BENCHMARK(BM_PdfRefusedMillionPages)->ArgName("blankLeftOut")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 20,000 A1 pages at full resolution: fewer pages than a file can list, more objects than it
// can number.
void BM_PdfRefusedA1FullResolution(benchmark::State& state) {
  RefusedDoc bench;
  bNoPrintBrankPage = false;
  iResolutionID = 0;
  bench.doc->paper.id = kPaperA1;
  bench.Span(200, 100);
  bench.Refuse(state);
  SetSettingsToDefaults();
}
BENCHMARK(BM_PdfRefusedA1FullResolution)->Unit(benchmark::kMillisecond);

void BM_PdfRefusedHugeCustomPaper(benchmark::State& state) {
  RefusedDoc bench;
  iResolutionID = 1;
  bench.doc->paper.id = kPaperCustom;
  bench.doc->paper.customWidth = bench.doc->paper.customHeight = 1e9;
  bench.Span(1, 1);
  bench.Refuse(state);
  SetSettingsToDefaults();
}
BENCHMARK(BM_PdfRefusedHugeCustomPaper)->Unit(benchmark::kMillisecond);

}  // namespace

// The line collection (flap outlines clipped against faces and earlier flaps), the joining of
// the collected segments into polylines and the exports built on them, for one part of about
// 5,000 and 50,000 faces with flaps shown. Goals: the DXF, SVG and EPS exports of the
// 5,000-face part each well under 0.3 s, and collecting the lines of the 50,000-face part at
// most 12 times the time of the 5,000-face one.
//
// The part is a comb: rows of cells (two triangles each) hanging from a spine column, with a
// gap between the rows. Every open edge carries a flap; the flaps of neighbouring rows overlap
// each other in the gaps and the spine's flaps reach under the rows, so the clipping has work
// on both kinds of cover.
//
// TV_BENCH_LINES_TVD=folder writes the two documents there (lines_5k.tvd, lines_50k.tvd) for
// timing the whole commands of the development tool.
//
// On the documents of real size (bench/ScaleDocuments.h; TV_BENCH_DOCUMENTS keeps them): the
// index of the sheet, and the flap outlines of the whole sheet clipped once, as a print, a
// preview or a PDF does it at its first page. The sphere of 5,000 faces 2 mm across is also
// clipped at 10 and 100 times its size on paper (range 1): the time should not depend on it
// (goal: the whole page of 5,000 faces within 0.5 s, see bench_output_scale).
//
// Documents named on the command line after the benchmark's own flags (the UV spheres users
// make, for example) get the same two: BM_PatternGridFile and BM_ClipFlapLinesFile, named with
// the file's name.
//
//   bench_pattern_lines [--benchmark_filter=...] [FILE.tvd ...]

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScaleDocuments.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/PatternGrid.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "docformat/OpenTvdFile.h"
#include "output/ExporterDXF.h"
#include "output/ExporterEPS.h"
#include "output/ExporterSVG.h"
#include "output/PatternRenderer.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "platform/gdi/RecordingDrawContext.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

constexpr double kCell = 2.4;       // mm
constexpr double kGap = 2.88;       // between two rows
constexpr double kFlapWidth = 1.9;  // two facing flaps overlap by 0.92 mm

// One part of `rows` rows of `cells` cells hanging from a spine of cells, at (10, 10).
void AddComb(PMdoc& doc, int rows, int cells) {
  std::vector<std::vector<Point2>> polygons;
  auto cell = [&](double x0, double y0, double x1, double y1) {
    polygons.push_back({{x0, y0}, {x1, y0}, {x1, y1}});
    polygons.push_back({{x0, y0}, {x1, y1}, {x0, y1}});
  };
  const double left = 10, top = 10;
  for (int r = 0; r < rows; ++r) {
    const double y0 = top + r * (kCell + kGap), y1 = y0 + kCell;
    cell(left, y0, left + kCell, y1);
    if (r + 1 < rows) cell(left, y1, left + kCell, y1 + kGap);
    for (int c = 1; c <= cells; ++c) cell(left + c * kCell, y0, left + (c + 1) * kCell, y1);
  }
  PMobject* o = tvtest::AddSheetPolygons(*doc.model, polygons);
  tvtest::LayOutObject(doc, o, std::vector<int>(o->faces.size(), 0));
  for (TKpart* part : doc.sheet->parts)
    for (TKedge* e : part->edges) {
      if (e->halfedgeB) continue;
      e->boundaryFlapMode = 1;
      e->halfedgeA->flap.present = true;
      e->halfedgeA->flap.width = kFlapWidth;
      e->halfedgeA->flap.ComputeOutline();
    }
}

struct CombDoc {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  std::unique_ptr<tvtest::InstalledDocument> installed;
  TempFolder dir{"bench_lines"};
  std::size_t faces = 0;

  CombDoc(int rows, int cells) {
    SetSettingsToDefaults();
    installed = std::make_unique<tvtest::InstalledDocument>(doc.get());
    AddComb(*doc, rows, cells);
    faces = doc->model->objects[0]->faces.size();
    doc->bDrawFlap = true;
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet, doc.get());
    doc->UpdatePageCount(true);
  }
  std::wstring Path(const char* name) const { return Utf8ToWide((dir.path() / name).string()); }
};

// 4,998 and 50,558 faces.
CombDoc& Comb(int size) {
  static CombDoc small(50, 48);
  static CombDoc large(158, 158);
  static const bool written = [] {
    if (const char* folder = std::getenv("TV_BENCH_LINES_TVD")) {
      const std::filesystem::path f(folder);
      SaveWorkInfoV4(Utf8ToWide((f / "lines_5k.tvd").string()), small.doc.get());
      SaveWorkInfoV4(Utf8ToWide((f / "lines_50k.tvd").string()), large.doc.get());
    }
    return true;
  }();
  (void)written;
  return size == 0 ? small : large;
}

void Counters(benchmark::State& state, const CombDoc& d, std::size_t lines) {
  state.counters["faces"] = double(d.faces);
  if (lines != 0) state.counters["lines"] = double(lines);
}

void BM_CollectLinesOnePart(benchmark::State& state) {
  CombDoc& d = Comb(int(state.range(0)));
  tvtest::InstalledDocument installed(d.doc.get());
  std::size_t count = 0;
  for (auto _ : state) {
    PatternLineList lines;
    d.doc->sheet->CollectLines(lines, true, false, d.doc.get());
    count = lines.size();
    state.PauseTiming();  // the list belongs to the caller
    FreePatternLines(lines);
    lines.clear();
    state.ResumeTiming();
  }
  Counters(state, d, count);
}
BENCHMARK(BM_CollectLinesOnePart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BuildPolylinesOnePart(benchmark::State& state) {
  CombDoc& d = Comb(int(state.range(0)));
  tvtest::InstalledDocument installed(d.doc.get());
  std::size_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PatternLineList lines;
    d.doc->sheet->CollectLines(lines, true, false, d.doc.get());
    count = lines.size();
    PatternRenderer renderer(d.doc.get());
    state.ResumeTiming();
    renderer.BuildPolylines(lines, true);
    benchmark::DoNotOptimize(renderer.polylines.size());
  }
  Counters(state, d, count);
}
BENCHMARK(BM_BuildPolylinesOnePart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole export of the 5,000-face part, `write` giving 0 for a file written.
template <class Write>
void ExportEach(benchmark::State& state, Write write) {
  CombDoc& d = Comb(0);
  tvtest::InstalledDocument installed(d.doc.get());
  int result = 0;
  for (auto _ : state) result |= write(d);
  if (result != 0) state.SkipWithError("the export failed");
  Counters(state, d, 0);
}

void BM_ExportDXFOnePart(benchmark::State& state) {
  ExportEach(state, [](CombDoc& d) { return ExportDXF(d.Path("a.dxf"), d.doc.get()); });
}
BENCHMARK(BM_ExportDXFOnePart)->Unit(benchmark::kMillisecond);

void BM_ExportSVGOnePart(benchmark::State& state) {
  ExportEach(state, [](CombDoc& d) { return ExportSVG(d.Path("a.svg"), d.doc.get()); });
}
BENCHMARK(BM_ExportSVGOnePart)->Unit(benchmark::kMillisecond);

void BM_ExportEPSOnePart(benchmark::State& state) {
  ExportEach(state, [](CombDoc& d) { return ExportEPS(d.Path("a.eps"), d.doc->sheet); });
}
BENCHMARK(BM_ExportEPSOnePart)->Unit(benchmark::kMillisecond);

// The vector lines of printing (flap outlines clipped as they are drawn), and the cutter's.
void BM_DrawVectorLinesOnePart(benchmark::State& state) {
  ExportEach(state, [](CombDoc& d) {
    gdi::RecordingDrawContext dc;
    PatternRenderer(d.doc.get()).DrawVectorLines(dc, 11.81, 11.81);
    return dc.Calls().empty() ? 1 : 0;
  });
}
BENCHMARK(BM_DrawVectorLinesOnePart)->Unit(benchmark::kMillisecond);

void BM_DrawCutterLinesOnePart(benchmark::State& state) {
  ExportEach(state, [](CombDoc& d) {
    gdi::RecordingDrawContext dc;
    PatternRenderer(d.doc.get()).DrawCutterLines(dc);
    return dc.Calls().empty() ? 1 : 0;
  });
}
BENCHMARK(BM_DrawCutterLinesOnePart)->Unit(benchmark::kMillisecond);

// The index the clipping searches, built once per collection.
void BM_PatternGridOnePart(benchmark::State& state) {
  CombDoc& d = Comb(int(state.range(0)));
  for (auto _ : state) {
    PatternGrid grid(*d.doc->sheet);
    benchmark::DoNotOptimize(&grid);
  }
  Counters(state, d, 0);
}
BENCHMARK(BM_PatternGridOnePart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A document of real size, read once and kept for the benchmarks of the process.
PMdoc* ScaleDoc(int which) {
  static std::unique_ptr<PMdoc> docs[scaledocs::kCount];
  std::unique_ptr<PMdoc>& doc = docs[which];
  if (!doc) {
    SetSettingsToDefaults();
    const std::filesystem::path path = scaledocs::ScaleDocumentFile(scaledocs::Which(which));
    auto d = tvtest::MakeDocument();
    int kind = 0;
    if (path.empty() || OpenTvdFile(Utf8ToWide(path.string()), d.get(), false, kind) != 0 || !d->sheet) return nullptr;
    // As the program and the development tool have it once the document is open.
    d->sheet->UpdateBounds(true);
    ClassifyPatternEdges(d->sheet, d.get());
    doc = std::move(d);
  }
  return doc.get();
}

// A document named on the command line, read once as ScaleDoc reads its own.
PMdoc* FileDoc(const std::filesystem::path& path) {
  static std::map<std::filesystem::path, std::unique_ptr<PMdoc>> docs;
  std::unique_ptr<PMdoc>& doc = docs[path];
  if (!doc) {
    SetSettingsToDefaults();
    auto d = tvtest::MakeDocument();
    int kind = 0;
    if (OpenTvdFile(Utf8ToWide(path.string()), d.get(), false, kind) != 0 || !d->sheet) return nullptr;
    d->sheet->UpdateBounds(true);
    ClassifyPatternEdges(d->sheet, d.get());
    doc = std::move(d);
  }
  return doc.get();
}

void DocCounters(benchmark::State& state, const PMdoc& doc) {
  std::size_t faces = 0;
  for (const TKpart* part : doc.sheet->parts) faces += part->faces.size();
  state.counters["faces"] = double(faces);
  state.counters["parts"] = double(doc.sheet->parts.size());
}

void ScaleCounters(benchmark::State& state, const PMdoc& doc) {
  DocCounters(state, doc);
  state.SetLabel(scaledocs::FileName(scaledocs::Which(state.range(0))));
}

void BM_PatternGridScale(benchmark::State& state) {
  PMdoc* doc = ScaleDoc(int(state.range(0)));
  if (!doc) return state.SkipWithError("the document could not be read");
  for (auto _ : state) {
    PatternGrid grid(*doc->sheet);
    benchmark::DoNotOptimize(&grid);
  }
  ScaleCounters(state, *doc);
}
BENCHMARK(BM_PatternGridScale)->DenseRange(0, scaledocs::kCount - 1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The flap outlines of the whole sheet clipped once; the number of pieces kept.
std::size_t ClipWholeSheet(benchmark::State& state, PMdoc* doc) {
  tvtest::InstalledDocument installed(doc);
  std::size_t pieces = 0;
  for (auto _ : state) {
    ClippedFlapLines lines;
    doc->sheet->CollectClippedFlapLines(lines, doc);
    pieces = 0;
    for (const auto& [part, kept] : lines.byPart) pieces += kept.size();
  }
  return pieces;
}

void BM_ClipFlapLinesScale(benchmark::State& state) {
  PMdoc* doc = ScaleDoc(int(state.range(0)));
  if (!doc) return state.SkipWithError("the document could not be read");
  const double k = double(state.range(1));
  if (k != 1) doc->sheet->Scale(k, true, true, doc);
  const std::size_t pieces = ClipWholeSheet(state, doc);
  if (k != 1) doc->sheet->Scale(1 / k, true, true, doc);
  ScaleCounters(state, *doc);
  state.counters["pieces"] = double(pieces);
}
BENCHMARK(BM_ClipFlapLinesScale)
    ->Args({scaledocs::kStrips, 1})
    ->Args({scaledocs::kGores25, 1})
    ->Args({scaledocs::kGores100, 1})
    ->Args({scaledocs::kTiny, 1})
    ->Args({scaledocs::kTiny, 10})
    ->Args({scaledocs::kTiny, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_PatternGridFile(benchmark::State& state, const std::filesystem::path& path) {
  PMdoc* doc = FileDoc(path);
  if (!doc) return state.SkipWithError("the document could not be read");
  for (auto _ : state) {
    PatternGrid grid(*doc->sheet);
    benchmark::DoNotOptimize(&grid);
  }
  DocCounters(state, *doc);
}

void BM_ClipFlapLinesFile(benchmark::State& state, const std::filesystem::path& path) {
  PMdoc* doc = FileDoc(path);
  if (!doc) return state.SkipWithError("the document could not be read");
  const std::size_t pieces = ClipWholeSheet(state, doc);
  DocCounters(state, *doc);
  state.counters["pieces"] = double(pieces);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    const std::string name = path.filename().string();
    benchmark::RegisterBenchmark(("BM_PatternGridFile/" + name).c_str(), BM_PatternGridFile, path)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(("BM_ClipFlapLinesFile/" + name).c_str(), BM_ClipFlapLinesFile, path)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

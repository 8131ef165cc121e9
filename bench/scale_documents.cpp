// Makes the documents of the size of real work (bench/ScaleDocuments.h) and reports what each
// holds once read back: faces, parts, sides of edges carrying a flap and pages. The time is that of reading the file
// (the first run of a folder also cuts, unfolds, lays out and writes it, untimed).
//
//   TV_BENCH_DOCUMENTS=/path/to/folder bench_scale_documents
//
// leaves the documents in that folder for the benchmarks that open, draw, print or export them.

#include <benchmark/benchmark.h>

#include <memory>

#include "ScaleDocuments.h"
#include "core/Settings.h"
#include "docformat/OpenTvdFile.h"

namespace {

void BM_ScaleDocument(benchmark::State& state) {
  SetSettingsToDefaults();
  const auto which = static_cast<scaledocs::Which>(state.range(0));
  const std::filesystem::path path = scaledocs::ScaleDocumentFile(which);
  if (path.empty()) {
    state.SkipWithError("the document could not be made");
    return;
  }
  std::size_t faces = 0, parts = 0, flaps = 0;
  int pages = 0;
  for (auto _ : state) {
    auto doc = tvtest::MakeDocument();
    int kind = 0;
    if (OpenTvdFile(Utf8ToWide(path.string()), doc.get(), false, kind) != 0 || !doc->sheet) {
      state.SkipWithError("the document could not be read back");
      return;
    }
    state.PauseTiming();
    faces = parts = flaps = 0;
    for (PMobject* o : doc->model->objects) {
      faces += o->faces.size();
      for (PMface* f : o->faces)
        for (PMhalfedge* c : f->corners) flaps += c->flap.present ? 1 : 0;
    }
    parts = doc->sheet->parts.size();
    doc->UpdatePageCount(true);
    pages = doc->pageColumns * doc->pageRows;
    doc.reset();
    state.ResumeTiming();
  }
  state.SetLabel(path.string());
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["parts"] = static_cast<double>(parts);
  state.counters["flap_sides"] = static_cast<double>(flaps);
  state.counters["pages"] = pages;
}
BENCHMARK(BM_ScaleDocument)->DenseRange(0, scaledocs::kCount - 1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

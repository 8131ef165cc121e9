// Saving a sub-version 6 document of about 200,000 triangles with a full pattern: laying the
// bytes out alone, and the whole save, which also reads the bytes back and compares them with
// the document before it replaces the file.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/PMdoc.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "docformat/ReadBackCheck.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

constexpr int kFaces = 200000;

struct BenchDocument {
  BenchDocument() {
    path = std::filesystem::temp_directory_path() / ("tvd_write_bench_" + std::to_string(::getpid()) + ".tvd");
    doc = tvtest::MakeDocument();
    PMobject* grid = tvtest::AddWavyGridPattern(*doc, kFaces);
    faces = static_cast<int>(grid->faces.size());
  }
  ~BenchDocument() { std::filesystem::remove(path); }

  std::filesystem::path path;
  std::unique_ptr<PMdoc> doc;
  int faces = 0;
};

BenchDocument& Document() {
  static BenchDocument document;
  return document;
}

void BM_EncodeDocument(benchmark::State& state) {
  BenchDocument& d = Document();
  for (auto _ : state) {
    CSaverWorkInfoV4 saver(L"", d.doc.get());
    std::string bytes;
    if (!saver.Encode(bytes)) state.SkipWithError("not encoded");
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["faces"] = d.faces;
}

// The check alone: the bytes read into a scratch document and compared with the document.
void BM_CheckReadsBack(benchmark::State& state) {
  BenchDocument& d = Document();
  CSaverWorkInfoV4 saver(L"", d.doc.get());
  std::string bytes;
  if (!saver.Encode(bytes)) state.SkipWithError("not encoded");
  for (auto _ : state) {
    const std::string difference = tvd::CheckReadsBack(bytes, *d.doc);
    if (!difference.empty()) state.SkipWithError(difference.c_str());
  }
}

void BM_SaveDocumentCheckedByReading(benchmark::State& state) {
  BenchDocument& d = Document();
  for (auto _ : state) {
    std::string error;
    if (SaveWorkInfoV4(Utf8ToWide(d.path.string()), d.doc.get(), &error) != 0) state.SkipWithError(error.c_str());
  }
  state.counters["faces"] = d.faces;
}

}  // namespace

BENCHMARK(BM_EncodeDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CheckReadsBack)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveDocumentCheckedByReading)->Unit(benchmark::kMillisecond)->MinTime(2.0);

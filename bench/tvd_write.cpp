// Saving a sub-version 6 document of about 200,000 triangles with a full pattern: laying the
// bytes out alone, and the whole save, which also reads the bytes back and compares them with
// the document before it replaces the file. Then one face of 20,000 and 60,000 corners that goes
// round three vertices again and again, as one part: its pattern edges are stored in ring
// order in three groups of a third of the corners each (60,000 corners took 6 s when each
// comparison of that order searched the ring). Goal: time that grows with n log n.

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
#include "tests/docformat/ManyCornerDocument.h"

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

void BM_EncodeFaceRoundATriangle(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::unique_ptr<PMdoc> doc = tvdtest::FaceRoundATriangleDocument(n);
  for (auto _ : state) {
    CSaverWorkInfoV4 saver(L"", doc.get());
    std::string bytes;
    if (!saver.Encode(bytes)) state.SkipWithError("not encoded");
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetComplexityN(n);
}

void BM_SaveFaceRoundATriangle(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::unique_ptr<PMdoc> doc = tvdtest::FaceRoundATriangleDocument(n);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tvd_write_round_" + std::to_string(::getpid()) + ".tvd");
  for (auto _ : state) {
    std::string error;
    if (SaveWorkInfoV4(Utf8ToWide(path.string()), doc.get(), &error) != 0) state.SkipWithError(error.c_str());
  }
  std::filesystem::remove(path);
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_EncodeFaceRoundATriangle)->Arg(20000)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveFaceRoundATriangle)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EncodeDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CheckReadsBack)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveDocumentCheckedByReading)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Opening a sub-version 6 document of about 200,000 triangles with a full pattern, reader only.
// Goals: under 0.5 s, and no more than 4 times the time of reading the same file's bytes and
// inflating its images. The heap held by the loaded document is reported per face (goal: under
// 1.5 KB per triangle).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CLoaderWorkInfoV4.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "docformat/TvdLayout.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

constexpr int kFaces = 200000;

// The document file, written once per run.
class BenchDocument {
 public:
  BenchDocument() {
    path_ = std::filesystem::temp_directory_path() / ("tvd_read_bench_" + std::to_string(::getpid()) + ".tvd");
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    PMobject* grid = tvtest::AddWavyGridPattern(*doc, kFaces);
    faces_ = static_cast<int>(grid->faces.size());
    parts_ = static_cast<int>(doc->sheet->parts.size());
    if (SaveWorkInfoV4(Utf8ToWide(path_.string()), doc.get()) != 0) std::abort();
    bytes_ = std::filesystem::file_size(path_);
    // Where the image block lies: behind the material's name, colours and has-image flag.
    std::vector<std::uint8_t> bytes;
    tvd::ReadWholeFile(path(), bytes);
    for (std::size_t i = 0; i + 12 < bytes.size() && !imageOffset_; ++i) {
      if (bytes[i] != 0 || bytes[i + 1] != 2 || bytes[i + 4] != 0 || bytes[i + 5] != 2) continue;
      tvd::ByteReader in(bytes.data() + i, bytes.size() - i);
      std::vector<unsigned char> pixels;
      try {
        if (tvd::InflateImageBlock(in.ImageBlock(), pixels)) imageOffset_ = i;
      } catch (const tvd::FormatError&) {
      }
    }
    if (!imageOffset_) std::abort();
    // Counts of the records the reader makes, for the floor of the memory figure.
    edges_ = static_cast<int>(grid->edges.size());
    vertices_ = static_cast<int>(grid->vertices.size());
    for (TKpart* p : doc->sheet->parts) patternEdges_ += static_cast<int>(p->edges.size());
  }
  ~BenchDocument() { std::filesystem::remove(path_); }

  std::wstring path() const { return Utf8ToWide(path_.string()); }
  int faces() const { return faces_; }
  int parts() const { return parts_; }
  std::uintmax_t bytes() const { return bytes_; }
  std::size_t imageOffset() const { return imageOffset_; }
  int edges() const { return edges_; }
  int vertices() const { return vertices_; }
  int patternEdges() const { return patternEdges_; }

 private:
  std::filesystem::path path_;
  int faces_ = 0;
  int parts_ = 0;
  std::uintmax_t bytes_ = 0;
  std::size_t imageOffset_ = 0;
  int edges_ = 0, vertices_ = 0, patternEdges_ = 0;
};

BenchDocument& Document() {
  static BenchDocument document;
  return document;
}

void BM_ReadDocument(benchmark::State& state) {
  BenchDocument& d = Document();
  for (auto _ : state) {
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    if (LoadWorkInfoV4(d.path(), doc.get(), false) != 0) state.SkipWithError("read failed");
    state.PauseTiming();
    doc.reset();  // freeing the document is not part of opening it
    state.ResumeTiming();
  }
  state.counters["faces"] = d.faces();
  state.counters["parts"] = d.parts();
  state.counters["file_MB"] = static_cast<double>(d.bytes()) / 1e6;
}

// The floor: reading the file's bytes into memory and inflating its image block.
void BM_ReadAndInflateBytes(benchmark::State& state) {
  BenchDocument& d = Document();
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes;
    if (!tvd::ReadWholeFile(d.path(), bytes) || bytes.size() < d.imageOffset()) state.SkipWithError("read failed");
    tvd::ByteReader in(bytes.data() + d.imageOffset(), bytes.size() - d.imageOffset());
    std::vector<unsigned char> pixels;
    if (!tvd::InflateImageBlock(in.ImageBlock(), pixels)) state.SkipWithError("image not inflated");
    benchmark::DoNotOptimize(pixels.data());
  }
}

// The heap the loaded document holds, per face.
void BM_LoadedDocumentMemory(benchmark::State& state) {
  BenchDocument& d = Document();
  double perFace = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    if (LoadWorkInfoV4(d.path(), doc.get(), false) != 0) state.SkipWithError("read failed");
    const std::size_t after = mallinfo2().uordblks;
    perFace = static_cast<double>(after - before) / d.faces();
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_face"] = perFace;
  // The records' own sizes (without allocator overhead or list storage), per face.
  const double floor = (static_cast<double>(d.faces()) * (sizeof(PMface) + 3 * sizeof(PMhalfedge)) +
                        static_cast<double>(d.edges()) * sizeof(PMedge) +
                        static_cast<double>(d.vertices()) * sizeof(PMvertex) +
                        static_cast<double>(d.patternEdges()) * sizeof(TKedge)) /
                       d.faces();
  state.counters["record_floor_per_face"] = floor;
}

}  // namespace

BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadAndInflateBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadedDocumentMemory)->Unit(benchmark::kMillisecond)->Iterations(2);

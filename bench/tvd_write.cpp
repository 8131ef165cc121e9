// Saving a sub-version 6 document of about 200,000 triangles with a full pattern: laying the
// bytes out alone, and the whole save, which also reads the bytes back and compares them with
// the document before it replaces the file.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/PMdoc.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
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
    const int n = static_cast<int>(std::ceil(std::sqrt(kFaces / 2.0)));
    PMobject* grid = tvtest::AddTriangleGrid(*doc->model, n, 1.0);
    for (PMvertex* v : grid->vertices) v->z = 0.3 * std::sin(v->x * 0.37) * std::cos(v->y * 0.23);
    const int m = tvtest::AddMaterial(*doc->model, L"texture");
    auto* image = new RGBImage(512, 512);
    for (std::size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = static_cast<unsigned char>((i * 7) ^ (i >> 9));
    doc->model->materials[m]->SetImage(image);
    tvtest::FinishModel(*doc->model);
    std::vector<int> partOfFace(grid->faces.size());
    for (std::size_t i = 0; i < partOfFace.size(); ++i) partOfFace[i] = static_cast<int>(i / (2 * n));
    tvtest::LayOutObject(*doc, grid, partOfFace, tvtest::PlanarLayout(5.0));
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

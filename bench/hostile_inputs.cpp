// Hostile inputs outside the importers:
//  - a texture picture of 20,000 x 20,000 pixels in one colour (a PNG of about a megabyte),
//    loaded into a material as every importer loads its textures: reduced to 11,585 x 11,585
//    while decoded. Goal: within 3 s and a peak of the picture kept (403 MB) + 300 MB (it was
//    decoded whole and copied: about 9 s and 2.4 GB). "peak_MB" is the largest resident size
//    of the process so far; run the benchmark alone (--benchmark_filter) for the figure of this
//    picture, and time a whole command for a fresh process (bench_texture_pictures has the
//    other hostile pictures);
//  - a document whose one face has N corners, with its pattern (one part): opened, and saved
//    (which reads the bytes back to check them), N = 10,000 to 100,000. Goal: time that grows
//    with N, not N² (100,000 corners took 9.4 s to open);
//  - the files of one face of N corners that each generation of the format may hold (round N
//    vertices in sub-versions 6 and 5, back and forth between two vertices, and both in the text
//    generation), read from memory, N = 10,000 to 100,000; and a face of N corners round a
//    triangle saved and read back. Goal as above: these are the sizes the tests leave to this
//    benchmark (the tests read them at 4,000 corners).

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/PMdoc.h"
#include "core/material/PMmaterial.h"
#include "docformat/CSaverWorkInfoV3.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "docformat/OpenTvdFile.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/UiRecorder.h"
#include "tests/core/material_test_pictures.h"
#include "tests/docformat/ManyCornerDocument.h"

namespace {

const std::filesystem::path& Folder() {
  static TempFolder folder("bench_hostile_inputs");
  return folder.path();
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_HugeTexturePicture(benchmark::State& state) {
  const std::filesystem::path path = Folder() / "huge.png";
  if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary) << tvtest::OneColourPng(20000, 20000, 200, 100, 50);
  ScopedUiRecorder ui;
  int width = 0;
  for (auto _ : state) {
    PMmaterial material;
    material.LoadTextureFile(Utf8ToWide(path.string()));
    width = material.sourceImage ? material.sourceImage->width : -1;
    benchmark::DoNotOptimize(width);
  }
  state.counters["kept_width"] = width;
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
}
BENCHMARK(BM_HugeTexturePicture)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenFaceOfManyCorners(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::wstring path = Utf8ToWide((Folder() / ("corners" + std::to_string(n) + ".tvd")).string());
  {
    std::unique_ptr<PMdoc> doc = tvdtest::FaceOfManyCornersDocument(n);
    if (SaveWorkInfoV4(path, doc.get()) != 0) {
      state.SkipWithError("not written");
      return;
    }
  }
  for (auto _ : state) {
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    int kind = 0;
    if (OpenTvdFile(path, doc.get(), false, kind) != 0) state.SkipWithError("not read");
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_OpenFaceOfManyCorners)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SaveFaceOfManyCorners(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::wstring path = Utf8ToWide((Folder() / "saved.tvd").string());
  std::unique_ptr<PMdoc> doc = tvdtest::FaceOfManyCornersDocument(n);
  for (auto _ : state) {
    if (SaveWorkInfoV4(path, doc.get()) != 0) state.SkipWithError("not written");
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_SaveFaceOfManyCorners)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Argument 0: which file of HostileManyCornerDocuments; argument 1: its corners.
void BM_ReadManyCornerFile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(1));
  const std::vector<tvdtest::HostileDocument> files = tvdtest::HostileManyCornerDocuments(n);
  const tvdtest::HostileDocument& file = files.at(static_cast<std::size_t>(state.range(0)));
  state.SetLabel(file.name);
  ScopedUiRecorder ui;
  for (auto _ : state) {
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    int kind = 0;
    const int result = OpenTvdFromMemory(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size(),
                                         doc.get(), false, kind, nullptr);
    if (result != file.result) state.SkipWithError("read otherwise than the tests expect");
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ReadManyCornerFile)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {10000, 30000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Saved in sub-version 6 or 5 (argument 0), then read back as the tests do.
void BM_SaveAndReadFaceRoundATriangle(benchmark::State& state) {
  const int subVersion = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const std::wstring path = Utf8ToWide((Folder() / "triangle.tvd").string());
  std::unique_ptr<PMdoc> doc = tvdtest::FaceRoundATriangleDocument(n);
  ScopedUiRecorder ui;
  for (auto _ : state) {
    const int saved = subVersion == 6 ? SaveWorkInfoV4(path, doc.get()) : SaveWorkInfoV3(path, doc.get(), 5);
    std::unique_ptr<PMdoc> back = tvtest::MakeDocument();
    int kind = 0;
    if (saved != 0 || OpenTvdFile(path, back.get(), true, kind) != 0) state.SkipWithError("not written or not read");
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_SaveAndReadFaceRoundATriangle)
    ->ArgsProduct({{6, 5}, {10000, 30000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

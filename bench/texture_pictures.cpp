// Texture pictures as the importers load them:
//  - hostile pictures: small files announcing large pictures, and large pictures whose rows
//    are all there (a 1.2 MB deflate TIFF of 20,000 x 20,000, a progressive JPEG of 20,000 x
//    20,000 announced in 256 KB, one of 16,384 x 8,192 in 1 KB, a run-length BMP of 11,000 x
//    11,000 in 1 KB, a GIF of 11,000 x 11,000 in 40 bytes, a one-bit PNG of 1,000,000 x 8,000).
//    Goal: each loaded within 3 s with a peak of at most the picture kept (3 bytes a pixel) +
//    300 MB, or refused within 1 s;
//  - an 8000 x 8000 and an 8192 x 8192 PNG named by 1, 2 and 4 materials of one OBJ model, read
//    through the import road (which decodes each picture file once). Goal: 4 materials within
//    1.3 times the time and memory of one.
// "peak_MB" is the largest resident size of the process so far: run one benchmark alone
// (--benchmark_filter) for its figure. TV_BENCH_PICTURE_DIR=<folder> keeps the files (the
// pictures and an OBJ + MTL naming each, model-<picture>.obj, and sheet-<side>-<n>.obj naming
// the side x side sheet from n materials) there, to time a whole import in a fresh process with
// `tvdtool import`.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "core/PMdoc.h"
#include "core/material/PMmaterial.h"
#include "core/material/TextureLoadScope.h"
#include "core/mesh/PMmodel.h"
#include "importers/ReadModelFile.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/UiRecorder.h"
#include "tests/core/material_test_pictures.h"

namespace {

const std::filesystem::path& Folder() {
  static TempFolder temp("bench_texture_pictures");
  static const std::filesystem::path kept = BenchFilesFolder(temp, "TV_BENCH_PICTURE_DIR");
  return kept;
}

void WriteOnce(const std::filesystem::path& p, const std::function<std::string()>& bytes) {
  if (!std::filesystem::exists(p)) std::ofstream(p, std::ios::binary) << bytes();
}

// A textured square whose material library gives `materials` materials, each naming `picture`.
std::filesystem::path ModelNaming(const std::string& stem, const std::string& picture, int materials) {
  const std::filesystem::path obj = Folder() / (stem + ".obj");
  std::string mtl, faces;
  for (int i = 0; i < materials; ++i) {
    mtl += "newmtl m" + std::to_string(i) + "\nKd 1 1 1\nmap_Kd " + picture + "\n";
    faces += "usemtl m" + std::to_string(i) + "\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
  }
  std::ofstream(Folder() / (stem + ".mtl"), std::ios::binary) << mtl;
  std::ofstream(obj, std::ios::binary) << "mtllib " << stem << ".mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                       << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n" << faces;
  return obj;
}

struct Hostile {
  const char* name;
  std::function<std::string()> bytes;
};

const std::vector<Hostile>& HostileFiles() {
  static const std::vector<Hostile> files = {
      {"deflate-20000.tif", [] { return tvtest::OneColourDeflateTiff(20000, 20000, 200, 100, 50); }},
      {"progressive-20000.jpg",
       [] { return tvtest::JpegPadded(tvtest::JpegAnnouncing(tvtest::SmallPatternJpeg(true), 20000, 20000), 256 << 10); }},
      {"baseline-20000.jpg", [] { return tvtest::JpegAnnouncing(tvtest::SmallPatternJpeg(false), 20000, 20000); }},
      {"progressive-16384x8192.jpg", [] { return tvtest::JpegAnnouncing(tvtest::SmallPatternJpeg(true), 16384, 8192); }},
      {"rle-11000.bmp",
       [] { return tvtest::BmpFile(11000, 11000, 8, 1, {{0, 0, 0}, {9, 9, 9}}, tvtest::SparseRle8(200, 50, 3)); }},
      {"screen-11000.gif",
       [] {
         tvtest::GifFrame frame;
         frame.width = frame.height = 11000;
         frame.minimum = 2;
         frame.indices = {1, 1, 1, 1, 1};
         return tvtest::GifFile(11000, 11000, {{0, 0, 0}, {9, 9, 9}}, frame);
       }},
      {"onebit-1000000x8000.png",
       [] {
         const std::string row = std::string(1, '\0') + std::string(125000, '\xAA');
         return tvtest::RepeatedRowPng(1000000, 8000, 1, 0, row, 8000);
       }},
      {"onecolour-20000.png", [] { return tvtest::OneColourPng(20000, 20000, 200, 100, 50); }},
  };
  return files;
}

void BM_HostilePicture(benchmark::State& state) {
  const Hostile& file = HostileFiles()[static_cast<std::size_t>(state.range(0))];
  const std::filesystem::path path = Folder() / file.name;
  WriteOnce(path, file.bytes);
  ModelNaming(std::string("model-") + file.name, file.name, 1);
  ScopedUiRecorder ui;
  int width = 0, height = 0;
  for (auto _ : state) {
    PMmaterial material;
    material.LoadTextureFile(Utf8ToWide(path.string()));
    width = material.sourceImage ? material.sourceImage->width : -1;
    height = material.sourceImage ? material.sourceImage->height : -1;
    benchmark::DoNotOptimize(width);
  }
  state.SetLabel(file.name);
  state.counters["kept_width"] = width;
  state.counters["kept_height"] = height;
  state.counters["kept_MB"] = width > 0 ? static_cast<double>(width) * height * 3 / (1 << 20) : 0;
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(path)) / 1024;
}
BENCHMARK(BM_HostilePicture)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(1);

// A side x side picture of noise-like colours, as a photograph compresses: 8-bit RGB, deflate.
std::filesystem::path Sheet(int side) {
  const std::filesystem::path p = Folder() / ("sheet-" + std::to_string(side) + ".png");
  if (!std::filesystem::exists(p)) {
    std::uint32_t state = 12345;
    WriteRgbPng(p, side, side, [&](int y, unsigned char* row) {
      for (int x = 0; x < side; ++x) {
        state = state * 1664525u + 1013904223u;
        row[3 * x] = static_cast<unsigned char>((x + y) / 32 + (state >> 29));
        row[3 * x + 1] = static_cast<unsigned char>(x / 16 + (state >> 28));
        row[3 * x + 2] = static_cast<unsigned char>(y / 16 + (state >> 27));
      }
    });
  }
  return p;
}

// The import road on a model whose n materials name one picture of side x side.
void BM_SheetNamedByMaterials(benchmark::State& state) {
  const int materials = static_cast<int>(state.range(0));
  const int side = static_cast<int>(state.range(1));
  const std::filesystem::path obj = ModelNaming("sheet-" + std::to_string(side) + "-" + std::to_string(materials),
                                                Sheet(side).filename().string(), materials);
  ScopedUiRecorder ui;
  std::size_t withImage = 0;
  for (auto _ : state) {
    ModelReadResult read = ReadModelFile(Utf8ToWide(obj.string()));
    if (!read.doc) {
      state.SkipWithError("not imported");
      return;
    }
    withImage = 0;
    for (PMmaterial* m : read.doc->model->materials) withImage += m->HasSourceImage() ? 1 : 0;
  }
  state.counters["materials_with_image"] = static_cast<double>(withImage);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_SheetNamedByMaterials)->ArgsProduct({{1, 2, 4}, {8000, 8192}})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

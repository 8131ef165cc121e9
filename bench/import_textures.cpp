// Memory and time of a model with many textures: an OBJ whose 200 materials each name a PNG of
// their own of 1024 x 1024 (209,715,200 texture pixels), read through the import road; then the
// same model unfolded and saved as a document, opened again (its pictures come from the
// document's image blocks). Goal for the import: within 300 MB + 3 bytes a texture pixel (929 MB
// here) and 2 s + 20 ns a texture pixel (6.2 s); the same with 200 pictures of 2048 x 2048. The pictures are kept once as decoded; the forms
// OpenGL takes of them are made when a view draws them.
//
// "peak_MB" is the largest resident size of the process so far: run one benchmark alone
// (--benchmark_filter) for its figure. TV_BENCH_TEXTURE_DIR=<folder> keeps the files there
// (textures-<n>-<side>.obj with its pictures, and textures-<n>-<side>.tvd) to time the import or
// the opening in a fresh process with `tvdtool import` or `tvdtool info`.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "core/PMdoc.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMmodel.h"
#include "core/unfold/CUnfolder.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "docformat/OpenTvdFile.h"
#include "importers/ReadModelFile.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/UiRecorder.h"

namespace {

const std::filesystem::path& Folder() {
  static TempFolder temp("bench_import_textures");
  static const std::filesystem::path kept = BenchFilesFolder(temp, "TV_BENCH_TEXTURE_DIR");
  return kept;
}

// A side x side 8-bit RGB picture, its own for each `seed`: colour ramps with a little noise, as a
// painted texture compresses.
void WritePicture(const std::filesystem::path& p, int side, std::uint32_t seed) {
  std::uint32_t state = seed * 2654435761u + 1;
  WriteRgbPng(p, side, side, [&](int y, unsigned char* row) {
    for (int x = 0; x < side; ++x) {
      state = state * 1664525u + 1013904223u;
      row[3 * x] = static_cast<unsigned char>((x + y + seed) / 8 + (state >> 30));
      row[3 * x + 1] = static_cast<unsigned char>(x / 4 + seed);
      row[3 * x + 2] = static_cast<unsigned char>(y / 4 + (state >> 31));
    }
  });
}

// A strip of `materials` textured squares, each square's material naming a picture of its own.
std::filesystem::path TexturedModel(int materials, int side) {
  const std::string stem = "textures-" + std::to_string(materials) + "-" + std::to_string(side);
  const std::filesystem::path obj = Folder() / (stem + ".obj");
  if (std::filesystem::exists(obj)) return obj;
  std::string mtl, body = "mtllib " + stem + ".mtl\n";
  for (int i = 0; i < materials; ++i) {
    const std::string picture = stem + "-" + std::to_string(i) + ".png";
    WritePicture(Folder() / picture, side, static_cast<std::uint32_t>(i));
    mtl += "newmtl m" + std::to_string(i) + "\nKd 1 1 1\nmap_Kd " + picture + "\n";
    for (int k : {0, 1}) body += "v " + std::to_string(i + k) + " 0 0\nv " + std::to_string(i + k) + " 1 0\n";
    const int v = 4 * i + 1;
    body += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl m" + std::to_string(i) + "\n";
    body += "f " + std::to_string(v) + "/" + std::to_string(v) + " " + std::to_string(v + 2) + "/" +
            std::to_string(v + 1) + " " + std::to_string(v + 3) + "/" + std::to_string(v + 2) + " " +
            std::to_string(v + 1) + "/" + std::to_string(v + 3) + "\n";
  }
  std::ofstream(Folder() / (stem + ".mtl"), std::ios::binary) << mtl;
  std::ofstream(obj, std::ios::binary) << body;
  return obj;
}

// The same model unfolded and saved as a document.
std::filesystem::path TexturedDocument(int materials, int side) {
  const std::filesystem::path tvd = Folder() / ("textures-" + std::to_string(materials) + "-" + std::to_string(side) + ".tvd");
  if (std::filesystem::exists(tvd)) return tvd;
  ModelReadResult read = ReadModelFile(Utf8ToWide(TexturedModel(materials, side).string()));
  if (!read.doc || !UnfoldDocument(*read.doc)) return {};
  if (SaveWorkInfoV4(Utf8ToWide(tvd.string()), read.doc.get()) != 0) return {};
  return tvd;
}

void Count(benchmark::State& state, const PMdoc* doc, int side) {
  std::size_t withImage = 0, glImagesMade = 0;
  if (doc)
    for (const PMmaterial* m : doc->model->materials) {
      withImage += m->HasSourceImage() ? 1 : 0;
      glImagesMade += m->glImage.made() ? 1 : 0;
    }
  state.counters["materials_with_image"] = static_cast<double>(withImage);
  state.counters["gl_images_made"] = static_cast<double>(glImagesMade);
  state.counters["texture_pixels_M"] = static_cast<double>(withImage) * side * side / 1e6;
  state.counters["peak_MB"] = PeakMegabytes();
}

// args: materials, picture side.
void BM_ImportTexturedModel(benchmark::State& state) {
  const int materials = static_cast<int>(state.range(0)), side = static_cast<int>(state.range(1));
  const std::filesystem::path obj = TexturedModel(materials, side);
  ScopedUiRecorder ui;
  std::unique_ptr<PMdoc> doc;
  for (auto _ : state) {
    doc.reset();
    ModelReadResult read = ReadModelFile(Utf8ToWide(obj.string()));
    if (!read.doc) {
      state.SkipWithError("not imported");
      return;
    }
    doc = std::move(read.doc);
  }
  Count(state, doc.get(), side);
}
// 200 pictures of 1024 and of 2048 a side (839 M pixels; goal 18.8 s and 2.8 GB), which a bound of
// the texture pixels that follows the machine's memory keeps on a machine of 8 GB.
BENCHMARK(BM_ImportTexturedModel)->Args({200, 1024})->Args({200, 2048})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_OpenTexturedDocument(benchmark::State& state) {
  const int materials = static_cast<int>(state.range(0)), side = static_cast<int>(state.range(1));
  ScopedUiRecorder ui;
  const std::filesystem::path tvd = TexturedDocument(materials, side);
  if (tvd.empty()) {
    state.SkipWithError("no document");
    return;
  }
  // Without the import that made the document: the figure is the opening's.
  const double before = PeakMegabytes();
  std::unique_ptr<PMdoc> doc;
  for (auto _ : state) {
    doc = tvtest::MakeDocument();
    int kind = 0;
    std::string failure;
    if (OpenTvdFile(Utf8ToWide(tvd.string()), doc.get(), false, kind, &failure) != 0) {
      state.SkipWithError(("not opened: " + failure).c_str());
      return;
    }
  }
  Count(state, doc.get(), side);
  state.counters["peak_MB_before_opening"] = before;
}
BENCHMARK(BM_OpenTexturedDocument)->Args({200, 1024})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// One 5000 x 5000 tile of the tiled pattern bitmap export: rendering the pattern into it, and
// writing it as BMP and as PNG (turning the pixels into packed rows, encoding, writing the
// file). The tiled export spends this per tile.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKsheet.h"
#include "output/PatternBitmap.h"
#include "output/PatternBitmapFiles.h"
#include "output/PatternRenderer.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "platform/gdi/Bitmap.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

constexpr int kTile = 5000;

struct BenchDoc {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  std::unique_ptr<tvtest::InstalledDocument> installed;
  SheetBox box;

  BenchDoc() {
    SetSettingsToDefaults();
    installed = std::make_unique<tvtest::InstalledDocument>(doc.get());
    // A strip of 16 squares of 10 mm in one part: 160 x 10 mm.
    PMobject* strip = tvtest::AddOpenStrip(*doc->model, 16);
    tvtest::LayOutObject(*doc, strip, std::vector<int>(16, 0), tvtest::PlanarLayout(10, 10, 30));
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet);
    box = *PatternBitmapBox(*doc);
  }
};

void BM_RenderTile(benchmark::State& state) {
  BenchDoc b;
  const double s = kTile / b.box.height;  // the tile filled by the strip's height
  PatternRenderer renderer(b.doc.get());
  std::optional<gdi::Bitmap> bitmap = gdi::Bitmap::Create(kTile, kTile);
  for (auto _ : state) {
    renderer.RenderToBitmap(*bitmap, s, b.box.x, b.box.y, true, true);
    benchmark::DoNotOptimize(bitmap->GetPixel(kTile / 2, kTile / 2));
  }
  renderer.Clear();
}
BENCHMARK(BM_RenderTile)->Unit(benchmark::kMillisecond);

void BM_SaveTile(benchmark::State& state, const char* name) {
  BenchDoc b;
  TempFolder dir("bench_bitmap_export");
  const std::wstring path = Utf8ToWide((dir.path() / name).string());
  const double s = kTile / b.box.height;
  PatternRenderer renderer(b.doc.get());
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<gdi::Bitmap> bitmap = gdi::Bitmap::Create(kTile, kTile);
    renderer.RenderToBitmap(*bitmap, s, b.box.x, b.box.y, true, true);
    state.ResumeTiming();
    if (!SaveBitmapByExtension(*bitmap, path)) state.SkipWithError("not written");
  }
  renderer.Clear();
}
BENCHMARK_CAPTURE(BM_SaveTile, bmp, "tile.bmp")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_SaveTile, png, "tile.png")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

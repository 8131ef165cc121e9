// Costs of the drawing layer's operations that page rendering repeats most: labels at many
// angles, one-pixel pen lines, and long anti-aliased dashed paths, on an A4 page at 300 dpi.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/CairoDrawContext.h"

namespace {

// One 2480 x 3508 bitmap, A4 at 300 dpi (210 and 297 mm times 300 / 25.4), is made on first use.
// It is shared by every benchmark here, so their drawings pile up on it.
gdi::Bitmap& Page() {
  static gdi::Bitmap page = *gdi::Bitmap::Create(2480, 3508);
  return page;
}

void Labels(benchmark::State& state, bool rotated) {
  gdi::CairoDrawContext dc(Page(), gdi::DeviceCaps{300, 300, 0, 0});
  dc.SetBkMode(gdi::BkMode::Transparent);
  int i = 0;
  for (auto _ : state) {
    // Rotated labels step the third font field by 37 modulo 3600; for example, i = 100 gives 3700
    // % 3600 = 100.
    gdi::FontSpec font{L"Arial", -25, rotated ? (i * 37) % 3600 : 0, 400};
    dc.SetFont(font);
    const std::wstring text = L"m" + std::to_wstring(i % 180);
    const gdi::Size size = dc.GetTextExtent(text);
    // The modulo keeps every label within a 2400 x 3400 area of the page.
    dc.TextOut((i * 13) % 2400, (i * 7) % 3400 + size.cy, text);
    ++i;
  }
}

void BM_UprightLabel(benchmark::State& state) { Labels(state, false); }
void BM_RotatedLabel(benchmark::State& state) { Labels(state, true); }

void BM_PenLine(benchmark::State& state) {
  gdi::CairoDrawContext dc(Page(), gdi::DeviceCaps{300, 300, 0, 0});
  int i = 0;
  for (auto _ : state) {
    // A new pen is set for every line, with its red channel cycling from 0 to 255.
    dc.SetPen(gdi::Pen::Solid(2, gdi::Rgb(i % 256, 0, 0)));
    dc.MoveTo((i * 13) % 2400, (i * 7) % 3400);
    dc.LineTo((i * 13) % 2400 + 50, (i * 7) % 3400 + 30);
    ++i;
  }
}

void BM_DashedPath1000Segments(benchmark::State& state) {
  gdi::CairoDrawContext dc(Page(), gdi::DeviceCaps{300, 300, 0, 0});
  dc.SetSmoothing(gdi::Smoothing::AntiAlias);
  gdi::Path path;
  // MoveTo before each segment makes 1000 separate one-segment subpaths rather than one joined
  // line.
  for (int i = 0; i < 1000; ++i) {
    path.MoveTo({double((i * 13) % 2400), double((i * 7) % 3400)});
    path.LineTo({(i * 13) % 2400 + 50.5, (i * 7) % 3400 + 30.25});
  }
  gdi::StrokeStyle style;
  style.width = 0.6;
  style.join = gdi::LineJoin::Round;
  style.dashPattern = {4, 2};
  // The path and style are built once, so only the stroking is timed.
  for (auto _ : state) dc.StrokePath(path, style);
}

}  // namespace

BENCHMARK(BM_UprightLabel);
BENCHMARK(BM_RotatedLabel);
BENCHMARK(BM_PenLine);
BENCHMARK(BM_DashedPath1000Segments);

// "tvdtool png FILE PAGE DPI OUT.png": renders page PAGE (1-based, of the page list the print
// would use) of a document through PatternRenderer::RenderToBitmap, with faces, lines, texts
// and edge labels, at DPI dots per inch, and writes it as a PNG file. For looking at pages
// and for timing them.

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "core/PMdoc.h"
#include "output/PageList.h"
#include "output/PatternRenderer.h"
#include "platform/AtomicFile.h"
#include "platform/gdi/Bitmap.h"
#include "tools/tvdtool/ExportDocument.h"

namespace tvdtool {

namespace {

bool ParseInt(const char* text, int& value) {
  const std::string s(text);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

bool ParseDouble(const char* text, double& value) {
  const std::string s(text);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

int RunPng(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tvdtool png FILE PAGE DPI OUT.png\n";
    return 2;
  }
  int page = 0;
  double dpi = 0;
  if (!ParseInt(argv[1], page) || page < 1) {
    std::cerr << "tvdtool png: PAGE must be a page number from 1\n";
    return 2;
  }
  if (!ParseDouble(argv[2], dpi) || !(dpi > 0) || dpi > 100000) {
    std::cerr << "tvdtool png: DPI must be a number above 0\n";
    return 2;
  }

  ExportDocument opened;
  if (!opened.Open("png", argv[0], false)) return 1;
  PMdoc* doc = opened.get();

  BuildPrintPageList(doc);
  if (page > g_printPageCount) {
    std::cerr << "tvdtool png: the document has " << g_printPageCount << " page(s)\n";
    return 1;
  }
  const PrintPageCell cell = GetPrintPagePosition(page);
  const PageRect rect = PrintablePageRect(*doc, cell.column, cell.row);
  const double widthMM = rect.x1 - rect.x0, heightMM = rect.y1 - rect.y0;
  if (!(widthMM > 0) || !(heightMM > 0)) {
    std::cerr << "tvdtool png: the paper has no printable area\n";
    return 1;
  }

  // A bitmap beyond what one image may hold is not attempted: the resolution is lowered
  // until the page fits, and the user is told.
  double s = dpi / 25.4;
  const double maxSide = gdi::Bitmap::kMaxSide;
  const double maxPixels = double(gdi::Bitmap::kMaxBytes) / 4;
  double k = std::min({1.0, maxSide / (widthMM * s), maxSide / (heightMM * s)});
  if (widthMM * s * k * heightMM * s * k > maxPixels)
    k = std::sqrt(maxPixels / (widthMM * s * heightMM * s));
  if (k < 1.0) {
    s *= k * 0.999;
    std::cerr << "tvdtool png: page too large at " << dpi << " dpi; rendered at " << s * 25.4
              << " dpi\n";
  }
  const int width = std::max(1, int(std::lround(widthMM * s)));
  const int height = std::max(1, int(std::lround(heightMM * s)));
  std::optional<gdi::Bitmap> bitmap = gdi::Bitmap::Create(width, height);
  if (!bitmap) {
    std::cerr << "tvdtool png: no memory for a " << width << " x " << height << " bitmap\n";
    return 1;
  }

  PatternRenderer renderer(doc);
  // Only what can reach the page is prepared: the parts of the other pages are not clipped nor
  // joined.
  renderer.LimitToWindow(rect.x0, rect.y0, rect.x0 + width / s, rect.y0 + height / s);
  renderer.RenderToBitmap(*bitmap, s, rect.x0, rect.y0, true, true);
  renderer.Clear();

  std::string png;
  cairo_surface_flush(bitmap->Surface());
  if (cairo_surface_write_to_png_stream(bitmap->Surface(), AppendPng, &png) != CAIRO_STATUS_SUCCESS) {
    std::cerr << "tvdtool png: the image could not be encoded\n";
    return 1;
  }
  std::string error;
  if (!WriteFileAtomically(std::filesystem::path(argv[3]), png, &error)) {
    std::cerr << "tvdtool png: " << argv[3] << " could not be written: " << error << "\n";
    return 1;
  }
  std::cout << width << " x " << height << " pixels, page " << page << " of " << g_printPageCount
            << " (column " << cell.column << ", row " << cell.row << ")\n";
  // The page is written: the document (millions of records for a large pattern) is not taken
  // apart record by record, the system takes the process's memory back at once.
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(0);
}

}  // namespace tvdtool

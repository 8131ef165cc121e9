/*
 * Tests the print path. PlanPrintPage splits a page into tiles of a bitmap drawn at a reduced
 * resolution and stretched back over the page. PaintPrintPage draws one page through a draw
 * context. Here that context is a RecordingDrawContext that keeps every call for checking, or a
 * Cairo PDF context whose output pdftoppm turns back into pixels. PrintDoc sets the print globals
 * to a known state and adds one text element. Paint rebuilds the page list and clears the recorded
 * calls before each page.
 */
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "output/OutputOptions.h"
#include "output/PageList.h"
#include "output/PatternRenderer.h"
#include "platform/gdi/CairoDrawContext.h"
#include "platform/gdi/RecordingDrawContext.h"
#include "views/PatternOverlays.h"
#include "views/PatternViewFixture.h"
#include "views/PrintPagePainter.h"

namespace {

// Both resolutions set to dpi; the other two capability fields are zero.
gdi::DeviceCaps Dpi(int dpi) { return gdi::DeviceCaps{dpi, dpi, 0, 0}; }

TEST(PrintTilePlan, SizesTilesAndStretch) {
  struct Case {
    const char* name;
    int dpi;
    bool preview;
    int resolution;
    int width, height, tilesAcross, tilesDown, tileWidth;
    double ratio;
  };
  // At 600 dpi, 210 mm is 4960 device pixels. Resolution 1 halves that to 2480, and resolution 3
  // takes an eighth, 620, which is stretched back by 4960 / 620 = 8. At 1200 dpi the 9921 pixels
  // exceed the 8000 pixel tile width, so the page splits into 2 × 2 tiles. A preview uses the
  // screen's 96 dpi, giving 793 pixels.
  const Case cases[] = {
      {"600 dpi full", 600, false, 0, 4960, 7014, 1, 1, 4960, 1.0},
      {"1200 dpi full", 1200, false, 0, 9921, 14031, 2, 2, 8000, 1.0},
      {"600 dpi eighth", 600, false, 3, 620, 876, 1, 1, 620, 4960.0 / 620},
      {"600 dpi half", 600, false, 1, 2480, 3507, 1, 1, 2480, 2.0},
      {"preview at screen resolution", 600, true, 3, 793, 1122, 1, 1, 793, 4960.0 / 793},
      // 19842 x 28062 would keep 557 million pixels on the print surface: halved once.
      {"2400 dpi bounded", 2400, false, 0, 9921, 14031, 2, 2, 8000, 19842.0 / 9921},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PrintTilePlan plan = PlanPrintPage(210, 297, 1.0, Dpi(c.dpi), c.preview, Dpi(96), c.resolution);
    EXPECT_EQ(plan.width, c.width);
    EXPECT_EQ(plan.height, c.height);
    EXPECT_EQ(plan.tileWidth, c.tileWidth);
    EXPECT_DOUBLE_EQ(plan.ratio, c.ratio);
    // The page must be covered exactly by tilesAcross × tilesDown tiles.
    ASSERT_EQ(plan.tiles.size(), size_t(c.tilesAcross * c.tilesDown));
    EXPECT_LE(double(plan.width) * plan.height, kPrintMaxPagePixels);
    // Tiles meet edge to edge in device pixels: no rounding seams.
    for (const auto& t : plan.tiles) {
      // Each tile's destination is its bitmap position times the ratio, so neighbouring tiles
      // share edges exactly.
      EXPECT_DOUBLE_EQ(t.dest.x, t.x * plan.ratio);
      EXPECT_DOUBLE_EQ(t.dest.y, t.y * plan.ratio);
      EXPECT_DOUBLE_EQ(t.dest.width, plan.tileWidth * plan.ratio);
    }
  }
}

TEST(PrintTilePlan, TooSmallOrEmptyAreaPrintsBlank) {
  // A zero, negative or tiny printable width gives no tiles, so nothing is drawn.
  for (double pw : {0.0, -5.0, 0.05}) {
    const PrintTilePlan plan = PlanPrintPage(pw, 297, 1.0, Dpi(600), false, Dpi(96), 3);
    EXPECT_TRUE(plan.tiles.empty()) << pw;
  }
  // 2 mm at 72 dpi divided by 8 is under two pixels wide.
  EXPECT_TRUE(PlanPrintPage(2, 297, 1.0, Dpi(72), false, Dpi(96), 3).tiles.empty());
  // A device that reports zero dpi also yields an empty plan.
  EXPECT_TRUE(PlanPrintPage(210, 297, 1.0, gdi::DeviceCaps{0, 0, 0, 0}, false, Dpi(96), 0).tiles.empty());
}

struct PrintDoc : viewtest::PatternViewDoc {
  PrintDoc() {
    // Zero margins put the printable area at the paper's corner, so page pixels start at 0.
    doc->paper.marginSide = doc->paper.marginTop = 0;
    g_printScale = 1;
    g_printOriginX = g_printOriginY = 0;
    g_noPrintLines = false;
    bLineAlpha = false;
    bPrintTombo = false;
    bPrintPageNumber = false;
    cutTomboType = 0;
    // Resolution setting 3 is the eighth-size bitmap, as in the plan test.
    iResolutionID = 3;
    text = new TKstring();
    text->lines = {L"glue here"};
    text->x = 40;
    text->y = 40;
    text->width = 30;
    text->height = 12;
    doc->sheet->texts.push_back(text);
    // A fixed measure of 6 pixels per character and 10 high lets text layout run without a real
    // font.
    dc.measure = [](const gdi::FontSpec&, std::wstring_view t) { return gdi::Size{int(t.size()) * 6, 10}; };
  }
  // Clears the page list globals that Paint fills, so the next test starts without pages.
  ~PrintDoc() {
    g_noPrintLines = false;
    g_printPageList.clear();
    g_printPageCount = 0;
  }
  void Paint(int page = 1, bool preview = false) {
    BuildPrintPageList(doc.get());
    dc.ClearCalls();
    PaintPrintPage(dc, *doc, PrintPageRequest{page, preview, Dpi(96)}, renderer, overlays);
  }
  // Counts recorded lines by pen width; the crosses between pages are the width-5 lines.
  int LinesOfWidth(int width) const {
    int n = 0;
    for (const auto& l : dc.Lines()) n += l.pen.width == width;
    return n;
  }
  bool HasText(const std::wstring& s) const {
    for (const auto& t : dc.Texts())
      if (t.text == s) return true;
    return false;
  }
  TKstring* text = nullptr;
  // Records at 600 dpi, so one millimetre is about 23.6 device pixels.
  gdi::RecordingDrawContext dc{Dpi(600)};
  PatternRenderer renderer{doc.get()};
  PatternOverlays overlays{core.viewport};
};

TEST(PrintPagePainter, EighthResolutionBitmapStretchedOverThePage) {
  PrintDoc p;
  p.AddSquare(20, 20, 50);
  p.Classify();
  p.Paint();
  const auto images = p.dc.CallsOf(gdi::CallKind::DrawImage);
  ASSERT_EQ(images.size(), 1u);
  // The bitmap is 620 × 876 pixels and is stretched eightfold to 4960 × 7008. The clip covers the
  // whole 4960 × 7015 page.
  EXPECT_EQ(images[0]->imageSize, (gdi::Size{620, 876}));
  EXPECT_DOUBLE_EQ(images[0]->dest.width, 4960.0);
  EXPECT_DOUBLE_EQ(images[0]->dest.height, 876 * 8.0);
  ASSERT_TRUE(images[0]->state.clip.has_value());
  EXPECT_EQ(*images[0]->state.clip, (gdi::Rect{0, 0, 4960, 7015}));
}

// A preview renders at the screen's 96 dpi, 793 × 1122, whatever resolution setting is chosen.
TEST(PrintPagePainter, PreviewUsesScreenResolutionWhateverTheSetting) {
  PrintDoc p;
  p.AddSquare(20, 20, 50);
  for (int res : {0, 3}) {
    iResolutionID = res;
    p.Paint(1, true);
    const auto images = p.dc.CallsOf(gdi::CallKind::DrawImage);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->imageSize, (gdi::Size{793, 1122})) << res;
  }
}

TEST(PrintPagePainter, MarginsMoveThePrintableArea) {
  PrintDoc p;
  p.doc->paper.marginSide = 10;
  p.doc->paper.marginTop = 20;
  g_printOriginX = 10;
  g_printOriginY = 20;
  p.AddSquare(20, 20, 50);
  p.Paint();
  const auto images = p.dc.CallsOf(gdi::CallKind::DrawImage);
  ASSERT_EQ(images.size(), 1u);
  // Margins of 10 and 20 mm at 600 dpi give 236 and 472 pixels, truncated from 236.2 and 472.4.
  EXPECT_EQ(images[0]->state.viewportOrg, (gdi::Point{236, 472}));
}

TEST(PrintPagePainter, CrossesOnlyWithMoreThanOnePage) {
  PrintDoc p;
  bPrintTombo = true;
  p.AddSquare(20, 20, 50);
  p.Classify();
  p.Paint();
  EXPECT_EQ(g_printPageCount, 1);
  EXPECT_EQ(p.LinesOfWidth(5), 0);
  p.doc->pageColumns = 2;
  // With zero margins a page is 210 mm wide, so x = 230 lies in the second column.
  p.AddSquare(230, 20, 50);  // on the second page column
  p.Classify();
  p.Paint();
  EXPECT_EQ(g_printPageCount, 2);
  EXPECT_EQ(p.LinesOfWidth(5), 8);  // four crosses of two lines
}

TEST(PrintPagePainter, LineSwitches) {
  struct Case {
    const char* name;
    bool noLines, lineAlpha, vectorLines;
  };
  const Case cases[] = {{"vector lines", false, false, true},
                        {"no lines", true, false, false},
                        {"lines in the bitmap", false, true, false},
                        {"no lines wins", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintDoc p;
    p.AddSquare(20, 20, 50);
    p.Classify();
    g_noPrintLines = c.noLines;
    bLineAlpha = c.lineAlpha;
    p.Paint();
    // Vector lines appear only when lines are on and not drawn into the bitmap.
    EXPECT_EQ(!p.dc.Lines().empty(), c.vectorLines);
    EXPECT_TRUE(p.HasText(L"glue here"));  // texts print in every case
    // The line list is made only for lines in the bitmap, and kept for the job's later pages.
    EXPECT_EQ(p.renderer.DrawnPolylineCount() == 0, !(c.lineAlpha && !c.noLines));
  }
}

TEST(PrintPagePainter, PageNumberLineWhenAsked) {
  PrintDoc p;
  p.AddSquare(20, 20, 50);
  bPrintPageNumber = true;
  p.Paint();
  bool found = false;
  // The page number text starts with "1/1": page one of one.
  for (const auto& t : p.dc.Texts()) found |= t.text.find(L"1/1") == 0;
  EXPECT_TRUE(found);
}

TEST(PrintPagePainter, CutterMarksFromThePaperEdges) {
  PrintDoc p;
  p.doc->paper.marginSide = p.doc->paper.marginTop = 15;
  g_printOriginX = g_printOriginY = 15;
  cutTomboType = 2;
  CutTomboLeftMM = CutTomboRightMM = CutTomboTopMM = CutTomboButtomMM = 10;
  CutTomboSizeMM = 20;
  p.dc.ClearCalls();
  PaintCutterMarks(p.dc, *p.doc);
  auto px = [](double mm) { return int(mm * 600 / 25.4); };
  // The marks sit 10 mm in from each paper edge, at x = 10 and 200 mm and y = 10 and 287 mm, with
  // arms 20 mm long. Three corners are drawn, top right, top left and bottom left, in that order.
  // Each uses a 23 pixel pen, about 1 mm at 600 dpi.
  const std::vector<gdi::RecordedLine> want = {
      {{px(180), px(10)}, {px(200), px(10)}, gdi::Pen::Solid(23, gdi::kBlack)},
      {{px(200), px(10)}, {px(200), px(30)}, gdi::Pen::Solid(23, gdi::kBlack)},
      {{px(30), px(10)}, {px(10), px(10)}, gdi::Pen::Solid(23, gdi::kBlack)},
      {{px(10), px(10)}, {px(10), px(30)}, gdi::Pen::Solid(23, gdi::kBlack)},
      {{px(10), px(267)}, {px(10), px(287)}, gdi::Pen::Solid(23, gdi::kBlack)},
      {{px(10), px(287)}, {px(30), px(287)}, gdi::Pen::Solid(23, gdi::kBlack)},
  };
  // The vector comparison also checks the drawing order of the lines.
  EXPECT_EQ(p.dc.Lines(), want);
  // Type 1: a filled 5 mm square at the top left instead of the corner lines there.
  cutTomboType = 1;
  p.dc.ClearCalls();
  PaintCutterMarks(p.dc, *p.doc);
  const auto rects = p.dc.CallsOf(gdi::CallKind::Rectangle);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0]->points[0], (gdi::Point{px(10), px(10)}));
  EXPECT_EQ(rects[0]->points[1], (gdi::Point{px(15), px(15)}));
  EXPECT_EQ(rects[0]->state.brush, gdi::Brush::Solid(gdi::kBlack));
  // Type 1 replaces the two top-left lines with a square from 10 to 15 mm, leaving four lines.
  EXPECT_EQ(p.dc.Lines().size(), 4u);
}

// Reads a binary PGM written by pdftoppm -gray.
struct Gray {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  int At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
// Reads the text header fields, magic, width, height and maximum value. It then skips the single
// whitespace byte before the binary data and reads one byte per pixel.
Gray ReadPgm(const std::filesystem::path& path) {
  Gray g;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxv = 0;
  in >> magic >> g.width >> g.height >> maxv;
  in.get();
  g.pixels.resize(size_t(g.width) * g.height);
  in.read(reinterpret_cast<char*>(g.pixels.data()), std::streamsize(g.pixels.size()));
  return g;
}

// Two pages are painted into a real PDF and rendered back at 100 dpi in grey. The test then checks
// that the right mark's stroke is dark at 200 mm and light 1.5 mm to either side, on both pages.
TEST(PrintPagePainter, RegistrationMarksLandOnTheRightMillimetreOfEveryPdfPage) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm missing";
  PrintDoc p;
  p.doc->paper.marginSide = p.doc->paper.marginTop = 15;
  g_printOriginX = g_printOriginY = 15;
  p.AddSquare(20, 20, 50);
  p.doc->pageColumns = 2;
  p.AddSquare(200, 20, 50);
  p.Classify();
  BuildPrintPageList(p.doc.get());
  ASSERT_EQ(g_printPageCount, 2);
  cutTomboType = 2;
  CutTomboLeftMM = CutTomboRightMM = CutTomboTopMM = CutTomboButtomMM = 10;
  CutTomboSizeMM = 20;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("tv-print-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto pdf = dir / "pages.pdf";
  // A4 in PDF points: 210 / 25.4 × 72 ≈ 595 by about 842.
  cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 210 / 25.4 * 72, 297 / 25.4 * 72);
  cairo_t* cr = cairo_create(surface);
  // Scales 600 dpi device units to the PDF's 72 points per inch.
  cairo_scale(cr, 72.0 / 600, 72.0 / 600);
  for (int page = 1; page <= 2; ++page) {
    {
      gdi::CairoDrawContext dc(cr, Dpi(600));
      PaintPrintPage(dc, *p.doc, PrintPageRequest{page, false, Dpi(96)}, p.renderer, p.overlays);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // pdftoppm writes one file per page, page-1.pgm and page-2.pgm, which are read below.
  const std::string cmd = "pdftoppm -gray -r 100 '" + pdf.string() + "' '" + (dir / "page").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const Gray g = ReadPgm(dir / ("page-" + std::to_string(page) + ".pgm"));
    // A4 at 100 dpi is about 827 pixels wide.
    ASSERT_GT(g.width, 800);
    // The right mark's vertical stroke is 1 mm wide, centred on 200 mm from the left edge,
    // from 10 to 30 mm down.
    const int y = int(20 / 25.4 * 100);
    // A pixel counts as dark when it is under 100 of 255.
    auto dark = [&](double xmm) { return g.At(int(xmm / 25.4 * 100), y) < 100; };
    EXPECT_TRUE(dark(200.0));
    EXPECT_FALSE(dark(198.5));
    EXPECT_FALSE(dark(201.5));
    // The left mark's stroke at 10 mm.
    EXPECT_TRUE(dark(10.0));
    EXPECT_FALSE(dark(12.0));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

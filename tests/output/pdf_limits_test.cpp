// What one PDF file can hold: the objects libharu numbers for pages and page images, read back
// from files it wrote; its own limits on pages, images on a page and page size, tried on the
// library; and the export's counts near each limit, where a pattern past one is refused before
// any page is drawn, with the reason, and an older file at the target stays as it was.

#include <gtest/gtest.h>
#include <hpdf.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "OutputFixture.h"
#include "core/Settings.h"
#include "output/ExporterPDF.h"
#include "output/OutputOptions.h"
#include "output/PageList.h"
#include "pdf_readback.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"

using outtest::OutputDoc;
namespace fs = std::filesystem;

namespace {

struct LimitDoc : OutputDoc {
  TempFolder folder{"tv_pdf_limits"};
  fs::path out = folder.path() / "pattern.pdf";
  std::string error;
  std::wstring refusal;
  int steps = 0;  // progress steps told: every tile and page drawn
  std::uintmax_t maxFileBytes = kMaxPdfFileBytes;

  LimitDoc() { g_noPrintLines = false; }
  ~LimitDoc() { g_noPrintLines = false; }

  int Export() {
    ExporterPDF exporter(Utf8ToWide(out.string()), doc.get());
    exporter.SetMaxFileBytes(maxFileBytes);
    exporter.SetProgress([this](const ExporterPDF::ProgressStep& s) {
      if (s.done > 0) ++steps;
      return true;
    });
    const int result = exporter.Write();
    error = exporter.Error();
    refusal = exporter.Refusal();
    return result;
  }
  void Paper(int id, double width = 0, double height = 0, int margin = 15) {
    doc->paper.id = id;
    if (width > 0) doc->paper.customWidth = width;
    if (height > 0) doc->paper.customHeight = height;
    doc->paper.marginSide = doc->paper.marginTop = margin;
  }
};

// The objects the library numbered: the trailer's /Size counts object 0, the free list's head.
long long NumberedObjects(const fs::path& pdf) {
  const std::string bytes = pdftest::ReadFile(pdf);
  const std::size_t trailer = bytes.rfind("trailer");
  const std::size_t size = bytes.find("/Size ", trailer == std::string::npos ? 0 : trailer);
  if (trailer == std::string::npos || size == std::string::npos) return -1;
  return std::stoll(bytes.substr(size + 6)) - 1;
}

// Tiles of a page of the A4 fixture (printable 180 x 267 mm) by resolution: 2040 x 3027 pixels
// at full resolution, halved, quartered and divided by 8.
constexpr int kA4Tiles[4] = {4 * 6, 2 * 3, 1 * 2, 1 * 1};

// Every page and every image costs the library what PdfObjectCount charges for it, and the
// file's own objects stay within its allowance even with every font a page can ask for.
TEST(PdfLimits, ObjectsNumberedByTheLibraryMatchTheCount) {
  struct Written {
    int pages, tiles;
    long long objects;
  };
  std::vector<Written> written;
  for (const int pages : {2, 3}) {
    for (const int resolution : {3, 2, 1}) {
      LimitDoc f;
      bNoPrintBrankPage = pages == 2;  // the middle page of three is blank
      iResolutionID = resolution;
      f.AddSquare(10, 10, 20);
      f.AddSquare(2 * 180 + 10, 10, 20);
      f.Classify();
      f.doc->UpdatePageCount(true);
      ASSERT_EQ(f.Export(), 0) << f.error;
      ASSERT_EQ(g_printPageCount, pages);
      written.push_back({pages, kA4Tiles[resolution], NumberedObjects(f.out)});
      EXPECT_EQ(pdftest::Images(f.out).size(), std::size_t(pages * kA4Tiles[resolution]));
    }
  }
  for (const Written& a : written)
    for (const Written& b : written) {
      // The file's own part is the same for both; what differs is pages and images.
      EXPECT_EQ(a.objects - b.objects, PdfObjectCount(a.pages, a.tiles) - PdfObjectCount(b.pages, b.tiles))
          << a.pages << " pages of " << a.tiles << " against " << b.pages << " pages of " << b.tiles;
      EXPECT_LE(a.objects, PdfObjectCount(a.pages, a.tiles));
    }

  // The most fonts a file can carry: texts in every standard face, a Chinese document font,
  // the Japanese page number, Courier for edge numbers and fold angles, author and subject.
  LimitDoc f;
  bNoPrintBrankPage = true;
  bPrintPageNumber = true;
  iResolutionID = 3;
  f.doc->codePage = 936;
  f.doc->author = L"作者";
  f.doc->comment = L"説明";
  f.doc->bDrawNumber = true;
  f.doc->bDrawAngle = true;
  f.AddSquare(10, 10, 20);
  const char* faces[] = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Helvetica",
                         "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold",
                         "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats", "Arial"};
  double y = 40;
  for (const char* face : faces) f.AddTextBox(10, y += 8, 60, 6)->font = Utf8ToWide(face);
  f.Classify();
  f.doc->UpdatePageCount(true);
  ASSERT_EQ(f.Export(), 0) << f.error;
  const long long own = NumberedObjects(f.out) - (PdfObjectCount(1, 1) - kPdfObjectsPerFile);
  EXPECT_GT(own, 0);
  EXPECT_LE(own, kPdfObjectsPerFile);
}

// The library's own limits, tried on it: the export's counts must stop where it does.
TEST(PdfLimits, TheLibraryStopsWhereTheCountsDo) {
  struct Doc {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    ~Doc() { HPDF_Free(pdf); }
  };
  {
    // Images on one page: the last one that fits and the first one past.
    Doc d;
    ASSERT_NE(d.pdf, nullptr);
    const HPDF_BYTE pixel[3] = {0, 0, 0};
    HPDF_Page page = HPDF_AddPage(d.pdf);
    ASSERT_NE(page, nullptr);
    int drawn = 0;
    for (; drawn < 5000; ++drawn) {
      HPDF_Image image = HPDF_LoadRawImageFromMem(d.pdf, pixel, 1, 1, HPDF_CS_DEVICE_RGB, 8);
      // Shown without the graphics state that drawing saves around it: the library would not
      // free that state when the image is refused.
      if (!image || HPDF_Page_ExecuteXObject(page, image) != HPDF_OK) break;
    }
    EXPECT_EQ(drawn, 4095);
    EXPECT_FALSE(PdfLimitRefusal(210, 297, 1, drawn).has_value());
    EXPECT_TRUE(PdfLimitRefusal(210, 297, 1, drawn + 1).has_value());
  }
  {
    // Pages of one file.
    Doc d;
    ASSERT_NE(d.pdf, nullptr);
    int added = 0;
    while (added < 40000 && HPDF_AddPage(d.pdf)) ++added;
    EXPECT_EQ(added, 32767);
    EXPECT_FALSE(PdfLimitRefusal(210, 297, added, 1).has_value());
    EXPECT_TRUE(PdfLimitRefusal(210, 297, added + 1, 1).has_value());
  }
  {
    // The largest page side, in points: 14400 is 5080 mm.
    Doc d;
    ASSERT_NE(d.pdf, nullptr);
    HPDF_Page page = HPDF_AddPage(d.pdf);
    EXPECT_EQ(HPDF_Page_SetWidth(page, 14400), HPDF_OK);
    EXPECT_NE(HPDF_Page_SetWidth(page, 14401), HPDF_OK);
    EXPECT_FALSE(PdfLimitRefusal(5080, 297, 1, 1).has_value());
    EXPECT_TRUE(PdfLimitRefusal(5081, 297, 1, 1).has_value());
  }
}

// Counts just under each limit pass, just over it are refused with the limit in the reason:
// pages of a file, images of a page, objects of a file (A1 at full resolution is 247 images a
// page with 10 mm margins), and the page size. Counts far past the limits do not overflow.
TEST(PdfLimits, CountsNearEachLimit) {
  const long long a1Tiles = 13 * 19;
  const long long a1Most = (HPDF_LIMIT_MAX_XREF_ELEMENT - 1 - kPdfObjectsPerFile) / (3 + 2 * a1Tiles);
  EXPECT_EQ(a1Most, 16877);
  struct Row {
    const char* name;
    double width, height;
    long long pages, tiles;
    const char* refusedFor;  // nullptr: passes
  };
  const Row rows[] = {
      {"pages, the most", 210, 297, 32767, 1, nullptr},
      {"pages, one more", 210, 297, 32768, 1, "32768 pages"},
      {"pages of the largest grid", 210, 297, 1000000, 1, "1000000 pages"},
      {"images on a page, the most", 210, 297, 1, 4095, nullptr},
      {"images on a page, one more", 210, 297, 1, 4096, "4096 images"},
      {"images of a paper of 1e9 mm", 1e9, 1e9, 1, 976563LL * 976563LL, "the paper"},
      {"images past any int", 210, 297, 1, 976563LL * 976563LL, "953675292969 images"},
      {"A1 full resolution, the most pages", 594, 841, a1Most, a1Tiles, nullptr},
      {"A1 full resolution, one page more", 594, 841, a1Most + 1, a1Tiles, "more than a PDF file can hold"},
      {"objects of the most pages and images", 210, 297, 32767, 4095, "more than a PDF file can hold"},
      {"paper side, the largest", 5080, 5080, 1, 1, nullptr},
      {"paper side, one mm more", 5081, 297, 1, 1, "the paper is 5081 x 297 mm"},
      {"paper side, the smallest", 1.1, 1.1, 1, 1, nullptr},
      {"paper side, too small", 1.0, 297, 1, 1, "the paper"},
      {"paper side, not a number", std::nan(""), 297, 1, 1, "the paper"},
  };
  for (const Row& r : rows) {
    const std::optional<PdfRefusal> refusal = PdfLimitRefusal(r.width, r.height, r.pages, r.tiles);
    if (!r.refusedFor) {
      EXPECT_FALSE(refusal.has_value()) << r.name << ": " << (refusal ? refusal->reason : "");
      continue;
    }
    ASSERT_TRUE(refusal.has_value()) << r.name;
    EXPECT_NE(refusal->reason.find(r.refusedFor), std::string::npos) << r.name << ": " << refusal->reason;
    EXPECT_FALSE(refusal->message.empty()) << r.name;
  }
}

// Through the export: a pattern past a limit is refused before any page is drawn and before the
// target is touched, with the reason for a log and the limit in the user's words; one whose page
// grid is too large but whose pages with something on them fit is written.
TEST(PdfLimits, ExportRefusesBeforeDrawing) {
  struct Row {
    const char* name;
    int paper;
    double width, height;
    int margin, resolution;
    int columns, rows;
    bool blankLeftOut;
    const char* reason;
    const wchar_t* message;
  };
  const Row rows[] = {
      {"one page more than a file lists", kPaperA4, 0, 0, 15, 3, 128, 256, false, "32768 pages", L"32767 ページまで"},
      {"A1 at full resolution, past the objects", kPaperA1, 0, 0, 10, 0, 16878, 1, false,
       "more than a PDF file can hold", L"16877 ページまで"},
      {"a page of 4096 images", kPaperCustom, 2900, 2900, 15, 0, 1, 1, false, "4096 images", L"4095 枚まで"},
      {"a paper of 1e9 mm", kPaperCustom, 1e9, 1e9, 15, 1, 1, 1, false, "the paper", L"2～5080 mm"},
      {"a paper of 5081 mm", kPaperCustom, 5081, 297, 15, 3, 1, 1, false, "the paper", L"2～5080 mm"},
  };
  for (const Row& r : rows) {
    LimitDoc f;
    f.Paper(r.paper, r.width, r.height, r.margin);
    iResolutionID = r.resolution;
    bNoPrintBrankPage = r.blankLeftOut;
    f.AddSquare(10, 10, 20);
    f.Classify();
    f.doc->pageColumns = r.columns;
    f.doc->pageRows = r.rows;
    { std::ofstream(f.out) << "old"; }
    EXPECT_EQ(f.Export(), 1) << r.name;
    EXPECT_EQ(f.steps, 0) << r.name << ": nothing was drawn";
    EXPECT_NE(f.error.find(r.reason), std::string::npos) << r.name << ": " << f.error;
    EXPECT_NE(f.refusal.find(r.message), std::wstring::npos) << r.name << ": " << WideToUtf8(f.refusal);
    EXPECT_EQ(pdftest::ReadFile(f.out), "old") << r.name;
  }

  // Blank pages left out: a grid of a million pages with two of them used is two pages.
  LimitDoc f;
  bNoPrintBrankPage = true;
  iResolutionID = 3;
  f.AddSquare(10, 10, 20);
  f.AddSquare(500 * 180 + 10, 500 * 267 + 10, 20);
  f.Classify();
  f.doc->pageColumns = f.doc->pageRows = 1000;
  ASSERT_EQ(PrintPageGridCount(f.doc.get()), 1000000);
  ASSERT_EQ(f.Export(), 0) << f.error;
  EXPECT_TRUE(f.refusal.empty());
  EXPECT_EQ(pdftest::Info(f.out)["Pages"], "2");
}

// The library counts the bytes it writes in 32 bits, so a file past the largest size it writes
// correctly is refused once saved, and the older file stays; a file within it is kept. (Two
// exports of one pattern differ by a few bytes: their dates.)
TEST(PdfLimits, FileLargerThanTheLibraryWritesIsRefused) {
  LimitDoc probe;
  iResolutionID = 3;
  bNoPrintBrankPage = false;
  probe.AddSquare(10, 10, 20);
  probe.Classify();
  ASSERT_EQ(probe.Export(), 0) << probe.error;
  const std::uintmax_t size = fs::file_size(probe.out);

  for (const std::uintmax_t limit : {size / 2, size + 1024}) {
    LimitDoc f;
    iResolutionID = 3;
    f.maxFileBytes = limit;
    f.AddSquare(10, 10, 20);
    f.Classify();
    { std::ofstream(f.out) << "old"; }
    const bool kept = limit >= size;
    EXPECT_EQ(f.Export(), kept ? 0 : 1) << limit << ": " << f.error;
    if (kept) {
      EXPECT_NEAR(double(fs::file_size(f.out)), double(size), 64.0);
      EXPECT_TRUE(f.refusal.empty());
    } else {
      EXPECT_NE(f.error.find("larger than the PDF library"), std::string::npos) << f.error;
      EXPECT_NE(f.refusal.find(L"PDFファイルが大きくなりすぎる"), std::wstring::npos) << WideToUtf8(f.refusal);
      EXPECT_EQ(pdftest::ReadFile(f.out), "old");
      std::size_t left = 0;
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(f.folder.path())) ++left;
      EXPECT_EQ(left, 1u) << "no temporary file is left beside the target";
    }
  }
}

}  // namespace

// The PDF export read back with poppler-utils: pages and their size, the tile grid, the page
// number, crosses and registration marks by pixels, labels in the text, the line operators
// of the content streams, fonts by code page, document information, and failures that leave
// an older file in place.

#include <gtest/gtest.h>
#include <hpdf.h>
#include <hpdf_version.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <sstream>

#include "OutputFixture.h"
#include "core/Settings.h"
#include "core/mesh/PMedge.h"
#include "output/ExporterPDF.h"
#include "output/OutputOptions.h"
#include "output/PageList.h"
#include "output/PatternRenderer.h"
#include "pdf_readback.h"
#include "platform/AtomicFile.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "platform/gdi/Bitmap.h"
#include "support/SharedWork.h"

using outtest::OutputDoc;
namespace fs = std::filesystem;

namespace {

struct PdfDoc : OutputDoc {
  TempFolder folder{"tv_pdf_test"};
  fs::path out = folder.path() / "pattern.pdf";

  PdfDoc() { g_noPrintLines = false; }
  ~PdfDoc() { g_noPrintLines = false; }

  // Bounds, line types and the page grid as the views leave them.
  void Prepare() {
    Classify();
    doc->UpdatePageCount(true);
  }
  int Export(const fs::path& target) {
    ExporterPDF exporter(Utf8ToWide(target.string()), doc.get());
    const int result = exporter.Write();
    error = exporter.Error();
    return result;
  }
  std::string error;  // the exporter's reason for the last failed export
  int Export() { return Export(out); }
  // Parts on pages 1 and 3 of a row of three A4 pages (15 mm margins, printable 180 x 267).
  void SquaresOnFirstAndThirdPage() {
    AddSquare(10, 10, 20);
    AddSquare(2 * 180 + 10, 10, 20);
    Prepare();
  }
};

// Two triangles sharing the edge (20,20)-(30,20), one part (a fold) or two (a numbered cut).
struct TrianglesDoc : PdfDoc {
  PMedge* shared = nullptr;
  explicit TrianglesDoc(bool onePart, double angle = 120) {
    PMobject* o = tvtest::AddTwoTriangles(*doc->model, angle);
    tvtest::LayOutObject(*doc, o, onePart ? std::vector<int>{0, 0} : std::vector<int>{0, 1},
                         tvtest::PlanarLayout(10, 20, 20));
    for (PMedge* e : o->edges)
      if (e->halfB) shared = e;
    Prepare();
  }
};

// True when the content sets a dash array that is not empty ("[...] 0 d" other than "[] 0 d").
bool HasDashArray(const std::string& content) {
  for (std::size_t p = content.find("] 0 d"); p != std::string::npos; p = content.find("] 0 d", p + 1))
    if (p > 0 && content[p - 1] != '[') return true;
  return false;
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  for (unsigned char c : bytes) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", c);
    hex += b;
  }
  return hex;
}

// The bytes of every hexadecimal string shown ("<...> Tj"), in order, joined: text set in the
// Japanese font is shown one character at a time, and its spaces only move the position.
std::string ShownBytes(const std::string& content) {
  std::string bytes;
  for (std::size_t p = content.find("> Tj"); p != std::string::npos; p = content.find("> Tj", p + 1)) {
    const std::size_t open = content.rfind('<', p);
    if (open == std::string::npos) continue;
    for (std::size_t i = open + 1; i + 1 < p; i += 2) bytes += char(std::stoi(content.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

std::string WithoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(PdfExport, OnePageOfPaperSizeForEachListedPage) {
  struct Row {
    const char* name;
    int paper;
    int landscape;
    bool noBlankPages;
    int pages;
    const char* size;
  };
  const Row rows[] = {
      {"A4, blank middle page left out", kPaperA4, 0, true, 2, "595.276 x 841.89 pts (A4)"},
      {"A4, every page of the grid", kPaperA4, 0, false, 3, "595.276 x 841.89 pts (A4)"},
      {"A3 landscape", kPaperA3, 1, true, 2, "1190.55 x 841.89 pts (A3)"},
  };
  for (const Row& r : rows) {
    PdfDoc f;
    f.doc->paper.id = r.paper;
    f.doc->paper.landscape = r.landscape;
    bNoPrintBrankPage = r.noBlankPages;
    const double pw = f.doc->paper.GetWidth() - 30;
    f.AddSquare(10, 10, 20);
    f.AddSquare(2 * pw + 10, 10, 20);
    f.Prepare();
    ASSERT_EQ(f.Export(), 0) << r.name;
    auto info = pdftest::Info(f.out);
    EXPECT_EQ(info["Pages"], std::to_string(r.pages)) << r.name;
    EXPECT_EQ(info["Page size"], r.size) << r.name;
  }
}

TEST(PdfExport, TileGridCoversThePrintableRectangle) {
  struct Row {
    const char* name;
    double width, height;  // custom paper, 10 mm margins
    int resolution;
    std::vector<int> widths, heights;
  };
  const Row rows[] = {
      // 190 x 277 mm at half resolution: 1077 x 1570 pixels.
      {"A4 at half resolution", 210, 297, 1, {512, 512, 53}, {512, 512, 512, 34}},
      // 90.44 mm is 1025 pixels at full resolution: the last column is one pixel wide.
      {"one pixel left after the full tiles", 110.44, 60, 0, {512, 512, 1}, {453}},
      {"eighth resolution", 210, 297, 3, {269}, {392}},
  };
  for (const Row& r : rows) {
    PdfDoc f;
    f.doc->paper.id = kPaperCustom;
    f.doc->paper.customWidth = r.width;
    f.doc->paper.customHeight = r.height;
    f.doc->paper.marginSide = f.doc->paper.marginTop = 10;
    iResolutionID = r.resolution;
    f.AddSquare(5, 5, 20);
    f.Prepare();
    ASSERT_EQ(f.Export(), 0) << r.name;
    const auto images = pdftest::Images(f.out);
    ASSERT_EQ(images.size(), r.widths.size() * r.heights.size()) << r.name;
    std::size_t i = 0;
    for (int h : r.heights)
      for (int w : r.widths) {
        EXPECT_EQ(images[i].width, w) << r.name << " tile " << i;
        EXPECT_EQ(images[i].height, h) << r.name << " tile " << i;
        ++i;
      }
  }
}

TEST(PdfExport, PageNumberInTheJapaneseFontWhateverTheCodePage) {
  for (int codePage : {932, 1252}) {
    PdfDoc f;
    f.doc->codePage = codePage;
    f.SquaresOnFirstAndThirdPage();
    ASSERT_EQ(f.Export(), 0);
    const std::string content = pdftest::AllContent(f.out);
    // Shift-JIS bytes of the page numbers, in the hexadecimal form of CID text.
    for (const wchar_t* number : {L"1/2 (1行 1列)", L"2/2 (1行 3列)"}) {
      EXPECT_NE(ShownBytes(content).find(WithoutSpaces(WideToMultiByte(932, number))), std::string::npos)
          << "code page " << codePage << ": " << WideToUtf8(number);
    }
    bool japanese = false;
    for (const auto& [name, encoding] : pdftest::Fonts(f.out))
      if (name == "MS-PGothic" && encoding == "90ms-RKSJ-H") japanese = true;
    EXPECT_TRUE(japanese) << codePage;
  }
}

TEST(PdfExport, PageNumberBaselineOneMillimetreBelowThePrintableRectangle) {
  // The baseline lies 1 mm below the printable rectangle's lower edge, lowered by the font's
  // cap height in thousandths of a point (not scaled by the 12-point size).
  HPDF_Doc probe = HPDF_New(nullptr, nullptr);
  ASSERT_NE(probe, nullptr);
  HPDF_UseJPEncodings(probe);
  HPDF_UseJPFonts(probe);
  HPDF_Font gothic = HPDF_GetFont(probe, "MS-PGothic", "90ms-RKSJ-H");
  ASSERT_NE(gothic, nullptr);
  const double capHeight = HPDF_Font_GetCapHeight(gothic);
  HPDF_Free(probe);
  ASSERT_GT(capHeight, 0);
  const double k = 72 / 25.4;
  for (int top : {15, 25}) {
    PdfDoc f;
    bPrintPageNumber = true;
    f.doc->paper.marginTop = top;
    f.AddSquare(30, 30, 20);
    f.Prepare();
    ASSERT_EQ(f.Export(), 0);
    const std::string content = pdftest::AllContent(f.out);
    // The line is set one character at a time in its own text object; the full-width "行" is
    // unique, and the first "x y Td" of that object places the line's first character.
    const std::string number = "<" + Hex(WideToMultiByte(932, L"行")) + "> Tj";
    const std::size_t at = content.find(number);
    ASSERT_NE(at, std::string::npos) << content;
    const std::size_t bt = content.rfind("BT\n", at);
    ASSERT_NE(bt, std::string::npos);
    const std::size_t lineEnd = content.find(" Td\n", bt);
    ASSERT_NE(lineEnd, std::string::npos);
    const std::size_t lineStart = content.rfind('\n', lineEnd);
    const std::string line = content.substr(lineStart + 1, lineEnd + 3 - lineStart - 1);
    double x = 0, y = 0;
    char op[3] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %2s", &x, &y, op), 3) << line;
    EXPECT_EQ(std::string(op), "Td") << line;
    EXPECT_NEAR(y, (top - 1) * k - capHeight / 1000, 0.01) << "top margin " << top;
  }
}

TEST(PdfExport, CrossesAndRegistrationMarksByPixels) {
  struct Row {
    const char* name;
    bool twoPages;
    int tomboType;
    bool crosses;
  };
  const Row rows[] = {
      {"several pages: crosses", true, 1, true},
      {"a single page: no crosses", false, 1, false},
      {"marks also with type 0", true, 0, true},
      {"marks also with type 2", true, 2, true},
  };
  for (const Row& r : rows) {
    PdfDoc f;
    bPrintTombo = true;
    cutTomboType = r.tomboType;
    bPrintPageNumber = false;
    f.AddSquare(60, 60, 20);
    if (r.twoPages) f.AddSquare(190, 60, 20);
    f.Prepare();
    ASSERT_EQ(f.Export(), 0) << r.name;
    const pdftest::GreyPage page = pdftest::RenderGrey(f.out, 1, 72, 210);
    ASSERT_GT(page.width, 0);
    // A cross arm in the margin left of the printable corner (15, 15) mm.
    EXPECT_EQ(page.DarkestNear(5, 15) < 128, r.crosses) << r.name;
    EXPECT_EQ(page.DarkestNear(15, 5) < 128, r.crosses) << r.name;
    // The filled square at (15.9, 15.9), the top-right L along y = 15.9 and the bottom-left
    // L along x = 15.9.
    EXPECT_LT(page.DarkestNear(18.4, 18.4, 0), 64) << r.name;
    EXPECT_LT(page.DarkestNear(184, 15.9), 64) << r.name;
    EXPECT_LT(page.DarkestNear(15.9, 270), 64) << r.name;
    EXPECT_EQ(page.DarkestNear(105, 8, 2), 255) << r.name << ": paper elsewhere stays white";
  }
}

TEST(PdfExport, EdgeNumbersAndFoldLabelsInTheText) {
  {
    TrianglesDoc f(false);
    ASSERT_NE(f.shared, nullptr);
    f.shared->number = 4321;
    f.doc->bDrawNumber = true;
    ASSERT_EQ(f.Export(), 0);
    const std::string text = pdftest::Text(f.out);
    EXPECT_EQ(Count(text, std::to_string(f.shared->number)), 2u) << "one label in each part: " << text;
  }
  {
    // A label far wider than the old 40-point box is drawn whole.
    TrianglesDoc f(false);
    f.shared->number = 1234567890;
    f.doc->bDrawNumber = true;
    f.doc->iEdgeNumberFontSize = 12;
    ASSERT_EQ(f.Export(), 0);
    EXPECT_EQ(Count(pdftest::Text(f.out), "1234567890"), 2u);
  }
  {
    TrianglesDoc f(true);
    f.doc->bDrawAngle = true;
    f.doc->bCullEdge = true;
    ASSERT_EQ(f.Export(), 0);
    const std::string text = pdftest::Text(f.out);
    const std::string label = std::string(f.shared->mountain ? "m" : "v") +
                              std::to_string(int(f.shared->angle));
    EXPECT_EQ(Count(text, label), 1u) << "one label for a fold inside a part: " << text;
  }
}

TEST(PdfExport, LineWidthDashesAndUnderlayInTheContentStream) {
  struct Row {
    const char* name;
    int style;               // the document style of both fold kinds
    double dash[6];          // the pattern that style reads
    bool whiteUnderlay;
    int widthId;
    const char* dashOperator;  // expected, or null when the fold must be solid
    const char* widthOperator;
  };
  const Row rows[] = {
      {"mountain dashes clamped to 1..100 points", kLineDashMountain, {0.3, 50, -1, -1, -1, -1},
       false, 2, "[1 100 ] 0 d", "0.6 w"},
      {"valley dashes, truncated points", kLineDashValley, {2, 1, 0.5, 1, -1, -1}, true, 4,
       "[5 2 1 2 ] 0 d", "1 w"},
      {"a zero gap first: solid", kLineDashMountain, {2, 0, 1, 1, -1, -1}, false, 0, nullptr,
       "0.2 w"},
  };
  for (const Row& r : rows) {
    TrianglesDoc f(true);
    bLineAlpha = false;
    bPrintPageNumber = false;
    iLineWidthID = r.widthId;
    f.doc->bCullEdge = false;
    f.doc->bDrawWhiteBkLine = r.whiteUnderlay;
    f.doc->iYamaLineType = f.doc->iTaniLineType = r.style;
    std::copy(r.dash, r.dash + 6, r.style == kLineDashMountain ? f.doc->mountainDash : f.doc->valleyDash);
    f.Prepare();
    ASSERT_EQ(f.Export(), 0) << r.name;
    const std::string content = pdftest::AllContent(f.out);
    EXPECT_NE(content.find(std::string("\n") + r.widthOperator + "\n"), std::string::npos) << r.name;
    EXPECT_NE(content.find("1 J\n1 j\n"), std::string::npos) << r.name << ": round caps and joins";
    if (r.dashOperator) {
      EXPECT_NE(content.find(r.dashOperator), std::string::npos) << r.name << "\n" << content;
    } else {
      EXPECT_FALSE(HasDashArray(content)) << r.name;
    }
    EXPECT_EQ(content.find("1 1 1 RG") != std::string::npos, r.whiteUnderlay) << r.name;
  }
  // With the lines in the bitmap, or switched off, no line is stroked as a vector.
  for (int mode = 0; mode < 2; ++mode) {
    TrianglesDoc f(true);
    bLineAlpha = mode == 0;
    g_noPrintLines = mode == 1;
    bPrintPageNumber = false;
    f.doc->bCullEdge = false;
    ASSERT_EQ(f.Export(), 0);
    EXPECT_EQ(pdftest::AllContent(f.out).find("1 J\n"), std::string::npos) << mode;
  }
}

TEST(PdfExport, DocumentFontByCodePage) {
  struct Row {
    int codePage;
    const char* font;
    const char* encoding;
    const wchar_t* text;
  };
  const Row rows[] = {
      {1252, "Helvetica", "WinAnsiEncoding", L"Caf\u00e9 12"},
      {932, "MS-PGothic", "90ms-RKSJ-H", L"日本語の型紙"},
      {936, "SimHei", "GBK-EUC-H", L"纸模型"},
      {949, "Dotum", "KSCms-UHC-HW-H", L"종이 모형"},
      {950, "MingLiU", "ETen-B5-H", L"紙模型"},
  };
  for (const Row& r : rows) {
    PdfDoc f;
    bPrintPageNumber = false;
    f.doc->codePage = r.codePage;
    TKstring* t = new TKstring();
    t->font = L"Arial";
    t->lines = {r.text};
    t->x = 20;
    t->y = 20;
    t->width = 60;
    t->height = 10;
    t->size = 12;
    f.doc->sheet->texts.push_back(t);
    f.AddSquare(10, 60, 20);
    f.Prepare();
    ASSERT_EQ(f.Export(), 0) << r.codePage;
    const auto fonts = pdftest::Fonts(f.out);
    ASSERT_EQ(fonts.size(), 1u) << r.codePage << ": only the document font";
    EXPECT_EQ(fonts[0].first, r.font);
    EXPECT_EQ(fonts[0].second, r.encoding);
    if (r.codePage == 1252) {
      EXPECT_NE(pdftest::Text(f.out).find("Caf\u00e9 12"), std::string::npos);
    } else {
      // CID text is written as hexadecimal bytes in the document's code page (the Japanese
      // font one character at a time).
      const std::string content = pdftest::AllContent(f.out);
      if (r.codePage == 932)
        EXPECT_NE(ShownBytes(content).find(WithoutSpaces(WideToMultiByte(r.codePage, r.text))), std::string::npos);
      else
        EXPECT_NE(content.find("<" + Hex(WideToMultiByte(r.codePage, r.text)) + "> Tj"), std::string::npos)
            << r.codePage;
    }
  }
}

TEST(PdfExport, StandardFontNamesOfTextElements) {
  PdfDoc f;
  bPrintPageNumber = false;
  f.doc->codePage = 1252;
  const wchar_t* faces[] = {L"times new roman", L"COURIER-BOLD", L"Arial"};
  double y = 20;
  for (const wchar_t* face : faces) {
    TKstring* t = new TKstring();
    t->font = face;
    t->lines = {L"Face " + std::wstring(face)};
    t->x = 20;
    t->y = y;
    t->height = 8;
    t->size = 10;
    f.doc->sheet->texts.push_back(t);
    y += 20;
  }
  f.Prepare();
  ASSERT_EQ(f.Export(), 0);
  std::vector<std::string> names;
  for (const auto& [name, encoding] : pdftest::Fonts(f.out)) {
    names.push_back(name);
    EXPECT_EQ(encoding, "WinAnsiEncoding") << name;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Courier-Bold", "Helvetica", "Times-Roman"}));
  const std::string text = pdftest::Text(f.out);
  for (const char* line : {"Face times new roman", "Face COURIER-BOLD", "Face Arial"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(PdfExport, TextElementLinesShareTheBoxHeight) {
  // Three lines in a box 20 mm high with 1 mm between them: lines 6 mm high, baselines 6, 13
  // and 20 mm below the box top, which sits at (20, 30) on the first page.
  PdfDoc f;
  bPrintPageNumber = false;
  f.doc->codePage = 1252;
  TKstring* t = new TKstring();
  t->font = L"Helvetica";
  t->lines = {L"one", L"two", L"three"};
  t->x = 20;
  t->y = 30;
  t->width = 40;
  t->height = 20;
  t->lineGap = 1;
  t->size = 10;
  f.doc->sheet->texts.push_back(t);
  f.Prepare();
  ASSERT_EQ(f.Export(), 0);
  const std::string content = pdftest::AllContent(f.out);
  std::vector<std::pair<double, double>> moves;
  std::istringstream in(content);
  for (std::string line; std::getline(in, line);) {
    double x = 0, y = 0;
    char op[3] = {};
    if (std::sscanf(line.c_str(), "%lf %lf %2s", &x, &y, op) == 3 && std::string(op) == "Td")
      moves.emplace_back(x, y);
  }
  ASSERT_EQ(moves.size(), 3u) << content;
  const double k = 72 / 25.4;
  EXPECT_NEAR(moves[0].first, (15 + 20) * k, 0.01);
  EXPECT_NEAR(moves[0].second, (297 - 15 - 30 - 6) * k, 0.01);
  EXPECT_NEAR(moves[1].second, -7 * k, 0.01);
  EXPECT_NEAR(moves[2].second, -7 * k, 0.01);
  const std::string text = pdftest::Text(f.out);
  for (const char* word : {"one", "two", "three"}) EXPECT_NE(text.find(word), std::string::npos);
}

TEST(PdfExport, AuthorAndSubjectKeepJapaneseText) {
  PdfDoc f;
  f.doc->author = L"山田 太郎";
  f.doc->comment = L"紙の模型 Café";
  f.AddSquare(10, 10, 20);
  f.Prepare();
  ASSERT_EQ(f.Export(), 0);
  auto info = pdftest::Info(f.out);
  EXPECT_EQ(info["Author"], "山田 太郎");
  EXPECT_EQ(info["Subject"], "紙の模型 Café");

  PdfDoc g;
  g.AddSquare(10, 10, 20);
  g.Prepare();
  ASSERT_EQ(g.Export(), 0);
  info = pdftest::Info(g.out);
  EXPECT_EQ(info.count("Author"), 0u);
  EXPECT_EQ(info.count("Subject"), 0u);
}

TEST(PdfExport, FailureLeavesTheOldFileAndNoTemporaryFile) {
  enum Fault { kPaperTooLarge, kRenameFails, kNoFolder };
  for (Fault fault : {kPaperTooLarge, kRenameFails, kNoFolder}) {
    PdfDoc f;
    f.AddSquare(10, 10, 20);
    fs::path target = f.out;
    if (fault == kPaperTooLarge) {
      // Beyond the 14400 points (5080 mm) a PDF page may have.
      f.doc->paper.id = kPaperCustom;
      f.doc->paper.customWidth = 5100;
      f.doc->paper.customHeight = 100;
      iResolutionID = 3;
    }
    if (fault == kNoFolder) target = f.folder.path() / "missing" / "pattern.pdf";
    f.Prepare();
    { std::ofstream(f.out) << "old"; }
    if (fault == kRenameFails) atomic_file_testing::FailNextCommit();
    EXPECT_EQ(f.Export(target), 1) << fault;
    // A paper the library would refuse is refused before the library is asked.
    const char* reason = fault == kPaperTooLarge ? "the paper is 5100 x 100 mm"
                         : fault == kRenameFails ? "could not replace the target"
                                                 : "no file can be created";
    EXPECT_NE(f.error.find(reason), std::string::npos) << fault << ": " << f.error;
    EXPECT_EQ(pdftest::ReadFile(f.out), "old") << fault;
    std::vector<fs::path> left;
    for (const auto& e : fs::recursive_directory_iterator(f.folder.path())) left.push_back(e.path());
    EXPECT_EQ(left, std::vector<fs::path>{f.out}) << fault << ": nothing else in the folder";
  }
  // A successful export replaces the old file.
  PdfDoc f;
  f.AddSquare(10, 10, 20);
  f.Prepare();
  { std::ofstream(f.out) << "old"; }
  ASSERT_EQ(f.Export(), 0);
  EXPECT_EQ(f.error, "");
  EXPECT_EQ(pdftest::ReadFile(f.out).substr(0, 5), "%PDF-");
}

TEST(PdfExport, NoSheetIsRefused) {
  PdfDoc f;
  delete f.doc->sheet;
  f.doc->sheet = nullptr;
  EXPECT_EQ(f.Export(), 1);
  EXPECT_FALSE(fs::exists(f.out));
}

TEST(PdfExport, EmptyPageListIsRefusedNotWrittenWithoutPages) {
  PdfDoc f;
  bNoPrintBrankPage = true;  // a sheet with nothing on it lists no page
  f.Prepare();
  { std::ofstream(f.out) << "old"; }
  EXPECT_EQ(f.Export(), 1);
  EXPECT_EQ(g_printPageCount, 0);
  EXPECT_NE(f.error.find("no page"), std::string::npos) << f.error;
  EXPECT_EQ(pdftest::ReadFile(f.out), "old");
}

// The page images are held compressed until the file is saved; what is saved are the
// renderer's pixels, byte for byte.
TEST(PdfExport, PageImagesHoldTheRenderedPixels) {
  PdfDoc f;
  iResolutionID = 3;  // one tile of 255 x 378 pixels on an A4 page with 15 mm margins
  const int m = tvtest::AddTexturedMaterial(*f.doc->model, L"texture", 64);
  TKpart* part = f.AddSquare(10, 10, 120, m);
  for (PMface* face : part->faces)
    for (PMhalfedge* h : face->corners) {
      h->u = h->pos2d.x / 40;
      h->v = h->pos2d.y / 40;
    }
  f.Prepare();
  ASSERT_EQ(f.Export(), 0);

  const int pw = 2040 / 8, ph = 3027 / 8;
  auto bitmap = gdi::Bitmap::Create(512, 512);
  ASSERT_TRUE(bitmap);
  PatternRenderer renderer(f.doc.get());
  renderer.RenderToBitmap(*bitmap, pw / 180.0, 0, 0, false, bLineAlpha);
  renderer.Clear();
  std::string want;
  {
    gdi::BitmapLock lock(*bitmap);
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x) {
        const std::uint8_t* px = lock.Row(y) + 4 * x;
        want += {char(px[2]), char(px[1]), char(px[0])};
      }
  }
  ASSERT_NE(want.find_first_not_of(want[0]), std::string::npos) << "a tile of one colour shows nothing";
  int images = 0;
  for (const std::string& stream : pdftest::InflatedStreams(pdftest::ReadFile(f.out))) {
    if (stream.size() != want.size()) continue;
    ++images;
    EXPECT_TRUE(stream == want) << "the saved image differs from the rendered tile";
  }
  EXPECT_EQ(images, 1);
}

// Progress tells the page being drawn of all pages, a step for every tile and every finished
// page, then a step for every page image saved; a cancel at any step, the last image saved
// included, ends the export with the older file in place.
TEST(PdfExport, ProgressAndCancelKeepingTheOldFile) {
  for (const bool bitmapLines : {true, false}) {
    SCOPED_TRACE(bitmapLines ? "lines in the page images" : "vector lines");
    PdfDoc f;
    bLineAlpha = bitmapLines;
    iResolutionID = 1;  // 1020 x 1513 pixels: 2 x 3 tiles a page
    f.AddSquare(10, 10, 20);
    f.AddSquare(190, 10, 20);
    f.AddSquare(370, 10, 20);
    f.Prepare();
    std::vector<ExporterPDF::ProgressStep> steps;
    {
      ExporterPDF exporter(Utf8ToWide(f.out.string()), f.doc.get());
      exporter.SetProgress([&](const ExporterPDF::ProgressStep& step) {
        steps.push_back(step);
        return true;
      });
      ASSERT_EQ(exporter.Write(), 0);
      EXPECT_FALSE(exporter.Cancelled());
    }
    EXPECT_EQ(pdftest::Info(f.out)["Pages"], "3");
    // 3 pages of 6 tiles: 6 tile steps and 1 page step each, then 18 images saved.
    const int total = 3 * (6 + 1) + 18;
    ASSERT_FALSE(steps.empty());
    // Steps that move the bar, by page (the Cancel button is also polled, at the same step,
    // while a page's images are still being drawn).
    int drawn[4] = {0, 0, 0, 0};
    bool saving = false;
    int last = 0;
    bool first = true;
    for (const ExporterPDF::ProgressStep& step : steps) {
      EXPECT_EQ(step.total, total);
      EXPECT_EQ(step.pages, 3);
      EXPECT_GE(step.done, last) << "the bar never goes back";
      if (step.saving) {
        saving = true;
        EXPECT_EQ(step.page, 0);
      } else {
        EXPECT_FALSE(saving) << "every page is drawn before the file is saved";
        ASSERT_GE(step.page, 1);
        ASSERT_LE(step.page, 3);
        EXPECT_GE(step.page, steps.front().page);
        if (first || step.done != last) ++drawn[step.page];
      }
      first = false;
      last = step.done;
    }
    EXPECT_EQ(steps.front().done, 0);
    EXPECT_EQ(steps.front().page, 1);
    EXPECT_EQ(last, total);
    // Every page: its first step, a step for each of its tiles and its end.
    EXPECT_GE(drawn[1], 6 + 1);
    EXPECT_EQ(drawn[2], 6 + 1);
    EXPECT_EQ(drawn[3], 6 + 1);

    for (int stopAt : {0, 3, 9, 21, 22, total}) {
      { std::ofstream(f.out) << "old"; }
      ExporterPDF exporter(Utf8ToWide(f.out.string()), f.doc.get());
      exporter.SetProgress([stopAt](const ExporterPDF::ProgressStep& step) { return step.done != stopAt; });
      EXPECT_EQ(exporter.Write(), 1) << stopAt;
      EXPECT_TRUE(exporter.Cancelled()) << stopAt;
      EXPECT_EQ(exporter.Error(), "the export was cancelled") << stopAt;
      EXPECT_EQ(pdftest::ReadFile(f.out), "old") << stopAt;
      std::vector<fs::path> left;
      for (const auto& e : fs::directory_iterator(f.folder.path())) left.push_back(e.path());
      EXPECT_EQ(left, std::vector<fs::path>{f.out}) << stopAt << ": no temporary file left";
    }
  }
}

// The page images are compressed while the pages are drawn, by worker threads, as the library
// compresses them when it saves the file: the file is the library's own, byte for byte, with
// lines in the images or as vectors, at full and reduced resolution, one page or several.
TEST(PdfExport, ImagesCompressedWhileDrawingGiveTheLibrarysOwnFile) {
  struct Case {
    const char* name;
    bool bitmapLines;
    int resolution;
    int cells;
  };
  for (const Case& c : {Case{"lines in the images, half resolution, several pages", true, 1, 28},
                        Case{"vector lines, full resolution, several pages", false, 0, 28},
                        Case{"lines in the images, full resolution, one page", true, 0, 8}}) {
    SCOPED_TRACE(c.name);
    PdfDoc f;
    bLineAlpha = c.bitmapLines;
    iResolutionID = c.resolution;
    tvtest::AddPartRowsPattern(*f.doc, c.cells, 7, 9.0, 1.5, 4.0);
    auto write = [&](bool held, const fs::path& to) {
      ExporterPDF exporter(Utf8ToWide(to.string()), f.doc.get());
      exporter.SetImagesHeld(held);
      EXPECT_EQ(exporter.Write(), 0) << exporter.Error();
      return pdftest::ReadFile(to);
    };
    const std::string library = write(false, f.folder.path() / "library.pdf");
    const std::string held = write(true, f.out);
    ASSERT_GT(library.size(), 1000u);
    EXPECT_TRUE(held == library) << "sizes " << held.size() << " and " << library.size();
  }
}

// The page images are held deflated through hooks in the library's own image records only with
// the library those records were written for (2.3.0, at build and at run time); with any other
// the library keeps the pixels and compresses them itself. Either road gives the same file.
TEST(PdfExport, ImagesAreHeldOnlyWithTheLibraryTheirHooksWereWrittenFor) {
#if HPDF_VERSION_ID == 20300
  EXPECT_TRUE(PdfCanHoldImages(HPDF_GetVersion())) << "this build's library says it is " << HPDF_GetVersion();
  EXPECT_TRUE(PdfCanHoldImages("2.3.0"));
#else
  EXPECT_FALSE(PdfCanHoldImages(HPDF_GetVersion())) << "built against another version";
#endif
  for (const char* other : {"2.3.1", "2.4.0", "2.2.1", "2.3", "2.3.0rc", "", static_cast<const char*>(nullptr)})
    EXPECT_FALSE(PdfCanHoldImages(other)) << (other ? other : "no version");

  PdfDoc f;
  bLineAlpha = true;
  iResolutionID = 1;
  tvtest::AddPartRowsPattern(*f.doc, 14, 7, 9.0, 1.5, 4.0);
  // The road of another library (the images left to it), and this library's.
  auto write = [&](bool held, const fs::path& to, int& imagesHeld) {
    ExporterPDF exporter(Utf8ToWide(to.string()), f.doc.get());
    exporter.SetImagesHeld(held);
    EXPECT_EQ(exporter.Write(), 0) << exporter.Error();
    imagesHeld = exporter.ImagesHeld();
    return pdftest::ReadFile(to);
  };
  int heldByLibrary = -1, heldHere = -1;
  const std::string library = write(false, f.folder.path() / "library.pdf", heldByLibrary);
  const std::string held = write(PdfCanHoldImages(HPDF_GetVersion()), f.out, heldHere);
  EXPECT_EQ(heldByLibrary, 0);
  if (PdfCanHoldImages(HPDF_GetVersion())) {
    EXPECT_GT(heldHere, 0);
  }
  ASSERT_GT(library.size(), 1000u);
  EXPECT_TRUE(held == library) << "sizes " << held.size() << " and " << library.size();
}

// The page images are drawn by as many threads as the machine has cores: one core or several,
// whatever this machine has, the file is the same, byte for byte.
TEST(PdfExport, SameFileWhateverTheNumberOfDrawingThreads) {
  for (const bool bitmapLines : {true, false}) {
    SCOPED_TRACE(bitmapLines ? "lines in the page images" : "vector lines");
    PdfDoc f;
    bLineAlpha = bitmapLines;
    iResolutionID = 2;
    tvtest::AddPartRowsPattern(*f.doc, 28, 7, 9.0, 1.5, 4.0);
    auto write = [&](unsigned cores, const fs::path& to) {
      const tvtest::WorkSharedAs machine(cores);
      ExporterPDF exporter(Utf8ToWide(to.string()), f.doc.get());
      EXPECT_EQ(exporter.Write(), 0) << exporter.Error();
      return pdftest::ReadFile(to);
    };
    const std::string single = write(1, f.folder.path() / "one.pdf");
    const std::string many = write(4, f.out);
    EXPECT_GT(std::stoi(pdftest::Info(f.out)["Pages"]), 3);
    EXPECT_TRUE(single == many) << "sizes " << single.size() << " and " << many.size();
  }
}

// Out of memory on any thread of the export (a thread drawing the page images, one clipping the
// flap outlines, or the exporter's own while the pages are drawn or clipped) fails the export
// like any other failure: Write returns 1 with the reason, every thread has ended, the older
// file stays and no temporary file is left.
TEST(PdfExport, OutOfMemoryOnAnyThreadFailsTheExportAndKeepsTheOldFile) {
  struct Case {
    const char* name;
    bool flaps;             // flap outlines to clip on several threads before the pages
    int onHelper;           // the fault: 1 on helper threads, 0 on the exporter's, -1 none
    bool progressThrows;    // the progress throws once a tile is in the file
    const char* reason;
  };
  for (const Case& c : {Case{"a page-drawing thread", false, 1, false, "a page could not be drawn"},
                        Case{"a flap-clipping thread", true, 1, false, "out of memory"},
                        Case{"the exporter's thread while it clips", true, 0, false, "out of memory"},
                        Case{"the exporter's thread while pages are drawn", false, -1, true, "out of memory"}}) {
    SCOPED_TRACE(c.name);
    PdfDoc f;
    bLineAlpha = false;
    iResolutionID = 2;
    tvtest::AddPartRowsPattern(*f.doc, 28, 7, 9.0, 1.5, 4.0);
    f.doc->bDrawFlap = c.flaps;
    { std::ofstream(f.out) << "old"; }
    const tvtest::WorkSharedAs machine(4, 1);
    // Blank pages are printed too: no content test walks the parts on helper threads before the
    // work named.
    bNoPrintBrankPage = false;
    std::optional<tvtest::WorkerFaultScope> fault;
    if (c.onHelper >= 0)
      fault.emplace([&c](bool helper) {
        if (helper == (c.onHelper == 1)) throw std::bad_alloc();
      });
    ExporterPDF exporter(Utf8ToWide(f.out.string()), f.doc.get());
    if (c.progressThrows)
      exporter.SetProgress([](const ExporterPDF::ProgressStep& step) {
        if (step.done > 0) throw std::bad_alloc();
        return true;
      });
    EXPECT_EQ(exporter.Write(), 1);
    EXPECT_FALSE(exporter.Cancelled());
    EXPECT_EQ(exporter.Error(), c.reason);
    EXPECT_EQ(pdftest::ReadFile(f.out), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(f.folder.path()), fs::directory_iterator()), 1)
        << "no temporary file left";
    // The next export, without the fault, writes the file.
    fault.reset();
    ExporterPDF again(Utf8ToWide(f.out.string()), f.doc.get());
    EXPECT_EQ(again.Write(), 0) << again.Error();
    EXPECT_EQ(pdftest::ReadFile(f.out).rfind("%PDF", 0), 0u);
  }
}

// The flap outlines of a large pattern are clipped before the first page is drawn; a Cancel
// pressed meanwhile is heard between its parts: the export ends before any page is drawn,
// with no file left.
TEST(PdfExport, CancelHeardWhileThePageLinesArePrepared) {
  for (const bool bitmapLines : {true, false}) {
    SCOPED_TRACE(bitmapLines ? "lines in the page images" : "vector lines");
    PdfDoc f;
    bLineAlpha = bitmapLines;
    tvtest::AddPartRowsPattern(*f.doc, 28, 7, 9.0, 1.5, 4.0);
    std::vector<ExporterPDF::ProgressStep> steps;
    ExporterPDF exporter(Utf8ToWide(f.out.string()), f.doc.get());
    // The first step tells the start; the second is asked from within the preparation.
    exporter.SetProgress([&](const ExporterPDF::ProgressStep& step) {
      steps.push_back(step);
      return steps.size() < 2;
    });
    EXPECT_EQ(exporter.Write(), 1);
    EXPECT_TRUE(exporter.Cancelled());
    ASSERT_EQ(steps.size(), 2u);
    for (const ExporterPDF::ProgressStep& step : steps) EXPECT_EQ(step.done, 0) << "no tile drawn";
    EXPECT_FALSE(fs::exists(f.out));
    EXPECT_TRUE(fs::is_empty(f.folder.path())) << "no temporary file left";
  }
}

// A pattern whose elements span a grid of a million pages, each with something on it, is more
// than a PDF file can hold: refused before any page is drawn, blank pages left out or not, and
// the target is not touched.
TEST(PdfExport, HugePageGridIsRefusedBeforeDrawing) {
  PdfDoc f;
  f.SpanAMillionPages();
  ASSERT_EQ(f.doc->pageColumns, 1000);
  ASSERT_EQ(f.doc->pageRows, 1000);
  for (const bool leaveOutBlank : {true, false}) {
    bNoPrintBrankPage = leaveOutBlank;
    { std::ofstream(f.out) << "old"; }
    int steps = 0;
    ExporterPDF exporter(Utf8ToWide(f.out.string()), f.doc.get());
    exporter.SetProgress([&](const ExporterPDF::ProgressStep&) { return ++steps, true; });
    EXPECT_EQ(exporter.Write(), 1);
    EXPECT_FALSE(exporter.Cancelled());
    EXPECT_NE(exporter.Error().find("1000000 pages"), std::string::npos) << exporter.Error();
    EXPECT_EQ(steps, 0) << "nothing was drawn";
    EXPECT_EQ(pdftest::ReadFile(f.out), "old");
  }
}

}  // namespace

namespace {

// The Shift-JIS page number and text lines seen by poppler, which substitutes a system font for
// the Japanese CID font that is not embedded: the characters are set at half- and full-width
// cells from the left end of the line; every cell of a visible character holds ink, and every
// cell of a space holds none (a missing glyph is drawn as a box filling its cell).
void ExpectCellsInked(const pdftest::GreyPage& page, double dpi, double leftPt, double baselineFromTopPt,
                      double size, const std::wstring& line) {
  const double px = dpi / 72;
  double x = leftPt;
  for (wchar_t c : line) {
    const double advance = (c < 0x80 ? 0.5 : 1.0) * size;
    // The inside of the cell, a pixel in from each side, from the baseline up to 0.7 em.
    const int x0 = int(std::ceil(x * px)) + 1, x1 = int((x + advance) * px) - 1;
    const int y1 = int(baselineFromTopPt * px) - 1, y0 = int((baselineFromTopPt - 0.7 * size) * px);
    int darkest = 255;
    for (int y = y0; y <= y1; ++y)
      for (int xx = x0; xx <= x1; ++xx) darkest = std::min(darkest, page.At(xx, y));
    if (c == L' ')
      EXPECT_GT(darkest, 200) << "a glyph fills the space at " << x << " pt in \"" << WideToUtf8(line) << "\"";
    else
      EXPECT_LT(darkest, 128) << "no ink for '" << WideToUtf8(std::wstring(1, c)) << "' in \"" << WideToUtf8(line)
                              << "\"";
    x += advance;
  }
}

}  // namespace

TEST(PdfExport, JapaneseFontTextHasNoMissingGlyphsInPoppler) {
  PdfDoc f;
  f.doc->codePage = 932;
  bPrintPageNumber = true;
  f.AddSquare(30, 30, 20);
  auto* text = new TKstring;
  text->lines = {L"Line 12 ABC"};
  text->size = 20;
  text->x = 20;
  text->y = 100;
  text->width = 80;
  text->height = 10;
  f.doc->sheet->texts.push_back(text);
  f.Prepare();
  ASSERT_EQ(f.Export(), 0);
  const int dpi = 200;
  const pdftest::GreyPage page = pdftest::RenderGrey(f.out, 1, dpi, 210);
  ASSERT_GT(page.width, 0);
  const double k = 72 / 25.4;
  const double pageWidthPt = 210 * k, pageHeightPt = 297 * k;

  // The page number: 12 points, centred, baseline 1 mm below the printable rectangle minus
  // the cap height in thousandths of a point.
  const std::wstring number = L"1/1 (1行 1列)";
  double width = 0;
  for (wchar_t c : number) width += (c < 0x80 ? 6 : 12);
  HPDF_Doc probe = HPDF_New(nullptr, nullptr);
  HPDF_UseJPEncodings(probe);
  HPDF_UseJPFonts(probe);
  const double capHeight = HPDF_Font_GetCapHeight(HPDF_GetFont(probe, "MS-PGothic", "90ms-RKSJ-H"));
  HPDF_Free(probe);
  const double baseline = (15 - 1) * k - capHeight / 1000;
  ExpectCellsInked(page, dpi, (pageWidthPt - width) / 2, pageHeightPt - baseline, 12, number);

  // The text element's line.
  const std::string content = pdftest::AllContent(f.out);
  // Where the exporter put the first character of the line: the "x y Td" before its Tj.
  const std::string first = "<" + Hex("L") + "> Tj";
  const std::size_t at = content.find(first);
  ASSERT_NE(at, std::string::npos) << content;
  const std::size_t lineEnd = content.rfind('\n', at);
  const std::size_t lineStart = content.rfind('\n', lineEnd - 1);
  double tx = 0, ty = 0;
  ASSERT_EQ(std::sscanf(content.substr(lineStart + 1, lineEnd - lineStart - 1).c_str(), "%lf %lf", &tx, &ty), 2);
  ExpectCellsInked(page, dpi, tx, pageHeightPt - ty, 20, text->lines[0]);
}

// "tvdtool pdf" and "tvdtool dxf" from a document file to the exported files: the document is
// read, prepared like an opened one and written by the same exporters.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "OutputFixture.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "pdf_readback.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/UiRecorder.h"
#include "tools/tvdtool/ExportDocument.cpp"
#include "tools/tvdtool/InfoCommand.cpp"
#include "tools/tvdtool/cmd_dxf.cpp"
#include "tools/tvdtool/cmd_pdf.cpp"

namespace fs = std::filesystem;

namespace {

// The pointers point into the by-value copy `args`, so they stay valid for the whole call; argc
// counts only the given arguments, the document path first.
int RunCommand(int (*command)(int, char**), std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return command(int(argv.size()), argv.data());
}

TEST(TvdtoolExport, PdfAndDxfFromADocumentFile) {
  TempFolder folder("tv_tvdtool_export");
  const fs::path tvd = folder.path() / "model.tvd";
  {
    outtest::OutputDoc f;
    f.AddSquare(10, 10, 20);
    f.AddSquare(190, 10, 20);  // a second page
    f.doc->codePage = 932;
    // The inner scope destroys the fixture before any command runs, so the commands see only what
    // was saved to the file; 0 means the save succeeded.
    ASSERT_EQ(SaveWorkInfoV4(Utf8ToWide(tvd.string()), f.doc.get()), 0);
  }
  ScopedUiRecorder ui;
  const fs::path pdf = folder.path() / "out.pdf";
  ASSERT_EQ(RunCommand(tvdtool::RunPdf, {tvd.string(), pdf.string()}), 0);
  // Squares at x = 10 and x = 190 lie on two pages of the grid, so the PDF has two pages.
  EXPECT_EQ(pdftest::Info(pdf)["Pages"], "2");

  const fs::path dxf = folder.path() / "cut.dxf";
  ASSERT_EQ(RunCommand(tvdtool::RunDxf, {tvd.string(), dxf.string()}), 0);
  EXPECT_NE(pdftest::ReadFile(dxf).find("CutLine"), std::string::npos);
  // With "--pages" each page goes to its own file, named from the target's stem with a three-digit
  // page suffix; with two pages, no third file appears.
  ASSERT_EQ(RunCommand(tvdtool::RunDxf, {tvd.string(), dxf.string(), "--pages"}), 0);
  EXPECT_TRUE(fs::exists(folder.path() / "cut_001.dxf"));
  EXPECT_TRUE(fs::exists(folder.path() / "cut_002.dxf"));
  EXPECT_FALSE(fs::exists(folder.path() / "cut_003.dxf"));

  // An unknown option ends with exit code 2, kept apart from the 1 of a failed export.
  EXPECT_EQ(RunCommand(tvdtool::RunDxf, {tvd.string(), dxf.string(), "--page"}), 2) << "usage";
  EXPECT_EQ(RunCommand(tvdtool::RunPdf, {(folder.path() / "none.tvd").string(), pdf.string()}), 1);

  // A failed export says why.
  std::ostringstream errors;
  // Messages on std::cerr are caught in `errors`; the old buffer is put back before any
  // expectation, so test output is not swallowed.
  std::streambuf* previous = std::cerr.rdbuf(errors.rdbuf());
  // The "missing" folder does not exist, so the exporter cannot create the target.
  const int failed = RunCommand(tvdtool::RunPdf, {tvd.string(), (folder.path() / "missing" / "out.pdf").string()});
  std::cerr.rdbuf(previous);
  EXPECT_EQ(failed, 1);
  EXPECT_NE(errors.str().find("could not be written: no file can be created"), std::string::npos) << errors.str();
}

// A pattern on no page, and one on more pages than a PDF file holds: no file, the reason, and a
// failed exit.
TEST(TvdtoolExport, PdfOfAPatternWithoutPagesOrWithTooManyFails) {
  // Each case builds a document, and `reason` is a piece of text expected in the error output.
  struct Case {
    const char* name;
    void (*make)(outtest::OutputDoc& f);
    const char* reason;
  };
  const Case cases[] = {
      {"on no page", [](outtest::OutputDoc& f) { f.AddSquare(-100, -100, 20); }, "the pattern has no page to export"},
      {"a million pages", [](outtest::OutputDoc& f) { f.SpanAMillionPages(); }, "1000000 pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh folder, so a file left by one case cannot pass the next case's check.
    TempFolder folder("tv_tvdtool_export");
    const fs::path tvd = folder.path() / "pattern.tvd";
    {
      outtest::OutputDoc f;
      c.make(f);
      ASSERT_EQ(SaveWorkInfoV4(Utf8ToWide(tvd.string()), f.doc.get()), 0);
    }
    bNoPrintBrankPage = true;  // blank pages are left out
    ScopedUiRecorder ui;
    const fs::path pdf = folder.path() / "out.pdf";
    std::ostringstream errors;
    std::streambuf* previous = std::cerr.rdbuf(errors.rdbuf());
    const int result = RunCommand(tvdtool::RunPdf, {tvd.string(), pdf.string()});
    std::cerr.rdbuf(previous);
    EXPECT_EQ(result, 1);
    EXPECT_NE(errors.str().find(c.reason), std::string::npos) << errors.str();
    // A refused export creates no file at the target.
    EXPECT_FALSE(fs::exists(pdf));
  }
}

}  // namespace

// The PDF, cutter DXF and shrink commands with a scripted user interface.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/CModelviewerDoc.h"
#include "app/OutputCommands.h"
#include "core/Settings.h"
#include "core/pattern/TKsheet.h"
#include "output/PageList.h"
#include "platform/StringTable.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"

namespace fs = std::filesystem;

namespace {

struct OutputCommandsTest : ::testing::Test {
  TempFolder dir{"output_commands"};
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};
  ScopedUiRecorder ui;
  OutputCommandsTest() {
    SetSettingsToDefaults();
    g_cutShrinkPercent = 100;
    doc->path = L"/somewhere/Plan.tvd";
    doc->paper.marginSide = doc->paper.marginTop = 15;
  }
  ~OutputCommandsTest() override {
    g_cutShrinkPercent = 100;
    SetSettingsToDefaults();
  }
  // Squares of 20 mm at the given page columns of a one-row grid of `columns` pages.
  void PagesWithContent(int columns, const std::vector<int>& filled) {
    doc->pageColumns = columns;
    doc->pageRows = 1;
    std::vector<std::vector<Point2>> squares;
    for (int c : filled) {
      const double x = c * 180.0 + 20;
      squares.push_back({{x, 20}, {x + 20, 20}, {x + 20, 40}, {x, 40}});
    }
    PMobject* o = tvtest::AddSheetPolygons(*doc->model, squares);
    std::vector<int> parts;
    for (size_t i = 0; i < squares.size(); ++i) parts.push_back(int(i));
    tvtest::LayOutObject(*doc, o, parts);
    doc->sheet->UpdateBounds(true);
  }
  std::wstring Path(const std::string& name) { return Utf8ToWide((dir.path() / name).string()); }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST(CutterPagePath, FolderNameNumberAndLowerCaseExtension) {
  struct Case {
    const wchar_t* chosen;
    int page;
    const wchar_t* want;
  };
  const Case cases[] = {{L"/a/Cut.DXF", 1, L"/a/Cut_001.dxf"},
                        {L"/a/Cut.dxf", 12, L"/a/Cut_012.dxf"},
                        {L"/a/b.c/Plan.Dxf", 300, L"/a/b.c/Plan_300.dxf"},
                        {L"Plan.DXF", 2, L"Plan_002.dxf"}};
  for (const Case& c : cases) EXPECT_EQ(CutterPagePath(c.chosen, c.page), c.want) << c.chosen;
}

TEST_F(OutputCommandsTest, CutterDxfOneFilePerListedPage) {
  PagesWithContent(3, {0, 2});  // the middle page is blank
  ui->QueueFile(Path("Plan.DXF"));
  OnExportCutterDxf(doc.get());
  ASSERT_EQ(ui->fileRequests().size(), 1u);
  EXPECT_EQ(ui->fileRequests()[0].filter, L"DXF ファイル(*.dxf)|*.dxf||");
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_TRUE(fs::exists(dir.path() / "Plan_001.dxf"));
  EXPECT_TRUE(fs::exists(dir.path() / "Plan_002.dxf"));
  EXPECT_FALSE(fs::exists(dir.path() / "Plan_003.dxf"));
  EXPECT_FALSE(fs::exists(dir.path() / "Plan.DXF"));

  // Blank pages listed too: three files.
  bNoPrintBrankPage = false;
  ui->QueueFile(Path("All.dxf"));
  OnExportCutterDxf(doc.get());
  EXPECT_TRUE(fs::exists(dir.path() / "All_003.dxf"));
}

TEST_F(OutputCommandsTest, CutterDxfAsksBeforeOverwritingPageFiles) {
  PagesWithContent(1, {0});
  { std::ofstream(dir.path() / "Plan_001.dxf") << "old"; }
  ui->QueueFile(Path("Plan.dxf"));
  ui->QueueResult(IDNO);
  OnExportCutterDxf(doc.get());
  ASSERT_EQ(ui->texts().size(), 1u);
  EXPECT_EQ(ui->texts()[0], LoadResString(343));
  EXPECT_EQ(Read(dir.path() / "Plan_001.dxf"), "old");

  ui->QueueFile(Path("Plan.dxf"));
  ui->QueueResult(IDYES);
  OnExportCutterDxf(doc.get());
  EXPECT_NE(Read(dir.path() / "Plan_001.dxf"), "old");
}

TEST_F(OutputCommandsTest, CutterDxfWrongExtensionAndFailure) {
  PagesWithContent(2, {0, 1});
  ui->QueueFile(Path("Plan.txt"));
  OnExportCutterDxf(doc.get());
  ASSERT_EQ(ui->texts().size(), 1u);
  EXPECT_EQ(ui->texts()[0], LoadResString(189));
  ui->QueueFile(Path("missing/Plan.dxf"));
  OnExportCutterDxf(doc.get());
  ASSERT_EQ(ui->texts().size(), 2u);  // one message, not one per page
  EXPECT_EQ(ui->texts()[1], LoadResString(204));
}

TEST_F(OutputCommandsTest, PdfAppendsItsExtensionAndReportsFailure) {
  PagesWithContent(1, {0});
  iResolutionID = 3;
  ui->QueueFile(Path("out"));
  OnExportPdf(doc.get());
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_EQ(Read(dir.path() / "out.pdf").rfind("%PDF", 0), 0u);

  ui->QueueFile(Path("OUT.PDF"));
  OnExportPdf(doc.get());
  EXPECT_TRUE(fs::exists(dir.path() / "OUT.PDF"));
  EXPECT_FALSE(fs::exists(dir.path() / "OUT.PDF.pdf"));

  // A target that cannot be replaced (a folder of that name) fails with 204; the old file of
  // another failed export (missing folder) case leaves nothing behind.
  fs::create_directory(dir.path() / "busy.pdf");
  { std::ofstream(dir.path() / "busy.pdf" / "keep") << "kept"; }
  ui->QueueFile(Path("busy.pdf"));
  OnExportPdf(doc.get());
  ASSERT_EQ(ui->texts().size(), 1u);
  EXPECT_EQ(ui->texts()[0], LoadResString(204));
  EXPECT_EQ(Read(dir.path() / "busy.pdf" / "keep"), "kept");

  ui->QueueFile(Path("missing/x.pdf"));
  OnExportPdf(doc.get());
  ASSERT_EQ(ui->texts().size(), 2u);
  EXPECT_EQ(ui->texts()[1], LoadResString(204));
}

TEST_F(OutputCommandsTest, ShrinkScalesAboutThePageCentreAndKeepsMarginsPositive) {
  PagesWithContent(1, {0});
  ASSERT_TRUE(ApplyCutShrink(*doc, 50));
  EXPECT_EQ(doc->paper.marginSide, 60);
  EXPECT_EQ(doc->paper.marginTop, 81);
  EXPECT_EQ(g_cutShrinkPercent, 50);
  ASSERT_TRUE(ApplyCutShrink(*doc, 100));
  EXPECT_EQ(doc->paper.marginSide, 15);
  EXPECT_EQ(doc->paper.marginTop, 13);  // trunc((297 - 135 x 2) / 2)

  // Margins 0 on a pattern shrunk before: growing back would push them below 0.
  ASSERT_TRUE(ApplyCutShrink(*doc, 50));
  doc->paper.marginSide = doc->paper.marginTop = 0;
  ASSERT_TRUE(ApplyCutShrink(*doc, 100));
  EXPECT_EQ(doc->paper.marginSide, 0);
  EXPECT_EQ(doc->paper.marginTop, 0);

  for (int bad : {49, 101, 0, -5}) EXPECT_FALSE(ApplyCutShrink(*doc, bad)) << bad;
  delete doc->sheet;
  doc->sheet = nullptr;
  EXPECT_FALSE(ApplyCutShrink(*doc, 80));
}

TEST(CutShrink, PercentStartsAgainWithEveryNewDocument) {
  PMdoc* previous = g_pmdoc;
  g_pmdoc = new PMdoc;
  {
    CModelviewerDoc hub;
    ResetCutShrinkOnNewDocument(hub);
    g_cutShrinkPercent = 70;
    hub.InstallDocument(tvtest::MakeDocument().release());
    EXPECT_EQ(g_cutShrinkPercent, 100);
  }  // deletes the installed document
  g_pmdoc = previous;
}

}  // namespace

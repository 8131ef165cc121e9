// The PDF, cutter DXF and shrink commands with a scripted user interface.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>

#include "app/CModelviewerDoc.h"
#include "app/CommandDispatcher.h"
#include "app/OutputCommands.h"
#include "app/OutputJob.h"
#include "core/CMyFilePath.h"
#include "core/Settings.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKsheet.h"
#include "output/PageList.h"
#include "platform/StringTable.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "platform/gdi/EmfDrawContext.h"
#include "views/PrintPagePainter.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/SharedWork.h"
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

// A failed job that printed to a file is said to be a file that could not be written, never a
// printer that would not start; any other failed job is the printer's (254).
TEST(PrintFailure, AFileJobNamesTheFileAPrinterJobThePrinter) {
  const std::wstring printer = LoadResString(254);
  EXPECT_EQ(PrintFailureText(""), printer);
  for (const char* uri : {"file:///proc/1/output.pdf", "file:///home/a%20b/%E5%9B%B3.ps"}) {
    const std::wstring text = PrintFailureText(uri);
    EXPECT_NE(text, printer) << uri;
    EXPECT_NE(text.find(L"ファイル"), std::wstring::npos) << uri;
    EXPECT_EQ(text.find(L"プリンタ"), std::wstring::npos) << uri;
  }
}

TEST_F(OutputCommandsTest, CutterDxfOneFilePerListedPage) {
  PagesWithContent(3, {0, 2});  // the middle page is blank
  ui->QueueFile(Path("Plan.DXF"));
  OnExportCutterDxf(doc.get());
  ASSERT_EQ(ui->fileRequests().size(), 1u);
  EXPECT_EQ(ui->fileRequests()[0].filter, L"DXF ファイル(*.dxf)|*.dxf||");
  EXPECT_EQ(ui->fileRequests()[0].title, L"Corvalune ORBIX 用にDXFファイルを出力");
  // The document's folder does not exist: the dialog starts where it likes.
  EXPECT_TRUE(ui->fileRequests()[0].initialFolder.empty());
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_TRUE(fs::exists(dir.path() / "Plan_001.dxf"));
  EXPECT_TRUE(fs::exists(dir.path() / "Plan_002.dxf"));
  EXPECT_FALSE(fs::exists(dir.path() / "Plan_003.dxf"));
  EXPECT_FALSE(fs::exists(dir.path() / "Plan.DXF"));

  // Blank pages listed too: three files. The dialog starts in the document's folder.
  bNoPrintBrankPage = false;
  doc->path = Path("Plan.tvd");
  ui->QueueFile(Path("All.dxf"));
  OnExportCutterDxf(doc.get());
  EXPECT_TRUE(fs::exists(dir.path() / "All_003.dxf"));
  ASSERT_EQ(ui->fileRequests().size(), 2u);
  EXPECT_EQ(ui->fileRequests()[1].initialFolder, CMyFilePath::GetFolder(Path("Plan.tvd")));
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
  doc->path = Path("Plan.tvd");
  ui->QueueFile(Path("out"));
  OnExportPdf(doc.get());
  ASSERT_EQ(ui->fileRequests().size(), 1u);
  EXPECT_EQ(ui->fileRequests()[0].title, L"PDFファイルへの出力");
  EXPECT_EQ(ui->fileRequests()[0].initialFolder, CMyFilePath::GetFolder(Path("Plan.tvd")));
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

TEST_F(OutputCommandsTest, PdfShowsItsProgressAndACancelKeepsTheOldFileWithoutAMessage) {
  PagesWithContent(2, {0, 1});
  iResolutionID = 3;
  { std::ofstream(dir.path() / "out.pdf") << "old"; }
  ui->CancelProgressAfter(2);  // while the pages are drawn
  ui->QueueFile(Path("out.pdf"));
  OnExportPdf(doc.get());
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_EQ(Read(dir.path() / "out.pdf"), "old");
  ASSERT_EQ(ui->progresses().size(), 1u);
  const UiRecorder::Progress& cancelled = *ui->progresses()[0];
  EXPECT_EQ(cancelled.title, L"PDFファイルへの出力");
  EXPECT_TRUE(cancelled.modal);
  EXPECT_FALSE(cancelled.cancelDisabled);
  EXPECT_TRUE(cancelled.destroyed);

  // Left alone it runs to its end: two pages of one tile drawn (the tile, then the page's
  // end), then their images saved, each page and the saving said in the text line.
  ui->CancelProgressAfter(-1);
  ui->QueueFile(Path("out.pdf"));
  OnExportPdf(doc.get());
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_EQ(Read(dir.path() / "out.pdf").rfind("%PDF", 0), 0u);
  ASSERT_EQ(ui->progresses().size(), 2u);
  const UiRecorder::Progress& done = *ui->progresses()[1];
  EXPECT_EQ(done.upper, 6);
  ASSERT_FALSE(done.positions.empty());
  EXPECT_TRUE(std::is_sorted(done.positions.begin(), done.positions.end()));
  EXPECT_EQ(done.positions.back(), 6);
  EXPECT_EQ(done.texts, (std::vector<std::wstring>{L"1 / 2 ページ目を出力中...", L"2 / 2 ページ目を出力中...",
                                                   L"ファイルに保存中..."}));
  EXPECT_GE(done.pumps, 3) << "events looked at on every page";
  EXPECT_TRUE(done.destroyed);
}

// A recorder whose progress windows run `atPump` at their `pump`th pump (once).
class PumpHookRecorder : public UiRecorder {
 public:
  PumpHookRecorder(int pump, std::function<void()> atPump) : pump_(pump), atPump_(std::move(atPump)) {}
  std::unique_ptr<IProgressWindow> CreateProgress(const std::wstring& title, bool cancelDisabled) override {
    class Hooked : public IProgressWindow {
     public:
      Hooked(std::unique_ptr<IProgressWindow> w, PumpHookRecorder& r) : w_(std::move(w)), r_(r) {}
      bool BeginModal(const std::wstring& t, bool smooth) override { return w_->BeginModal(t, smooth); }
      void SetRange(int lower, int upper, int step) override { w_->SetRange(lower, upper, step); }
      int SetPos(int pos) override { return w_->SetPos(pos); }
      int StepIt() override { return w_->StepIt(); }
      void SetText(const std::wstring& text) override { w_->SetText(text); }
      void Clear() override { w_->Clear(); }
      void Show() override { w_->Show(); }
      void Hide() override { w_->Hide(); }
      void PumpMessages(bool esc) override {
        w_->PumpMessages(esc);
        if (++r_.pumps_ == r_.pump_ && r_.atPump_) r_.atPump_();
      }
      bool IsCancelled() const override { return w_->IsCancelled(); }

     private:
      std::unique_ptr<IProgressWindow> w_;
      PumpHookRecorder& r_;
    };
    return std::make_unique<Hooked>(UiRecorder::CreateProgress(title, cancelDisabled), *this);
  }

 private:
  int pumps_ = 0;
  int pump_;
  std::function<void()> atPump_;
};

// The main window closed while the PDF export draws its pages: the export is ended (no
// message, an older file stays as it was) and the window's close runs once the export has
// returned, not while it draws.
TEST_F(OutputCommandsTest, PdfEndsWhenTheWindowClosesAndTheCloseWaitsForIt) {
  PagesWithContent(2, {0, 1});
  iResolutionID = 3;
  { std::ofstream(dir.path() / "out.pdf") << "old"; }
  int closes = 0;
  bool running = false, asked = false;
  PumpHookRecorder recorder(2, [&] {
    running = OutputJob::Running();
    asked = OutputJob::EndThenRun([&] { ++closes; });
    EXPECT_EQ(closes, 0) << "not while the export draws";
  });
  UiServices* previous = InstallUiServices(&recorder);
  recorder.QueueFile(Path("out.pdf"));
  OnExportPdf(doc.get());
  InstallUiServices(previous);
  EXPECT_TRUE(running);
  EXPECT_TRUE(asked);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(recorder.messages().empty());
  EXPECT_EQ(Read(dir.path() / "out.pdf"), "old");
  EXPECT_FALSE(OutputJob::Running());
  EXPECT_FALSE(OutputJob::EndThenRun([&] { ++closes; })) << "no job: nothing to end";
  EXPECT_EQ(closes, 1);
}

// Out of memory on a thread that draws the page images, or on the program's own thread while
// they are drawn (its progress window pumping events, here): the export's failure message, the
// older file kept, and the program goes on.
TEST_F(OutputCommandsTest, PdfOutOfMemoryOnAnyThreadSaysTheExportFailed) {
  PagesWithContent(2, {0, 1});
  iResolutionID = 3;
  const tvtest::WorkSharedAs fourCores(4, 1);
  for (bool onHelper : {true, false}) {
    SCOPED_TRACE(onHelper ? "on a drawing thread" : "on the program's thread");
    { std::ofstream(dir.path() / "out.pdf") << "old"; }
    PumpHookRecorder recorder(2, [onHelper] {
      if (!onHelper) throw std::bad_alloc();
    });
    UiServices* previous = InstallUiServices(&recorder);
    {
      const tvtest::WorkerFaultScope fault([onHelper](bool helper) {
        if (helper && onHelper) throw std::bad_alloc();
      });
      recorder.QueueFile(Path("out.pdf"));
      OnExportPdf(doc.get());
    }
    InstallUiServices(previous);
    EXPECT_EQ(recorder.texts(), std::vector<std::wstring>{LoadResString(204)});
    EXPECT_EQ(Read(dir.path() / "out.pdf"), "old");
    EXPECT_FALSE(OutputJob::Running());
  }
}

TEST_F(OutputCommandsTest, PdfOfAPatternWithoutPagesSaysTheExportFailed) {
  PagesWithContent(1, {0});
  doc->sheet->parts[0]->x -= 500;  // off the page grid
  doc->sheet->UpdateBounds(true);
  bNoPrintBrankPage = true;
  ui->QueueFile(Path("none.pdf"));
  OnExportPdf(doc.get());
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(204)});
  EXPECT_FALSE(fs::exists(dir.path() / "none.pdf"));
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


TEST(CutShrink, PercentStartsAgainWhenTheSheetIsReplaced) {
  CModelviewerDoc hub;
  ResetCutShrinkOnNewDocument(hub);
  struct Case {
    int hint;
    bool reset;
  };
  // New or added document, unfolding, undo and redo replace the sheet; a redraw, a resize (the
  // shrink itself) or a tool change do not.
  const Case cases[] = {{1000, true}, {6, true}, {8, true}, {0, false}, {5, false}, {13, false}};
  for (const Case& c : cases) {
    g_cutShrinkPercent = 70;
    hub.UpdateAllViews(c.hint);
    EXPECT_EQ(g_cutShrinkPercent, c.reset ? 100 : 70) << c.hint;
  }
  g_cutShrinkPercent = 100;
}

TEST_F(OutputCommandsTest, ShrinkCommandAsksAppliesAndRefreshes) {
  PagesWithContent(1, {0});
  CommandTarget frame(CmdOwner::Frame), view(CmdOwner::View2D);
  std::vector<int> hints;
  int asked = -1, refreshed = 0;
  OutputCommandHooks hooks;
  hooks.document = [this] { return doc.get(); };
  hooks.updateAllViews = [&](int hint) { hints.push_back(hint); };
  hooks.statusRefresh = [&] { ++refreshed; };
  int answer = 0;  // 0: cancel
  hooks.askShrinkPercent = [&](int& percent) {
    asked = percent;
    if (!answer) return false;
    percent = answer;
    return true;
  };
  ConnectOutputCommands(frame, view, hooks);
  frame.Run(32886);
  EXPECT_EQ(asked, 100);
  EXPECT_TRUE(hints.empty());
  EXPECT_EQ(doc->paper.marginSide, 15);

  answer = 80;
  frame.Run(32886);
  EXPECT_EQ(hints, std::vector<int>{5});
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(doc->paper.marginSide, 33);  // (210 - 180 x 0.8) / 2
  EXPECT_EQ(doc->paper.marginTop, 41);   // 41.7 truncated
  frame.Run(32886);
  EXPECT_EQ(asked, 80);  // the dialog starts from the percentage the pattern has now
}

TEST_F(OutputCommandsTest, EditingEditionCommandsAreConnected) {
  CommandTarget frame(CmdOwner::Frame), view(CmdOwner::View2D);
  ConnectOutputCommands(frame, view, {});
  for (unsigned id : {32824u, 32893u, 32882u, 32895u, 32900u}) EXPECT_TRUE(frame.Handles(id)) << id;
  // The two bitmap exports of the editing edition do nothing.
  frame.Run(32824);
  frame.Run(32893);
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_TRUE(ui->fileRequests().empty());
  // A frame whose bitmap exports are connected already keeps them.
  CommandTarget other(CmdOwner::Frame);
  int ran = 0;
  other.Connect(32824, [&ran] { ++ran; });
  ConnectOutputCommands(other, view, {});
  other.Run(32824);
  EXPECT_EQ(ran, 1);
}

struct CutPatternTest : OutputCommandsTest {
  int helpOpened = 0;
  int askedCount = -1;
  std::vector<int> printed;
  int answer = -1;  // -1: cancel
  OutputCommandHooks hooks;
  CutPatternTest() {
    hooks.openCutHelp = [this] { ++helpOpened; };
    hooks.askCutPage = [this](int count, int& index) {
      askedCount = count;
      if (answer < 0) return false;
      index = answer;
      return true;
    };
    hooks.printCutPage = [this](PMdoc*, int page) { printed.push_back(page); };
  }
};

TEST_F(CutPatternTest, FirstCutShowsTheNoteAndHelpOnce) {
  PagesWithContent(3, {0, 1, 2});
  bFirstCut = true;
  OnCutPattern(doc.get(), hooks);
  ASSERT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(ui->texts()[0], LoadResString(250));
  EXPECT_EQ(helpOpened, 1);
  EXPECT_FALSE(bFirstCut);
  EXPECT_EQ(askedCount, 3);
  EXPECT_TRUE(printed.empty());  // cancelled in the page dialog

  OnCutPattern(doc.get(), hooks);
  EXPECT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(helpOpened, 1);
}

TEST_F(CutPatternTest, ChosenPageGoesToThePrinterAtScaleOne) {
  PagesWithContent(3, {0, 2});  // blank middle page left out of the list
  bFirstCut = false;
  g_printScale = 2.5;
  g_printOriginX = g_printOriginY = 7;
  answer = 1;
  OnCutPattern(doc.get(), hooks);
  EXPECT_EQ(askedCount, 2);
  EXPECT_EQ(printed, std::vector<int>{2});
  EXPECT_EQ(g_printScale, 1.0);
  EXPECT_EQ(g_printOriginX, 0.0);
  EXPECT_EQ(g_printOriginY, 0.0);
  EXPECT_TRUE(ui->messages().empty());

  // Without a pattern nothing happens.
  delete doc->sheet;
  doc->sheet = nullptr;
  OnCutPattern(doc.get(), hooks);
  EXPECT_EQ(printed.size(), 1u);
}

TEST_F(OutputCommandsTest, SingleDxfOfTheWholePattern) {
  PagesWithContent(3, {0, 2});
  ui->QueueFile(Path("Whole.DXF"));
  OnExportDxf(doc.get());
  ASSERT_EQ(ui->fileRequests().size(), 1u);
  EXPECT_EQ(ui->fileRequests()[0].filter, L"DXF ファイル(*.dxf)|*.dxf||");
  EXPECT_TRUE(ui->messages().empty());
  const std::string dxf = Read(dir.path() / "Whole.DXF");
  EXPECT_NE(dxf.find("AC1009"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "Whole_001.dxf"));
  // Both squares, on pages 1 and 3, are in the one file: 8 cut lines at least.
  std::size_t lines = 0;
  for (std::size_t at = dxf.find("\nLINE"); at != std::string::npos; at = dxf.find("\nLINE", at + 1)) ++lines;
  EXPECT_GE(lines, 8u);

  ui->QueueFile(Path("Whole.svg"));
  OnExportDxf(doc.get());
  ASSERT_EQ(ui->texts().size(), 1u);
  EXPECT_EQ(ui->texts()[0], LoadResString(189));
  ui->QueueFile(Path("missing/Whole.dxf"));
  OnExportDxf(doc.get());
  ASSERT_EQ(ui->texts().size(), 2u);
  EXPECT_EQ(ui->texts()[1], LoadResString(204));
}

TEST_F(OutputCommandsTest, EmfOfTheVectorLines) {
  PagesWithContent(1, {0});
  ClassifyPatternEdges(doc->sheet);
  gdi::EmfReference screen;
  ui->QueueFile(Path("lines.EMF"));
  int texturePanelHidden = 0;
  OnExportEmf(doc.get(), screen, [&texturePanelHidden] { ++texturePanelHidden; });
  EXPECT_EQ(texturePanelHidden, 1);
  EXPECT_TRUE(ui->messages().empty());
  ASSERT_EQ(ui->fileRequests().size(), 1u);
  EXPECT_EQ(ui->fileRequests()[0].filter, L"EMF ファイル(*.emf)|*.emf||");
  const std::string emf = Read(dir.path() / "lines.EMF");
  ASSERT_GE(emf.size(), 108u);
  EXPECT_EQ(emf[0], 1);                 // EMR_HEADER
  EXPECT_EQ(emf.substr(40, 4), " EMF");  // its signature
  // The square's sides became line records (EMR_LINETO or EMR_POLYLINE), and the records
  // chain to the end record.
  int lineRecords = 0;
  std::uint32_t type = 0;
  for (std::size_t at = 0; at + 8 <= emf.size();) {
    std::uint32_t size = 0;
    std::memcpy(&type, emf.data() + at, 4);
    std::memcpy(&size, emf.data() + at + 4, 4);
    if (type == 54 || type == 4) ++lineRecords;
    if (size < 8) break;
    at += size;
  }
  EXPECT_GE(lineRecords, 4);
  EXPECT_EQ(type, 14u);  // EMR_EOF

  ui->QueueFile(Path("lines.txt"));
  OnExportEmf(doc.get(), screen);
  ASSERT_EQ(ui->texts().size(), 1u);
  EXPECT_EQ(ui->texts()[0], LoadResString(189));
  ui->QueueFile(Path("missing/lines.emf"));
  OnExportEmf(doc.get(), screen);
  ASSERT_EQ(ui->texts().size(), 2u);
  EXPECT_EQ(ui->texts()[1], LoadResString(204));
}

}  // namespace

// The document's open road without windows: every generation and the failures, the steps after
// loading, the hints the views get, title and recent files, the scale proposal, the release
// hooks of the document transaction, adding a second document, and the dialogs' logic.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/CModelviewerDoc.h"
#include "app/DocumentShell.h"
#include "app/InfoDialogFields.h"
#include "app/SizeSetModel.h"
#include "core/FontNames.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "platform/FileNames.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/SharedWork.h"
#include "support/TvdByteBuilder.h"
#include "support/TvdTextBuilder.h"
#include "support/UiRecorder.h"
#include "views/UpdateHints.h"

namespace {

struct RecordingShell : DocumentShell {
  std::vector<std::wstring> titles, recent, started;
  int animationStops = 0;
  bool startSucceeds = false;
  void StopAnimation() override { ++animationStops; }
  bool StartProgram(const std::wstring& program, const std::wstring& document) override {
    started.push_back(program + L" " + document);
    return startSucceeds;
  }
  int sizeDialogs = 0;
  bool sizeDialogOk = false;
  std::wstring typedScale;  // typed into the scale field before OK, when not empty
  SizeSetModel* lastModel = nullptr;
  int workInfos = 0;
  // Called as each view would be drawn, after the open has been told.
  std::function<void()> onPaint;
  int paints = 0;
  std::function<void()> onSizeDialog;
  void PaintViews(const std::function<void()>& beforeEach) override {
    for (int view = 0; view < 2; ++view) {
      if (onPaint) onPaint();
      beforeEach();
      ++paints;
    }
  }
  void SetTitle(const std::wstring& t) override { titles.push_back(t); }
  void AddToRecentFileList(const std::wstring& p) override { recent.push_back(p); }
  void ShowWorkInfo(const std::wstring&, const std::wstring&) override { ++workInfos; }
  bool RunSizeSetDialog(SizeSetModel& model) override {
    ++sizeDialogs;
    if (onSizeDialog) onSizeDialog();
    if (!typedScale.empty()) model.Edit(SizeSetModel::kScale, typedScale);
    return sizeDialogOk;
  }
};

// A hub with a recording shell and a start-up document, as the program has after start.
struct Road {
  ScopedUiRecorder ui;
  RecordingShell shell;
  TempFolder folder{"open_road"};
  std::vector<int> hints;
  PMdoc* startup = nullptr;
  std::unique_ptr<CModelviewerDoc> hub;

  Road() {
    g_pmdoc = new PMdoc;
    startup = g_pmdoc;
    hub = std::make_unique<CModelviewerDoc>();
    hub->SetShell(&shell);
    hub->AddHintListener([this](int h) { hints.push_back(h); });
    sLastDataOpenedDir.clear();
    g_fontNames.clear();
  }
  ~Road() { hub.reset(); }  // deletes the installed document

  std::wstring Write(const std::string& name, const std::string& bytes) {
    const auto p = folder.path() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return Utf8ToWide(p.string());
  }
};

std::string Binary(int subVersion, bool withSheet = true) {
  tvdtest::TvdFile f = tvdtest::MakeTetraFile();
  f.subVersion = subVersion;
  if (!withSheet) f.sheet.reset();
  return tvdtest::EncodeTvd(f);
}

TEST(OpenDocument, EveryGenerationOpensWithItsSteps) {
  struct Row {
    const char* what;
    std::string name;
    std::string bytes;
    std::vector<std::wstring> messages;
  };
  const std::vector<Row> rows = {
      {"sub-version 4", "four.tvd", Binary(4), {}},
      {"sub-version 5", "five.tvd", Binary(5), {}},
      {"sub-version 6", "six.tvd", Binary(6), {}},
      {"upper-case extension", "SIX.TVD", Binary(6), {}},
      {"no sheet", "bare.tvd", Binary(6, false), {L"展開図情報が含まれていません"}},
      {"text generation", "text.tvd", tvdtest::EncodeTextTvd(tvdtest::MakeTextSquareFile()), {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Road road;
    const std::wstring path = road.Write(r.name, r.bytes);
    road.hub->OpenFile(path);
    ASSERT_NE(g_pmdoc, road.startup);
    EXPECT_EQ(g_pmdoc->path, path);
    EXPECT_EQ(road.ui->texts(), r.messages);
    EXPECT_EQ(std::count(road.hints.begin(), road.hints.end(), kHintNewDocument), 1);
    EXPECT_EQ(road.hints.front(), kHintNewDocument);
    const std::wstring stem = Utf8ToWide(std::filesystem::path(r.name).stem().string());
    EXPECT_EQ(road.shell.titles, std::vector<std::wstring>{stem});
    EXPECT_EQ(road.hub->title(), stem);
    EXPECT_EQ(road.shell.recent, std::vector<std::wstring>{path});
    EXPECT_EQ(sLastDataOpenedDir, Utf8ToWide(road.folder.path().string()) + L"/");
    EXPECT_FALSE(road.hub->modified());
    EXPECT_GT(g_pmdoc->patternScale, 0.0);
    if (g_pmdoc->sheet) {
      for (TKpart* p : g_pmdoc->sheet->parts)
        for (TKedge* e : p->edges) EXPECT_EQ(e->edge, e->halfedgeA->edge);
    }
  }
}

TEST(OpenDocument, FailuresLeaveTheCurrentDocumentAndSayWhy) {
  struct Row {
    const char* what;
    std::string name;
    std::string bytes;       // written unless the row makes something else
    std::wstring message;    // empty: none shown
    bool fifo = false;
    bool missing = false;
    bool folder = false;
  };
  std::string damaged = Binary(6);
  damaged.resize(damaged.size() / 2);
  const std::vector<Row> rows = {
      {"missing file", "gone.tvd", "", L"ファイルが存在しません", false, true},
      {"fifo", "pipe.tvd", "", L"モデルデータを読み込めませんでした", true},
      {"folder", "dir.tvd", "", L"モデルデータを読み込めませんでした", false, false, true},
      {"wrong extension", "old.tvd.bak", Binary(6), L"指定された拡張子のファイルは読み込めません"},
      {"truncated", "half.tvd", damaged, L"モデルデータを読み込めませんでした"},
      {"empty", "empty.tvd", "", L"モデルデータを読み込めませんでした"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Road road;
    g_autoMergeFlaps = true;
    const auto p = road.folder.path() / r.name;
    if (r.fifo)
      ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    else if (r.folder)
      std::filesystem::create_directory(p);
    else if (!r.missing)
      road.Write(r.name, r.bytes);
    road.hub->OpenFile(Utf8ToWide(p.string()));
    EXPECT_EQ(g_pmdoc, road.startup);
    EXPECT_EQ(road.ui->texts(), std::vector<std::wstring>{r.message});
    EXPECT_TRUE(road.hints.empty());
    EXPECT_TRUE(road.shell.titles.empty());
    EXPECT_TRUE(road.shell.recent.empty());
    EXPECT_TRUE(sLastDataOpenedDir.empty());
    EXPECT_TRUE(g_autoMergeFlaps) << "process options stay too";
  }
  // A newer sub-version is refused by the reader with its own message, shown once.
  Road road;
  road.hub->OpenFile(road.Write("new.tvd", Binary(7)));
  EXPECT_EQ(g_pmdoc, road.startup);
  ASSERT_EQ(road.ui->messages().size(), 1u);
  EXPECT_NE(road.ui->texts()[0], L"モデルデータを読み込めませんでした");
}

// Out of memory at any point of the work an open shares among threads (the read, the steps after
// it, the edge classes and exploded positions), on a helper thread or on the program's own: the
// open's failure message, and the current document stays with nothing changed. The first, the
// middle and the last point are tried, on each generation.
TEST(OpenDocument, OutOfMemoryOnAnyThreadLeavesTheCurrentDocument) {
  const tvtest::WorkSharedAs fourCores(4, 1);
  struct Row {
    const char* what;
    std::string name;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      {"sub-version 5", "five.tvd", Binary(5)},
      {"sub-version 6", "six.tvd", Binary(6)},
      {"text generation", "text.tvd", tvdtest::EncodeTextTvd(tvdtest::MakeTextSquareFile())},
  };
  for (const Row& r : rows) {
    for (bool onHelper : {true, false}) {
      SCOPED_TRACE(std::string(r.what) + (onHelper ? ", a helper thread" : ", the program's thread"));
      // How often the open passes a point where the fault can strike on such a thread.
      std::atomic<int> counted{0};
      {
        Road road;
        const tvtest::WorkerFaultScope count([&](bool helper) {
          if (helper == onHelper) counted.fetch_add(1);
        });
        road.hub->OpenFile(road.Write(r.name, r.bytes));
        ASSERT_NE(g_pmdoc, road.startup);
      }
      const int points = counted.load();
      ASSERT_GT(points, 0);
      for (int at : {1, std::max(points / 2, 1), points}) {
        Road road;
        std::atomic<int> passed{0};
        const tvtest::WorkerFaultScope fault([&](bool helper) {
          if (helper == onHelper && passed.fetch_add(1) + 1 == at) throw std::bad_alloc();
        });
        road.hub->OpenFile(road.Write(r.name, r.bytes));
        if (passed.load() < at) continue;  // the threads took the items another way this time
        EXPECT_EQ(g_pmdoc, road.startup) << "point " << at;
        EXPECT_EQ(road.ui->texts(), std::vector<std::wstring>{L"モデルデータを読み込めませんでした"}) << "point " << at;
        EXPECT_TRUE(road.hints.empty()) << "point " << at;
        EXPECT_TRUE(road.shell.recent.empty()) << "point " << at;
      }
    }
  }
}

TEST(OpenDocument, TemporaryDocumentIsUntitledAndNotRemembered) {
  Road road;
  road.hub->OpenFile(road.Write("model.tmp.tvd", Binary(6)));
  EXPECT_NE(g_pmdoc, road.startup);
  EXPECT_EQ(road.hub->title(), L"無題");
  EXPECT_TRUE(road.shell.recent.empty());
  EXPECT_TRUE(sLastDataOpenedDir.empty());
}

TEST(OpenDocument, OlderGenerationsDoNotInheritFlapMerging) {
  for (int sub : {4, 5}) {
    Road road;
    g_autoMergeFlaps = true;
    road.hub->OpenFile(road.Write("old.tvd", Binary(sub)));
    EXPECT_FALSE(g_autoMergeFlaps) << sub;
  }
  Road road;
  g_autoMergeFlaps = true;
  road.hub->OpenFile(road.Write("text.tvd", tvdtest::EncodeTextTvd(tvdtest::MakeTextSquareFile())));
  EXPECT_FALSE(g_autoMergeFlaps);
}

// Two triangles in two parts of a text document, each with its own copy of their common edge:
// the weld joins them before the edges are classified, and no pattern edge keeps the edge
// that went.
TEST(OpenDocument, TextDocumentIsWeldedBeforeItsEdgesAreClassified) {
  tvdtest::TextFile f = tvdtest::MakeTextSquareFile();
  tvdtest::TextObject o;
  o.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int k = 0; k < 2; ++k) {
    tvdtest::TextFace face;
    face.part = k;
    for (int c = 0; c < 3; ++c) {
      tvdtest::TextCorner corner;
      corner.vertex = 3 * k + c;
      corner.x = o.vertices[corner.vertex][0];
      corner.y = 1 - o.vertices[corner.vertex][1];
      face.corners.push_back(corner);
    }
    o.faces.push_back(face);
  }
  o.edges = tvdtest::DeriveTextEdges(o);
  f.objects = {o};
  f.parts = {tvdtest::TextPart{0, 0, 0, 1, 1}, tvdtest::TextPart{0, 2, 0, 1, 1}};
  Road road;
  road.hub->OpenFile(road.Write("split.tvd", tvdtest::EncodeTextTvd(f)));
  ASSERT_NE(g_pmdoc, road.startup) << testing::PrintToString(road.ui->texts());
  EXPECT_EQ(road.ui->texts(), std::vector<std::wstring>{L"1個の辺を接合しました"});
  EXPECT_EQ(std::count(road.hints.begin(), road.hints.end(), kHintNewDocument), 1);
  const PMobject* object = g_pmdoc->model->objects.at(0);
  EXPECT_EQ(object->vertices.size(), 4u);
  EXPECT_EQ(object->edges.size(), 5u);
  int cutBetweenParts = 0;
  for (TKpart* p : g_pmdoc->sheet->parts)
    for (TKedge* e : p->edges) {
      EXPECT_NE(std::find(object->edges.begin(), object->edges.end(), e->edge), object->edges.end());
      if (e->edge->halfB) ++cutBetweenParts;
    }
  EXPECT_EQ(cutBetweenParts, 2) << "the welded edge is a cut seen from both parts";
}

TEST(OpenDocument, ScaleProposalEndsForEveryExtent) {
  struct Row {
    double extent;
    double scale;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {{0.37, 100},  {25000, 0.01}, {10, 1}, {1000, 1}, {1001, 0.1}, {9.99, 10},
                      {0, 1},       {-inf, 1},     {inf, 1}, {std::nan(""), 1}};
  for (const Row& r : rows) EXPECT_NEAR(ProposeAssembledScale(r.extent, 0, 0), r.scale, r.scale * 1e-12) << r.extent;
  EXPECT_NEAR(ProposeAssembledScale(1, 2, 0.37), 10, 1e-12) << "the largest extent counts";
  for (double tiny : {1e-300, 5e-324, 1e300, 1.7e308}) {
    const double c = ProposeAssembledScale(tiny, 0, 0);
    EXPECT_TRUE(std::isfinite(c) && c > 0) << tiny;
  }
}

TEST(OpenDocument, ScaleProposalRunsWhenTheDocumentHasNone) {
  struct Row {
    bool ok;
    std::wstring typed;
    int unit;
    double scale;
  };
  // The model without a sheet: a tetrahedron whose largest extent is 1 unit: proposed 10.
  const Row rows[] = {{false, L"", 0, 10}, {true, L"2.5", 0, 2.5}, {false, L"", 1, 10}, {true, L"1", 1, 25.4}};
  for (const Row& r : rows) {
    Road road;
    const int savedUnit = iLengthUnitID;
    iLengthUnitID = r.unit;
    road.shell.sizeDialogOk = r.ok;
    road.shell.typedScale = r.typed;
    road.hub->OpenFile(road.Write("bare.tvd", Binary(6, false)));
    iLengthUnitID = savedUnit;
    ASSERT_NE(g_pmdoc, road.startup);
    EXPECT_EQ(road.shell.sizeDialogs, 1);
    EXPECT_NEAR(g_pmdoc->patternScale, r.scale, 1e-9);
    EXPECT_EQ(road.hints, (std::vector<int>{kHintNewDocument, kHintRedraw}));
  }
  // A model with nothing displayed gets 1 and the road still ends.
  Road road;
  tvdtest::TvdFile f = tvdtest::MakeTetraFile();
  f.sheet.reset();
  f.objects[0].visible = false;
  road.hub->OpenFile(road.Write("hidden.tvd", tvdtest::EncodeTvd(f)));
  ASSERT_NE(g_pmdoc, road.startup);
  EXPECT_DOUBLE_EQ(g_pmdoc->patternScale, 1.0);
}

TEST(OpenDocument, OldDocumentIsReleasedAfterTheNewOneIsInstalled) {
  Road road;
  road.startup->author = L"old";
  std::vector<std::wstring> seen;
  road.hub->AddReleaseHook([&](PMdoc* oldDoc, PMdoc* newDoc) {
    EXPECT_EQ(g_pmdoc, newDoc);
    seen.push_back(oldDoc->author);  // still alive here
  });
  road.hub->OpenFile(road.Write("six.tvd", Binary(6)));
  EXPECT_EQ(seen, std::vector<std::wstring>{L"old"});
  road.hub->OpenFile(road.Write("gone.tvd.bak", Binary(6)));
  EXPECT_EQ(seen.size(), 1u) << "a failed open releases nothing";
}

// The path of the document being replaced is freed with it: opening the current document again
// from its own path reads the copy the open took.
TEST(OpenDocument, TheCurrentDocumentReopensFromItsOwnPath) {
  Road road;
  const std::wstring path = road.Write("again.tvd", Binary(6));
  road.hub->OpenFile(path);
  PMdoc* first = g_pmdoc;
  ASSERT_EQ(first->path, path);
  road.hub->OpenFile(first->path);
  ASSERT_NE(g_pmdoc, first);
  EXPECT_EQ(g_pmdoc->path, path);
}

TEST(OpenDocument, AddingADocumentAppendsOrRefuses) {
  // Matching patterns: the model and the pattern grow; undo starts again with one entry.
  {
    Road road;
    road.hub->OpenFile(road.Write("a.tvd", Binary(6)));
    road.ui->Clear();
    road.hints.clear();
    const std::size_t parts = g_pmdoc->sheet->parts.size();
    road.hub->AddTvdFile(road.Write("b.tvd", Binary(6)));
    EXPECT_EQ(g_pmdoc->model->objects.size(), 2u);
    EXPECT_EQ(g_pmdoc->sheet->parts.size(), 2 * parts);
    EXPECT_EQ(road.hints, std::vector<int>{kHintNewDocument});
    EXPECT_TRUE(road.hub->modified());
    EXPECT_EQ(g_pmdoc->layoutUndo.size(), 1u);
    EXPECT_TRUE(road.ui->texts().empty());
  }
  struct Row {
    const char* what;
    std::string added;
    int answer;
    std::wstring message;
  };
  tvdtest::TvdFile flipped = tvdtest::MakeTetraFile();
  flipped.sheet->flipped = true;
  const std::vector<Row> rows = {
      {"pattern states differ", Binary(6, false), 0, L"一方が展開済みで他方が未展開なのでインポートできません"},
      {"only the added sheet flipped, No", tvdtest::EncodeTvd(flipped), IDNO, L"追加するファイルの展開図は"},
      {"damaged", "version 3\n", 0, L"モデルデータを読み込めませんでした"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Road road;
    road.hub->OpenFile(road.Write("a.tvd", Binary(6)));
    road.ui->Clear();
    road.hints.clear();
    if (r.answer) road.ui->QueueResult(r.answer);
    PMdoc* before = g_pmdoc;
    road.hub->AddTvdFile(road.Write("b.tvd", r.added));
    EXPECT_EQ(g_pmdoc, before);
    EXPECT_EQ(g_pmdoc->model->objects.size(), 1u);
    ASSERT_EQ(road.ui->messages().size(), 1u);
    EXPECT_EQ(road.ui->texts()[0].substr(0, r.message.size()), r.message);
    EXPECT_TRUE(road.hints.empty());
  }
}

TEST(OpenDocument, OpenCommandAsksForAFileAndStopsTheAnimation) {
  Road road;
  const std::wstring path = road.Write("six.tvd", Binary(6));
  road.startup->animRunning = true;
  sLastDataOpenedDir = Utf8ToWide(road.folder.path().string()) + L"/";
  road.ui->QueueFile(path);
  road.hub->OnFileOpen();
  ASSERT_EQ(road.ui->fileRequests().size(), 1u);
  EXPECT_EQ(road.ui->fileRequests()[0].filter, L"タベルンデザイナー ファイル (*.tvd)|*.tvd||");
  EXPECT_EQ(road.ui->fileRequests()[0].title, L"開く");
  EXPECT_EQ(road.ui->fileRequests()[0].initialFolder, sLastDataOpenedDir);
  EXPECT_GE(road.shell.animationStops, 1);
  EXPECT_EQ(g_pmdoc->path, path);
  // Cancelled: nothing opens.
  PMdoc* before = g_pmdoc;
  road.hub->OnFileOpen();
  EXPECT_EQ(g_pmdoc, before);
}

TEST(OpenDocument, ViewerStartsOrLetsTheUserChooseItOnce) {
  const std::wstring savedViewer = sViewerPath;
  {
    Road road;
    sViewerPath = L"/opt/viewer";
    road.shell.startSucceeds = true;
    EXPECT_TRUE(road.hub->LaunchViewer(L"/d/a b.tvd"));
    EXPECT_EQ(road.shell.started, std::vector<std::wstring>{L"/opt/viewer /d/a b.tvd"});
    EXPECT_TRUE(road.ui->messages().empty());
  }
  {
    Road road;
    sViewerPath = L"/opt/viewer";
    EXPECT_FALSE(road.hub->LaunchViewer(L"/d/a.tvd"));  // the chooser is cancelled
    EXPECT_EQ(road.ui->texts(), std::vector<std::wstring>{L"タベルンビューワーを起動できませんでした。"});
    EXPECT_EQ(sViewerPath, L"/opt/viewer");
  }
  {
    Road road;
    sViewerPath = L"/opt/viewer";
    road.ui->QueueFile(L"/opt/other");
    EXPECT_FALSE(road.hub->LaunchViewer(L"/d/a.tvd"));
    EXPECT_EQ(sViewerPath, L"/opt/other");
    EXPECT_EQ(road.shell.started.size(), 2u);
    EXPECT_EQ(road.ui->messages().size(), 2u) << "the message at most twice";
  }
  sViewerPath = savedViewer;
}

// A clock that is `step` seconds later at every look: an open as slow as a test needs.
std::function<double()> SteppingClock(double step) {
  auto now = std::make_shared<double>(0.0);
  return [now, step] { return *now += step; };
}

TEST(OpenProgress, ASlowOpenShowsTheFileAndItsStages) {
  Road road;
  road.hub->SetOpenClock(SteppingClock(0.3));
  road.hub->OpenFile(road.Write("slow.tvd", Binary(6)));
  ASSERT_NE(g_pmdoc, road.startup);
  ASSERT_EQ(road.ui->progresses().size(), 1u);
  const UiRecorder::Progress& p = *road.ui->progresses()[0];
  EXPECT_EQ(p.title, L"ファイルの読み込み");
  EXPECT_TRUE(p.modal);
  EXPECT_EQ(p.texts, (std::vector<std::wstring>{L"「slow.tvd」を読み込み中...", L"「slow.tvd」を描画中..."}));
  EXPECT_GT(p.pumps, 0) << "the window is painted while the open runs";
  ASSERT_FALSE(p.positions.empty());
  EXPECT_TRUE(std::is_sorted(p.positions.begin(), p.positions.end()));
  EXPECT_EQ(p.positions.back(), 90) << "the drawing is the last stage";
  EXPECT_TRUE(p.cancelDisabled) << "once the document is installed nothing cancels";
  EXPECT_TRUE(p.destroyed) << "gone when the open ends";
  EXPECT_EQ(road.shell.paints, 2) << "both views drawn within the open";
  EXPECT_TRUE(road.ui->messages().empty());
}

TEST(OpenProgress, AQuickOpenShowsNothing) {
  Road road;
  road.hub->SetOpenClock([] { return 7.0; });
  road.hub->OpenFile(road.Write("quick.tvd", Binary(6)));
  ASSERT_NE(g_pmdoc, road.startup);
  EXPECT_TRUE(road.ui->progresses().empty());
  EXPECT_EQ(road.shell.paints, 2);
}

// Before its window comes, the open lets the other windows paint what they need (the place of
// the dialog that chose the file, first of all, then every few hundredths of a second); a quick
// open does so once, before its work.
TEST(OpenProgress, TheWindowsArePaintedUntilTheProgressComes) {
  {
    Road road;
    road.hub->SetOpenClock([] { return 7.0; });
    road.hub->OpenFile(road.Write("quick.tvd", Binary(6)));
    ASSERT_NE(g_pmdoc, road.startup);
    EXPECT_EQ(road.ui->paintPendings(), 1);
  }
  {
    // Every look at the clock 0.2 s later: the window comes at the third look, and the looks
    // before it let the windows paint.
    Road road;
    road.hub->SetOpenClock(SteppingClock(0.2));
    road.hub->OpenFile(road.Write("slow.tvd", Binary(6)));
    ASSERT_NE(g_pmdoc, road.startup);
    ASSERT_EQ(road.ui->progresses().size(), 1u);
    EXPECT_GT(road.ui->paintPendings(), 1);
  }
}

// The progress names the file as the title and the recent files show it: a Shift-JIS name (as a
// Windows archive unpacks it) is read, not shown as escapes.
TEST(OpenProgress, TheFileIsNamedInItsDisplayForm) {
  Road road;
  road.hub->SetOpenClock(SteppingClock(0.3));
  const std::string bytes = (road.folder.path() / "sjis_\x89\xc6.tvd").string();
  std::ofstream(bytes, std::ios::binary) << Binary(6);
  road.hub->OpenFile(FileNameToWide(bytes));
  ASSERT_NE(g_pmdoc, road.startup);
  ASSERT_EQ(road.ui->progresses().size(), 1u);
  const UiRecorder::Progress& p = *road.ui->progresses()[0];
  ASSERT_FALSE(p.texts.empty());
  EXPECT_EQ(p.texts.front(), L"「sjis_家.tvd」を読み込み中...");
  EXPECT_EQ(road.shell.titles, std::vector<std::wstring>{L"sjis_家"});
}

TEST(OpenProgress, ALongDrawingBringsTheWindowUpWithoutCancel) {
  // Read in no time; the first view takes a second to draw.
  Road road;
  double now = 0.0;
  road.hub->SetOpenClock([&now] { return now; });
  road.shell.onPaint = [&now] { now += 1.0; };
  road.hub->OpenFile(road.Write("drawn.tvd", Binary(6)));
  ASSERT_NE(g_pmdoc, road.startup);
  ASSERT_EQ(road.ui->progresses().size(), 1u);
  const UiRecorder::Progress& p = *road.ui->progresses()[0];
  EXPECT_TRUE(p.cancelDisabled) << "made without Cancel: the document is already installed";
  EXPECT_EQ(p.texts, std::vector<std::wstring>{L"「drawn.tvd」を描画中..."});
  EXPECT_TRUE(p.destroyed);
}

TEST(OpenProgress, CancelLeavesTheCurrentDocument) {
  // Cancelled at every pump in turn: before the install the open stops and everything stays as
  // it was; from the install on, Cancel does nothing and the document opens.
  bool stopped = false, opened = false;
  const int savedMode = g_faceDisplayMode;
  for (int pumps = 1; pumps <= 12; ++pumps) {
    SCOPED_TRACE(pumps);
    Road road;
    g_autoMergeFlaps = true;
    g_faceDisplayMode = 2;
    road.hub->SetOpenClock(SteppingClock(0.3));
    road.ui->CancelProgressAfter(pumps);
    road.hub->OpenFile(road.Write("cancel.tvd", Binary(6)));
    ASSERT_EQ(road.ui->progresses().size(), 1u);
    EXPECT_TRUE(road.ui->progresses()[0]->destroyed);
    EXPECT_TRUE(road.ui->messages().empty());
    if (g_pmdoc == road.startup) {
      stopped = true;
      EXPECT_TRUE(road.hints.empty());
      EXPECT_TRUE(road.shell.titles.empty());
      EXPECT_TRUE(road.shell.recent.empty());
      EXPECT_TRUE(sLastDataOpenedDir.empty());
      EXPECT_EQ(road.shell.paints, 0);
      EXPECT_TRUE(g_autoMergeFlaps) << "the file's options were not taken";
      EXPECT_EQ(g_faceDisplayMode, 2);
    } else {
      opened = true;
      EXPECT_EQ(std::count(road.hints.begin(), road.hints.end(), kHintNewDocument), 1);
      EXPECT_EQ(road.shell.titles, std::vector<std::wstring>{L"cancel"});
    }
  }
  g_faceDisplayMode = savedMode;
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(opened);
}

TEST(OpenProgress, TheWindowGoesBeforeTheDialogsThatFollowTheOpen) {
  Road road;
  road.hub->SetOpenClock(SteppingClock(0.3));
  bool windowGone = false;
  road.shell.onSizeDialog = [&] {
    windowGone = road.ui->progresses().size() == 1 && road.ui->progresses()[0]->destroyed;
  };
  road.hub->OpenFile(road.Write("bare.tvd", Binary(6, false)));
  ASSERT_NE(g_pmdoc, road.startup);
  EXPECT_EQ(road.shell.sizeDialogs, 1);
  EXPECT_TRUE(windowGone);
}

TEST(SizeSetModel, LinkedFieldsKeepWhatWasTyped) {
  SizeSetModel m(2, 3, 4, 10, false);
  EXPECT_EQ(m.Text(SizeSetModel::kWidth), L"20");
  EXPECT_EQ(m.Text(SizeSetModel::kHeight), L"30");
  EXPECT_EQ(m.Text(SizeSetModel::kDepth), L"40");
  EXPECT_EQ(m.Text(SizeSetModel::kScale), L"10.000000");
  EXPECT_TRUE(m.Edit(SizeSetModel::kHeight, L"60"));
  EXPECT_EQ(m.Text(SizeSetModel::kScale), L"20.000000");
  EXPECT_EQ(m.Text(SizeSetModel::kWidth), L"40");
  EXPECT_EQ(m.Text(SizeSetModel::kDepth), L"80");
  // Typing 61 keyed one character at a time: each step recomputes from the typed field alone.
  SizeSetModel t(2, 3, 4, 10, false);
  for (const wchar_t* typed : {L"6", L"61"}) t.Edit(SizeSetModel::kHeight, typed);
  EXPECT_EQ(t.Text(SizeSetModel::kHeight), L"61");
  EXPECT_EQ(t.Text(SizeSetModel::kScale), L"20.333333");
  EXPECT_EQ(t.Text(SizeSetModel::kWidth), L"41");
  EXPECT_DOUBLE_EQ(t.ResultScaleMM(), 20.333333);
  // Editing the scale rewrites the sizes and keeps the scale text.
  EXPECT_TRUE(t.Edit(SizeSetModel::kScale, L"5.5x"));
  EXPECT_EQ(t.Text(SizeSetModel::kScale), L"5.5x");
  EXPECT_EQ(t.Text(SizeSetModel::kHeight), L"17");  // 16.5 rounds up
  // A size typed for an axis without extent changes nothing else.
  SizeSetModel flat(2, 3, 0, 10, false);
  EXPECT_FALSE(flat.Edit(SizeSetModel::kDepth, L"50"));
  EXPECT_EQ(flat.Text(SizeSetModel::kScale), L"10.000000");
}

TEST(SizeSetModel, InchesAndTheRangeCheck) {
  SizeSetModel in(2, 3, 4, 25.4, true);
  EXPECT_EQ(in.Text(SizeSetModel::kScale), L"1.000000");
  EXPECT_EQ(in.Text(SizeSetModel::kWidth), L"2.00");
  EXPECT_EQ(in.Text(SizeSetModel::kHeight), L"3.00");
  EXPECT_EQ(in.Text(SizeSetModel::kDepth), L"4.00");
  EXPECT_STREQ(in.UnitLabel(), L"in");
  EXPECT_DOUBLE_EQ(in.ResultScaleMM(), 25.4);
  struct Row {
    const wchar_t *w, *h, *d;
    bool ok;
  };
  const Row rows[] = {{L"0.5", L"0.7", L"0.9", false}, {L"60000", L"1", L"1", false}, {L"50000", L"2", L"3", true},
                      {L"abc", L"", L"x", false},      {L"abc", L"5", L"", true}};
  for (const Row& r : rows) {
    // Axes without extent: typing a size changes no other field, so all three stay as typed.
    SizeSetModel check(0, 0, 0, 1, false);
    check.Edit(SizeSetModel::kWidth, r.w);
    check.Edit(SizeSetModel::kHeight, r.h);
    check.Edit(SizeSetModel::kDepth, r.d);
    EXPECT_EQ(check.SizesAcceptable(), r.ok) << testing::PrintToString(std::wstring(r.w));
  }
}

TEST(InfoDialogFields, PaperLinesAndCounts) {
  auto doc = tvtest::MakeDocument();
  doc->paper.id = kPaperCustom;
  doc->paper.landscape = 1;
  doc->iYamaLineType = 0;
  doc->iTaniLineType = 2;
  doc->iCutLineType = 1;
  tvtest::AddCube(*doc->model);
  tvtest::AddTexturedMaterial(*doc->model, L"t", 4);
  PMobject* hidden = tvtest::AddTetrahedron(*doc->model);
  hidden->visible = false;
  const LineInfoFields lines = FillLineInfo(*doc);
  EXPECT_EQ(lines.paperType, L" 横置き");
  EXPECT_EQ(lines.cut.mode, LineSample::kNone);
  EXPECT_EQ(lines.mountain.mode, LineSample::kSolid);
  EXPECT_EQ(lines.valley.mode, LineSample::kDashed);
  EXPECT_EQ(lines.valley.dash[2], 0.5);
  EXPECT_EQ(lines.faceCount, 6);
  EXPECT_EQ(lines.partCount, 0);
  doc->paper.id = kPaperA4;
  doc->paper.landscape = 0;
  EXPECT_EQ(PaperTypeText(doc->paper), L"A4 縦置き");
  const ModelInfoFields model = FillModelInfo(*doc);
  EXPECT_EQ(model.faceCount, 10);
  EXPECT_EQ(model.vertexCount, 12);
  EXPECT_EQ(model.objectCount, 2);
  EXPECT_EQ(model.materialCount, 1);
  EXPECT_EQ(model.textureImageCount, 1);
  EXPECT_EQ(model.uvText, L"有り");
  auto empty = tvtest::MakeDocument();
  EXPECT_EQ(FillModelInfo(*empty).materialCount, 1);
  EXPECT_EQ(FillModelInfo(*empty).uvText, L"無し");
}

}  // namespace

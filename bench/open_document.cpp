// Opening a document, timed the whole road as the user meets it.
//
//   BM_Read: the reader alone (OpenTvdFile into a new document), the part of the open that
//     depends on the file format.
//   BM_OpenRoad: the document's open road without windows, from the path to a document that is
//     installed and announced to the views: read, the steps after loading by generation, the
//     install transaction (the previous document is the empty one, as at start-up).
//   BM_OpenInWindow: the running program in this process (main window 1280 x 1024, split in the
//     middle, software rendering), from the open (road 0: a file dropped, picked from the recent
//     files or named on the command line; road 1: File > 開く, timed from the dialog's close)
//     to the window's new pixels, that is until every paint the open causes has ended and the X
//     server has received what it blitted. Counters: ready_ms, until the views were told of the
//     new document (reading, the steps after loading, installing); paint3d_ms / paint2d_ms, the
//     time in each view's paints; progress_ms, when the progress window was first shown (-1:
//     never); stages, the texts it showed; kb_per_face, the memory the open added (resident
//     set after the open less that of the empty viewer just before it), per face. Range 2:
//     the document open before (-1: the empty one of a fresh start); kb_per_face then counts
//     from the memory with that document open.
//   BM_OpenFreshProcess: the program started with the document (as from a file manager) in a
//     new process, until both views have painted it, less the start of the empty viewer; peak
//     memory (the process's high-water mark) above the empty viewer's, per face.
//
// Documents (range 0): 0 a flat grid of 20,000 textured triangles in 400 parts on 40 A4 pages;
// 1, 2, 3 the scale documents (bench/ScaleDocuments.h): a textured sphere of 200,000 faces cut
// into 2,500 strips with a flap on every cut edge, one of 200,000 faces in 25 gores, one of
// 1,000,000 faces in 100 gores; 4, 5, 6 the UV spheres of 5,000, 200,000 and 985,000 faces
// unfolded by the program's own import road (bench/UvSphereDocuments.h); 7 and on, the
// documents named on the command line after the benchmark's own flags, in order. The own documents are written at the first run that needs
// them; with TV_BENCH_DOCUMENTS naming a folder they are kept there for the next process (the
// largest takes minutes to unfold).
//
// Goals: opening to the complete picture within 2 s at 200,000 faces and within 6 s at
// 1,000,000, progress shown from 0.5 s; memory at most 3 KB a face above the empty viewer.
// BM_OpenInWindow and BM_OpenFreshProcess need a display (xvfb-run); the others do not.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/log.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CModelviewerDoc.h"
#include "app/CommandDispatcher.h"
#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "docformat/OpenTvdFile.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"
#include "ScaleDocuments.h"
#include "UvSphereDocuments.h"
#include "RunningProgramBench.h"
#include "ViewerProcess.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/ReturningUser.h"
#include "views/UpdateHints.h"

namespace {

using bench_program::App;
using bench_program::Clock;
using bench_program::Log;
using bench_program::PumpUntilQuiet;

double MsSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::vector<std::filesystem::path> g_argumentDocuments;

// ---------------------------------------------------------------------------------------------
// Documents

constexpr int kOwnDocuments = 4 + spheredocs::kCount;

// 20,000 triangles on a 50 x 200 grid of cells, 400 parts of 5 x 5 cells laid out in place.
bool WriteSmallGrid(const std::filesystem::path& path) {
  constexpr int kColumns = 50, kRows = 200, kBlock = 5;
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  std::vector<Point3> v;
  std::vector<std::vector<int>> f;
  for (int j = 0; j <= kRows; ++j)
    for (int i = 0; i <= kColumns; ++i) v.emplace_back(i, j * 0.59, 0.0);
  auto at = [](int i, int j) { return j * (kColumns + 1) + i; };
  std::vector<int> partOfFace;
  for (int j = 0; j < kRows; ++j)
    for (int i = 0; i < kColumns; ++i) {
      f.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      f.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      const int part = (j / kBlock) * (kColumns / kBlock) + i / kBlock;
      partOfFace.insert(partOfFace.end(), {part, part});
    }
  PMobject* grid = tvtest::AddMeshObject(*doc->model, v, f, L"grid");
  const int m = tvtest::AddTexturedMaterial(*doc->model, L"texture", 256);
  for (PMface* face : grid->faces) face->material = m;
  tvtest::FinishModel(*doc->model);
  // Cells 1 wide and 0.59 high at 18 mm per unit: 900 x 2124 mm, 5 x 8 pages of A4.
  tvtest::LayOutObject(*doc, grid, partOfFace, tvtest::PlanarLayout(18.0, 0.0, kRows * 0.59 * 18.0));
  doc->patternScale = doc->sheet->scale = 18.0;
  doc->UpdatePageCount(true);
  return SaveWorkInfoV4(Utf8ToWide(path.string()), doc.get()) == 0;
}

// The file of document `which`, written when it does not exist yet; empty when it cannot be.
std::filesystem::path DocumentFile(int which) {
  if (which >= kOwnDocuments) {
    const std::size_t i = static_cast<std::size_t>(which - kOwnDocuments);
    return i < g_argumentDocuments.size() ? g_argumentDocuments[i] : std::filesystem::path();
  }
  if (which > scaledocs::kCount) return spheredocs::UvSphereDocumentFile(static_cast<spheredocs::Which>(which - 1 - scaledocs::kCount));
  if (which > 0) return scaledocs::ScaleDocumentFile(static_cast<scaledocs::Which>(which - 1));
  // Quick to write: made in this run's folder each time.
  return bench_program::KeptDocument("open_grid_20000.tvd", WriteSmallGrid);
}

std::string Label(int which) {
  if (which == 0) return "grid_20k";
  return DocumentFile(which).filename().string();
}

long FaceCount(const PMdoc& doc) { return doc.model ? doc.model->CountFaces(false) : 0; }

// Messages (none for these documents) are answered without a window.
class Silent : public UiServices {
 public:
  int MessageBox(const std::wstring&, unsigned type) override { return DefaultButtonFor(type); }
  int MessageBoxWithCheckBox(const std::wstring&, bool, bool& checked) override {
    checked = false;
    return IDOK;
  }
  std::unique_ptr<IProgressWindow> CreateProgress(const std::wstring&, bool) override { return nullptr; }
  std::wstring ChooseFile(const FileChooserRequest&) override { return {}; }
  void Refresh(UiRefresh) override {}
};

// The resident set of this process, in KB.
long ResidentKB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Without windows

// The document of benchmark `state` read into a new document, messages answered without a
// window; null (and the benchmark told why) when it cannot be made or read.
std::unique_ptr<PMdoc> ReadDocument(benchmark::State& state) {
  const std::filesystem::path path = DocumentFile(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("the document could not be made");
    return nullptr;
  }
  Silent silent;
  UiServices* previous = InstallUiServices(&silent);
  auto doc = std::make_unique<PMdoc>();
  doc->model = new PMmodel(doc.get());
  int kind = 0;
  const int result = OpenTvdFile(Utf8ToWide(path.string()), doc.get(), false, kind);
  InstallUiServices(previous);
  if (result == 0) return doc;
  state.SkipWithError("the document could not be read");
  return nullptr;
}

void BM_Read(benchmark::State& state) {
  long faces = 0;
  for (auto _ : state) {
    std::unique_ptr<PMdoc> doc = ReadDocument(state);
    if (!doc) break;
    state.PauseTiming();
    faces = FaceCount(*doc);
    doc.reset();  // freeing is not part of reading
    state.ResumeTiming();
  }
  state.counters["faces"] = static_cast<double>(faces);
  state.SetLabel(Label(static_cast<int>(state.range(0))));
}

// Deleting a document read from the file: what opening another one costs besides its own read
// when this one is open.
void BM_Delete(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<PMdoc> doc = ReadDocument(state);
    if (!doc) break;
    state.ResumeTiming();
    doc.reset();
  }
  state.SetLabel(Label(static_cast<int>(state.range(0))));
}

void BM_OpenRoad(benchmark::State& state) {
  const std::filesystem::path path = DocumentFile(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("the document could not be made");
    return;
  }
  Silent silent;
  UiServices* previous = InstallUiServices(&silent);
  PMdoc* outer = g_pmdoc;
  g_pmdoc = new PMdoc;
  long faces = 0;
  double kbPerFace = 0;
  {
    CModelviewerDoc hub;
    int newDocumentHints = 0;
    hub.AddHintListener([&](int hint) { newDocumentHints += hint == kHintNewDocument; });
    for (auto _ : state) {
      state.PauseTiming();
      malloc_trim(0);
      const long before = ResidentKB();
      state.ResumeTiming();
      hub.OpenFile(Utf8ToWide(path.string()));
      state.PauseTiming();
      faces = FaceCount(*g_pmdoc);
      kbPerFace = static_cast<double>(ResidentKB() - before) / std::max(faces, 1L);
      // The next open replaces the empty document, as the first open after start-up does.
      hub.InstallDocument(new PMdoc);
      state.ResumeTiming();
    }
    if (newDocumentHints != static_cast<int>(state.iterations())) state.SkipWithError("the document did not open");
  }
  delete g_pmdoc;
  g_pmdoc = outer;
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["kb_per_face"] = kbPerFace;
  state.SetLabel(Label(static_cast<int>(state.range(0))));
  InstallUiServices(previous);
}

// ---------------------------------------------------------------------------------------------
// The running program in this process

// The program's own windows, with the open dialog answered by the document to open and the
// progress window watched: when it was first shown and the texts it showed.
class WatchingUi : public UiServices {
 public:
  explicit WatchingUi(UiServices& windows) : windows_(windows) {}
  int MessageBox(const std::wstring& text, unsigned type) override { return windows_.MessageBox(text, type); }
  int MessageBoxWithCheckBox(const std::wstring& text, bool okCancel, bool& checked) override {
    return windows_.MessageBoxWithCheckBox(text, okCancel, checked);
  }
  std::unique_ptr<IProgressWindow> CreateProgress(const std::wstring& title, bool cancelDisabled) override {
    return std::make_unique<Watched>(windows_.CreateProgress(title, cancelDisabled), *this);
  }
  std::wstring ChooseFile(const FileChooserRequest&) override {
    // The dialog closes here: the open is timed from now.
    chooserClosed = Clock::now();
    return answer;
  }
  void Refresh(UiRefresh what) override { windows_.Refresh(what); }
  int ChooseOption(unsigned dialogId, const std::wstring& caption, const std::vector<std::wstring>& options,
                   int initial) override {
    return windows_.ChooseOption(dialogId, caption, options, initial);
  }
  void BeginWaitCursor() override { windows_.BeginWaitCursor(); }
  void EndWaitCursor() override { windows_.EndWaitCursor(); }
  void PaintPending() override { windows_.PaintPending(); }

  void Reset() {
    shown = false;
    texts.clear();
  }

  std::wstring answer;
  Clock::time_point chooserClosed;
  bool shown = false;
  Clock::time_point shownAt;
  std::vector<std::wstring> texts;

 private:
  class Watched : public IProgressWindow {
   public:
    Watched(std::unique_ptr<IProgressWindow> window, WatchingUi& ui) : window_(std::move(window)), ui_(ui) {}
    bool BeginModal(const std::wstring& title, bool smooth) override {
      Seen();
      return window_ && window_->BeginModal(title, smooth);
    }
    void SetRange(int lower, int upper, int step) override {
      if (window_) window_->SetRange(lower, upper, step);
    }
    int SetPos(int pos) override { return window_ ? window_->SetPos(pos) : 0; }
    int StepIt() override { return window_ ? window_->StepIt() : 0; }
    void SetText(const std::wstring& text) override {
      if (ui_.texts.empty() || ui_.texts.back() != text) ui_.texts.push_back(text);
      if (window_) window_->SetText(text);
    }
    void Clear() override {
      if (window_) window_->Clear();
    }
    void Show() override {
      Seen();
      if (window_) window_->Show();
    }
    void Hide() override {
      if (window_) window_->Hide();
    }
    void PumpMessages(bool cancelOnEsc) override {
      if (window_) window_->PumpMessages(cancelOnEsc);
    }
    bool IsCancelled() const override { return window_ && window_->IsCancelled(); }
    void DisableCancel() override {
      if (window_) window_->DisableCancel();
    }

   private:
    void Seen() {
      if (ui_.shown) return;
      ui_.shown = true;
      ui_.shownAt = Clock::now();
    }
    std::unique_ptr<IProgressWindow> window_;
    WatchingUi& ui_;
  };
  UiServices& windows_;
};

// The program, started in this process by the first benchmark that needs it, with the open
// dialog's answer and the progress windows watched; null when it did not start.
WatchingUi* ProgramWatched() {
  static std::unique_ptr<WatchingUi> watched = []() -> std::unique_ptr<WatchingUi> {
    if (!bench_program::RunningProgram::Get().ok()) return nullptr;
    auto ui = std::make_unique<WatchingUi>(Ui());
    InstallUiServices(ui.get());
    return ui;
  }();
  return watched.get();
}

// Back to an empty document, as at start-up, with its paints done.
void OpenEmptyDocument() {
  App()->document()->InstallDocument(new PMdoc);
  App()->document()->UpdateAllViews(kHintNewDocument);
  PumpUntilQuiet(Clock::now(), 300);
  malloc_trim(0);
}

void BM_OpenInWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const int which = static_cast<int>(state.range(0));
  const bool byDialog = state.range(1) != 0;
  const int replacing = static_cast<int>(state.range(2));
  const std::filesystem::path path = DocumentFile(which);
  if (path.empty()) {
    state.SkipWithError("the document could not be made");
    return;
  }
  WatchingUi* watched = ProgramWatched();
  if (!watched) {
    state.SkipWithError("the program did not start");
    return;
  }
  WatchingUi& ui = *watched;
  ui.answer = Utf8ToWide(path.string());
  CModelviewerDoc* hub = App()->document();
  Clock::time_point ready;
  const int listener = hub->AddHintListener([&](int hint) {
    if (hint == kHintNewDocument) ready = Clock::now();
  });
  double readyMs = 0, paintMs[2] = {0, 0}, progressMs = 0, kbPerFace = 0;
  int shownCount = 0;
  long faces = 0;
  std::wstring stages;
  for (auto _ : state) {
    state.PauseTiming();
    OpenEmptyDocument();
    if (replacing >= 0) {
      // The document the open replaces, open and drawn.
      App()->OpenDocumentFile(Utf8ToWide(DocumentFile(replacing).string()));
      PumpUntilQuiet(Clock::now(), 300);
    }
    ui.Reset();
    const long before = ResidentKB();
    Log().Reset();
    state.ResumeTiming();
    Clock::time_point start = Clock::now();
    if (byDialog) {
      bench_program::SendCommand(App()->mainFrame(), ID_FILE_OPEN);
      start = ui.chooserClosed;
    } else {
      App()->OpenDocumentFile(ui.answer);
    }
    const Clock::time_point pixels = PumpUntilQuiet(start, 300);
    state.SetIterationTime(std::chrono::duration<double>(pixels - start).count());
    faces = g_pmdoc ? FaceCount(*g_pmdoc) : 0;
    if (!g_pmdoc || !g_pmdoc->sheet || faces == 0) {
      state.SkipWithError("the document did not open");
      break;
    }
    kbPerFace += static_cast<double>(ResidentKB() - before) / faces;
    readyMs += MsSince(start, ready);
    for (int v = 0; v < 2; ++v) paintMs[v] += Log().busyMs[v];
    if (ui.shown) {
      progressMs += MsSince(start, ui.shownAt);
      ++shownCount;
    }
    stages.clear();
    for (const std::wstring& t : ui.texts) stages += (stages.empty() ? L"" : L" | ") + t;
  }
  hub->RemoveHintListener(listener);
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["ready_ms"] = readyMs / n;
  state.counters["paint3d_ms"] = paintMs[0] / n;
  state.counters["paint2d_ms"] = paintMs[1] / n;
  state.counters["progress_ms"] = shownCount ? progressMs / shownCount : -1.0;
  state.counters["kb_per_face"] = kbPerFace / n;
  state.SetLabel(Label(which) + (byDialog ? " dialog" : " shell") + (stages.empty() ? "" : " [" + WideToUtf8(stages) + "]"));
}

// ---------------------------------------------------------------------------------------------
// A fresh process

void BM_OpenFreshProcess(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  if (!std::filesystem::exists(benchprocess::ViewerPath())) {
    state.SkipWithError("tavelund-viewer is not built beside this program");
    return;
  }
  const int which = static_cast<int>(state.range(0));
  const std::filesystem::path path = DocumentFile(which);
  if (path.empty()) {
    state.SkipWithError("the document could not be made");
    return;
  }
  // Its own settings of a program that has run before.
  static const bool seeded = !tvtest::SeedReturningUserSettings(bench_program::TemporaryFolder() / "fresh").empty();
  if (!seeded) {
    state.SkipWithError("no settings folder");
    return;
  }
  const std::unique_ptr<PMdoc> read = ReadDocument(state);
  const long faces = read ? FaceCount(*read) : 0;
  if (faces == 0) return;
  double emptySeconds = 0, openSeconds = 0, kbPerFace = 0;
  for (auto _ : state) {
    // The empty viewer and the viewer with the document, one after the other.
    const benchprocess::ViewerRun empty = benchprocess::StartViewer(bench_program::TemporaryFolder() / "fresh", {});
    const benchprocess::ViewerRun opened = benchprocess::StartViewer(bench_program::TemporaryFolder() / "fresh", path, 120000);
    if (!empty.ok || !opened.ok) {
      state.SkipWithError("the viewer did not paint and end normally");
      break;
    }
    state.SetIterationTime(opened.seconds - empty.seconds);
    emptySeconds += empty.seconds;
    openSeconds += opened.seconds;
    kbPerFace += static_cast<double>(opened.peakKB - empty.peakKB) / faces;
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["start_empty_s"] = emptySeconds / n;
  state.counters["start_with_file_s"] = openSeconds / n;
  state.counters["peak_kb_per_face"] = kbPerFace / n;
  state.SetLabel(Label(which));
}

void Documents(benchmark::internal::Benchmark* b) {
  b->ArgName("doc");
  for (int i = 0; i < kOwnDocuments + static_cast<int>(g_argumentDocuments.size()); ++i) b->Arg(i);
}

void DocumentsAndRoads(benchmark::internal::Benchmark* b) {
  b->ArgNames({"doc", "dialog", "replacing"});
  for (int i = 0; i < kOwnDocuments + static_cast<int>(g_argumentDocuments.size()); ++i)
    for (int road : {0, 1}) b->Args({i, road, -1});
  // Opening the 200,000-face strips while the 1,000,000-face document is open, and back.
  b->Args({1, 1, 3});
  b->Args({3, 1, 1});
}

}  // namespace

int main(int argc, char** argv) {
  // What is left after the benchmark's own flags: documents to open. Without a display only
  // the benchmarks without windows run.
  return bench_program::Main(
      argc, argv,
      [](const std::vector<std::string>& documents) {
        for (const std::string& d : documents) g_argumentDocuments.emplace_back(std::filesystem::absolute(d));
        benchmark::RegisterBenchmark("BM_Read", BM_Read)->Apply(Documents)->Unit(benchmark::kMillisecond)->MinTime(1.0);
        benchmark::RegisterBenchmark("BM_Delete", BM_Delete)->Apply(Documents)->Unit(benchmark::kMillisecond)->Iterations(1);
        benchmark::RegisterBenchmark("BM_OpenRoad", BM_OpenRoad)
            ->Apply(Documents)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        benchmark::RegisterBenchmark("BM_OpenInWindow", BM_OpenInWindow)
            ->Apply(DocumentsAndRoads)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark("BM_OpenFreshProcess", BM_OpenFreshProcess)
            ->Apply(Documents)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
      },
      std::getenv("DISPLAY") != nullptr);
}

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
// 1,000,000 faces in 100 gores; 4 and on, the documents named on the command line after the
// benchmark's own flags, in order. The own documents are written at the first run that needs
// them; with TV_BENCH_DOCUMENTS naming a folder they are kept there for the next process (the
// largest takes minutes to unfold).
//
// Goals: opening to the complete picture within 2 s at 200,000 faces and within 6 s at
// 1,000,000, progress shown from 0.5 s; memory at most 3 KB a face above the empty viewer.
// BM_OpenInWindow and BM_OpenFreshProcess need a display (xvfb-run); the others do not.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <chrono>
#include <csignal>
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
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/ReturningUser.h"
#include "views/CModelviewerView.h"
#include "views/CTenkaizuView.h"
#include "views/UpdateHints.h"

// Xlib's round trip; its header's macros (None, Bool, Status) would clash with our names.
extern "C" int XSync(struct _XDisplay* display, int discard);

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::filesystem::path g_folder;           // this run's temporary folder (settings, documents)
std::vector<std::filesystem::path> g_argumentDocuments;
CModelviewerApp* g_app = nullptr;

// ---------------------------------------------------------------------------------------------
// Documents

constexpr int kOwnDocuments = 4;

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
  if (which > 0) return scaledocs::ScaleDocumentFile(static_cast<scaledocs::Which>(which - 1));
  // Quick to write: made in this run's folder each time.
  const std::filesystem::path path = g_folder / "open_grid_20000.tvd";
  if (std::filesystem::is_regular_file(path)) return path;
  const std::filesystem::path part = path.string() + ".part";
  if (!WriteSmallGrid(part)) return {};
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  return ec ? std::filesystem::path() : path;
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

void BM_Read(benchmark::State& state) {
  const std::filesystem::path path = DocumentFile(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("the document could not be made");
    return;
  }
  Silent silent;
  UiServices* previous = InstallUiServices(&silent);
  long faces = 0;
  for (auto _ : state) {
    auto doc = std::make_unique<PMdoc>();
    doc->model = new PMmodel(doc.get());
    int kind = 0;
    if (OpenTvdFile(Utf8ToWide(path.string()), doc.get(), false, kind) != 0) {
      state.SkipWithError("the document could not be read");
      break;
    }
    state.PauseTiming();
    faces = FaceCount(*doc);
    doc.reset();  // freeing is not part of reading
    state.ResumeTiming();
  }
  state.counters["faces"] = static_cast<double>(faces);
  state.SetLabel(Label(static_cast<int>(state.range(0))));
  InstallUiServices(previous);
}

// Deleting a document read from the file: what opening another one costs besides its own read
// when this one is open.
void BM_Delete(benchmark::State& state) {
  const std::filesystem::path path = DocumentFile(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("the document could not be made");
    return;
  }
  Silent silent;
  UiServices* previous = InstallUiServices(&silent);
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<PMdoc>();
    doc->model = new PMmodel(doc.get());
    int kind = 0;
    if (OpenTvdFile(Utf8ToWide(path.string()), doc.get(), false, kind) != 0) {
      state.SkipWithError("the document could not be read");
      break;
    }
    state.ResumeTiming();
    doc.reset();
  }
  state.SetLabel(Label(static_cast<int>(state.range(0))));
  InstallUiServices(previous);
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

// What the views did since the last Reset.
struct PaintLog {
  int paints[2] = {0, 0};
  double busyMs[2] = {0, 0};
  Clock::time_point started[2];
  bool any = false;
  void Reset() { *this = PaintLog{}; }
};
PaintLog g_log;

void Watch(GlViewWindow* view, int which) {
  // Bound after the view's own handler, so it runs first and sees the paint begin.
  view->Bind(wxEVT_PAINT, [which](wxPaintEvent& e) {
    g_log.started[which] = Clock::now();
    g_log.any = true;
    e.Skip();
  });
  view->SetAfterPaint([which] {
    ++g_log.paints[which];
    g_log.busyMs[which] += MsSince(g_log.started[which], Clock::now());
  });
}

// Runs the toolkit until no paint has come for `quietMs`; returns when the last paint's pixels
// had reached the X server (or `from` when nothing was painted). Paints that happened before
// this call (inside the open) count from `from`'s log.
Clock::time_point PumpUntilQuiet(Clock::time_point from, int quietMs, int seenBefore = -1) {
  Clock::time_point lastPixels = from;
  Clock::time_point lastActivity = Clock::now();
  int seen = g_log.paints[0] + g_log.paints[1];
  if (seenBefore >= 0 && seen != seenBefore) {
    if (_XDisplay* x = wxGetX11Display()) XSync(x, 0);
    lastPixels = Clock::now();
  }
  while (Clock::now() - lastActivity < std::chrono::milliseconds(quietMs)) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    const int now = g_log.paints[0] + g_log.paints[1];
    if (now != seen) {
      seen = now;
      // The toolkit has ended the frame those paints drew: its copy to the window is sent.
      if (_XDisplay* x = wxGetX11Display()) XSync(x, 0);
      lastPixels = Clock::now();
      lastActivity = lastPixels;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return lastPixels;
}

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

class RunningProgram {
 public:
  static RunningProgram& Get() {
    static RunningProgram program;
    return program;
  }
  bool ok() const { return ok_; }
  CMainFrame* frame() const { return g_app->mainFrame(); }
  WatchingUi& ui() { return *ui_; }

  // Back to an empty document, as at start-up, with its paints done.
  void Empty() {
    g_app->document()->InstallDocument(new PMdoc);
    g_app->document()->UpdateAllViews(kHintNewDocument);
    PumpUntilQuiet(Clock::now(), 300);
    malloc_trim(0);
  }

 private:
  RunningProgram() {
    if (!g_app->CallOnInit()) return;
    CMainFrame* f = frame();
    if (!f) return;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!f->IsPlaced() && Clock::now() < end) {
      wxTheApp->Yield(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    f->SetSize(0, 0, 1280, 1024);
    Watch(f->modelView(), 0);
    Watch(f->patternView(), 1);
    PumpUntilQuiet(Clock::now(), 500);
    ui_ = std::make_unique<WatchingUi>(Ui());
    InstallUiServices(ui_.get());
    ok_ = true;
  }
  bool ok_ = false;
  std::unique_ptr<WatchingUi> ui_;
};

void SendCommand(CMainFrame* frame, unsigned command) {
  wxCommandEvent event(wxEVT_MENU, CMainFrame::WindowIdOf(command));
  event.SetEventObject(frame);
  frame->ProcessWindowEvent(event);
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
  RunningProgram& program = RunningProgram::Get();
  if (!program.ok()) {
    state.SkipWithError("the program did not start");
    return;
  }
  WatchingUi& ui = program.ui();
  ui.answer = Utf8ToWide(path.string());
  CModelviewerDoc* hub = g_app->document();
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
    program.Empty();
    if (replacing >= 0) {
      // The document the open replaces, open and drawn.
      g_app->OpenDocumentFile(Utf8ToWide(DocumentFile(replacing).string()));
      PumpUntilQuiet(Clock::now(), 300);
    }
    ui.Reset();
    const long before = ResidentKB();
    g_log.Reset();
    state.ResumeTiming();
    Clock::time_point start = Clock::now();
    if (byDialog) {
      SendCommand(program.frame(), ID_FILE_OPEN);
      start = ui.chooserClosed;
    } else {
      g_app->OpenDocumentFile(ui.answer);
    }
    const Clock::time_point pixels = PumpUntilQuiet(start, 300, 0);
    state.SetIterationTime(std::chrono::duration<double>(pixels - start).count());
    faces = g_pmdoc ? FaceCount(*g_pmdoc) : 0;
    if (!g_pmdoc || !g_pmdoc->sheet || faces == 0) {
      state.SkipWithError("the document did not open");
      break;
    }
    kbPerFace += static_cast<double>(ResidentKB() - before) / faces;
    readyMs += MsSince(start, ready);
    for (int v = 0; v < 2; ++v) paintMs[v] += g_log.busyMs[v];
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

std::filesystem::path ViewerPath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return self.parent_path() / "tavelund-viewer";
}

struct ProcessRun {
  bool ok = false;
  double seconds = 0;
  long peakKB = 0;
};

// Starts the viewer (on `document` when not empty) and waits until both views have painted.
ProcessRun StartViewer(const std::filesystem::path& document) {
  ProcessRun run;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("TV_EXIT_AFTER_FIRST_PAINT=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("XDG_CONFIG_HOME=" + (g_folder / "fresh").string());
  env.push_back("TV_EXIT_AFTER_FIRST_PAINT=1");
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = ViewerPath().string(), path = document.string();
  std::vector<char*> argv{program.data()};
  if (!path.empty()) argv.push_back(path.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return run;
  }
  std::string said;
  bool painted = false;
  while (!painted) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 120000) <= 0) break;
    char buffer[256];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
    painted = said.find("first paint\n") != std::string::npos;
  }
  const auto end = Clock::now();
  if (!painted) kill(pid, SIGTERM);
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.ok = painted && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.seconds = std::chrono::duration<double>(end - start).count();
  run.peakKB = usage.ru_maxrss;
  return run;
}

void BM_OpenFreshProcess(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  if (!std::filesystem::exists(ViewerPath())) {
    state.SkipWithError("tavelund-viewer is not built beside this program");
    return;
  }
  const int which = static_cast<int>(state.range(0));
  const std::filesystem::path path = DocumentFile(which);
  if (path.empty()) {
    state.SkipWithError("the document could not be made");
    return;
  }
  long faces = 0;
  {
    Silent silent;
    UiServices* previous = InstallUiServices(&silent);
    auto doc = std::make_unique<PMdoc>();
    doc->model = new PMmodel(doc.get());
    int kind = 0;
    if (OpenTvdFile(Utf8ToWide(path.string()), doc.get(), false, kind) == 0) faces = FaceCount(*doc);
    InstallUiServices(previous);
  }
  if (faces == 0) {
    state.SkipWithError("the document could not be read");
    return;
  }
  double emptySeconds = 0, openSeconds = 0, kbPerFace = 0;
  for (auto _ : state) {
    // The empty viewer and the viewer with the document, one after the other.
    const ProcessRun empty = StartViewer({});
    const ProcessRun opened = StartViewer(path);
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
  benchmark::Initialize(&argc, argv);
  // What is left after the benchmark's own flags: documents to open.
  for (int i = 1; i < argc; ++i) g_argumentDocuments.emplace_back(std::filesystem::absolute(argv[i]));
  char dir[] = "/tmp/tv_bench_open_XXXXXX";
  if (!mkdtemp(dir)) return 2;
  g_folder = dir;
  setenv("XDG_CONFIG_HOME", dir, 1);
  // A program that has run before: no first-start question waits for an answer.
  tvtest::SeedReturningUserSettings(g_folder);
  tvtest::SeedReturningUserSettings(g_folder / "fresh");

  benchmark::RegisterBenchmark("BM_Read", BM_Read)->Apply(Documents)->Unit(benchmark::kMillisecond)->MinTime(1.0);
  benchmark::RegisterBenchmark("BM_Delete", BM_Delete)->Apply(Documents)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_OpenRoad", BM_OpenRoad)->Apply(Documents)->Unit(benchmark::kMillisecond)->MinTime(1.0);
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

  // The program in this process starts only when a benchmark asks for it; without a display
  // only the benchmarks without windows run.
  const bool display = std::getenv("DISPLAY") != nullptr;
  if (display) {
    g_app = new CModelviewerApp;
    wxApp::SetInstance(g_app);
    if (!wxEntryStart(argc, argv)) return 2;
    delete wxLog::SetActiveTarget(new wxLogStderr);
  }
  benchmark::RunSpecifiedBenchmarks();
  if (display) {
    if (CMainFrame* f = g_app->mainFrame()) {
      f->Close(true);
      wxTheApp->Yield(true);
    }
    g_app->OnExit();
    wxEntryCleanup();
  }
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
  benchmark::Shutdown();
  return 0;
}

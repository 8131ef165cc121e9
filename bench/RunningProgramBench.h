#pragma once
// The program running in a benchmark's own process, timed as the user meets it: its main window
// at 1280 x 1024 on the software renderer, the settings of a program that has run before, and
// the paints of both views watched, so that a step can be timed from the input to the moment
// the X server has received the last pixels it caused. Shared by the benchmarks of the running
// program; needs a display (xvfb-run, or Xvfb with openbox for what asks the window manager).
//
// A benchmark's main() is BenchProgram::Main(argc, argv, register): it starts the toolkit, calls
// `register` with the arguments Google Benchmark left (documents to measure, say) and runs the
// benchmarks.

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/ReturningUser.h"
#include "views/CModelviewerView.h"
#include "views/CTenkaizuView.h"

// Xlib's round trip; its header's macros (None, Bool, Status) would clash with our names.
extern "C" int XSync(struct _XDisplay* display, int discard);

namespace bench_program {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What the views did since the last Reset: view 0 is the 3D view, 1 the 2D view.
struct PaintLog {
  int paints[2] = {0, 0};
  int rendered[2] = {0, 0};  // frames rendered anew (not the kept picture blitted again)
  double busyMs[2] = {0, 0};
  Clock::time_point started[2];
  Clock::time_point firstStart, lastEnd[2];
  bool any = false;
  void Reset() { *this = PaintLog{}; }
};

inline PaintLog& Log() {
  static PaintLog log;
  return log;
}

// Counts the paints of `view` (`which`: 0 the 3D view, 1 the 2D view) into Log().
inline void Watch(GlViewWindow* view, int which) {
  static int renderedSeen[2] = {0, 0};
  renderedSeen[which] = view->frame().renderedFrames();
  // Bound after the view's own handler, so it runs first and sees the paint begin.
  view->Bind(wxEVT_PAINT, [which](wxPaintEvent& e) {
    PaintLog& log = Log();
    log.started[which] = Clock::now();
    if (!log.any) log.firstStart = log.started[which];
    log.any = true;
    e.Skip();
  });
  view->SetAfterPaint([which, view] {
    PaintLog& log = Log();
    ++log.paints[which];
    log.lastEnd[which] = Clock::now();
    log.busyMs[which] += Ms(log.lastEnd[which] - log.started[which]);
    const int now = view->frame().renderedFrames();
    log.rendered[which] += now - renderedSeen[which];
    renderedSeen[which] = now;
  });
}

// Runs the toolkit until no paint has come for `quietMs`; returns when the last paint since
// Log().Reset() had its pixels at the X server (or `from` when nothing was painted). A paint the
// step's own input call ran counts too.
inline Clock::time_point PumpUntilQuiet(Clock::time_point from, int quietMs) {
  PaintLog& log = Log();
  Clock::time_point lastPixels = from;
  Clock::time_point lastActivity = Clock::now();
  int seen = 0;
  while (Clock::now() - lastActivity < std::chrono::milliseconds(quietMs)) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    const int now = log.paints[0] + log.paints[1];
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

// Runs the toolkit for `ms` whatever comes.
inline void PumpFor(int ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

// A closed sphere of quads (triangles round the poles) with a texture, unfolded with its flaps
// and laid out on its pages as the unfold command does it.
inline bool WriteSphere(const std::filesystem::path& path, int rings, int segments) {
  auto doc = tvtest::MakeDocument();
  PMobject* sphere = tvtest::AddQuadSphere(*doc->model, rings, segments);
  const int texture = tvtest::AddTexturedMaterial(*doc->model, L"texture", 256);
  for (PMface* face : sphere->faces) face->material = texture;
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 100.0;
  if (!UnfoldDocument(*doc) || !doc->sheet) return false;
  doc->UpdatePageCount(true);
  return SaveWorkInfoV4(Utf8ToWide(path.string()), doc.get()) == 0;
}

// The folder the benchmark keeps its own documents in: TV_BENCH_DOCUMENTS when set (kept for
// the next process), else the process's temporary folder.
inline std::filesystem::path& TemporaryFolder() {
  static std::filesystem::path folder;
  return folder;
}
inline std::filesystem::path DocumentFolder() {
  const char* kept = std::getenv("TV_BENCH_DOCUMENTS");
  std::filesystem::path folder = kept && *kept ? std::filesystem::path(kept) : TemporaryFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

// `name` in the document folder, written by `write` (given a temporary path) when it does not
// exist yet; empty when it cannot be written.
inline std::filesystem::path KeptDocument(const char* name, const std::function<bool(const std::filesystem::path&)>& write) {
  const std::filesystem::path path = DocumentFolder() / name;
  if (std::filesystem::is_regular_file(path)) return path;
  const std::filesystem::path part = path.string() + ".part";
  if (!write(part)) return {};
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  return ec ? std::filesystem::path() : path;
}

inline CModelviewerApp*& App() {
  static CModelviewerApp* app = nullptr;
  return app;
}

// Sends a command as a tool-bar button does.
inline void SendCommand(CMainFrame* frame, unsigned command) {
  wxCommandEvent event(wxEVT_MENU, CMainFrame::WindowIdOf(command));
  event.SetEventObject(frame);
  frame->ProcessWindowEvent(event);
}

class RunningProgram {
 public:
  static RunningProgram& Get() {
    static RunningProgram program;
    return program;
  }
  bool ok() const { return ok_; }
  CMainFrame* frame() const { return App()->mainFrame(); }

  // The running program for a benchmark, or null with the benchmark skipped and the reason
  // given (no display, or the program did not start).
  static RunningProgram* ForBenchmark(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
      state.SkipWithError("no display: run under xvfb-run");
      return nullptr;
    }
    RunningProgram& program = Get();
    if (!program.ok()) {
      state.SkipWithError("the program did not start");
      return nullptr;
    }
    return &program;
  }

  // The document at `path` open in the program (opened when another one is); false when it
  // did not open or has no pattern.
  bool Open(const std::filesystem::path& path) {
    if (!ok_ || path.empty()) return false;
    if (open_ == path) return true;
    App()->OpenDocumentFile(Utf8ToWide(path.string()));
    PumpUntilQuiet(Clock::now(), 500);
    if (!g_pmdoc || !g_pmdoc->sheet || g_pmdoc->sheet->parts.empty()) {
      open_.clear();
      return false;
    }
    open_ = path;
    return true;
  }
  // The window back at `size` (1280 x 1024 unless said), not maximised.
  void Restore(wxSize size = wxSize(kWidth, kHeight)) {
    CMainFrame* f = frame();
    if (f->IsMaximized()) {
      f->Maximize(false);
      PumpUntilQuiet(Clock::now(), 500);
    }
    if (f->GetSize() != size) {
      f->SetSize(0, 0, size.x, size.y);
      PumpUntilQuiet(Clock::now(), 500);
    }
  }

  static constexpr int kWidth = 1280, kHeight = 1024;

 private:
  RunningProgram() {
    if (!App()->CallOnInit()) return;
    CMainFrame* f = frame();
    if (!f) return;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!f->IsPlaced() && Clock::now() < end) {
      wxTheApp->Yield(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    f->SetSize(0, 0, kWidth, kHeight);
    Watch(f->modelView(), 0);
    Watch(f->patternView(), 1);
    PumpUntilQuiet(Clock::now(), 500);
    ok_ = true;
  }
  bool ok_ = false;
  std::filesystem::path open_;
};

// The process around the benchmarks: a temporary settings folder seeded as a program that has
// run before, the application object, the toolkit started (only with `toolkit`: benchmarks
// without windows need neither a display nor the toolkit); `registerBenchmarks` gets the
// arguments Google Benchmark did not take. Returns the process's status.
inline int Main(int argc, char** argv, const std::function<void(const std::vector<std::string>&)>& registerBenchmarks,
                bool toolkit = true) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> rest(argv + 1, argv + argc);
  char dir[] = "/tmp/tv_bench_program_XXXXXX";
  if (!mkdtemp(dir)) return 2;
  TemporaryFolder() = dir;
  setenv("XDG_CONFIG_HOME", dir, 1);
  // A program that has run before: no first-start question waits for an answer.
  tvtest::SeedReturningUserSettings(TemporaryFolder());
  if (toolkit) {
    App() = new CModelviewerApp;
    wxApp::SetInstance(App());
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) return 2;
    delete wxLog::SetActiveTarget(new wxLogStderr);
  }
  registerBenchmarks(rest);
  benchmark::RunSpecifiedBenchmarks();
  if (toolkit) {
    if (CMainFrame* f = App()->mainFrame()) {
      f->Close(true);
      wxTheApp->Yield(true);
    }
    App()->OnExit();
    wxEntryCleanup();
  }
  std::error_code ec;
  std::filesystem::remove_all(TemporaryFolder(), ec);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_program

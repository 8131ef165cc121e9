// From process start to the first painted main window, in software rendering: the viewer is
// started with TV_EXIT_AFTER_FIRST_PAINT=1, which says "first paint" on its standard output once
// both views have painted after the start-up (the document named on the command line is open by
// then) and then closes; the time until that line arrives is measured, the closing is not. The settings are those of a program that has run before, so
// no first-start question stops the start. Needs a display (run under xvfb-run).
//
// Documents: none; the bundled sample; a sphere of 5,000 faces unfolded into its pattern.
// Goals: the sample under 0.6 s, the 5,000-face document under 1.2 s.
//
// BM_StartWithDocument (below) watches the start on the X server: black main window, splash,
// the open's progress window. Documents named on the command line are added to it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ScaleDocuments.h"
#include "ScreenWatch.h"
#include "ViewerProcess.h"
#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "core/unfold/PartLayout.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "platform/StringTable.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/ReturningUser.h"

namespace {

// A closed sphere of 2 x segments + 2 x (rings - 2) x segments triangles, textured, unfolded
// and laid out on its pages, saved as a document; 26 rings of 100 give 5,000 faces.
bool WriteUnfoldedSphere(const std::filesystem::path& path, int rings, int segments) {
  auto doc = tvtest::MakeDocument();
  PMobject* sphere = tvtest::AddUvSphere(*doc->model, rings, segments);
  const int texture = tvtest::AddTexturedMaterial(*doc->model, L"texture", 256);
  for (PMface* face : sphere->faces) face->material = texture;
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 100.0;
  if (!UnfoldDocument(*doc) || !doc->sheet) return false;
  return SaveWorkInfoV4(Utf8ToWide(path.string()), doc.get()) == 0;
}

// A private settings folder and the documents, made once for all runs.
class StartupFixture {
 public:
  StartupFixture() {
    char dir[] = "/tmp/tv_bench_XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    tvtest::SeedReturningUserSettings(dir_);
    sphere_ = dir_ / "sphere_5000.tvd";
    if (!WriteUnfoldedSphere(sphere_, 26, 100)) sphere_.clear();
  }
  ~StartupFixture() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& configHome() const { return dir_; }
  std::filesystem::path Document(int which) const {
    if (which == 1) return std::filesystem::path(TV_SOURCE_DIR) / "sample_data" / "sample_house.tvd";
    if (which == 2) return sphere_;
    return {};
  }

 private:
  std::filesystem::path dir_, sphere_;
};

void BM_StartToFirstPaint(benchmark::State& state) {
  static StartupFixture fixture;
  const std::filesystem::path viewer = benchprocess::ViewerPath();
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  if (!std::filesystem::exists(viewer)) {
    state.SkipWithError("tavelund-viewer is not built beside this program");
    return;
  }
  if (fixture.configHome().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const int which = static_cast<int>(state.range(0));
  const std::filesystem::path document = fixture.Document(which);
  if (which != 0 && !std::filesystem::is_regular_file(document)) {
    state.SkipWithError("the document could not be made");
    return;
  }
  for (auto _ : state) {
    const benchprocess::ViewerRun run = benchprocess::StartViewer(fixture.configHome(), document);
    if (!run.ok) {
      state.SkipWithError("the viewer did not paint and end normally");
      break;
    }
    state.SetIterationTime(run.seconds);
  }
}
BENCHMARK(BM_StartToFirstPaint)
    ->ArgName("document")  // 0 none, 1 the sample, 2 the 5,000-face sphere
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// ---------------------------------------------------------------------------------------------
// What the user sees of a start with a document, watched on the X server from outside the
// viewer: how long its main window stayed black once mapped, whether the splash stood for its
// time (or not at all) and went, and where the open's progress window stood over the main
// window. Range 0: the document (0 the 5,000-face sphere, 1 the 200,000-face strips of
// bench/ScaleDocuments.h, 2 and on the documents named on the command line); range 1: threads
// of this process kept busy meanwhile on the cores it may use (a busy machine).
//
// Counters: black_ms (the longest time the main window was mapped with its views not drawn;
// goal 250), splash_ms (how long the splash was seen; 0 when not at all), splash_smallest (its
// smallest side seen: a splash of 1 x 1 is one left behind), progress_off_px (the distance of the
// progress window's middle from the main window's when it was first seen; -1 when none came).

std::vector<std::filesystem::path> g_argumentDocuments;

std::filesystem::path StartDocument(int which, const StartupFixture& fixture) {
  if (which == 0) return fixture.Document(2);
  if (which == 1) return scaledocs::ScaleDocumentFile(scaledocs::kStrips);
  const std::size_t i = static_cast<std::size_t>(which - 2);
  return i < g_argumentDocuments.size() ? g_argumentDocuments[i] : std::filesystem::path();
}

// Threads that keep the cores this process may use busy while they exist.
class BusyCores {
 public:
  explicit BusyCores(int threads) {
    for (int i = 0; i < threads; ++i)
      threads_.emplace_back([this] {
        unsigned long n = 0;
        while (!stop_.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(++n);
      });
  }
  ~BusyCores() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

void BM_StartWithDocument(benchmark::State& state) {
  static StartupFixture fixture;
  if (!std::getenv("DISPLAY") || !std::filesystem::exists(benchprocess::ViewerPath()) || fixture.configHome().empty()) {
    state.SkipWithError("no display, no viewer beside this program, or no temporary folder");
    return;
  }
  const std::filesystem::path document = StartDocument(static_cast<int>(state.range(0)), fixture);
  if (document.empty() || !std::filesystem::is_regular_file(document)) {
    state.SkipWithError("the document could not be made");
    return;
  }
  const std::string progressTitle = WideToUtf8(LoadResString(129));
  const std::string appTitle = WideToUtf8(LoadResString(57344));
  double black = 0, splash = 0, splashSmallest = 0, off = 0;
  int offCount = 0;
  for (auto _ : state) {
    std::unique_ptr<screenwatch::ScreenWatch> screen;
    benchprocess::ViewerRun run;
    {
      BusyCores busy(static_cast<int>(state.range(1)));
      run = benchprocess::StartViewer(fixture.configHome(), document, 300000, [&screen](pid_t pid) {
        screen = std::make_unique<screenwatch::ScreenWatch>(pid);
      });
    }
    const std::vector<screenwatch::ShownWindow> windows = screen ? screen->Windows() : std::vector<screenwatch::ShownWindow>{};
    screen.reset();
    if (!run.ok) {
      state.SkipWithError("the viewer did not paint and end normally");
      break;
    }
    state.SetIterationTime(run.seconds);
    const screenwatch::ShownWindow* main = nullptr;
    const screenwatch::ShownWindow* progress = nullptr;
    const screenwatch::ShownWindow* splashWindow = nullptr;
    for (const screenwatch::ShownWindow& w : windows) {
      if (std::getenv("TV_BENCH_VERBOSE"))
        std::fprintf(stderr, "window '%s' %dx%d at %d,%d for %.0f ms (smallest %d, black %.0f ms)\n", w.name.c_str(),
                     w.place.width, w.place.height, w.place.x, w.place.y,
                     std::chrono::duration<double, std::milli>(w.last - w.first).count(), w.smallestSide, w.longestBlackMs);
      if (w.name.find(appTitle) != std::string::npos && !main) main = &w;
      if (w.name.rfind(progressTitle, 0) == 0 && !progress) progress = &w;
      if (w.name.empty() && !splashWindow) splashWindow = &w;
    }
    if (main) black = std::max(black, main->longestBlackMs);
    if (splashWindow) {
      splash = std::max(splash, std::chrono::duration<double, std::milli>(splashWindow->last - splashWindow->first).count());
      splashSmallest = splashSmallest == 0 ? splashWindow->smallestSide : std::min<double>(splashSmallest, splashWindow->smallestSide);
    }
    if (main && progress) {
      // The main window where it stood when the progress came.
      off += std::hypot(progress->place.CentreX() - main->lastPlace.CentreX(), progress->place.CentreY() - main->lastPlace.CentreY());
      ++offCount;
    }
  }
  state.counters["black_ms"] = black;
  state.counters["splash_ms"] = splash;
  state.counters["splash_smallest"] = splashSmallest;
  state.counters["progress_off_px"] = offCount ? off / offCount : -1;
  state.SetLabel(document.filename().string());
}

}  // namespace

BENCHMARK(BM_StartWithDocument)
    ->ArgNames({"doc", "busy"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    g_argumentDocuments.emplace_back(std::filesystem::absolute(argv[i]));
    // Each document named is started with as the own ones are, on a quiet machine.
    benchmark::RegisterBenchmark("BM_StartWithDocument", BM_StartWithDocument)
        ->ArgNames({"doc", "busy"})
        ->Args({i + 1, 0})
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

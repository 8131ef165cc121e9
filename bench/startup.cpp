// From process start to the first painted main window, in software rendering: the viewer is
// started with TV_EXIT_AFTER_FIRST_PAINT=1, which says "first paint" on its standard output once
// both views have painted after the start-up (the document named on the command line is open by
// then) and then closes; the time until that line arrives is measured, the closing is not. The settings are those of a program that has run before, so
// no first-start question stops the start. Needs a display (run under xvfb-run).
//
// Documents: none; the bundled sample; a sphere of 5,000 faces unfolded into its pattern.
// Goals: the sample under 0.6 s, the 5,000-face document under 1.2 s.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "ViewerProcess.h"
#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "core/unfold/PartLayout.h"
#include "docformat/CSaverWorkInfoV4.h"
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

}  // namespace

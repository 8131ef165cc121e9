// From process start to the first painted main window, in software rendering: the viewer is
// started with TV_EXIT_AFTER_FIRST_PAINT=1, which says "first paint" on its standard output once
// both views have painted after the start-up (the document named on the command line is open by
// then) and then closes; the time until that line arrives is measured, the closing is not. The settings are those of a program that has run before, so
// no first-start question stops the start. Needs a display (run under xvfb-run).
//
// Documents: none; the bundled sample; a sphere of 5,000 faces unfolded into its pattern.
// Goals: the sample under 0.6 s, the 5,000-face document under 1.2 s.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

extern char** environ;

namespace {

std::filesystem::path ViewerPath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return self.parent_path() / "tavelund-viewer";
}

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
  const std::filesystem::path viewer = ViewerPath();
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
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("TV_EXIT_AFTER_FIRST_PAINT=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("XDG_CONFIG_HOME=" + fixture.configHome().string());
  env.push_back("TV_EXIT_AFTER_FIRST_PAINT=1");
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = viewer.string(), path = document.string();
  std::vector<char*> argv{program.data()};
  if (!path.empty()) argv.push_back(path.data());
  argv.push_back(nullptr);

  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      state.SkipWithError("the viewer did not start");
      break;
    }
    // Until the line comes, or the output ends; a minute at most.
    std::string said;
    bool painted = false;
    while (!painted) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) break;
      char buffer[256];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      said.append(buffer, static_cast<std::size_t>(n));
      painted = said.find("first paint\n") != std::string::npos;
    }
    const auto end = std::chrono::steady_clock::now();
    if (!painted) kill(pid, SIGTERM);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!painted || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the viewer did not paint and end normally");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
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

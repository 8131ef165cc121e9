// From process start to the first painted main window, in software rendering: the viewer is
// started with TV_EXIT_AFTER_FIRST_PAINT=1, which closes it once both views have painted, and
// the time until it has exited is measured. Needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::filesystem::path ViewerPath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return self.parent_path() / "tavelund-viewer";
}

void BM_StartToFirstPaint(benchmark::State& state) {
  const std::filesystem::path viewer = ViewerPath();
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  if (!std::filesystem::exists(viewer)) {
    state.SkipWithError("tavelund-viewer is not built beside this program");
    return;
  }
  char dir[] = "/tmp/tv_bench_XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("TV_EXIT_AFTER_FIRST_PAINT=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back(std::string("XDG_CONFIG_HOME=") + dir);
  env.push_back("TV_EXIT_AFTER_FIRST_PAINT=1");
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = viewer.string();
  char* argv[] = {program.data(), nullptr};

  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
      state.SkipWithError("the viewer did not start");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the viewer did not end normally");
      break;
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_StartToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

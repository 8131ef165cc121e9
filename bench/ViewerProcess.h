#pragma once
// The viewer started in a process of its own, as from a file manager, until both views have
// painted after the start-up: it is started with TV_EXIT_AFTER_FIRST_PAINT=1, says "first paint"
// on its standard output once they have (the document named on its command line is open by
// then) and closes. The time until that line arrives is measured, the closing is not; the
// process's peak memory until then is the one it says before the line.

#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace benchprocess {

// The viewer built beside the running benchmark.
inline std::filesystem::path ViewerPath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return self.parent_path() / "tavelund-viewer";
}

struct ViewerRun {
  bool ok = false;       // painted, then ended normally
  double seconds = 0;    // from the start to the "first paint" line
  long peakKB = 0;       // the process's largest resident set
};

// Starts the viewer with `configHome` as its settings folder, on `document` when it is not
// empty, and waits at most `timeoutMs` for its first paint; `started` is told the process id as
// soon as it runs.
inline ViewerRun StartViewer(const std::filesystem::path& configHome, const std::filesystem::path& document,
                             int timeoutMs = 60000, const std::function<void(pid_t)>& started = {}) {
  ViewerRun run;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("TV_EXIT_AFTER_FIRST_PAINT=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("XDG_CONFIG_HOME=" + configHome.string());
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
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return run;
  }
  if (started) started(pid);
  // Until the line comes, or the output ends.
  std::string said;
  bool painted = false;
  while (!painted) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) break;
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
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.ok = painted && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.seconds = std::chrono::duration<double>(end - start).count();
  // The viewer's own high-water mark, said before the line: the child's ru_maxrss starts from
  // this process's resident set (posix_spawn runs the child in its memory until the exec).
  const std::size_t peak = said.find("peak ");
  run.peakKB = peak != std::string::npos ? std::strtol(said.c_str() + peak + 5, nullptr, 10) : usage.ru_maxrss;
  return run;
}

}  // namespace benchprocess

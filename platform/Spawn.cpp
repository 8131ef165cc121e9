/*
 * Runs a program through posix_spawn with standard input and standard error on /dev/null and
 * standard output on a pipe or on /dev/null, in a new process group. It then waits in a loop that
 * combines a non-blocking waitpid with a poll on a process descriptor and on the pipe, draining
 * output as it arrives. At the deadline it kills the group. Fd, FileActions and SpawnAttr release
 * their resources on every return path.
 */
#include "platform/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// Owns one descriptor. Reset closes it at most once and leaves -1, which the wait loop reads as
// "no more output to watch".
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void Reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

struct FileActions {
  posix_spawn_file_actions_t fa;
  FileActions() { posix_spawn_file_actions_init(&fa); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa); }
};

struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

// The descriptor becomes readable when the process exits, so poll wakes at the exit itself. It is
// -1 when the call is unavailable or fails, and the loop then falls back to short polls.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

void ReadAvailable(Fd& pipe, std::string& output, std::size_t limit) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(pipe.fd, buf, sizeof buf);
    if (n > 0) {
      // Output past the limit is still read, so the program never blocks on a full pipe. For
      // example, with a 1 MiB limit, 1,048,000 bytes held and 4096 bytes read, room is 576 and
      // only 576 bytes are appended.
      std::size_t room = output.size() < limit ? limit - output.size() : 0;
      output.append(buf, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // At end of file the pipe is closed, so later polls leave it out.
    if (n == 0) pipe.Reset();  // end of output
    return;                    // EAGAIN: nothing more for now
  }
}

}  // namespace

SpawnResult SpawnAndWait(const std::vector<std::string>& argv, const SpawnOptions& options) {
  SpawnResult result;
  if (argv.empty() || argv[0].empty()) {
    result.error = "no program given";
    return result;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers point into argv's strings, which outlive the spawn call, and exec needs the
  // trailing null.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  FileActions actions;
  posix_spawn_file_actions_addopen(&actions.fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions.fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Fd readEnd, writeEnd;
  if (options.captureOutput) {
    int p[2];
    // O_CLOEXEC keeps both pipe ends out of the started program; only the copy that dup2 places on
    // standard output reaches it.
    if (pipe2(p, O_CLOEXEC) != 0) {
      result.error = std::string("cannot create a pipe: ") + std::strerror(errno);
      return result;
    }
    readEnd.fd = p[0];
    writeEnd.fd = p[1];
    // Non-blocking, so ReadAvailable stops at EAGAIN instead of waiting for more output.
    fcntl(readEnd.fd, F_SETFL, fcntl(readEnd.fd, F_GETFL) | O_NONBLOCK);
    posix_spawn_file_actions_adddup2(&actions.fa, writeEnd.fd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions.fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (!options.workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions.fa, options.workingDirectory.c_str());

  // Its own process group, so that a time-out also stops what it started; default signal
  // handling and no blocked signals, whatever the user interface set up for itself.
  SpawnAttr attr;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr.attr, &none);
  posix_spawnattr_setsigdefault(&attr.attr, &defaults);
  posix_spawnattr_setpgroup(&attr.attr, 0);
  posix_spawnattr_setflags(&attr.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  // Only a bare name is looked up in PATH, through posix_spawnp.
  bool search = argv[0].find('/') == std::string::npos;
  int rc = search ? posix_spawnp(&pid, args[0], &actions.fa, &attr.attr, args.data(), environ)
                  : posix_spawn(&pid, args[0], &actions.fa, &attr.attr, args.data(), environ);
  // Our write end has to be closed, or the read end would never see end of file.
  writeEnd.Reset();
  if (rc != 0) {
    // posix_spawn returns its error number rather than setting errno.
    result.error = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return result;
  }

  Fd pidFd(OpenPidFd(pid));
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  int status = 0;
  bool finished = false;
  for (;;) {
    // WNOHANG returns 0 while the program is still running, and an EINTR is simply retried.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      finished = true;
      break;
    }
    if (r < 0 && errno != EINTR) {
      result.error = std::string("cannot wait for the program: ") + std::strerror(errno);
      break;
    }
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    // The +1 rounds up, so poll does not wake just before the deadline and spin. For example, 2.4
    // ms left is truncated to 2 and becomes 3.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    pollfd fds[2];
    int n = 0;
    if (pidFd.fd >= 0) fds[n++] = {pidFd.fd, POLLIN, 0};
    int pipeIndex = -1;
    if (readEnd.fd >= 0) {
      pipeIndex = n;
      fds[n++] = {readEnd.fd, POLLIN, 0};
    }
    // Without a process descriptor the exit is only seen by polling.
    int wait = pidFd.fd >= 0 ? static_cast<int>(std::min<long long>(left, 1000)) : static_cast<int>(std::min<long long>(left, 10));
    int pr = poll(fds, static_cast<nfds_t>(n), wait);
    // POLLHUP counts too, so that ReadAvailable reads the end of file and closes the pipe.
    if (pr > 0 && pipeIndex >= 0 && (fds[pipeIndex].revents & (POLLIN | POLLHUP | POLLERR)))
      ReadAvailable(readEnd, result.output, options.maxOutputBytes);
  }

  if (!finished) {
    // The negative pid signals the whole group, whose id is the program's pid because of
    // setpgroup(0).
    kill(-pid, SIGKILL);
    // The program itself is signalled by its pid as well, so it is reached even if it has left
    // that group.
    kill(pid, SIGKILL);
    // Reaping the program keeps it from lingering as a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A wait error keeps its own message, and the status then stays FailedToStart.
    if (result.error.empty()) {
      result.status = SpawnResult::Status::TimedOut;
      result.error = argv[0] + " did not finish in time";
    }
    return result;
  }
  // Collects the output that was written just before the exit and not yet read.
  if (readEnd.fd >= 0) ReadAvailable(readEnd, result.output, options.maxOutputBytes);
  if (WIFEXITED(status)) {
    result.status = SpawnResult::Status::Exited;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.status = SpawnResult::Status::Signalled;
    result.signal = WTERMSIG(status);
  }
  return result;
}

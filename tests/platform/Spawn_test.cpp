#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "platform/Spawn.h"
#include "platform/TempFolder.h"

namespace {

using namespace std::chrono_literals;

SpawnResult Capture(std::vector<std::string> argv, std::chrono::milliseconds timeout = 10s) {
  SpawnOptions o;
  o.captureOutput = true;
  o.timeout = timeout;
  return SpawnAndWait(argv, o);
}

TEST(Spawn, ExitStatusAndOutput) {
  SpawnResult r = Capture({"/bin/sh", "-c", "echo hello; echo oops >&2; exit 3"});
  EXPECT_EQ(r.status, SpawnResult::Status::Exited);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.output, "hello\n");  // standard error is not collected
  EXPECT_FALSE(r.Succeeded());

  EXPECT_TRUE(SpawnAndWait({"/bin/true"}).Succeeded());
  EXPECT_TRUE(SpawnAndWait({"true"}).Succeeded());  // a bare name is looked up in PATH
  SpawnResult f = SpawnAndWait({"/bin/false"});
  EXPECT_EQ(f.status, SpawnResult::Status::Exited);
  EXPECT_EQ(f.exitCode, 1);
}

TEST(Spawn, ArgumentsReachTheProgramUntouched) {
  SpawnResult r = Capture({"/bin/echo", "$HOME; rm -rf x", "`id`", "a b"});
  EXPECT_EQ(r.output, "$HOME; rm -rf x `id` a b\n");
}

// True while the process `pid` exists (a zombie not yet reaped by its parent counts).
bool Alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH); }

// The program that outlasts its time-out is killed: it is gone when the wait returns, long
// before it would have ended by itself.
TEST(Spawn, TimeOutKillsTheProgram) {
  TempFolder dir("tv_spawn_");
  const std::string pidFile = (dir.path() / "pid").string();
  SpawnOptions o;
  o.timeout = 200ms;
  SpawnResult r = SpawnAndWait({"/bin/sh", "-c", "echo $$ > \"$0\"; exec /bin/sleep 600", pidFile}, o);
  EXPECT_EQ(r.status, SpawnResult::Status::TimedOut);
  EXPECT_FALSE(r.Succeeded());
  std::ifstream in(pidFile);
  pid_t pid = 0;
  ASSERT_TRUE(in >> pid);
  EXPECT_FALSE(Alive(pid));
}

// The background sleep keeps the output pipe open after the shell has exited: the wait ends with
// the shell, while the sleep still runs (had it waited for the pipe, the sleep would be over).
TEST(Spawn, ProgramLeavingAChildBehindDoesNotHangTheWait) {
  SpawnResult r = Capture({"/bin/sh", "-c", "/bin/sleep 300 & echo $!; exit 0"}, 3600s);
  EXPECT_TRUE(r.Succeeded());
  const pid_t left = static_cast<pid_t>(std::atol(r.output.c_str()));
  EXPECT_TRUE(Alive(left)) << r.output;
  if (left > 0) kill(left, SIGKILL);
}

TEST(Spawn, SignalsMissingProgramsAndWorkingFolder) {
  SpawnResult s = SpawnAndWait({"/bin/sh", "-c", "kill -9 $$"});
  EXPECT_EQ(s.status, SpawnResult::Status::Signalled);
  EXPECT_EQ(s.signal, 9);

  SpawnResult m = SpawnAndWait({"/no/such/program"});
  EXPECT_EQ(m.status, SpawnResult::Status::FailedToStart);
  EXPECT_FALSE(m.error.empty());
  EXPECT_EQ(SpawnAndWait({}).status, SpawnResult::Status::FailedToStart);

  TempFolder dir("tv_spawn_");
  SpawnOptions o;
  o.captureOutput = true;
  o.workingDirectory = dir.path();
  SpawnResult p = SpawnAndWait({"/bin/pwd", "-P"}, o);
  EXPECT_EQ(p.output, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(Spawn, OutputBeyondTheLimitIsDropped) {
  SpawnOptions o;
  o.captureOutput = true;
  o.maxOutputBytes = 10;
  SpawnResult r = SpawnAndWait({"/bin/sh", "-c", "head -c 100000 /dev/zero"}, o);
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(r.output.size(), 10u);
}

}  // namespace

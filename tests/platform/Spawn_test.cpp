#include <gtest/gtest.h>

#include <chrono>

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

TEST(Spawn, TimeOutKillsTheProgram) {
  auto start = std::chrono::steady_clock::now();
  SpawnOptions o;
  o.timeout = 200ms;
  SpawnResult r = SpawnAndWait({"/bin/sleep", "30"}, o);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, SpawnResult::Status::TimedOut);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_LT(took, 10s);
}

TEST(Spawn, ProgramLeavingAChildBehindDoesNotHangTheWait) {
  // The background sleep keeps the output pipe open after the shell has exited.
  auto start = std::chrono::steady_clock::now();
  SpawnResult r = Capture({"/bin/sh", "-c", "echo done; /bin/sleep 20 & exit 0"});
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(r.output, "done\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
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

#pragma once
// Running another program and waiting for it: the program and its arguments are an argument
// vector handed to the program as they are (no shell, no word splitting, no expansion), with a
// time-out after which the program and anything it started in its process group are killed.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

struct SpawnOptions {
  // Longest wait; after it the program is killed and the result says TimedOut.
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
  // Folder the program starts in; empty keeps ours.
  std::filesystem::path workingDirectory;
  // Collect what the program writes to its standard output (at most maxOutputBytes; the rest
  // is read and dropped). Otherwise its standard output goes to /dev/null. Standard input and
  // standard error are always /dev/null: the program runs hidden.
  bool captureOutput = false;
  std::size_t maxOutputBytes = 1 << 20;
};

struct SpawnResult {
  enum class Status {
    Exited,         // exitCode holds the program's exit status
    Signalled,      // killed by signal `signal`
    TimedOut,       // did not finish within the time-out and was killed
    FailedToStart,  // could not be started (error tells why)
  };
  Status status = Status::FailedToStart;
  int exitCode = -1;
  int signal = 0;
  std::string output;
  std::string error;

  bool Succeeded() const { return status == Status::Exited && exitCode == 0; }
};

// argv[0] is the program: a path, or a bare name looked up in PATH.
SpawnResult SpawnAndWait(const std::vector<std::string>& argv, const SpawnOptions& options = {});

#pragma once
// Writing a file whole or not at all: the new contents go into a temporary file in the target's
// folder, are flushed to the disk, and only then renamed over the target. A failure at any step
// leaves the old file as it was and removes the temporary file.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Writes `data` as the whole new contents of `path`. On failure returns false, leaves any old
// file untouched and, when `error` is given, describes the failure there.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data, std::string* error = nullptr);

// The same with the contents produced by `writer` on a FILE* opened for binary writing; a false
// result from `writer` abandons the write.
bool WriteFileAtomically(const std::filesystem::path& path, const std::function<bool(std::FILE*)>& writer,
                         std::string* error = nullptr);

// For exporters that write through a FILE* or hand a file name to a library: write into
// tempPath() (or through File()), then Commit(). Without a successful Commit the destructor
// removes the temporary file and the target stays as it was.
class AtomicFileWriter {
 public:
  // Creates the temporary file beside `target` (beside the file it names when `target` is a
  // symbolic link, which then stays a link). ok() tells whether that worked.
  explicit AtomicFileWriter(std::filesystem::path target);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool ok() const { return !failed_; }
  const std::string& error() const { return error_; }

  // The file that Commit() replaces (a link's target already resolved).
  const std::filesystem::path& path() const { return target_; }
  // The temporary file; a library may open it by name, truncate and write it.
  const std::filesystem::path& tempPath() const { return temp_; }

  // The temporary file opened for binary writing (created on the first call; null after a
  // failure or after Commit). Owned by the writer: do not fclose it.
  std::FILE* File();

  // Flushes and syncs the temporary file, gives it the target's permissions (or the usual
  // ones for a new file) and renames it over the target. False on any failure (then the
  // target is untouched and the temporary file is removed).
  bool Commit();

  // Gives up: the temporary file is removed now.
  void Abandon();

 private:
  bool Fail(const std::string& what, int err);

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool done_ = false;
  std::string error_;
};

namespace atomic_file_testing {
// Makes the next commit fail just before the rename, as a full disk would at the last write.
void FailNextCommit();
}  // namespace atomic_file_testing

#pragma once
// Opens image files for reading only when they are regular files: a FIFO, device or folder
// named as a texture is refused instead of blocking or reading forever.

#include <cstddef>
#include <cstdint>
#include <string>

// What tells one file from another and from an earlier state of itself: its device and inode,
// size and modification time.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
};

class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // False when the path does not name a regular file that can be opened for reading.
  bool Open(const std::wstring& path);
  // The file's size when it was opened.
  std::uint64_t size() const { return size_; }
  // The open file's identity when it was opened.
  const FileIdentity& identity() const { return identity_; }
  // Reads exactly `count` bytes; false at an error or the end of the file.
  bool ReadExactly(void* buffer, std::size_t count);
  // Reads up to `count` bytes; returns the number read, 0 at the end, -1 on error.
  long Read(void* buffer, std::size_t count);
  // Moves the reading position as lseek does (whence SEEK_SET, SEEK_CUR or SEEK_END); returns the
  // new position, or -1.
  std::int64_t Seek(std::int64_t offset, int whence);
  // Reads exactly `count` bytes at `offset` without moving the reading position.
  bool ReadExactlyAt(std::uint64_t offset, void* buffer, std::size_t count);

  // True when `path` names an existing regular file (links followed).
  static bool IsRegularFile(const std::wstring& path);

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  FileIdentity identity_;
};

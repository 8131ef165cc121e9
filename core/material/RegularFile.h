#pragma once
// Opens image files for reading only when they are regular files: a FIFO, device or folder
// named as a texture is refused instead of blocking or reading forever.

#include <cstddef>
#include <cstdint>
#include <string>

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
  // Reads exactly `count` bytes; false at an error or the end of the file.
  bool ReadExactly(void* buffer, std::size_t count);
  // Reads up to `count` bytes; returns the number read, 0 at the end, -1 on error.
  long Read(void* buffer, std::size_t count);

  // True when `path` names an existing regular file (links followed).
  static bool IsRegularFile(const std::wstring& path);

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

/*
 * Opens a path only when it names a regular file and reads it through the descriptor. Open records
 * the size and an identity of device, inode, size and modification time. Read, ReadExactly and
 * Seek use the shared file position; ReadExactlyAt leaves it alone. Each of them fails while no
 * file is open.
 */
#include "core/material/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool RegularFile::Open(const std::wstring& path) {
  // Reopening first closes the old descriptor. Any failure below leaves the object closed, with
  // size 0 and an empty identity.
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  size_ = 0;
  identity_ = {};
  if (path.empty()) return false;
  const std::string name = WideToUtf8(path);
  // O_NONBLOCK keeps a FIFO from blocking the open; the type is checked on the open descriptor.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // The descriptor was opened non-blocking only for the type check; later reads should block
  // normally.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  // Device, inode, size and modification time in seconds and nanoseconds together mark the file as
  // opened.
  identity_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), size_,
               static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
  return true;
}

long RegularFile::Read(void* buffer, std::size_t count) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

bool RegularFile::ReadExactly(void* buffer, std::size_t count) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    // Each read asks for at most 2^30 bytes. End of file (0) or an error returns false, possibly
    // after part of the buffer was filled.
    const std::size_t chunk = count < (1u << 30) ? count : (1u << 30);
    const long n = Read(p, chunk);
    if (n <= 0) return false;
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t RegularFile::Seek(std::int64_t offset, int whence) {
  if (fd_ < 0) return -1;
  return static_cast<std::int64_t>(::lseek(fd_, static_cast<off_t>(offset), whence));
}

bool RegularFile::ReadExactlyAt(std::uint64_t offset, void* buffer, std::size_t count) {
  if (fd_ < 0) return false;
  auto* p = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    const std::size_t chunk = count < (1u << 30) ? count : (1u << 30);
    // pread reads at an explicit offset and leaves the position that Read and Seek share
    // untouched.
    const ssize_t n = ::pread(fd_, p, chunk, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool RegularFile::IsRegularFile(const std::wstring& path) {
  if (path.empty()) return false;
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts.
  return ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

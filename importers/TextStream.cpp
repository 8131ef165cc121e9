#include "importers/TextStream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

// The buffer's first size: a block the file is read by, and room for any ordinary line.
constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;

}  // namespace

TextStream::TextStream(const char* data, std::size_t size)
    : buffer_(const_cast<char*>(data)), capacity_(size), n_(size), size_(size) {}

TextStream::~TextStream() {
  if (owned_) std::free(buffer_);
  if (fd_ >= 0) ::close(fd_);
}

ModelFileResult TextStream::Open(const std::wstring& path, std::uint64_t cap) {
  int fd = -1;
  std::uint64_t size = 0;
  const ModelFileResult opened = OpenModelFile(path, fd, size, cap);
  if (opened != ModelFileResult::Ok) return opened;
  char* buffer = nullptr;
  try {
    held_.Hold(kFirstCapacity);
    buffer = static_cast<char*>(std::malloc(kFirstCapacity));
    if (!buffer) throw std::bad_alloc();
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (owned_) std::free(buffer_);
  if (fd_ >= 0) ::close(fd_);
  buffer_ = buffer;
  owned_ = true;
  capacity_ = kFirstCapacity;
  n_ = i_ = 0;
  base_ = 0;
  size_ = unread_ = size;
  fd_ = fd;
  loneCarriageReturnsUntil_ = 0;
  return ModelFileResult::Ok;
}

bool TextStream::More(std::size_t& keep) {
  if (fd_ < 0 || unread_ == 0) return false;
  if (keep > 0) {
    std::memmove(buffer_, buffer_ + keep, n_ - keep);
    n_ -= keep;
    i_ -= keep;
    base_ += keep;
    keep = 0;
  }
  if (n_ == capacity_) {
    // One word or line fills the buffer: it grows, by doubling, so that a line of n bytes is
    // moved O(n) times in all.
    const std::size_t grown = capacity_ * 2;
    held_.Hold(grown - capacity_);
    void* p = std::realloc(buffer_, grown);
    if (!p) throw std::bad_alloc();
    buffer_ = static_cast<char*>(p);
    capacity_ = grown;
  }
  std::size_t room = capacity_ - n_;
  if (room > unread_) room = static_cast<std::size_t>(unread_);
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_ + n_, room);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A read error or a file cut short while read ends the text here.
      unread_ = 0;
      return false;
    }
    n_ += static_cast<std::size_t>(got);
    unread_ -= static_cast<std::uint64_t>(got);
    return true;
  }
}

int TextStream::Peek(std::size_t& keep) {
  if (i_ >= n_ && !More(keep)) return -1;
  return static_cast<unsigned char>(buffer_[i_]);
}

bool TextStream::AtEnd() {
  std::size_t keep = i_;
  return Peek(keep) < 0;
}

bool TextStream::NextWord(std::string_view& word) { return Word(word, false); }

bool TextStream::NextWordOnLine(std::string_view& word) { return Word(word, true); }

bool TextStream::Word(std::string_view& word, bool withinLine) {
  for (;;) {
    std::size_t keep = i_;
    const int c = Peek(keep);
    if (c < 0) return false;
    if (withinLine && c == '\n') {
      ++i_;
      return false;
    }
    if (!IsSpace(static_cast<char>(c))) break;
    ++i_;
  }
  std::size_t start = i_;
  for (;;) {
    const int c = Peek(start);
    if (c < 0 || IsSpace(static_cast<char>(c))) break;
    ++i_;
  }
  word = std::string_view(buffer_ + start, i_ - start);
  return true;
}

std::string_view TextStream::RestOfLine() {
  std::size_t start = i_;
  for (;;) {
    const int c = Peek(start);
    if (c < 0 || c == '\n') break;
    ++i_;
  }
  std::size_t stop = i_;
  if (i_ < n_) ++i_;  // the LF
  while (stop > start && buffer_[stop - 1] == '\r') --stop;
  return std::string_view(buffer_ + start, stop - start);
}

bool TextStream::NextLine(std::string_view& line) {
  if (AtEnd()) return false;
  line = RestOfLine();
  return true;
}

void TextStream::SkipLine() {
  for (;;) {
    // Nothing of a line passed over is kept: a line of any length costs one buffer.
    std::size_t keep = i_;
    const int c = Peek(keep);
    if (c < 0) return;
    // The rest of the buffer is looked along at once.
    const void* lf = std::memchr(buffer_ + i_, '\n', n_ - i_);
    if (lf) {
      i_ = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_) + 1;
      return;
    }
    i_ = n_;
  }
}

std::size_t TextStream::CarriageReturnRunEnd(std::size_t& keep) {
  std::size_t q = i_;
  for (;;) {
    if (q >= n_) {
      // More is read behind the run, the run and the line before it kept.
      const std::size_t before = i_;
      if (!More(keep)) break;
      q -= before - i_;
      continue;
    }
    if (buffer_[q] != '\r') break;
    ++q;
  }
  return q;
}

bool TextStream::NextLineAnyEnd(std::string_view& line) {
  if (AtEnd()) return false;
  std::size_t start = i_;
  for (;;) {
    const int c = Peek(start);
    if (c < 0 || c == '\n' || c == '\r') break;
    ++i_;
  }
  std::size_t length = i_ - start;
  if (i_ < n_) {
    if (buffer_[i_] == '\r') {
      if (pos() < loneCarriageReturnsUntil_) {
        ++i_;
      } else {
        const std::size_t runEnd = CarriageReturnRunEnd(start);
        if (runEnd < n_ && buffer_[runEnd] == '\n') {
          i_ = runEnd + 1;
        } else {
          loneCarriageReturnsUntil_ = base_ + runEnd;
          ++i_;
        }
      }
    } else {
      ++i_;  // the LF, and a CR right after it
      const int c = Peek(start);
      if (c == '\r') ++i_;
    }
  }
  line = std::string_view(buffer_ + start, length);
  return true;
}

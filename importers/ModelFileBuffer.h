#pragma once
// The whole of a model file in memory, read once with one explicit size cap, and a cursor over
// such a buffer whose every read is checked against its end. The binary loaders read through
// these, so a short or lying file can only end a read, never make one run outside its bytes; the
// text loaders read their files as streams (TextStream.h) opened with the same checks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest model file any loader accepts. A model this size already has tens of millions of
// faces; anything larger is refused before a byte is read.
constexpr std::uint64_t kMaxModelFileBytes = 1ull << 30;

enum class ModelFileResult {
  Ok,
  NotFound,     // nothing at the path
  NotRegular,   // a folder, FIFO, device or socket: refused without opening for reading
  TooLarge,     // larger than kMaxModelFileBytes
  ReadError,    // open or read failed, or the file changed size while being read
};

// Opens the regular file at `path` for reading as ReadModelFileBytes does (a FIFO or device is
// refused before it is opened, a file larger than `cap` too): its descriptor, for the caller to
// close, and its size. Nothing is charged.
ModelFileResult OpenModelFile(const std::wstring& path, int& fd, std::uint64_t& size, std::uint64_t cap = kMaxModelFileBytes);

// Reads the whole regular file at `path` (UTF-8 on the file system) into `bytes`. A FIFO or
// device is refused before it is opened for reading, so it cannot block. On failure `bytes` is
// empty. The bytes are charged to the import budget's text held before they are read.
ModelFileResult ReadModelFileBytes(const std::wstring& path, std::vector<std::uint8_t>& bytes,
                                   std::uint64_t cap = kMaxModelFileBytes);

// Thrown by a checked read that would pass the end of its buffer or its current limit.
struct import_exception {
  int code;  // -2: short read; 1: not a header the loader accepts
};

// A cursor over bytes it does not own. Positions and sizes are 64-bit. `limit` is the end that
// reads may reach: the buffer's end, or a chunk's end while a chunk is being read. A read past
// the limit throws import_exception{-2} and leaves the position unchanged.
class ByteCursor {
 public:
  ByteCursor() = default;
  ByteCursor(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size), limit_(size) {}

  std::uint64_t size() const { return size_; }
  std::uint64_t pos() const { return pos_; }
  std::uint64_t limit() const { return limit_; }
  // Bytes between the position and the limit.
  std::uint64_t left() const { return pos_ < limit_ ? limit_ - pos_ : 0; }
  bool AtLimit() const { return pos_ >= limit_; }
  const std::uint8_t* data() const { return data_; }

  // Moves to `pos`, at most to the limit.
  void Seek(std::uint64_t pos) { pos_ = pos < limit_ ? pos : limit_; }
  // Skips n bytes, stopping at the limit (never throws).
  void SkipClamped(std::uint64_t n) { pos_ = n < left() ? pos_ + n : limit_; }
  // Skips n bytes or throws when fewer are left.
  void Skip(std::uint64_t n) {
    Need(n);
    pos_ += n;
  }
  // Sets the limit (never beyond the buffer's end, never before the position); returns the
  // previous one, to be put back with RestoreLimit.
  std::uint64_t PushLimit(std::uint64_t limit) {
    const std::uint64_t old = limit_;
    if (limit > limit_) limit = limit_;
    if (limit < pos_) limit = pos_;
    limit_ = limit;
    return old;
  }
  void RestoreLimit(std::uint64_t limit) { limit_ = limit <= size_ ? limit : size_; }

  void Read(void* out, std::uint64_t n);
  bool TryRead(void* out, std::uint64_t n);
  std::uint8_t U8() {
    Need(1);
    return data_[pos_++];
  }
  std::uint16_t U16LE();
  std::uint16_t U16BE();
  std::uint32_t U32LE();
  std::uint32_t U32BE();
  std::int32_t I32BE() { return static_cast<std::int32_t>(U32BE()); }
  float F32LE();
  float F32BE();
  double F64BE();
  // Bytes up to a zero byte or the limit; the zero is consumed, not returned.
  std::string ZeroTerminated();

 private:
  void Need(std::uint64_t n) const {
    if (n > left()) throw import_exception{-2};
  }
  const std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t pos_ = 0;
  std::uint64_t limit_ = 0;
};

// Restores the cursor's limit when it goes out of scope.
class ScopedLimit {
 public:
  ScopedLimit(ByteCursor& cursor, std::uint64_t limit) : cursor_(cursor), old_(cursor.PushLimit(limit)) {}
  ~ScopedLimit() { cursor_.RestoreLimit(old_); }
  ScopedLimit(const ScopedLimit&) = delete;
  ScopedLimit& operator=(const ScopedLimit&) = delete;

 private:
  ByteCursor& cursor_;
  std::uint64_t old_;
};

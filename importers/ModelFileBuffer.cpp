/*
 * Opens and reads model files under a size cap, and implements ByteCursor's bounds-checked reads.
 * OpenModelFile checks the path with stat, opens it, then checks the opened descriptor again with
 * fstat, so the type and size it reports belong to what was actually opened. ReadModelFileBytes
 * builds on OpenModelFile: it charges the budget, allocates, and reads in a loop. Every ByteCursor
 * read first calls Need, which throws before the position moves, so a failed read leaves the
 * cursor where it was.
 */
#include "importers/ModelFileBuffer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/CMyFilePath.h"
#include "core/ImportBudget.h"
#include "platform/codepage.h"

ModelFileResult OpenModelFile(const std::wstring& path, int& fd, std::uint64_t& size, std::uint64_t cap) {
  // The outputs are reset first, so any failing return leaves fd at -1 and size at 0.
  fd = -1;
  size = 0;
  const std::string native = WideToUtf8(CMyFilePath::ToNativePath(path));
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return ModelFileResult::NotFound;
  if (!S_ISREG(st.st_mode)) return ModelFileResult::NotRegular;
  // O_NONBLOCK: should the name be swapped for a FIFO between stat and open, the open does not
  // wait for a writer; the descriptor is checked again below.
  const int opened = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (opened < 0) return ModelFileResult::ReadError;
  ModelFileResult result = ModelFileResult::Ok;
  // The name may now lead to a different file than the one stat saw, so the regular-file and cap
  // checks are repeated on the descriptor, and the size taken is this one.
  if (::fstat(opened, &st) != 0) {
    result = ModelFileResult::ReadError;
  } else if (!S_ISREG(st.st_mode)) {
    result = ModelFileResult::NotRegular;
  } else if (static_cast<std::uint64_t>(st.st_size) > cap) {
    result = ModelFileResult::TooLarge;
  }
  // On every refusal after the open, the descriptor is closed here; only Ok hands it to the
  // caller.
  if (result != ModelFileResult::Ok) {
    ::close(opened);
    return result;
  }
  // Reads block again (the descriptor only had to open without waiting).
  ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  fd = opened;
  size = static_cast<std::uint64_t>(st.st_size);
  // What an import may make follows the size of the model files it reads.
  NoteImportInputFile(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), size);
  return ModelFileResult::Ok;
}

ModelFileResult ReadModelFileBytes(const std::wstring& path, std::vector<std::uint8_t>& bytes, std::uint64_t cap) {
  bytes.clear();
  int fd = -1;
  std::uint64_t size = 0;
  const ModelFileResult opened = OpenModelFile(path, fd, size, cap);
  if (opened != ModelFileResult::Ok) return opened;
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  // Held for the rest of the import.
  ChargeImport(ImportCount::TextBytes, size);
  try {
    // An allocation that fails is reported as TooLarge, with bytes left empty.
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    bytes.clear();
    return ModelFileResult::TooLarge;
  }
  std::uint64_t got = 0;
  while (got < size) {
    // read may return fewer bytes than asked, so the loop resumes from got. EINTR is retried,
    // while an error or an early end of file (0) empties bytes and gives ReadError.
    const ssize_t n = ::read(fd, bytes.data() + got, static_cast<std::size_t>(size - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      bytes.clear();
      return ModelFileResult::ReadError;
    }
    got += static_cast<std::uint64_t>(n);
  }
  // A file that grew while it was read is taken as it was when measured.
  return ModelFileResult::Ok;
}

void ByteCursor::Read(void* out, std::uint64_t n) {
  Need(n);
  // Need has already thrown if n exceeds what is left, so nothing is copied then. A zero n skips
  // memcpy, which covers a default cursor whose data_ is null.
  if (n) std::memcpy(out, data_ + pos_, static_cast<std::size_t>(n));
  pos_ += n;
}

bool ByteCursor::TryRead(void* out, std::uint64_t n) {
  // The space is checked here first, so a short buffer gives false instead of the exception Read
  // would throw.
  if (n > left()) return false;
  Read(out, n);
  return true;
}

std::uint16_t ByteCursor::U16LE() {
  Need(2);
  const std::uint8_t* p = data_ + pos_;
  pos_ += 2;
  // Bytes 0x34 0x12 give 0x1234.
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint16_t ByteCursor::U16BE() {
  Need(2);
  const std::uint8_t* p = data_ + pos_;
  pos_ += 2;
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t ByteCursor::U32LE() {
  Need(4);
  const std::uint8_t* p = data_ + pos_;
  pos_ += 4;
  // Each byte is widened to 32 bits before shifting, so shifting the top byte by 24 stays
  // unsigned.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint32_t ByteCursor::U32BE() {
  Need(4);
  const std::uint8_t* p = data_ + pos_;
  pos_ += 4;
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

float ByteCursor::F32LE() {
  const std::uint32_t bits = U32LE();
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

float ByteCursor::F32BE() {
  const std::uint32_t bits = U32BE();
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

double ByteCursor::F64BE() {
  // All eight bytes are checked up front, so with only four to seven left it throws without
  // consuming the high half.
  Need(8);
  const std::uint64_t hi = U32BE();
  const std::uint64_t lo = U32BE();
  const std::uint64_t bits = (hi << 32) | lo;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

std::string ByteCursor::ZeroTerminated() {
  std::string out;
  // It stops at the limit without throwing. Without a zero before the limit, every remaining byte
  // is returned and the position ends at the limit.
  while (pos_ < limit_) {
    const std::uint8_t c = data_[pos_++];
    if (c == 0) break;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

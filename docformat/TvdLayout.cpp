#include "docformat/TvdLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/pattern/TKsheet.h"
#include "platform/codepage.h"

namespace tvd {

namespace {

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE single and double expected");

template <typename T>
void AppendLittleEndian(std::string& out, T value) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(raw[i], raw[sizeof(T) - 1 - i]);
  }
  out.append(reinterpret_cast<const char*>(raw), sizeof(T));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// ByteWriter

void ByteWriter::Int(std::int32_t value) { AppendLittleEndian(bytes_, value); }
void ByteWriter::Float(float value) { AppendLittleEndian(bytes_, value); }
void ByteWriter::Double(double value) { AppendLittleEndian(bytes_, value); }

void ByteWriter::Raw(const void* data, std::size_t length) {
  if (length) bytes_.append(static_cast<const char*>(data), length);
}

void ByteWriter::MultiByteString(const std::wstring& text, int codePage, int key) {
  std::string encoded = WideToMultiByte(ConversionCodePage(codePage), text);
  encoded.push_back('\0');
  Int(static_cast<std::int32_t>(encoded.size()));
  if (key != 0) {
    // The terminating NUL stays 0 so that old readers still find the end of the text.
    ShiftBytes(reinterpret_cast<std::uint8_t*>(encoded.data()), encoded.size() - 1, key);
  }
  bytes_.append(encoded);
}

void ByteWriter::Utf16String(const std::wstring& text, int key) {
  // Encoded in place in the document's bytes, its terminating unit included: a name of many
  // megabytes costs its place in the document and its units, and no copies on the way.
  const std::u16string units = WideToUtf16(text);
  const std::size_t length = 2 * (units.size() + 1);
  Int(static_cast<std::int32_t>(length));
  const std::size_t start = bytes_.size();
  bytes_.resize(start + length);
  auto* out = reinterpret_cast<std::uint8_t*>(bytes_.data() + start);
  for (std::size_t i = 0; i < units.size(); ++i) {
    out[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
  }
  out[length - 2] = 0;
  out[length - 1] = 0;
  if (key != 0) ShiftBytes(out, length, key);
}

int ByteWriter::ImageBlock(int width, int height, const unsigned char* pixels, std::size_t length) {
  // The stream is deflated straight into the document's bytes after the block's header, a piece
  // of output at a time, so that a picture of hundreds of megabytes costs its compressed size
  // and not a buffer as large as itself. The bytes are those zlib's compress makes: all the
  // input at once and Z_FINISH, whatever room the output is given each time.
  const std::size_t header = bytes_.size();
  Int(width);
  Int(height);
  Int(0);
  const std::size_t start = bytes_.size();
  z_stream z{};
  int result = length <= UINT32_MAX ? deflateInit(&z, Z_DEFAULT_COMPRESSION) : Z_BUF_ERROR;
  if (result == Z_OK) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    z.next_in = const_cast<Bytef*>(pixels);
    z.avail_in = static_cast<uInt>(length);
    std::size_t used = start;
    do {
      bytes_.resize(used + kPiece);
      z.next_out = reinterpret_cast<Bytef*>(bytes_.data() + used);
      z.avail_out = static_cast<uInt>(kPiece);
      result = deflate(&z, Z_FINISH);
      used += kPiece - z.avail_out;
    } while (result == Z_OK);
    bytes_.resize(used);
    deflateEnd(&z);
    if (result == Z_STREAM_END) result = Z_OK;
  }
  const std::size_t streamLength = bytes_.size() - start;
  if (result != Z_OK || streamLength > static_cast<std::size_t>(INT32_MAX)) {
    bytes_.resize(header);
    Int(0);
    Int(0);
    Int(0);
    return result != Z_OK ? result : Z_BUF_ERROR;
  }
  std::string size;
  AppendLittleEndian(size, static_cast<std::int32_t>(streamLength));
  bytes_.replace(start - size.size(), size.size(), size);
  return Z_OK;
}

// ---------------------------------------------------------------------------------------
// ByteReader

namespace {
// Every document is smaller than this; a larger file is not read at all.
constexpr std::size_t kMaxFileBytes = std::size_t{2} << 30;

// The descriptor of the regular file at `path`, open for reading, and its size; -1 when it is
// not a regular file or cannot be opened. A FIFO would block the open or the read, and a device
// (or a link to one) could be read for ever: the type is checked on the open descriptor.
int OpenRegularFile(const std::wstring& path, std::size_t& size) {
  const int fd = ::open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return -1;
  }
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size = static_cast<std::size_t>(st.st_size);
  return fd;
}

// Reads up to `length` bytes at `offset`; the bytes read (fewer only at the end of the file).
std::size_t ReadAt(int fd, std::uint8_t* out, std::size_t length, std::size_t offset) {
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd, out + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}
}  // namespace

ByteReader::ByteReader(int fd, std::size_t size, std::size_t windowBytes)
    : data_(nullptr), size_(0), total_(size), fd_(fd), windowBytes_(std::max<std::size_t>(windowBytes, 1)) {}

ByteReader::~ByteReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<ByteReader> ByteReader::OpenFile(const std::wstring& path, std::size_t windowBytes) {
  std::size_t size = 0;
  const int fd = OpenRegularFile(path, size);
  if (fd < 0) return nullptr;
  if (size > kMaxFileBytes) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<ByteReader>(new ByteReader(fd, size, windowBytes));
}

void ByteReader::Rewind() {
  if (fd_ < 0) {
    pos_ = 0;
    return;
  }
  base_ = 0;
  pos_ = 0;
  size_ = 0;
}

const std::uint8_t* ByteReader::TakeFromFile(std::size_t length) {
  if (length > remaining()) throw FormatError("the document ends early");
  Fill(length);
  const std::uint8_t* p = data_ + pos_;
  pos_ += length;
  return p;
}

void ByteReader::Fill(std::size_t length) {
  if (fd_ < 0) throw FormatError("the document ends early");
  // What is left of the window moves to its front, and the rest of it is read behind.
  const std::size_t kept = size_ - pos_;
  const std::size_t want = std::min(std::max(length, windowBytes_), remaining());
  if (want > capacity_) {
    auto bigger = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[want]);
    if (kept) std::memcpy(bigger.get(), data_ + pos_, kept);
    window_ = std::move(bigger);
    capacity_ = want;
  } else if (kept && pos_) {
    std::memmove(window_.get(), data_ + pos_, kept);
  }
  base_ += pos_;
  pos_ = 0;
  data_ = window_.get();
  const std::size_t got = ReadAt(fd_, window_.get() + kept, want - kept, base_ + kept);
  size_ = kept + got;
  // The file became shorter than it was when opened.
  if (size_ < length) throw FormatError("the document ends early");
  if (progress_ && !progress_(base_ + size_, total_)) throw ReadCancelled();
}

std::unique_ptr<std::uint8_t[]> ByteReader::ReadAll() {
  auto bytes = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[std::max<std::size_t>(total_, 1)]);
  if (fd_ < 0) {
    if (total_) std::memcpy(bytes.get(), data_, total_);
  } else if (ReadAt(fd_, bytes.get(), total_, 0) != total_) {
    return nullptr;
  }
  return bytes;
}

double ByteReader::FiniteDouble() {
  double value = Double();
  if (!(std::fabs(value) <= kMaxMagnitude)) throw FormatError("a number is not finite or out of range");
  return value;
}

float ByteReader::UnitFloat() {
  float value = Float();
  if (!(value > 0.0f)) return 0.0f;  // negative, zero and not-a-number
  return value < 1.0f ? value : 1.0f;
}

std::size_t ByteReader::Count(std::size_t minRecordBytes) {
  std::int32_t count = Int();
  if (count < 0) throw FormatError("a count is negative");
  if (minRecordBytes && static_cast<std::uint64_t>(count) > remaining() / minRecordBytes)
    throw FormatError("a count exceeds the bytes left");
  return static_cast<std::size_t>(count);
}

std::wstring ByteReader::MultiByteString(int codePage, int key) {
  std::int32_t n = Int();
  if (n < 0) throw FormatError("a string length is negative");
  const std::uint8_t* p = Take(static_cast<std::size_t>(n));
  if (n == 0) return {};
  std::string bytes(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
  if (key != 0 && n >= 2)
    UnshiftBytes(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size() - 1, key);
  std::size_t end = bytes.find('\0');
  if (end != std::string::npos) bytes.resize(end);
  return MultiByteToWide(ConversionCodePage(codePage), bytes);
}

std::wstring ByteReader::Utf16String(int key) {
  std::int32_t n = Int();
  if (n < 0) throw FormatError("a string length is negative");
  const std::uint8_t* p = Take(static_cast<std::size_t>(n));
  // The units are taken from the document's bytes as they are unshifted, up to the first NUL
  // unit, without a copy of the bytes on the way.
  const auto k = static_cast<std::uint8_t>(key);
  std::u16string units;
  units.reserve(static_cast<std::size_t>(n) / 2);
  for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(n); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<std::uint8_t>(p[i] - k) | (static_cast<std::uint8_t>(p[i + 1] - k) << 8));
    if (unit == 0) break;
    units += unit;
  }
  return Utf16ToWide(units);
}

ImageBlockView ByteReader::ImageBlock() {
  ImageBlockView block;
  block.width = Int();
  block.height = Int();
  std::int32_t size = Int();
  if (size < 0) throw FormatError("an image stream size is negative");
  block.streamLength = static_cast<std::size_t>(size);
  block.stream = Take(block.streamLength);
  return block;
}

std::string ByteReader::FirstLine() {
  if (AtEnd()) throw FormatError("the document is empty");
  const std::size_t limit = std::min(remaining(), kMaxFirstLineLength);
  if (size_ - pos_ < limit) Fill(limit);
  std::size_t length = 0;
  while (length < limit && data_[pos_ + length] != '\n') ++length;
  if (length < limit) ++length;  // the line feed belongs to the line
  const std::uint8_t* p = Take(length);
  return std::string(reinterpret_cast<const char*>(p), length);
}

bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  std::size_t statSize = 0;
  const int fd = OpenRegularFile(path, statSize);
  if (fd < 0) return false;
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  // Sized from the file's length when it has one, then read in one piece; a file that keeps
  // growing (or has no length, like a pipe) is read on in chunks up to the cap.
  std::size_t filled = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long length = std::ftell(f);
    if (length > 0 && static_cast<unsigned long>(length) <= kMaxFileBytes) bytes.resize(static_cast<std::size_t>(length));
    std::rewind(f);
  }
  for (;;) {
    if (filled == bytes.size()) {
      // Full: one more byte tells whether the file goes on.
      std::uint8_t probe;
      if (std::fread(&probe, 1, 1, f) == 0) {
        ok = !std::ferror(f);
        break;
      }
      if (bytes.size() >= kMaxFileBytes) {
        ok = false;
        break;
      }
      bytes.resize(std::min(kMaxFileBytes, std::max<std::size_t>(bytes.size() * 2, 1 << 16)));
      bytes[filled++] = probe;
    }
    const std::size_t got = std::fread(bytes.data() + filled, 1, bytes.size() - filled, f);
    filled += got;
    if (got == 0) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  if (ok)
    bytes.resize(filled);
  else
    bytes.clear();
  return ok;
}

// ---------------------------------------------------------------------------------------
// String key and code pages

int StringKeyForFaceCount(std::int64_t faceCount) {
  if (faceCount < 0) faceCount = 0;
  return static_cast<int>(faceCount % 255) + 1;
}

void ShiftBytes(std::uint8_t* bytes, std::size_t length, int key) {
  const auto k = static_cast<std::uint8_t>(key);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(bytes[i] + k);
}

void UnshiftBytes(std::uint8_t* bytes, std::size_t length, int key) {
  const auto k = static_cast<std::uint8_t>(key);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(bytes[i] - k);
}

unsigned ConversionCodePage(int codePage) {
  return codePage == 0 ? kSystemAnsiCodePage : static_cast<unsigned>(codePage);
}

bool IsDoubleByteCodePage(int codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

int FallbackCodePage() {
  const int system = static_cast<int>(kSystemAnsiCodePage);
  return IsDoubleByteCodePage(system) ? system : 0;
}

bool IsShiftJisName(std::wstring_view text) {
  std::wstring_view name = kShiftJisName;
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t a = text[i], b = name[i];
    if (a >= L'A' && a <= L'Z') a = static_cast<wchar_t>(a - L'A' + L'a');
    if (b >= L'A' && b <= L'Z') b = static_cast<wchar_t>(b - L'A' + L'a');
    if (a != b) return false;
  }
  return true;
}

int ParseCodePageNumber(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    if (value > static_cast<std::int64_t>(INT_MAX) + 1) return 0;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return 0;
  return static_cast<int>(value);
}

int DocumentCodePage(int subVersion, int writerVersion, std::wstring_view codePageText, int fallbackCodePage) {
  bool storedNumberCounts;
  if (subVersion == 4 || subVersion == 5)
    storedNumberCounts = writerVersion == 301 || writerVersion == 401;
  else
    storedNumberCounts = !(writerVersion <= 300 || writerVersion == 400);
  if (!storedNumberCounts) return IsShiftJisName(codePageText) ? kShiftJisCodePage : fallbackCodePage;
  int number = ParseCodePageNumber(codePageText);
  return number != 0 ? number : fallbackCodePage;
}

std::wstring CodePageText(int codePage) { return std::to_wstring(codePage); }

// ---------------------------------------------------------------------------------------
// Image blocks

bool ImageBlockSizeAcceptable(const ImageBlockView& block) {
  if (block.width <= 0 || block.height <= 0) return false;
  if (block.width > kMaxImageSide || block.height > kMaxImageSide) return false;
  const std::uint64_t bytes = static_cast<std::uint64_t>(block.width) * static_cast<std::uint64_t>(block.height) * 3u;
  if (bytes > kMaxImageBytes) return false;
  // A zlib stream has a 2-byte header and a 4-byte check value around its deflate data.
  const std::uint64_t streamLength = block.streamLength;
  if (streamLength < 8) return false;
  return bytes <= streamLength * kMaxInflateRatio;
}

bool InflateImageBlock(const ImageBlockView& block, std::vector<unsigned char>& pixels) {
  pixels.clear();
  if (!ImageBlockSizeAcceptable(block)) return false;
  const std::uint64_t bytes = static_cast<std::uint64_t>(block.width) * static_cast<std::uint64_t>(block.height) * 3u;
  pixels.resize(static_cast<std::size_t>(bytes));
  uLongf produced = static_cast<uLongf>(bytes);
  int result = uncompress(pixels.data(), &produced, block.stream, static_cast<uLong>(block.streamLength));
  if (result != Z_OK || produced != bytes) {
    pixels.clear();
    pixels.shrink_to_fit();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Element numbers

std::vector<TKelement*> ElementsInFileOrder(const TKsheet& sheet) {
  std::vector<TKelement*> list;
  list.reserve(sheet.parts.size() + sheet.texts.size() + sheet.imagesAbove.size() + sheet.imagesBelow.size() +
               sheet.groups.size());
  for (TKpart* p : sheet.parts) list.push_back(p);
  for (TKstring* t : sheet.texts) list.push_back(t);
  for (TKimage* i : sheet.imagesAbove) list.push_back(i);
  for (TKimage* i : sheet.imagesBelow) list.push_back(i);
  for (TKgroup* g : sheet.groups) list.push_back(g);
  return list;
}

}  // namespace tvd

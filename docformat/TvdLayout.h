#pragma once
// The bytes of the binary ".tvd" generations (sub-versions 4, 5 and 6) in one place: the
// little-endian primitives, both string encodings with the string key, the rule that picks a
// document's code page, the zlib image blocks and the numbering of sheet elements. The readers
// and writers build on these; nothing here knows the order of the fields beyond the header.
//
// The string key is a byte shift kept for compatibility with existing files. It hides
// nothing: anyone can read the key, which is stored in the clear right before the strings.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/material/ImageReduction.h"

class TKelement;
class TKsheet;

namespace tvd {

// The first line of every binary document: "version 3" and a line feed, no carriage return.
inline constexpr char kVersionLine[] = "version 3\n";
inline constexpr std::size_t kVersionLineLength = 10;
// Readers look at no more than this much of the first line.
inline constexpr std::size_t kMaxFirstLineLength = 511;

inline constexpr std::int32_t kWriterVersion = 423;
inline constexpr std::int32_t kEndMarker = 9999;
inline constexpr wchar_t kLocaleText[] = L"ja-JP";
inline constexpr wchar_t kProductTextV5[] = L"Tavelund Designer 3";
inline constexpr wchar_t kProductTextV6[] = L"Tavelund Designer 4";
// The code-page text of files from old writers (spelled as those writers spelled it).
inline constexpr wchar_t kShiftJisName[] = L"Sfhit-JIS";
inline constexpr int kShiftJisCodePage = 932;

// The fewest bytes a record can take; a count is refused when count x this exceeds the bytes
// left, before anything is allocated for it.
inline constexpr std::size_t kMinObjectBytes = 17;     // name, visible, three counts
inline constexpr std::size_t kMinVertexBytes = 24;
inline constexpr std::size_t kMinFaceBytes = 44;
inline constexpr std::size_t kMinCornerBytes = 85;
inline constexpr std::size_t kMinEdgeBytes = 22;
inline constexpr std::size_t kMinMaterialBytes = 85;
inline constexpr std::size_t kMinPartBytes = 40;       // without a name (sub-version 4)
inline constexpr std::size_t kMinPatternEdgeBytes = 7;
inline constexpr std::size_t kMinTextBytes = 56;
inline constexpr std::size_t kMinPictureBytes = 44;
inline constexpr std::size_t kMinGroupBytes = 4;
inline constexpr std::size_t kMinStringBytes = 4;
inline constexpr std::size_t kMinIntBytes = 4;
inline constexpr std::size_t kMinDoubleBytes = 8;

// Image blocks: no side above this, and no image above kMaxImageBytes of pixels. They are the
// bounds of every picture a material keeps, so whatever a document holds can be read back.
inline constexpr std::int64_t kMaxImageSide = kMaxKeptImageSide;
inline constexpr std::uint64_t kMaxImageBytes = kMaxKeptImageBytes;
// zlib cannot expand data by more than about 1032 to 1; a block that claims more pixels than
// its stream could give is refused before anything is allocated.
inline constexpr std::uint64_t kMaxInflateRatio = 1032;

// Coordinates, sizes and angles of a document never reach this magnitude; products and sums
// of a few such numbers stay finite.
inline constexpr double kMaxMagnitude = 1e15;

// A malformed or truncated document. The readers catch it and return their failure code.
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const char* what) : std::runtime_error(what) {}
};

// ---------------------------------------------------------------------------------------
// Writing

// Collects the bytes of a document in memory; the writers hand them to the atomic file
// writer in one piece.
class ByteWriter {
 public:
  void Bool(bool value) { bytes_.push_back(value ? 1 : 0); }
  void Int(std::int32_t value);
  void Float(float value);
  void Double(double value);
  void Color(std::uint32_t colorref) { Int(static_cast<std::int32_t>(colorref)); }
  void Raw(const void* data, std::size_t length);
  void Raw(std::string_view data) { Raw(data.data(), data.size()); }

  // Count, then the text in `codePage` (0 = the system ANSI code page) and one NUL; with a
  // key, every byte but the NUL is shifted.
  void MultiByteString(const std::wstring& text, int codePage, int key);
  // Count, then the UTF-16LE text and one NUL unit; with a key, every byte is shifted.
  void Utf16String(const std::wstring& text, int key);
  // A zlib image block of width x height RGB pixels (`pixels` holds width x height x 3
  // bytes). Returns zlib's result: on failure the block is written as 0 x 0 with no stream,
  // so that readers skip it.
  int ImageBlock(int width, int height, const unsigned char* pixels, std::size_t length);

  const std::string& bytes() const { return bytes_; }
  std::string& bytes() { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

// ---------------------------------------------------------------------------------------
// Reading

struct ImageBlockView {
  std::int32_t width = 0;
  std::int32_t height = 0;
  const std::uint8_t* stream = nullptr;
  std::size_t streamLength = 0;
};

// The read of a document was stopped from its progress report (the user cancelled).
class ReadCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "the read was cancelled"; }
};

// How far the read of a document file has come: called with the bytes read so far and the
// file's size each time another window of the file has been read. Returning false stops the
// read: the field being read throws ReadCancelled.
using ReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Reads fields from a document: one held in memory, or a file read a window at a time. A file
// is never held whole: its bytes are copied once, into a window that is reused (a document of
// hundreds of megabytes costs a megabyte of memory, not a buffer of its size filled twice).
// Every read checks the bytes left and throws FormatError instead of reading past the end.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size), total_(size) {}
  ~ByteReader();
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // The window through which a file is read.
  static constexpr std::size_t kWindowBytes = std::size_t{1} << 20;

  // A reader of the regular file at `path`, which it keeps open; null when it is not a regular
  // file, cannot be read, or is larger than any document could be (2 GiB). `windowBytes`: at
  // least this much of the file is read at a time (tests make it small).
  static std::unique_ptr<ByteReader> OpenFile(const std::wstring& path, std::size_t windowBytes = kWindowBytes);

  // The offset of the next byte in the document.
  std::size_t position() const { return base_ + pos_; }
  std::size_t size() const { return total_; }
  std::size_t remaining() const { return total_ - position(); }
  bool AtEnd() const { return position() == total_; }
  // Back to the first byte.
  void Rewind();
  void SetProgress(ReadProgress progress) { progress_ = std::move(progress); }

  bool Bool() { return *Take(1) != 0; }
  std::int32_t Int() { return Little<std::int32_t>(Take(4)); }
  float Float() { return Little<float>(Take(4)); }
  double Double() { return Little<double>(Take(8)); }
  // A double that must be finite and no larger in magnitude than kMaxMagnitude, so that the
  // geometry computed from it stays finite too.
  double FiniteDouble();
  std::uint32_t Color() { return static_cast<std::uint32_t>(Int()); }
  // A colour channel stored as a float, brought into 0..1 (not-a-number gives 0).
  float UnitFloat();
  // The next `length` bytes, valid until the next read.
  const std::uint8_t* Take(std::size_t length) {
    if (length <= size_ - pos_) {
      const std::uint8_t* p = data_ + pos_;
      pos_ += length;
      return p;
    }
    return TakeFromFile(length);
  }
  void Skip(std::size_t length) { Take(length); }
  // The whole document from its first byte, in memory (the text generation is parsed there).
  // Empty when the file cannot be read again.
  std::unique_ptr<std::uint8_t[]> ReadAll();

  // A count of records of at least `minRecordBytes` each: refused when negative or when that
  // many records cannot fit in the bytes left.
  std::size_t Count(std::size_t minRecordBytes);

  std::wstring MultiByteString(int codePage, int key);
  std::wstring Utf16String(int key);
  // The block's stream points into the reader: inflate it before the next read.
  ImageBlockView ImageBlock();

  // The first line (up to and including its line feed, at most kMaxFirstLineLength bytes).
  // Throws when there is no byte at all.
  std::string FirstLine();

 private:
  ByteReader(int fd, std::size_t size, std::size_t windowBytes);
  template <typename T>
  static T Little(const std::uint8_t* p) {
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, p, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) {
      for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(raw[i], raw[sizeof(T) - 1 - i]);
    }
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
  }
  // The window moved on so that it holds `length` bytes from the current position (or all
  // that is left when fewer); throws past the end of the document.
  const std::uint8_t* TakeFromFile(std::size_t length);
  void Fill(std::size_t length);

  const std::uint8_t* data_;  // the document in memory, or the window
  std::size_t size_;          // bytes in data_
  std::size_t pos_ = 0;       // next byte in data_
  std::size_t base_ = 0;      // offset of data_[0] in the document
  std::size_t total_;         // the document's size
  int fd_ = -1;               // the file, when read from one
  std::size_t windowBytes_ = kWindowBytes;
  std::unique_ptr<std::uint8_t[]> window_;
  std::size_t capacity_ = 0;
  ReadProgress progress_;
};

// Reads the whole file at `path` into `bytes`; false when it cannot be opened or read, or
// when it is larger than any document could be (2 GiB).
bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& bytes);

// ---------------------------------------------------------------------------------------
// String key and code pages

// The key of the byte shift for a model with `faceCount` faces: (faces mod 255) + 1.
int StringKeyForFaceCount(std::int64_t faceCount);

// Shifts every byte of `bytes` by +key (writing) or -key (reading), modulo 256.
void ShiftBytes(std::uint8_t* bytes, std::size_t length, int key);
void UnshiftBytes(std::uint8_t* bytes, std::size_t length, int key);

// The code page actually used for a conversion: 0 stands for the system ANSI code page.
unsigned ConversionCodePage(int codePage);
// The fallback code page: the process's multibyte code page when it is a double-byte one,
// else 0.
int FallbackCodePage();
bool IsDoubleByteCodePage(int codePage);
// "Sfhit-JIS", compared without regard to the case of letters.
bool IsShiftJisName(std::wstring_view text);
// The text as a decimal integer: leading blanks skipped, an optional sign, digits up to the
// first other character; no digits, or a value outside int, give 0.
int ParseCodePageNumber(std::wstring_view text);
// The document code page from the code-page text of a file of `subVersion` written by writer
// version `writerVersion`.
int DocumentCodePage(int subVersion, int writerVersion, std::wstring_view codePageText, int fallbackCodePage);
// The code-page text a writer stores for `codePage`.
std::wstring CodePageText(int codePage);

// ---------------------------------------------------------------------------------------
// Image blocks

// Inflates an image block into exactly width x height x 3 bytes. False (and `pixels` empty)
// when a side is 0 or negative, the image is above the caps, the stream could not give that
// many bytes, or it does not inflate to exactly that size.
bool InflateImageBlock(const ImageBlockView& block, std::vector<unsigned char>& pixels);
// True when the block's sides and stream pass the caps and the stream could hold them.
bool ImageBlockSizeAcceptable(const ImageBlockView& block);

// ---------------------------------------------------------------------------------------
// Element numbers

// The sheet's elements in file order: all parts, then texts, pictures above, pictures below
// and last the groups. An element's number is its position in this list plus 1.
std::vector<TKelement*> ElementsInFileOrder(const TKsheet& sheet);

}  // namespace tvd

#pragma once
// Line tokenizers of the text model formats. A line is split into tokens by a table of character
// classes (ordinary, a token of its own, separator, dropped) with a quote character that keeps
// blanks and punctuation inside names. The tokenizer works on bytes and never converts a line:
// a double-byte character of the system code page or a UTF-8 sequence is only kept together, so
// a trail byte that looks like a separator or a quote never splits a token.
//
// Beside the classes: the C number rules (atof, atoi, "%x") on byte ranges, always in the C
// locale, and the conversions between the system code page, a given code page, UTF-8 and text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/ImportBudget.h"

class StringSeparator {
 public:
  // Encoding modes: system double-byte code page, UTF-8, anything else plain bytes.
  enum { kEncodingAnsi = 0, kEncodingUtf8 = 1 };
  // Character classes.
  enum { kOrdinary = 0, kOwnToken = 1, kSeparator = 2 };

  StringSeparator();
  virtual ~StringSeparator() = default;

  // Splits the NUL-terminated line into the tokens; sets and returns the token count.
  int Split(const char* line);
  // The current line, unconverted (with its line end when a file reader read it).
  const char* GetLine() const { return currentLine_ ? currentLine_ : ""; }

  bool FirstTokenIs(const char* text, int minimumCount) const;
  bool TokenIs(int index, const char* text) const;
  double TokenAsDouble(int index) const;
  int TokenAsInt(int index) const;
  unsigned TokenAsHex(int index) const;
  // The token's bytes, valid until the next split (and, when only the end tokens are kept, while
  // the line split lives: a reader's own line lives until its next read); empty when the index is
  // not below the count.
  std::string_view Token(int index) const;
  int TokenCount() const { return count_; }

  // Later splits keep only the first `first` and the last `last` tokens of a line (at most
  // kMaxEndTokens each; both 0: every token), for a reader that looks only at how lines start and
  // end: the count stays that of the whole line, the tokens between read as empty, and a line of
  // any length costs no memory for them.
  static constexpr int kMaxEndTokens = 4;
  void KeepOnlyEndTokens(int first, int last);

  // Bytes held for the tokens of the last line: its token bytes and an offset of four bytes per
  // token (at most five times the line, and some bytes), or a few views when only the end tokens
  // are kept. What the longest line needed is charged to the import budget's text held before
  // it is taken, and stays charged while the tokenizer lives.
  std::size_t TokenStorageBytes() const;

  int GetEncoding() const { return encoding_; }
  void SetEncoding(int mode) { encoding_ = mode; }
  unsigned char GetQuote() const { return quote_; }
  void SetQuote(unsigned char quote) { quote_ = quote; }
  int GetCharClass(unsigned char c) const { return c < 128 ? classes_[c] : 0; }
  void SetCharClass(unsigned char c, unsigned char cls) {
    if (c < 128) classes_[c] = cls;
  }
  void GetClassTable(unsigned char table[128]) const;
  void SetClassTable(const unsigned char table[128]);
  void SetToken(int index, const char* text);
  void SetTokenFromWide(int index, const std::wstring& text);

 protected:
  void SetCount(int count) { count_ = count; }
  const char* currentLine_ = nullptr;

 private:
  template <class Sink>
  void Walk(const char* line, Sink& sink) const;
  struct StoringSink;
  struct EndsSink;

  int encoding_ = kEncodingAnsi;
  // The tokens of the last split back to back, and where each ends: a line's tokens take its
  // bytes and four more per token, however short they are.
  std::string chars_;
  std::vector<std::uint32_t> ends_;
  std::map<int, std::string> overrides_;  // tokens set by SetToken since the last split
  HeldImportBytes tokenBytesHeld_;
  std::size_t tokenBytesCharged_ = 0;
  int keepFirst_ = 0, keepLast_ = 0;
  // The first tokens, then a ring of the last ones: views of the line, or of a copy.
  std::string_view endViews_[2 * kMaxEndTokens];
  std::string endCopies_[2 * kMaxEndTokens];
  std::size_t endsCount_ = 0;
  int count_ = 0;
  unsigned char classes_[128];
  unsigned char quote_ = '"';
};

// A byte buffer that grows without clearing what it adds and without copying a large block (the
// C allocator remaps it): a long line costs one pass of writing it in. Each growth is charged to
// the import budget's text held before it is made.
class LineBuffer {
 public:
  LineBuffer() = default;
  ~LineBuffer() { std::free(data_); }
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  char* data() { return data_; }
  char& operator[](std::size_t i) { return data_[i]; }
  // The first `size()` bytes are kept, the rest undefined; throws std::bad_alloc.
  void resize(std::size_t n) {
    if (n > size_) held_.Hold(n - size_);
    void* p = std::realloc(data_, n);
    if (!p) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    size_ = n;
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  HeldImportBytes held_;
};

// Keeps the line buffer.
class LineStringSeparator : public StringSeparator {
 protected:
  LineBuffer lineBuffer_;
};

// Reads lines from a C stream (not owned) byte by byte; LF, CR LF and CR all end a line.
class FileStringSeparator : public LineStringSeparator {
 public:
  // No line, however long its text, grows past this many bytes; the reader then reports the
  // end of the file instead of splitting part of a line.
  static constexpr std::size_t kMaxLineBytes = std::size_t{64} << 20;

  explicit FileStringSeparator(std::FILE* stream) : stream_(stream) {}
  // Reads and splits the next line; the token count, or -1 at the end of the file.
  virtual int ReadLine();
  // True once a line longer than kMaxLineBytes was met.
  bool LineTooLong() const { return lineTooLong_; }

 protected:
  std::FILE* stream_;
  bool lineTooLong_ = false;
};

// Reads whole lines up to LF (a lone CR does not end a line, the split stops at it); the first
// line may carry a UTF-8 byte-order mark, which switches the encoding to UTF-8. The buffer
// grows geometrically; a last line without a line end is returned too.
class AsciiFileString : public FileStringSeparator {
 public:
  explicit AsciiFileString(std::FILE* stream) : FileStringSeparator(stream) {}
  int ReadLine() override;
  int LinesRead() const { return linesRead_; }

 private:
  int linesRead_ = 0;
};

class MacFileString : public FileStringSeparator {
 public:
  explicit MacFileString(std::FILE* stream) : FileStringSeparator(stream) {}
  int ReadLine() override { return FileStringSeparator::ReadLine(); }
};

// Number of bytes of the UTF-8 sequence `byte` starts: 0 for NUL, 1 for ASCII and continuation
// bytes, else the leading one bits (at most 6).
int Utf8SequenceLength(unsigned char byte);

// The C rules in the C locale, whatever the user's locale: leading white space skipped, the
// longest prefix that reads as a number, 0 when nothing fits. Integers saturate instead of
// overflowing.
double CAtof(std::string_view text);
// The number at the start of `text` by the same rules; returns the characters it took (0 when
// nothing fits, `value` then 0).
std::size_t CParseDouble(std::string_view text, double& value);
// Like sscanf with `maximum` "%lf" conversions separated by blanks: the count of numbers read.
int CScanDoubles(std::string_view text, double* values, int maximum);
int CAtoi(std::string_view text);
long long CAtoll(std::string_view text);
unsigned CScanHex(std::string_view text, bool* scanned = nullptr);

// Conversions (null input gives an empty result).
std::wstring AnsiToWide(const char* text);
std::wstring CodePageToWide(const char* text, unsigned codePage);
std::string AnsiToUtf8(const char* text);
std::string Utf8ToAnsi(const char* text);
std::string WideToAnsi(const std::wstring& text);
std::string WideToCodePage(const std::wstring& text, unsigned codePage);
// UTF-8 when the bytes are well-formed UTF-8, else the system code page: names in files whose
// encoding is not declared (or declared wrongly) come out readable either way.
std::wstring Utf8OrAnsiToWide(std::string_view text);

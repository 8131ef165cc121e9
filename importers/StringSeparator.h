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
#include <string>
#include <string_view>
#include <vector>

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
  // The token's bytes; empty when the index is not below the count.
  const std::string& Token(int index) const;
  int TokenCount() const { return count_; }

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
  void Emit(const std::string& token);

  int encoding_ = kEncodingAnsi;
  std::vector<std::string> tokens_;  // grows to the highest slot written, never shrinks
  int count_ = 0;
  unsigned char classes_[128];
  unsigned char quote_ = '"';
  std::string scratch_;
};

// Keeps the line buffer.
class LineStringSeparator : public StringSeparator {
 protected:
  std::vector<char> lineBuffer_;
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

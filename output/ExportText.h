#pragma once
// The small text-writing layer of the pattern and model exports (EPS, SVG, OBJ, MTL): the
// file is built in memory with "\r\n" line ends and numbers in the C locale whatever the
// user's locale, then written whole through AtomicFileWriter, so a failed export never leaves
// a half-written file or destroys an older one.

#include <string>
#include <string_view>

class ExportText {
 public:
  // Appends `text`, every "\n" in it written as "\r\n".
  ExportText& operator<<(std::string_view text);
  ExportText& operator<<(const char* text) { return *this << std::string_view(text); }
  ExportText& operator<<(int value);
  ExportText& operator<<(long long value);
  // "%f": fixed point with six decimals; a value that is not finite is written as 0.
  ExportText& operator<<(double value);

  // Appends bytes as they are (no line-end conversion).
  void AppendRaw(std::string_view bytes) { out_.append(bytes); }

  const std::string& str() const { return out_; }
  std::string& str() { return out_; }
  void Clear() { out_.clear(); }
  void Reserve(std::size_t n) { out_.reserve(n); }

  // Writes the text as the whole new contents of `path` (UTF-16 in memory, UTF-8 on disk).
  // False when the file could not be written; any older file then stays as it was.
  bool WriteTo(const std::wstring& path) const;

 private:
  std::string out_;
};

// "%f" of `value` in the C locale (six decimals); 0.000000 for a value that is not finite.
std::string FormatFixed(double value);

#pragma once
// A reading position in a text model file held in memory: words separated by white space,
// the rest of a line, whole lines. Nothing is copied and no line has a length limit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TextCursor {
 public:
  TextCursor(const char* data, std::size_t size) : begin_(data), p_(data), end_(data + size) {}

  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

  // The next word, white space before it skipped; false at the end of the text. The cursor stays
  // on the character after the word (its separator).
  bool NextWord(std::string_view& word) {
    while (p_ < end_ && IsSpace(*p_)) ++p_;
    if (p_ >= end_) return false;
    const char* start = p_;
    while (p_ < end_ && !IsSpace(*p_)) ++p_;
    word = std::string_view(start, static_cast<std::size_t>(p_ - start));
    return true;
  }

  // The characters up to the next line end (LF), which is consumed; carriage returns at its end
  // are dropped. After a keyword this starts with the keyword's separating character.
  std::string_view RestOfLine() {
    const char* start = p_;
    while (p_ < end_ && *p_ != '\n') ++p_;
    const char* stop = p_;
    if (p_ < end_) ++p_;
    while (stop > start && stop[-1] == '\r') --stop;
    return std::string_view(start, static_cast<std::size_t>(stop - start));
  }

  // A whole line (without its LF and trailing CRs); false at the end of the text.
  bool NextLine(std::string_view& line) {
    if (p_ >= end_) return false;
    line = RestOfLine();
    return true;
  }

  // A whole line of a text whose lines may end in any of the usual ways, without its line end:
  // LF, CR LF (also with more CRs before the LF), LF CR, or CR alone (a lone CR right before
  // another CR ends a line each, so empty lines count). False at the end of the text.
  bool NextLineAnyEnd(std::string_view& line) {
    if (p_ >= end_) return false;
    const char* start = p_;
    while (p_ < end_ && *p_ != '\n' && *p_ != '\r') ++p_;
    line = std::string_view(start, static_cast<std::size_t>(p_ - start));
    if (p_ >= end_) return true;
    if (*p_ == '\r') {
      const char* q = p_;
      while (q < end_ && *q == '\r') ++q;
      p_ = q < end_ && *q == '\n' ? q + 1 : p_ + 1;
    } else {
      ++p_;
      if (p_ < end_ && *p_ == '\r') ++p_;
    }
    return true;
  }

  void SkipLine() {
    while (p_ < end_ && *p_ != '\n') ++p_;
    if (p_ < end_) ++p_;
  }

  bool AtEnd() const { return p_ >= end_; }
  std::uint64_t pos() const { return static_cast<std::uint64_t>(p_ - begin_); }
  std::uint64_t size() const { return static_cast<std::uint64_t>(end_ - begin_); }

 private:
  const char* begin_;
  const char* p_;
  const char* end_;
};

// The name in a rest of line: from its second character on (the separator after the keyword
// skipped), as the model formats store names.
inline std::string_view NameFromRest(std::string_view rest) { return rest.size() >= 2 ? rest.substr(1) : std::string_view(); }

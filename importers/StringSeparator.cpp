/*
 * Splits NUL-terminated lines into tokens by a 128-entry class table and a quote byte, keeping
 * each CP932 lead/trail pair or UTF-8 sequence together, and also gives C-locale number parsing
 * and code page conversions. One template walk drives three sinks: one only counts tokens, one
 * stores them back to back with end offsets, and one keeps just the first and last few as views.
 * The file readers fill a LineBuffer with one line, then call Split. Split clears every SetToken
 * override, so overrides must be set after it. Token views last only until the next split.
 */
#include "importers/StringSeparator.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>

#include "platform/codepage.h"

namespace {

// Matches the C locale's isspace: space plus the bytes 9 to 13 (tab, LF, VT, FF, CR).
bool IsCSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool EqualNoCase(std::string_view a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Folds only ASCII letters; bytes of 128 and up must match exactly. A length mismatch returns
    // false before any byte is compared.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// strtod in the C locale, for the one case from_chars leaves open: a value out of range, where
// the C rules give infinity or a (denormal) value near zero.
double CLocaleStrtod(const std::string& text) {
  // Created once, on the first out-of-range value, and shared by every later call.
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(text.c_str(), nullptr, c);
}

}  // namespace

// The table defaults to kOrdinary (0) everywhere. Tab and space separate tokens, and each of the
// ten punctuation bytes becomes a one-byte token of its own.
StringSeparator::StringSeparator() {
  std::memset(classes_, 0, sizeof classes_);
  classes_['\t'] = kSeparator;
  classes_[' '] = kSeparator;
  for (unsigned char c : {'(', ')', ',', ':', ';', '=', '[', ']', '{', '}'}) classes_[c] = kOwnToken;
}

void StringSeparator::GetClassTable(unsigned char table[128]) const { std::memcpy(table, classes_, 128); }
void StringSeparator::SetClassTable(const unsigned char table[128]) { std::memcpy(classes_, table, 128); }

void StringSeparator::SetToken(int index, const char* text) {
  if (index < 0) return;
  // A negative index is ignored, and a null text stores an empty token.
  overrides_[index].assign(text ? text : "");
}

void StringSeparator::SetTokenFromWide(int index, const std::wstring& text) {
  SetToken(index, WideToMultiByte(kSystemAnsiCodePage, text).c_str());
}

// The split of one line, handing each byte of a token (where it stands in the line) and each
// token's end to `sink`: the same walk counts the tokens, stores them, or keeps the first and
// last few.
template <class Sink>
void StringSeparator::Walk(const char* line, Sink& sink) const {
  // Counts the bytes pushed since the last emit, so emit(false) can skip an empty token.
  std::size_t length = 0;  // of the token being built
  auto push = [&](std::size_t at) {
    sink.Push(line + at);
    ++length;
  };
  auto emit = [&](bool evenEmpty) {
    if (length == 0 && !evenEmpty) return;
    sink.Emit();
    length = 0;
  };
  bool inQuote = false;
  const auto* p = reinterpret_cast<const unsigned char*>(line);
  std::size_t i = 0;
  for (;;) {
    const unsigned char b = p[i];
    // The byte after a lead byte is pushed whatever it is, even a quote, separator, CR or LF. Only
    // a NUL stops it, so a trail byte never splits or ends a token.
    if (encoding_ == kEncodingAnsi && IsCp932LeadByte(b)) {
      push(i++);
      if (p[i] != 0) push(i++);
      continue;
    }
    if (encoding_ == kEncodingUtf8) {
      const int n = Utf8SequenceLength(b);
      if (n > 1) {
        push(i++);
        // For example, 0xE3 pushes itself and up to two following bytes unchecked, stopping early
        // only at a NUL.
        for (int k = 1; k < n && p[i] != 0; ++k) push(i++);
        continue;
      }
    }
    if (b == 0 || b == '\n' || b == '\r') {
      // An open quote at the line's end just ends its token, which is emitted only if it is
      // non-empty.
      emit(false);
      return;
    }
    const std::size_t at = i++;
    // The quote is tested before the class table, so the quote byte's class does not matter. For
    // a"b c"d the walk gives a, then "b c", then d: three tokens. The line "" gives one empty
    // token.
    if (b == quote_) {
      // Inside a quote its end makes a token even when empty; outside, the quote starts one.
      emit(inQuote);
      inQuote = !inQuote;
      continue;
    }
    // Bytes of 128 and up that start no multibyte sequence are treated as ordinary.
    if (b >= 128) {
      push(at);
      continue;
    }
    switch (classes_[b]) {
      case kOrdinary:
        push(at);
        break;
      case kOwnToken:
        if (inQuote) {
          push(at);
        } else {
          emit(false);
          push(at);
          // For example, f(1,2) gives six tokens: f ( 1 , 2 ). Each punctuation byte ends the
          // token before it and forms its own token through emit(true).
          emit(true);
        }
        break;
      case kSeparator:
        if (inQuote) {
          push(at);
        } else {
          emit(false);
        }
        break;
      // Any other class drops the byte without ending the token, even inside a quote. So a token's
      // bytes can be non-adjacent in the line, which is why EndsSink copies.
      default:
        break;
    }
  }
}

namespace {

struct CountingSink {
  std::size_t count = 0;
  void Push(const char*) {}
  void Emit() { ++count; }
};

}  // namespace

struct StringSeparator::StoringSink {
  StringSeparator& s;
  void Push(const char* at) { s.chars_.push_back(*at); }
  // Records where each token ends in chars_. Token i then spans from ends_[i-1] (or 0) to
  // ends_[i].
  void Emit() { s.ends_.push_back(static_cast<std::uint32_t>(s.chars_.size())); }
};

// Keeps the first and last tokens as views of the line: a token is a run of the line's bytes
// unless the class table drops bytes from its middle, and only such a token is copied.
struct StringSeparator::EndsSink {
  explicit EndsSink(StringSeparator& owner) : s(owner) {}
  StringSeparator& s;
  const char* begin = nullptr;
  std::size_t length = 0;
  bool copied = false;
  std::string copy;
  void Push(const char* at) {
    if (!copied && length == 0) {
      begin = at;
    } else if (!copied && at != begin + length) {
      copy.assign(begin, length);
      copied = true;
    }
    if (copied) copy.push_back(*at);
    ++length;
  }
  void Emit() {
    const std::size_t k = s.endsCount_++;
    // Front tokens take slots 0 to keepFirst_-1, and later ones cycle through slots 4 to 7. With
    // keepFirst_ 2, token 9 goes to slot 4 + 9 % 4 = 5, the same slot Token(9) reads.
    const std::size_t slot = k < static_cast<std::size_t>(s.keepFirst_) ? k : kMaxEndTokens + k % kMaxEndTokens;
    if (copied) {
      // The swap moves the copy into the slot's own string, so the view outlives this sink until
      // that slot is reused.
      s.endCopies_[slot].swap(copy);
      s.endViews_[slot] = s.endCopies_[slot];
    } else {
      s.endViews_[slot] = std::string_view(begin, length);
    }
    length = 0;
    copied = false;
    copy.clear();
  }
};

int StringSeparator::Split(const char* line) {
  count_ = 0;
  overrides_.clear();
  chars_.clear();
  ends_.clear();
  endsCount_ = 0;
  // A null line yields zero tokens and clears any earlier tokens and overrides.
  if (!line) return 0;
  if (keepFirst_ > 0 || keepLast_ > 0) {
    EndsSink sink(*this);
    Walk(line, sink);
    // The count is an int: a line of more tokens is not split (no line a reader gives comes
    // near it).
    count_ = endsCount_ < (std::size_t{1} << 31) ? static_cast<int>(endsCount_) : 0;
    return count_;
  }
  // Offsets are 32-bit, as above.
  const std::size_t length = std::strlen(line);
  // A line of 2^31 bytes or more yields zero tokens.
  if (length >= (std::size_t{1} << 31)) return 0;
  // The tokens take at most the line's bytes and one offset each, counted first on a long line
  // so that nothing is held twice while it grows.
  std::size_t tokens = length + 1;
  if (length > 4096) {
    CountingSink counting;
    Walk(line, counting);
    tokens = counting.count;
  }
  const std::size_t storage = length + tokens * sizeof(std::uint32_t);
  // Only growth past the largest charge so far is held. A 100-byte line with the bound 101 charges
  // 100 + 404 = 504 bytes, and a later 50-byte line charges nothing.
  if (storage > tokenBytesCharged_) {
    tokenBytesHeld_.Hold(storage - tokenBytesCharged_);
    tokenBytesCharged_ = storage;
  }
  chars_.reserve(length);
  ends_.reserve(tokens);
  StoringSink sink{*this};
  Walk(line, sink);
  count_ = static_cast<int>(ends_.size());
  return count_;
}

void StringSeparator::KeepOnlyEndTokens(int first, int last) {
  // Both values are clamped to 0..4, so 7 becomes 4 and -1 becomes 0.
  keepFirst_ = std::clamp(first, 0, kMaxEndTokens);
  keepLast_ = std::clamp(last, 0, kMaxEndTokens);
}

std::string_view StringSeparator::Token(int index) const {
  if (index < 0 || index >= count_) return {};
  // Overrides win over split tokens. Split clears them, so they apply only to the current line.
  if (!overrides_.empty()) {
    auto it = overrides_.find(index);
    if (it != overrides_.end()) return it->second;
  }
  if (keepFirst_ > 0 || keepLast_ > 0) {
    const std::size_t i = static_cast<std::size_t>(index);
    if (index < keepFirst_) return endViews_[i];
    // The ring holds the last tokens from the first one past those kept at the front.
    if (index < count_ - keepLast_) return {};
    return endViews_[kMaxEndTokens + i % kMaxEndTokens];
  }
  const std::size_t i = static_cast<std::size_t>(index);
  const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(chars_.data() + begin, ends_[i] - begin);
}

std::size_t StringSeparator::TokenStorageBytes() const {
  // Counts reserved capacity, not just the bytes in use, so a long earlier line still shows here.
  std::size_t n = chars_.capacity() + ends_.capacity() * sizeof(std::uint32_t);
  for (const std::string& c : endCopies_) n += c.capacity();
  return n;
}

bool StringSeparator::FirstTokenIs(const char* text, int minimumCount) const {
  // Needs at least minimumCount tokens and at least one token.
  return count_ >= minimumCount && count_ > 0 && EqualNoCase(Token(0), text);
}

bool StringSeparator::TokenIs(int index, const char* text) const {
  return index >= 0 && index < count_ && EqualNoCase(Token(index), text);
}

// An index out of range reads as an empty token, so the number methods then give 0.
double StringSeparator::TokenAsDouble(int index) const { return CAtof(Token(index)); }
int StringSeparator::TokenAsInt(int index) const { return CAtoi(Token(index)); }
unsigned StringSeparator::TokenAsHex(int index) const { return CScanHex(Token(index)); }

int FileStringSeparator::ReadLine() {
  if (lineBuffer_.empty()) lineBuffer_.resize(4096);
  std::size_t n = 0;
  bool any = false;
  // Before each byte there is room for the longest sequence a lead byte can start (six bytes
  // for 0xFC to 0xFF) and the terminator.
  constexpr std::size_t kRoom = 6 + 1;
  auto ensure = [&]() {
    if (n + kRoom > lineBuffer_.size()) {
      // Doubling from 4096 reaches 64 MiB exactly. A line needing more sets lineTooLong_ and
      // returns -1, as at the end of the file.
      if (lineBuffer_.size() >= kMaxLineBytes) return false;
      lineBuffer_.resize(lineBuffer_.size() * 2);
    }
    return true;
  };
  for (;;) {
    if (!ensure()) {
      lineTooLong_ = true;
      SetCount(-1);
      return -1;
    }
    int c = std::getc(stream_);
    if (c == EOF) {
      if (!any) {
        SetCount(-1);
        return -1;
      }
      break;
    }
    any = true;
    if (c == '\n') break;
    // CR LF is consumed as one line end. After a lone CR the next byte is pushed back for the next
    // read.
    if (c == '\r') {
      int d = std::getc(stream_);
      if (d != '\n' && d != EOF) std::ungetc(d, stream_);
      break;
    }
    const auto b = static_cast<unsigned char>(c);
    lineBuffer_[n++] = static_cast<char>(b);
    int extra = 0;
    if (GetEncoding() == kEncodingAnsi && IsCp932LeadByte(b)) {
      extra = 1;
    } else if (GetEncoding() == kEncodingUtf8 && Utf8SequenceLength(b) > 1) {
      extra = Utf8SequenceLength(b) - 1;
    }
    bool ended = false;
    for (int k = 0; k < extra; ++k) {
      int d = std::getc(stream_);
      if (d == EOF) {
        ended = true;
        break;
      }
      // In ANSI mode a CR or LF in a trail position ends the line, leaving the lead byte stored.
      // In UTF-8 mode trail bytes are stored whatever they are.
      if (GetEncoding() == kEncodingAnsi && (d == '\n' || d == '\r')) {
        if (d == '\r') {
          int e = std::getc(stream_);
          if (e != '\n' && e != EOF) std::ungetc(e, stream_);
        }
        ended = true;
        break;
      }
      lineBuffer_[n++] = static_cast<char>(d);
    }
    if (ended) break;
  }
  // The stored line has no line end, and currentLine_ points into the buffer until the next read.
  lineBuffer_[n] = 0;
  currentLine_ = lineBuffer_.data();
  return Split(currentLine_);
}

int AsciiFileString::ReadLine() {
  constexpr std::size_t kStep = 8192;
  if (lineBuffer_.empty()) lineBuffer_.resize(kStep);
  char* buf = lineBuffer_.data();
  // At the end of the file linesRead_ still advances.
  if (!std::fgets(buf, static_cast<int>(lineBuffer_.size()), stream_)) {
    ++linesRead_;
    SetCount(-1);
    return -1;
  }
  std::size_t len = std::strlen(buf);
  // A full buffer with no CR or LF at its end means fgets stopped mid-line, so the buffer grows
  // and reading continues.
  while (len == lineBuffer_.size() - 1 && buf[len - 1] != '\n' && buf[len - 1] != '\r') {
    if (lineBuffer_.size() > kMaxLineBytes) {
      lineTooLong_ = true;
      ++linesRead_;
      SetCount(-1);
      return -1;
    }
    // Doubling keeps a line of n bytes at O(n) copying in all.
    std::size_t grown = lineBuffer_.size() * 2;
    // Doubling from 8192 reaches 64 MiB, then one more step is capped at 64 MiB + 2. The next full
    // pass exceeds kMaxLineBytes and reports the line as too long.
    if (grown > kMaxLineBytes + 2) grown = kMaxLineBytes + 2;
    lineBuffer_.resize(grown);
    buf = lineBuffer_.data();
    // fgets writes over the old NUL at buf + len and reads at most room - 1 more bytes.
    const std::size_t room = lineBuffer_.size() - len;
    if (!std::fgets(buf + len, static_cast<int>(room), stream_)) break;  // a last line without its end
    len += std::strlen(buf + len);
  }
  currentLine_ = buf;
  // A byte-order mark is checked only on the first line. It switches the encoding for every later
  // split, and its three bytes are skipped.
  if (linesRead_ == 0 && len >= 3 && static_cast<unsigned char>(buf[0]) == 0xEF &&
      static_cast<unsigned char>(buf[1]) == 0xBB && static_cast<unsigned char>(buf[2]) == 0xBF) {
    SetEncoding(kEncodingUtf8);
    currentLine_ = buf + 3;
  }
  ++linesRead_;
  return Split(currentLine_);
}

// Continuation bytes 0x80 to 0xBF count as 1. For example, 0xE3 gives 3 and 0xF0 gives 4.
int Utf8SequenceLength(unsigned char byte) {
  if (byte == 0) return 0;
  if (byte < 0xC0) return 1;
  if (byte < 0xE0) return 2;
  if (byte < 0xF0) return 3;
  if (byte < 0xF8) return 4;
  if (byte < 0xFC) return 5;
  return 6;
}

std::size_t CParseDouble(std::string_view text, double& value) {
  value = 0.0;
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The sign is taken here because from_chars accepts no leading '+'. A second sign, as in "+-1",
  // reads as nothing.
  if (i >= text.size() || text[i] == '+' || text[i] == '-') return 0;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  std::from_chars_result r;
  const bool hex = last - first >= 3 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X') &&
                   (std::isxdigit(static_cast<unsigned char>(first[2])) || first[2] == '.');
  if (hex) {
    // from_chars in hex mode takes no "0x" prefix, so parsing starts after it. If no hex number
    // follows, as in "0x.", parsing restarts at the '0', which reads 0 and stops at the x.
    r = std::from_chars(first + 2, last, value, std::chars_format::hex);
    if (r.ec == std::errc::invalid_argument) {
      r = std::from_chars(first, last, value, std::chars_format::general);  // the 0 before the x
    }
  } else {
    r = std::from_chars(first, last, value, std::chars_format::general);
  }
  if (r.ec == std::errc::invalid_argument) {
    value = 0.0;
    return 0;
  }
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value unset here. strtod reparses exactly the matched characters to
    // get infinity or a near-zero value.
    value = CLocaleStrtod(std::string(first, static_cast<std::size_t>(r.ptr - first)));
  }
  if (negative) value = -value;
  // The count includes skipped white space and the sign. For "  -12.5e1x" the value is -125 and
  // the count is 9.
  return static_cast<std::size_t>(r.ptr - text.data());
}

double CAtof(std::string_view text) {
  double value;
  CParseDouble(text, value);
  return value;
}

int CScanDoubles(std::string_view text, double* values, int maximum) {
  int n = 0;
  while (n < maximum) {
    // Each call skips leading white space, so "1 2 x 3" reads 2 numbers, while "1,2" reads 1
    // because the comma stops the scan.
    const std::size_t used = CParseDouble(text, values[n]);
    if (used == 0) break;
    text.remove_prefix(used);
    ++n;
  }
  return n;
}

long long CAtoll(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned long long magnitude = 0;
  const unsigned long long limit = negative ? static_cast<unsigned long long>(LLONG_MAX) + 1 : LLONG_MAX;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    // This checks that magnitude * 10 + digit stays within the limit. Once the limit is reached it
    // stays there for every further digit.
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  // Returns LLONG_MIN directly because negating 2^63 as a long long would overflow.
  if (negative) return magnitude == limit ? LLONG_MIN : -static_cast<long long>(magnitude);
  return static_cast<long long>(magnitude);
}

int CAtoi(std::string_view text) {
  const long long v = CAtoll(text);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

unsigned CScanHex(std::string_view text, bool* scanned) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    // "0x" is skipped only before a hex digit. In "0xg" the '0' is read as 0 and the scan stops at
    // the x.
    const bool digitAfter = i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2]));
    if (digitAfter) i += 2;
  }
  unsigned value = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    value = value * 16 + d;
    any = true;
  }
  if (scanned) *scanned = any;
  if (!any) return 0;
  // A minus sign negates in unsigned arithmetic, so "-1" gives the all-ones value. With no digits
  // the result is 0 and *scanned is false.
  return negative ? 0u - value : value;
}

std::wstring AnsiToWide(const char* text) { return text ? MultiByteToWide(kSystemAnsiCodePage, text, std::strlen(text)) : std::wstring(); }

std::wstring CodePageToWide(const char* text, unsigned codePage) {
  if (!text) return {};
  // A code page of 0 means the system ANSI code page.
  if (codePage == 0) codePage = kSystemAnsiCodePage;
  return MultiByteToWide(codePage, text, std::strlen(text));
}

std::string AnsiToUtf8(const char* text) { return WideToUtf8(AnsiToWide(text)); }
std::string Utf8ToAnsi(const char* text) { return text ? WideToAnsi(Utf8ToWide(text)) : std::string(); }
std::string WideToAnsi(const std::wstring& text) { return WideToMultiByte(kSystemAnsiCodePage, text); }

std::string WideToCodePage(const std::wstring& text, unsigned codePage) {
  if (codePage == 0) codePage = kSystemAnsiCodePage;
  // The UTF-8 code page goes through WideToUtf8 rather than the code page conversion.
  if (codePage == kCodePageUtf8) return WideToUtf8(text);
  return WideToMultiByte(codePage, text);
}

std::wstring Utf8OrAnsiToWide(std::string_view text) {
  // Plain ASCII reads the same either way: widened at once, as a long name costs its length once.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::wstring(text.begin(), text.end());
  // Text with any byte of 0x80 or more is decoded as UTF-8 when well-formed, else in the system
  // code page.
  if (IsValidUtf8(text.data(), text.size())) return Utf8ToWide(std::string(text));
  return MultiByteToWide(kSystemAnsiCodePage, text.data(), text.size());
}

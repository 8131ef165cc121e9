/*
 * Builds export text in memory and writes it whole. Strings have each "\n" turned into "\r\n".
 * Integers and doubles go through std::to_chars, so the user's locale never changes a digit or the
 * decimal point. WriteTo hands the finished buffer to WriteFileAtomically, under the UTF-8 form of
 * the wide path.
 */
#include "output/ExportText.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/codepage.h"

namespace {

void AppendFixed(std::string& out, double value) {
  if (!std::isfinite(value)) value = 0.0;
  if (value == 0.0) value = 0.0;  // no "-0.000000"
  char buf[400];
  // 400 bytes hold any finite double in fixed notation with six decimals (309 digits at most, plus
  // the point and fraction), so the error branch is only a guard.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  if (ec == std::errc()) {
    // Values that round to zero print without a minus sign, as a tidy "%f" reader expects.
    std::string_view s(buf, static_cast<std::size_t>(end - buf));
    if (s == "-0.000000") s = "0.000000";
    out.append(s);
  } else {
    out += "0.000000";
  }
}

}  // namespace

std::string FormatFixed(double value) {
  std::string s;
  AppendFixed(s, value);
  return s;
}

ExportText& ExportText::operator<<(std::string_view text) {
  std::size_t start = 0;
  // Each "\n" ends a run that is copied before "\r\n": "a\nb" appends "a", "\r\n", then the tail
  // "b". A "\r\n" already in the text becomes "\r\r\n".
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    out_.append(text.substr(start, i - start));
    out_ += "\r\n";
    start = i + 1;
  }
  // The tail after the last newline is appended here, or the whole text when there is none; an
  // empty text appends nothing.
  out_.append(text.substr(start));
  return *this;
}

ExportText& ExportText::operator<<(int value) { return *this << static_cast<long long>(value); }

ExportText& ExportText::operator<<(long long value) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  // 32 bytes hold the sign and digits of any long long; on failure nothing is appended, never part
  // of a number.
  if (ec == std::errc()) out_.append(buf, end);
  return *this;
}

ExportText& ExportText::operator<<(double value) {
  AppendFixed(out_, value);
  return *this;
}

bool ExportText::WriteTo(const std::wstring& path) const {
  // An empty path is refused before any file is touched.
  if (path.empty()) return false;
  return WriteFileAtomically(std::filesystem::path(WideToUtf8(path)), out_);
}

/*
 * Turns dialog text into numbers and back using the C locale. Parsing skips blanks and one sign,
 * then keeps only characters that can form a decimal number. Anything unparsable, overflowing or
 * not finite becomes 0. Formatting clamps huge values and copies the narrow result into a wide
 * string.
 */
#include "platform/DialogNumber.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

double ParseDialogNumber(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\r' || text[i] == L'\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  // Only the characters a decimal number can be made of are handed on; anything else ends it.
  std::string ascii;
  for (; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if ((c >= L'0' && c <= L'9') || c == L'.' || c == L'e' || c == L'E' || c == L'+' || c == L'-')
      ascii.push_back(static_cast<char>(c));
    else
      break;
  }
  // A second sign gives 0: "--3" and "+-3" keep "-3" or "-3" after the first sign and stop here.
  if (ascii.empty() || ascii[0] == '+' || ascii[0] == '-') return 0.0;
  double value = 0.0;
  // from_chars reads the longest valid prefix, so "1.2.3" gives 1.2 and "1e" gives 1; an
  // overflowing exponent sets ec and gives 0.
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::general);
  (void)end;
  if (ec != std::errc() || !std::isfinite(value)) return 0.0;
  return negative ? -value : value;
}

std::wstring FormatDialogNumber(const char* format, double value) {
  if (!std::isfinite(value)) value = 0.0;
  char buffer[64];
  // %f of a huge value needs more than 64 characters: such values are clamped to what fits.
  constexpr double kLargest = 1e40;
  if (value > kLargest) value = kLargest;
  if (value < -kLargest) value = -kLargest;
  const int n = std::snprintf(buffer, sizeof buffer, format, value);
  if (n < 0) return L"0";
  std::wstring out;
  for (int k = 0; k < n && k < static_cast<int>(sizeof buffer) - 1; ++k) out.push_back(static_cast<wchar_t>(buffer[k]));
  return out;
}

std::wstring FormatDialogInt(int value) { return std::to_wstring(value); }

int RoundForDialog(double value) {
  if (!std::isfinite(value)) return 0;
  // 2.5 gives 3 and 2.4 gives 2; for negatives, -2.7 gives trunc(-2.2), which is -2.
  const double r = std::trunc(value + 0.5);
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

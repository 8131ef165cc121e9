/*
 * Formats one size label as whole millimetres or as inches to two places, then widens the narrow
 * text into a wide string.
 */
#include "views/SizeLabelText.h"

#include <cstdio>

namespace {
int RoundedMillimetres(double value) {
  // Adding 0.5 and truncating rounds half up for positive values (12.5 gives 13), while negative
  // values truncate toward zero (-2.7 gives -2).
  const double v = value + 0.5;
  // Only NaN fails v == v.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}
}  // namespace

std::wstring SizeLabelText(double sizeMm, int lengthUnit) {
  char buf[400];  // "%.2f" of any double fits
  if (lengthUnit == 1)
    std::snprintf(buf, sizeof buf, "%.2fin", sizeMm / 25.4);
  else
    std::snprintf(buf, sizeof buf, "%dmm", RoundedMillimetres(sizeMm));
  std::wstring text;
  // Each byte is widened on its own, which holds because the formats here emit only ASCII.
  for (const char* p = buf; *p; ++p) text += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return text;
}

/*
 * Keeps the four dialog texts consistent. LoadScaleMM seeds the scale and derives every size from
 * it, Edit takes one typed field and rewrites the rest from it, and SizesAcceptable and
 * ResultScaleMM read the texts back, turning inch values into millimetres.
 */
#include "core/ScaledSizeFields.h"

#include <algorithm>
#include <cmath>

#include "platform/DialogNumber.h"

namespace {
constexpr double kMMPerInch = 25.4;
constexpr double kSmallestSizeMM = 1.0;
constexpr double kLargestSizeMM = 50000.0;
}  // namespace

ScaledSizeFields::ScaledSizeFields(double e0, double e1, double e2, bool inches)
    : extent_{e0, e1, e2}, inches_(inches) {}

void ScaledSizeFields::LoadScaleMM(double scaleMM) {
  // In inches the scale is shown per inch: 25.4 mm per model unit shows as "1.000000".
  const double shown = inches_ ? scaleMM / kMMPerInch : scaleMM;
  text_[kScale] = FormatDialogNumber("%.6f", shown);
  WriteSizes(shown, kScale);
}

std::wstring ScaledSizeFields::SizeText(double size) const {
  return inches_ ? FormatDialogNumber("%.2f", size) : FormatDialogInt(RoundForDialog(size));
}

// `except` skips the field being edited, so its text stays exactly as the user typed it.
void ScaledSizeFields::WriteSizes(double scale, int except) {
  for (int f = 0; f < 3; ++f)
    if (f != except) text_[f] = SizeText(extent_[f] * scale);
}

bool ScaledSizeFields::Edit(int field, const std::wstring& text) {
  // A copy taken before the edit, so the result can report whether any other field actually
  // changed. A retyped size that gives back the same texts returns false.
  const std::wstring before[4] = {text_[0], text_[1], text_[2], text_[3]};
  text_[field] = text;
  const double value = ParseDialogNumber(text);
  if (field == kScale) {
    WriteSizes(value, kScale);
  } else {
    // Without an extent on this axis no scale follows from the size: the rest stays.
    if (!(extent_[field] > 0.0)) return false;
    // For example, extent 20 and a typed size of 100 give scale 5, and an axis of extent 10 then
    // shows "50" in millimetres.
    const double scale = value / extent_[field];
    if (!std::isfinite(scale)) return false;
    text_[kScale] = FormatDialogNumber("%.6f", scale);
    WriteSizes(scale, field);
  }
  for (int i = 0; i < 4; ++i)
    if (i != field && text_[i] != before[i]) return true;
  return false;
}

bool ScaledSizeFields::SizesAcceptable() const {
  double largest = 0.0;
  for (int f = 0; f < 3; ++f) {
    double mm = ParseDialogNumber(text_[f]);
    // Inch sizes are compared in millimetres: 2 inches counts as 50.8.
    if (inches_) mm *= kMMPerInch;
    largest = std::max(largest, mm);
  }
  return largest >= kSmallestSizeMM && largest <= kLargestSizeMM;
}

double ScaledSizeFields::ResultScaleMM() const {
  const double s = ParseDialogNumber(text_[kScale]);
  return inches_ ? s * kMMPerInch : s;
}

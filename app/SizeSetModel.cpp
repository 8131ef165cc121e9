#include "app/SizeSetModel.h"

#include <algorithm>
#include <cmath>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKsheet.h"
#include "platform/DialogNumber.h"

namespace {
constexpr double kMMPerInch = 25.4;
constexpr double kSmallestSizeMM = 1.0;
constexpr double kLargestSizeMM = 50000.0;

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }
}  // namespace

SizeSetModel::SizeSetModel(double ex, double ey, double ez, double scaleMM, bool inches)
    : extent_{Finite(ey), Finite(ex), Finite(ez)}, inches_(inches) {
  const double shown = inches_ ? scaleMM / kMMPerInch : scaleMM;
  text_[kScale] = FormatDialogNumber("%.6f", shown);
  WriteSizes(shown, kScale);
}

SizeSetModel SizeSetModel::ForDocument(const PMdoc& doc, double scaleMM) {
  double ex = 0, ey = 0, ez = 0;
  if (doc.model) {
    doc.model->UpdateBoundingBox();
    const Point3 e = doc.model->bbMax - doc.model->bbMin;
    // A box over nothing has negative extents.
    ex = std::max(0.0, Finite(e.x));
    ey = std::max(0.0, Finite(e.y));
    ez = std::max(0.0, Finite(e.z));
  }
  SizeSetModel m(ex, ey, ez, scaleMM, iLengthUnitID == 1);
  m.showFontSizeCheck = doc.sheet && !doc.sheet->texts.empty();
  return m;
}

std::wstring SizeSetModel::SizeText(double size) const {
  return inches_ ? FormatDialogNumber("%.2f", size) : FormatDialogInt(RoundForDialog(size));
}

void SizeSetModel::WriteSizes(double scale, Field except) {
  for (Field f : {kHeight, kWidth, kDepth})
    if (f != except) text_[f] = SizeText(extent_[f] * scale);
}

bool SizeSetModel::Edit(Field f, const std::wstring& text) {
  const std::wstring before[4] = {text_[0], text_[1], text_[2], text_[3]};
  text_[f] = text;
  const double value = ParseDialogNumber(text);
  if (f == kScale) {
    WriteSizes(value, kScale);
  } else {
    if (!(extent_[f] > 0.0)) return false;
    const double scale = value / extent_[f];
    if (!std::isfinite(scale)) return false;
    text_[kScale] = FormatDialogNumber("%.6f", scale);
    WriteSizes(scale, f);
  }
  for (int i = 0; i < 4; ++i)
    if (i != f && text_[i] != before[i]) return true;
  return false;
}

bool SizeSetModel::SizesAcceptable() const {
  double largest = 0.0;
  for (Field f : {kHeight, kWidth, kDepth}) {
    double mm = ParseDialogNumber(text_[f]);
    if (inches_) mm *= kMMPerInch;
    largest = std::max(largest, mm);
  }
  return largest >= kSmallestSizeMM && largest <= kLargestSizeMM;
}

double SizeSetModel::ResultScaleMM() const {
  const double s = ParseDialogNumber(text_[kScale]);
  return inches_ ? s * kMMPerInch : s;
}

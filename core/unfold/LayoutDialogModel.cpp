#include "core/unfold/LayoutDialogModel.h"

#include <algorithm>
#include <cmath>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMmodel.h"
#include "core/unfold/PartLayout.h"
#include "platform/DialogNumber.h"

namespace {
constexpr double kMMPerInch = 25.4;
constexpr double kSmallestSizeMM = 1.0;
constexpr double kLargestSizeMM = 50000.0;

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }
}  // namespace

LayoutDialogModel::LayoutDialogModel(double ex, double ey, double ez, bool inches)
    : extent_{std::max(0.0, Finite(ex)), std::max(0.0, Finite(ey)), std::max(0.0, Finite(ez))}, inches_(inches) {}

LayoutDialogModel LayoutDialogModel::ForDocument(const PMdoc& doc) {
  double ex = 0, ey = 0, ez = 0;
  if (doc.model) {
    const Point3 e = doc.model->bbMax - doc.model->bbMin;
    ex = e.x;
    ey = e.y;
    ez = e.z;
  }
  LayoutDialogModel m(ex, ey, ez, iLengthUnitID == 1);
  double scale = doc.patternScale;
  if (!(scale > 0.0) || !std::isfinite(scale)) scale = doc.scaleBeforeUnfold;
  if (!(scale > 0.0) || !std::isfinite(scale)) scale = dDefaultScaleBeforeUnfold;
  m.Load(scale, g_layoutPartSpacingMM, g_layoutFitToPage, g_layoutKeepInPages);
  return m;
}

void LayoutDialogModel::Load(double scaleMM, double spacingMM, bool fitToPage, bool keep) {
  text_[kSpacing] = inches_ ? FormatDialogNumber("%.2f", spacingMM / kMMPerInch)
                            : FormatDialogInt(static_cast<int>(std::clamp(Finite(spacingMM), -2e9, 2e9)));
  layoutKind = fitToPage ? 0 : 1;
  keepInPages = keep;
  const double shown = inches_ ? scaleMM / kMMPerInch : scaleMM;
  text_[kScale] = FormatDialogNumber("%.6f", shown);
  WriteSizes(shown, kScale);
}

std::wstring LayoutDialogModel::SizeText(double size) const {
  return inches_ ? FormatDialogNumber("%.2f", size) : FormatDialogInt(RoundForDialog(size));
}

void LayoutDialogModel::WriteSizes(double scale, Field except) {
  for (Field f : {kWidth, kHeight, kDepth})
    if (f != except) text_[f] = SizeText(extent_[f] * scale);
}

bool LayoutDialogModel::Edit(Field f, const std::wstring& text) {
  const std::wstring before[5] = {text_[0], text_[1], text_[2], text_[3], text_[4]};
  text_[f] = text;
  if (f == kSpacing) return false;
  const double value = ParseDialogNumber(text);
  if (f == kScale) {
    WriteSizes(value, kScale);
  } else {
    // Without an extent on this axis no scale follows from the size: the rest stays.
    if (!(extent_[f] > 0.0)) return false;
    const double scale = value / extent_[f];
    if (!std::isfinite(scale)) return false;
    text_[kScale] = FormatDialogNumber("%.6f", scale);
    WriteSizes(scale, f);
  }
  for (int i = 0; i < 5; ++i)
    if (i != f && text_[i] != before[i]) return true;
  return false;
}

bool LayoutDialogModel::SizesAcceptable() const {
  double largest = 0.0;
  for (Field f : {kWidth, kHeight, kDepth}) {
    double mm = ParseDialogNumber(text_[f]);
    if (inches_) mm *= kMMPerInch;
    largest = std::max(largest, mm);
  }
  return largest >= kSmallestSizeMM && largest <= kLargestSizeMM;
}

double LayoutDialogModel::ResultScaleMM() const {
  const double s = ParseDialogNumber(text_[kScale]);
  return inches_ ? s * kMMPerInch : s;
}

double LayoutDialogModel::ResultSpacingMM() const {
  const double s = ParseDialogNumber(text_[kSpacing]);
  return inches_ ? s * kMMPerInch : s;
}

void LayoutDialogModel::Store(PMdoc& doc) const {
  g_layoutFitToPage = layoutKind == 0;
  g_layoutPartSpacingMM = ResultSpacingMM();
  g_layoutKeepInPages = keepInPages;
  const double scale = ResultScaleMM();
  doc.patternScale = scale;
  if (makeDefault) dDefaultScaleBeforeUnfold = scale;
  if (!g_layoutFitToPage) doc.scaleBeforeUnfold = scale;
}

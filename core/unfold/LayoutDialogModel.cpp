/*
 * Turns a document's box, scale and the global layout options into the dialog's field texts, and
 * back. ForDocument measures the model and picks a scale; Load formats the gap and choices; Edit
 * keeps the gap apart from the linked size and scale fields; Store writes the parsed results to
 * the globals and the document.
 */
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

// A NaN or infinite value becomes 0, so it shows as a zero field rather than garbage.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }
}  // namespace

LayoutDialogModel::LayoutDialogModel(double ex, double ey, double ez, bool inches)
    : fields_(std::max(0.0, Finite(ex)), std::max(0.0, Finite(ey)), std::max(0.0, Finite(ez)), inches) {}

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
  // Each fallback is taken when the scale is zero, negative, NaN or infinite.
  if (!(scale > 0.0) || !std::isfinite(scale)) scale = dDefaultScaleBeforeUnfold;
  m.Load(scale, g_layoutPartSpacingMM, g_layoutFitToPage, g_layoutKeepInPages);
  return m;
}

void LayoutDialogModel::Load(double scaleMM, double spacingMM, bool fitToPage, bool keep) {
  spacing_ = fields_.inches() ? FormatDialogNumber("%.2f", spacingMM / kMMPerInch)
                               : FormatDialogInt(static_cast<int>(std::clamp(Finite(spacingMM), -2e9, 2e9)));
  layoutKind = fitToPage ? 0 : 1;
  keepInPages = keep;
  fields_.LoadScaleMM(scaleMM);
}

bool LayoutDialogModel::Edit(Field f, const std::wstring& text) {
  if (f == kSpacing) {
    spacing_ = text;
    // The gap is linked to no other field, so nothing else changes.
    return false;
  }
  return fields_.Edit(f, text);
}

double LayoutDialogModel::ResultSpacingMM() const {
  const double s = ParseDialogNumber(spacing_);
  return fields_.inches() ? s * kMMPerInch : s;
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

/*
 * Builds the assembled-size dialog's model from a document's bounding-box extents and the pattern
 * scale, passing them to ScaledSizeFields.
 */
#include "app/SizeSetModel.h"

#include <algorithm>
#include <cmath>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKsheet.h"

namespace {
// Turns non-finite values into 0 so that the fields never start from NaN or infinity.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }
}  // namespace

// ScaledSizeFields takes height (y) first, then width (x), then depth (z).
SizeSetModel::SizeSetModel(double ex, double ey, double ez, double scaleMM, bool inches)
    : fields_(Finite(ey), Finite(ex), Finite(ez), inches) {
  fields_.LoadScaleMM(scaleMM);
}

SizeSetModel SizeSetModel::ForDocument(const PMdoc& doc, double scaleMM) {
  double ex = 0, ey = 0, ez = 0;
  if (doc.model) {
    // The box is refreshed first so that the sizes match the model as it is now.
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

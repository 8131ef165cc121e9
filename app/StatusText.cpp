#include "app/StatusText.h"

#include <cstdio>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMmodel.h"
#include "platform/StringTable.h"
#include "views/DisplayState.h"

namespace {

// value + 0.5 truncated; values beyond the int range (a model without shown vertices has an
// infinite extent) are held at its ends, NaN gives 0.
int RoundedMillimetres(double value) {
  const double v = value + 0.5;
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

}  // namespace

std::wstring AssembledSizeText(const StatusInputs& in) {
  if (!in.hasModel) return {};
  double factor = in.patternScale * (in.inPrintPreview ? in.printScale : 1.0);
  const double w = in.extentX * factor, h = in.extentY * factor, d = in.extentZ * factor;
  char buf[1100];  // three "%.2f" of any double fit
  if (in.lengthUnit != 1)
    std::snprintf(buf, sizeof buf, "H%dmm W%dmm D%dmm", RoundedMillimetres(h), RoundedMillimetres(w),
                  RoundedMillimetres(d));
  else
    std::snprintf(buf, sizeof buf, "H%.2fin W%.2fin D%.2fin", h / 25.4, w / 25.4, d / 25.4);
  std::wstring text;
  for (const char* p = buf; *p; ++p) text += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return text;
}

std::wstring IdleStatusText(const StatusInputs& in) {
  if (!in.hasModel) return LoadResString(259);
  if (in.hasSheet) return LoadResString(260);
  return {};
}

StatusInputs CurrentStatusInputs() {
  StatusInputs in;
  const PMdoc* doc = g_pmdoc;
  in.hasModel = doc && doc->model;
  in.hasSheet = doc && doc->sheet;
  if (in.hasModel) {
    const PMmodel& m = *doc->model;
    in.extentX = m.bbMax.x - m.bbMin.x;
    in.extentY = m.bbMax.y - m.bbMin.y;
    in.extentZ = m.bbMax.z - m.bbMin.z;
    in.patternScale = doc->patternScale;
  }
  in.inPrintPreview = g_inPrintPreview;
  in.printScale = 1.0;  // the print magnification only matters inside a print preview
  in.lengthUnit = iLengthUnitID;
  return in;
}

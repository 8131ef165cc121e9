#include "app/StatusText.h"

#include <cstdio>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMmodel.h"
#include "platform/StringTable.h"
#include "views/DisplayState.h"

std::wstring AssembledSizeText(const StatusInputs& in) {
  if (!in.hasModel) return {};
  double factor = in.patternScale * (in.inPrintPreview ? in.printScale : 1.0);
  const double w = in.extentX * factor, h = in.extentY * factor, d = in.extentZ * factor;
  wchar_t buf[128];
  if (in.lengthUnit != 1)
    std::swprintf(buf, 128, L"H%dmm W%dmm D%dmm", static_cast<int>(h + 0.5), static_cast<int>(w + 0.5),
                  static_cast<int>(d + 0.5));
  else
    std::swprintf(buf, 128, L"H%.2fin W%.2fin D%.2fin", h / 25.4, w / 25.4, d / 25.4);
  return buf;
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

#include "app/SettingsSheetLogic.h"

#include <cmath>
#include <cstdio>
#include <cwchar>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "platform/UiServices.h"
#include "views/UpdateHints.h"

namespace {
enum : unsigned { IDS_RENDERING_NEXT_START = 385 };
constexpr double kMmPerInch = 25.4;

double ReadNumber(const std::wstring& text) {
  const double v = std::wcstod(text.c_str(), nullptr);
  return std::isfinite(v) ? v : (std::isinf(v) ? v : 0.0);
}
}  // namespace

int EdgeNumberSizeFromText(const std::wstring& text) {
  const long v = std::wcstol(text.c_str(), nullptr, 10);
  int size = v > 50 ? 50 : static_cast<int>(v);
  if (size < 4) size = 4;
  return size;
}

double OverlapWidthFromText(const std::wstring& text, int lengthUnit) {
  double mm = ReadNumber(text);
  if (lengthUnit == 1) mm *= kMmPerInch;
  if (std::isnan(mm)) return 0.1;
  if (mm >= 100.0) return 100.0;
  if (mm <= 0.1) return 0.1;
  return mm;
}

std::wstring OverlapWidthText(double mm, int lengthUnit) {
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%.2f", lengthUnit == 1 ? mm / kMmPerInch : mm);
  return buf;
}

SettingsSheetValues FillSettingsSheet() {
  SettingsSheetValues v;
  v.edgeNumberSize = std::to_wstring(g_pmdoc ? g_pmdoc->iEdgeNumberFontSize : iEdgeIDfontSizePoint);
  v.edgeNumberInside = g_pmdoc ? g_pmdoc->bEdgeIdReverse : bInvertEdgeID;
  v.overlapWidth = OverlapWidthText(iVirtualFlapHeightMM, iLengthUnitID);
  v.hardwareRendering = !bSoftwareRendering;
  v.textureSmooth = bTextureSmooth;
  v.mipmapForPrint = bUseMIPMAPforPrint;
  v.zoomWheelInvert = bZoomWheelInvert;
  v.checkNewVersionAtStart = bCheckNewVersionAtStart;
  v.paintFlapWithNeighbour = bPaintFlapWithNeighboringFaceInsteadOfOffsetFill;
  v.animateFaceCheck = bUseAnimationForFaceCheck;
  return v;
}

int ApplySettingsSheet(const SettingsSheetValues& v) {
  const int size = EdgeNumberSizeFromText(v.edgeNumberSize);
  iEdgeIDfontSizePoint = size;
  if (g_pmdoc) {
    g_pmdoc->iEdgeNumberFontSize = size;
    g_pmdoc->bEdgeIdReverse = v.edgeNumberInside;
  }
  bInvertEdgeID = v.edgeNumberInside;
  iVirtualFlapHeightMM = OverlapWidthFromText(v.overlapWidth, iLengthUnitID);
  g_softwareRenderingNextStart = !v.hardwareRendering;
  if (g_softwareRenderingNextStart != bSoftwareRendering) ShowMessage(IDS_RENDERING_NEXT_START, MB_OK);
  const bool smoothChanged = bTextureSmooth != v.textureSmooth;
  bTextureSmooth = v.textureSmooth;
  bUseMIPMAPforPrint = v.mipmapForPrint;
  bZoomWheelInvert = v.zoomWheelInvert;
  bCheckNewVersionAtStart = v.checkNewVersionAtStart;
  bPaintFlapWithNeighboringFaceInsteadOfOffsetFill = v.paintFlapWithNeighbour;
  bUseAnimationForFaceCheck = v.animateFaceCheck;
  return smoothChanged ? kHintTextureFilter : kHintRedraw;
}

void ReadDashTexts(const std::wstring (&texts)[6], double (&pattern)[6], bool valley) {
  double values[6];
  for (int i = 0; i < 6; ++i) {
    double v = ReadNumber(texts[i]);
    if (v > 100.0) v = 100.0;
    // Rounded first, so that what is checked is what is stored: 0.04 becomes 0 and ends the
    // pattern instead of storing a dash of no length.
    values[i] = std::isfinite(v) ? std::trunc(v * 10.0 + 0.5) * 0.1 : 0.0;
  }
  for (int i = 0; i < 6; i += 2) {
    if (values[i] > 0.0 && values[i + 1] > 0.0) {
      pattern[i] = values[i];
      pattern[i + 1] = values[i + 1];
    } else {
      for (int j = i; j < 6; ++j) pattern[j] = -1.0;
      break;
    }
  }
  if (pattern[0] < 0.0) {
    static constexpr double kMountain[6] = {1, 1, -1, -1, -1, -1};
    static constexpr double kValley[6] = {2, 1, 0.5, 1, -1, -1};
    for (int i = 0; i < 6; ++i) pattern[i] = valley ? kValley[i] : kMountain[i];
  }
}

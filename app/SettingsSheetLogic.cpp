/*
 * Converts between the settings sheets' field texts and the program's global settings and the
 * current document. The Fill functions read the globals, and the document's own values when
 * g_pmdoc is set, into value structs. The Apply functions parse, clamp and write those values
 * back, then return an update hint for the views. Lengths are typed in the chosen unit (inches
 * when the unit is 1, else mm) and always stored as mm. Apply expects the sheet to have passed its
 * integer fields through CheckIntField first; a field that fails keeps its old value.
 */
#include "app/SettingsSheetLogic.h"

#include <cmath>
#include <cstdio>
#include <cwchar>

#include <filesystem>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/PartSplitJoin.h"
#include "platform/DialogNumber.h"
#include "platform/FileNames.h"
#include "platform/StringTable.h"
#include "platform/codepage.h"
#include "platform/UiServices.h"
#include "views/UpdateHints.h"

namespace {
// String-table ids passed to ShowMessage and LoadResString.
enum : unsigned {
  IDS_RENDERING_NEXT_START = 385,
  IDS_CHOOSE_VIEWER_PROGRAM = 353,
  IDS_VIEWER_TITLE = 219,
  IDS_FILE = 299,
  IDS_ENTER_INTEGER = 61712,
  IDS_ENTER_INTEGER_RANGE = 61714,
};
constexpr double kMmPerInch = 25.4;

// Reads the leading number with wcstod: text without a number gives 0 and NaN gives 0, while an
// infinity is returned as it is so that the callers' clamps turn it into their limits.
double ReadNumber(const std::wstring& text) {
  const double v = std::wcstod(text.c_str(), nullptr);
  return std::isfinite(v) ? v : (std::isinf(v) ? v : 0.0);
}
}  // namespace

// Text without leading digits parses as 0 and so gives the minimum 4; "99" gives 50.
int EdgeNumberSizeFromText(const std::wstring& text) {
  // Clamped while still a long: wcstol saturates beyond its range, and narrowing first would
  // turn a large negative number into a large positive one.
  long v = std::wcstol(text.c_str(), nullptr, 10);
  if (v > 50) v = 50;
  if (v < 4) v = 4;
  return static_cast<int>(v);
}

// Example: "1" with unit 1 is 25.4 mm, "0" or "-3" gives 0.1 and "inf" gives 100. The NaN test
// must come before the comparisons, because NaN would fail both of them and pass through
// unclamped.
double OverlapWidthFromText(const std::wstring& text, int lengthUnit) {
  double mm = ReadNumber(text);
  if (lengthUnit == 1) mm *= kMmPerInch;
  if (std::isnan(mm)) return 0.1;
  if (mm >= 100.0) return 100.0;
  if (mm <= 0.1) return 0.1;
  return mm;
}

// With unit 1, 25.4 mm shows as "1.00"; otherwise the mm value is shown with two decimals.
// swprintf cuts the text to the 64-character buffer.
std::wstring OverlapWidthText(double mm, int lengthUnit) {
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%.2f", lengthUnit == 1 ? mm / kMmPerInch : mm);
  return buf;
}

// The edge-number size and side come from the open document when there is one, else from the
// global defaults; every other field comes from a global. The hardware-rendering box is the
// inverse of the software-rendering flag the program runs with now.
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

// The edge-number size and side go to both the global defaults and the open document, so later
// documents and the current one agree.
int ApplySettingsSheet(const SettingsSheetValues& v) {
  const int size = EdgeNumberSizeFromText(v.edgeNumberSize);
  iEdgeIDfontSizePoint = size;
  if (g_pmdoc) {
    g_pmdoc->iEdgeNumberFontSize = size;
    g_pmdoc->bEdgeIdReverse = v.edgeNumberInside;
  }
  bInvertEdgeID = v.edgeNumberInside;
  iVirtualFlapHeightMM = OverlapWidthFromText(v.overlapWidth, iLengthUnitID);
  // Only the mode for the next start is set and the running mode bSoftwareRendering is untouched;
  // the message appears whenever the two differ, so switching back to the running mode shows
  // nothing.
  g_softwareRenderingNextStart = !v.hardwareRendering;
  if (g_softwareRenderingNextStart != bSoftwareRendering) ShowMessage(IDS_RENDERING_NEXT_START, MB_OK);
  // Compared before the assignment below, which would otherwise hide the change that the returned
  // hint reports.
  const bool smoothChanged = bTextureSmooth != v.textureSmooth;
  bTextureSmooth = v.textureSmooth;
  bUseMIPMAPforPrint = v.mipmapForPrint;
  bZoomWheelInvert = v.zoomWheelInvert;
  bCheckNewVersionAtStart = v.checkNewVersionAtStart;
  bPaintFlapWithNeighboringFaceInsteadOfOffsetFill = v.paintFlapWithNeighbour;
  bUseAnimationForFaceCheck = v.animateFaceCheck;
  return smoothChanged ? kHintTextureFilter : kHintRedraw;
}

// Example: the texts "3", "1", "0.04", "2", "", "" round to 3, 1, 0, 2, 0, 0. The first pair is
// stored and the zero in the second pair ends the pattern, giving 3, 1, -1, -1, -1, -1. Rounding
// works as trunc(v*10+0.5)/10, so 1.26 becomes 1.3.
void ReadDashTexts(const std::wstring (&texts)[6], double (&pattern)[6], bool valley) {
  double values[6];
  for (int i = 0; i < 6; ++i) {
    double v = ReadNumber(texts[i]);
    // Only the upper limit is applied here; a negative value fails the > 0 test below and ends the
    // pattern.
    if (v > 100.0) v = 100.0;
    // Rounded first, so that what is checked is what is stored: 0.04 becomes 0 and ends the
    // pattern instead of storing a dash of no length.
    values[i] = std::isfinite(v) ? std::trunc(v * 10.0 + 0.5) * 0.1 : 0.0;
  }
  // Pairs before the failing one keep the values just written, and the failing pair and every slot
  // after it become -1.
  for (int i = 0; i < 6; i += 2) {
    if (values[i] > 0.0 && values[i + 1] > 0.0) {
      pattern[i] = values[i];
      pattern[i + 1] = values[i + 1];
    } else {
      for (int j = i; j < 6; ++j) pattern[j] = -1.0;
      break;
    }
  }
  // pattern[0] is negative only when the first pair failed, so nothing usable was entered and the
  // default pattern for this fold type replaces the whole array.
  if (pattern[0] < 0.0) {
    static constexpr double kMountain[6] = {1, 1, -1, -1, -1, -1};
    static constexpr double kValley[6] = {2, 1, 0.5, 1, -1, -1};
    for (int i = 0; i < 6; ++i) pattern[i] = valley ? kValley[i] : kMountain[i];
  }
}

// Kept for the run only: FillEditingSettingsSheet copies from it and ApplyEditingSettingsSheet
// writes to it.
EditingOnlyOptions g_editingOnlyOptions;

// Any code other than solid or none, including either dash code, maps to the dashed radio.
int LineStyleRadioIndex(int docLineType) {
  switch (docLineType) {
    case kLineSolid: return 0;
    case kLineNone: return 1;
    default: return 2;  // either dash pattern
  }
}

// Index 2, or any other value, gives the dash code of the fold type chosen by valley.
int LineTypeFromRadio(int index, bool valley) {
  if (index == 0) return kLineSolid;
  if (index == 1) return kLineNone;
  return valley ? kLineDashValley : kLineDashMountain;
}

namespace {

// Formats a mm value in the chosen unit, dividing by 25.4 for inches.
std::wstring UnitText(const char* format, double mm, int lengthUnit) {
  return FormatDialogNumber(format, lengthUnit == 1 ? mm / kMmPerInch : mm);
}

// The inverse of UnitText: the typed value in mm, multiplied by 25.4 for inches.
double MmFromText(const std::wstring& text, int lengthUnit) {
  const double v = ParseDialogNumber(text);
  return lengthUnit == 1 ? v * kMmPerInch : v;
}

}  // namespace

// Example: "2" with unit 1 is 50.8 mm. "0" or a negative value gives 0.1, and anything from 1000
// up gives 1000.
double GridSizeFromText(const std::wstring& text, int lengthUnit) {
  const double mm = MmFromText(text, lengthUnit);
  if (mm >= 1000.0) return 1000.0;
  if (mm <= 0.1) return 0.1;
  return mm;
}

// Unlike the grid size, 0 is allowed here, and any value at or below 0 gives 0.
double JoinThresholdFromText(const std::wstring& text, int lengthUnit) {
  const double mm = MmFromText(text, lengthUnit);
  if (mm >= 100.0) return 100.0;
  if (mm <= 0.0) return 0.0;
  return mm;
}

// Example with low -20 and high 100: " -12 " gives value -12 and an empty message. "12a" or ""
// fails the form check and gives the plain integer message. "5000" gives the range message. value
// is written only on success.
std::wstring CheckIntField(const std::wstring& text, int low, int high, int& value) {
  // Blanks, an optional sign and digits, blanks: nothing else makes an integer.
  std::size_t i = 0;
  auto blank = [&](std::size_t k) { return text[k] == L' ' || text[k] == L'\t'; };
  while (i < text.size() && blank(i)) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  const std::size_t digitsStart = i;
  long long v = 0;
  bool overflow = false;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
    v = v * 10 + (text[i++] - L'0');
    // Once v passes 10^9 it stops growing and overflow is set, so long digit strings cannot
    // overflow long long and are reported as out of range.
    if (v > 1000000000LL) overflow = true, v = 1000000000LL;
  }
  const bool digits = i > digitsStart;
  while (i < text.size() && blank(i)) ++i;
  // Trailing text or no digits at all is a form error, and it is checked before the range.
  if (!digits || i != text.size()) return LoadResString(IDS_ENTER_INTEGER);
  if (negative) v = -v;
  if (overflow || v < low || v > high) {
    std::wstring msg = LoadResString(IDS_ENTER_INTEGER_RANGE);
    // Replaces only the first %1 and the first %2; a message that lacks them is shown unchanged.
    auto put = [&msg](const wchar_t* mark, int n) {
      const std::size_t at = msg.find(mark);
      if (at != std::wstring::npos) msg.replace(at, 2, std::to_wstring(n));
    };
    put(L"%1", low);
    put(L"%2", high);
    return msg;
  }
  value = static_cast<int>(v);
  return {};
}

// Without a document, the document fields fall back to the document defaults, except the cut style
// and the white underlay, which fall back to 0 and false. Lengths are shown in the chosen unit:
// the grid size with two decimals and the join threshold with four.
EditingSheetValues FillEditingSettingsSheet() {
  EditingSheetValues v;
  PMdoc* doc = g_pmdoc;
  v.cutStyle = doc && doc->iCutLineType == kLineNone ? 1 : 0;
  v.mountainStyle = LineStyleRadioIndex(doc ? doc->iYamaLineType : kDocDefaultYamaLineType);
  v.valleyStyle = LineStyleRadioIndex(doc ? doc->iTaniLineType : kDocDefaultTaniLineType);
  v.whiteUnderDashes = doc ? doc->bDrawWhiteBkLine : false;
  v.hideFlatFolds = doc ? doc->bCullEdge : kDocDefaultCullEdge;
  v.flatFoldAngle = std::to_wstring(doc ? doc->iAngleEps : kDocDefaultAngleEps);
  for (int r = 0; r < kShortcutRows; ++r) v.shortcuts[r] = g_editingOnlyOptions.shortcuts[r];
  v.clickSound = bSoundForPick;
  v.zoomWheelInvert = bZoomWheelInvert;
  v.edgeNumberOutside = doc ? doc->bEdgeIdReverse : bInvertEdgeID;
  v.edgeNumberSize = std::to_wstring(doc ? doc->iEdgeNumberFontSize : iEdgeIDfontSizePoint);
  v.flapAlternate = bFlapAlternate;
  v.checkNewVersionAtStart = bCheckNewVersionAtStart;
  v.numberedBackups = g_editingOnlyOptions.numberedBackups;
  v.keepPartCentreOnRotate = g_editingOnlyOptions.keepPartCentreOnRotate;
  v.animateFaceCheck = bUseAnimationForFaceCheck;
  v.gridSize = UnitText("%.2f", dGridSizeMM, iLengthUnitID);
  v.overlapWidth = OverlapWidthText(iVirtualFlapHeightMM, iLengthUnitID);
  v.viewerPath = sViewerPath;
  v.textureSmooth = bTextureSmooth;
  v.mipmapForPrint = bUseMIPMAPforPrint;
  v.hardwareRendering = !bSoftwareRendering;
  v.joinIsolatedEdgesOnOpen = g_editingOnlyOptions.joinIsolatedEdgesOnOpen;
  v.autoJoinNearEdges = g_autoJoinNearEdges;
  v.joinThreshold = UnitText("%.4f", g_autoJoinDistance, iLengthUnitID);
  v.connectOutlines = bConnectOutlineEdgesWhenOutput;
  v.paintFlapWithNeighbour = bPaintFlapWithNeighboringFaceInsteadOfOffsetFill;
  v.flapBaseAngle = std::to_wstring(iMaxFlapBaseAngle);
  v.maxUndo = std::to_wstring(g_editingOnlyOptions.maxUndoCount);
  return v;
}

// The document fields are written only while a document is open and are dropped otherwise. The
// edge-number size and side go to both the globals and the document. The return value follows the
// same smoothing-change rule as ApplySettingsSheet.
int ApplyEditingSettingsSheet(const EditingSheetValues& v) {
  PMdoc* doc = g_pmdoc;
  int angle = 0;
  if (doc) {
    doc->iCutLineType = v.cutStyle == 1 ? kLineNone : kLineSolid;
    doc->iYamaLineType = LineTypeFromRadio(v.mountainStyle, false);
    doc->iTaniLineType = LineTypeFromRadio(v.valleyStyle, true);
    doc->bDrawWhiteBkLine = v.whiteUnderDashes;
    doc->bCullEdge = v.hideFlatFolds;
    // The sheet refuses OK until the field holds such a number; a caller that skipped the
    // check keeps the document's angle.
    if (CheckIntField(v.flatFoldAngle, 0, 180, angle).empty()) doc->iAngleEps = angle;
  }
  for (int r = 0; r < kShortcutRows; ++r) g_editingOnlyOptions.shortcuts[r] = v.shortcuts[r];
  bSoundForPick = v.clickSound;
  bZoomWheelInvert = v.zoomWheelInvert;
  const int size = EdgeNumberSizeFromText(v.edgeNumberSize);
  iEdgeIDfontSizePoint = size;
  bInvertEdgeID = v.edgeNumberOutside;
  if (doc) {
    doc->iEdgeNumberFontSize = size;
    doc->bEdgeIdReverse = v.edgeNumberOutside;
  }
  bFlapAlternate = v.flapAlternate;
  bCheckNewVersionAtStart = v.checkNewVersionAtStart;
  g_editingOnlyOptions.numberedBackups = v.numberedBackups;
  g_editingOnlyOptions.keepPartCentreOnRotate = v.keepPartCentreOnRotate;
  bUseAnimationForFaceCheck = v.animateFaceCheck;
  dGridSizeMM = GridSizeFromText(v.gridSize, iLengthUnitID);
  iVirtualFlapHeightMM = OverlapWidthFromText(v.overlapWidth, iLengthUnitID);
  sViewerPath = v.viewerPath;
  const bool smoothChanged = bTextureSmooth != v.textureSmooth;
  bTextureSmooth = v.textureSmooth;
  bUseMIPMAPforPrint = v.mipmapForPrint;
  g_softwareRenderingNextStart = !v.hardwareRendering;
  if (g_softwareRenderingNextStart != bSoftwareRendering) ShowMessage(IDS_RENDERING_NEXT_START, MB_OK);
  g_editingOnlyOptions.joinIsolatedEdgesOnOpen = v.joinIsolatedEdgesOnOpen;
  g_autoJoinNearEdges = v.autoJoinNearEdges;
  g_autoJoinDistance = JoinThresholdFromText(v.joinThreshold, iLengthUnitID);
  bConnectOutlineEdgesWhenOutput = v.connectOutlines;
  bPaintFlapWithNeighboringFaceInsteadOfOffsetFill = v.paintFlapWithNeighbour;
  int n = 0;
  // n is read only after a check has accepted it, so a failed check cannot leak the earlier
  // field's value.
  if (CheckIntField(v.flapBaseAngle, 45, 90, n).empty()) iMaxFlapBaseAngle = n;
  if (CheckIntField(v.maxUndo, 0, 100, n).empty()) g_editingOnlyOptions.maxUndoCount = n;
  return smoothChanged ? kHintTextureFilter : kHintRedraw;
}

// Values at or below 0, such as the -1 that ends a pattern, give empty texts. ReadDashTexts reads
// an empty text as 0, which ends the pattern again at the same place.
void DashFieldTexts(const double (&pattern)[6], std::wstring (&texts)[6]) {
  for (int i = 0; i < 6; ++i) texts[i] = pattern[i] > 0.0 ? FormatDialogNumber("%.1f", pattern[i]) : std::wstring();
}

// The stem is the name without its folder and last extension, lowered for ASCII A–Z only. substr
// takes at most 8 characters, so a shorter name never matches the prefix.
bool IsViewerProgramName(const std::wstring& path) {
  // By the path's bytes: a name that is not UTF-8 does not convert as wide text.
  const std::wstring stem = FileNameToWide(std::filesystem::path(WideToUtf8(path)).stem().string());
  auto lower = [](std::wstring s) {
    for (wchar_t& c : s)
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return s;
  };
  const std::wstring name = lower(stem);
  return name.substr(0, 8) == L"tavelund" && name != L"tavelund4";
}

// The chooser starts in the folder, and with the file name, of the current path. A cancelled
// chooser returns an empty name, which gives false and leaves path unchanged.
bool ChooseViewerProgram(std::wstring& path) {
  FileChooserRequest request;
  request.save = false;
  request.title = LoadResString(IDS_VIEWER_TITLE);
  request.defaultExtension = L"exe";
  const std::filesystem::path current(WideToUtf8(path));
  request.initialFolder = FileNameToWide(current.parent_path().string());
  request.defaultName = FileNameToWide(current.filename().string());
  // The viewer is an ordinary program file here, usually without an extension, so every file
  // is offered after the ".exe" filter.
  request.filter = L"EXE " + LoadResString(IDS_FILE) + L"(*.exe)|*.exe|" + LoadResString(IDS_FILE) + L"(*)|*||";
  const std::wstring chosen = Ui().ChooseFile(request);
  if (chosen.empty()) return false;
  if (!IsViewerProgramName(chosen)) {
    ShowMessage(IDS_CHOOSE_VIEWER_PROGRAM, MB_OK);
    return false;
  }
  path = chosen;
  return true;
}

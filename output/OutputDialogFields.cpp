/*
 * Moves values between the output dialogs' fields and the program-wide print, cutter-mark,
 * cut-line and paper settings, and checks what each dialog's OK may accept. Each struct is filled
 * by FromGlobals or From, edited as texts and list positions, then written back by StoreToGlobals
 * or StoreTo, which clamp list positions and hold lengths to their ranges. In inch mode, lengths
 * are converted at 25.4 mm to the inch both when shown and when parsed. For the paper dialog,
 * CheckOk must run before StoreTo, as only CheckOk fills the custom size that StoreTo copies.
 */
#include "output/OutputDialogFields.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "core/CPaper.h"
#include "core/Settings.h"
#include "output/OutputOptions.h"
#include "platform/StringTable.h"

namespace {

// Reads the number at the start of the text after any leading white space and ignores the rest, so
// "12mm" gives 12; a text with no number at its start gives 0.
double ParseNumber(const std::wstring& text) {
  wchar_t* end = nullptr;
  const double v = std::wcstod(text.c_str(), &end);
  return end == text.c_str() ? 0.0 : v;
}

// Held to [low, high]; at or below `low` gives low, and a value that does not compare the
// upper bound.
double Hold(double v, double low, double high) {
  // NaN fails every comparison below, so it is caught first.
  if (std::isnan(v)) return high;
  if (v > high) return high;
  if (v <= low) return low;
  return v;
}

std::wstring Format(const wchar_t* format, double v) {
  wchar_t buffer[64];
  std::swprintf(buffer, 64, format, v);
  return buffer;
}

std::wstring LengthText(double mm, bool inch) {
  // Inch texts keep three decimals; millimetres round half up to whole numbers, so 12.5 gives "13"
  // and 12.4 gives "12".
  if (inch) return Format(L"%.3f", mm / 25.4);
  return std::to_wstring(static_cast<long long>(std::trunc(mm + 0.5)));
}

}  // namespace

PrintSettingsFields PrintSettingsFields::FromGlobals() {
  PrintSettingsFields f;
  f.noLines = g_noPrintLines ? 1 : 0;
  f.pageNumbers = bPrintPageNumber ? 1 : 0;
  f.lineWidth = iLineWidthID;
  f.resolution = iResolutionID;
  f.lineMode = bLineAlpha ? 1 : 0;
  // The +0.1 lets a product lying just below a whole number, such as 6.9999, still truncate to 7.
  f.darkness = static_cast<int>(dLineAlphaValue * 10 + 0.1);
  return f;
}

void PrintSettingsFields::StoreToGlobals(const CPaper& paper) const {
  bLineAlpha = lineMode != 0;
  bPrintPageNumber = pageNumbers != 0;
  g_noPrintLines = noLines != 0;
  // Darkness steps 0..10 become 0.0..1.0; list selections out of range, including -1 for none, are
  // clamped to the first or last entry.
  dLineAlphaValue = std::clamp(darkness, 0, 10) * 0.1;
  iLineWidthID = std::clamp(lineWidth, 0, 9);
  iResolutionID = std::clamp(resolution, 0, 3);
  g_defaultPaper.CopyFrom(paper);
  g_defaultMarginSideMM = paper.marginSide;
  g_defaultMarginTopMM = paper.marginTop;
}

CutMarkFields CutMarkFields::FromGlobals(bool inch) {
  CutMarkFields f;
  f.type = cutTomboType >= 0 && cutTomboType <= 2 ? cutTomboType : -1;
  f.size = LengthText(CutTomboSizeMM, inch);
  f.top = LengthText(CutTomboTopMM, inch);
  f.bottom = LengthText(CutTomboButtomMM, inch);
  f.left = LengthText(CutTomboLeftMM, inch);
  f.right = LengthText(CutTomboRightMM, inch);
  return f;
}

void CutMarkFields::StoreToGlobals(bool inch) const {
  const double unit = inch ? 25.4 : 1.0;
  // Texts are parsed in the dialog's unit and turned into millimetres: "0.5" in inch mode gives
  // 12.7 mm, and "2" gives 50.8 mm, which the size then holds to 50.
  auto mm = [unit](const std::wstring& text) { return ParseNumber(text) * unit; };
  // A mark type outside the list (none selected) would print no known mark: off.
  cutTomboType = std::clamp(type, 0, 2);
  CutTomboSizeMM = Hold(mm(size), 1, 50);
  CutTomboTopMM = Hold(mm(top), 1, 500);
  CutTomboButtomMM = Hold(mm(bottom), 1, 500);
  CutTomboLeftMM = Hold(mm(left), 1, 500);
  CutTomboRightMM = Hold(mm(right), 1, 500);
}

ShrinkCheck CheckShrinkPercent(const std::wstring& text) {
  ShrinkCheck check;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  std::size_t j = i;
  if (j < text.size() && (text[j] == L'-' || text[j] == L'+')) ++j;
  const std::size_t digits = j;
  while (j < text.size() && text[j] >= L'0' && text[j] <= L'9') ++j;
  std::size_t k = j;
  while (k < text.size() && (text[k] == L' ' || text[k] == L'\t')) ++k;
  // j == digits means no digit was read; k short of the end means something else follows, so "7.5"
  // fails at the dot.
  if (j == digits || k != text.size() || j - digits > 9) {
    check.message = L"整数を入力してください。";
    return check;
  }
  // wcstol reads the same sign and digits, so "-80" passes the form check and fails here.
  const long v = std::wcstol(text.c_str() + i, nullptr, 10);
  if (v < 50 || v > 100) {
    check.message = L"50 から 100 までの整数を入力してください。";
    return check;
  }
  check.percent = static_cast<int>(v);
  return check;
}

std::vector<std::wstring> CutPageChoices(int pageCount) {
  std::vector<std::wstring> items;
  // A page count of zero or less gives an empty list.
  for (int n = 1; n <= pageCount; ++n) items.push_back(std::to_wstring(n));
  return items;
}

bool CutPageCanConfirm(int pageCount, int selection) {
  return pageCount >= 1 && selection >= 0 && selection < pageCount;
}

std::wstring CheckPaperDialog(const CPaper& paper, bool custom, const std::wstring& widthText,
                              const std::wstring& heightText, bool inch) {
  CPaper result;
  result.CopyFrom(paper);
  if (custom) {
    const double unit = inch ? 25.4 : 1.0;
    const double w = ParseNumber(widthText) * unit, h = ParseNumber(heightText) * unit;
    // The negated comparisons also reject NaN; a text with no number reads as 0 and fails the 50
    // mm minimum.
    if (!(std::min(w, h) >= 50) || !(std::max(w, h) <= 5000)) {
      wchar_t buffer[256];
      // The bounds are shown in the dialog's unit: 50 and 5000 mm become 50/25.4 and 5000/25.4
      // inches.
      if (inch)
        std::swprintf(buffer, 256, LoadResString(382).c_str(), 1.968503937007874, 196.8503937007874);
      else
        std::swprintf(buffer, 256, LoadResString(383).c_str(), 50, 5000);
      return buffer;
    }
    // The size goes into the copy, so the printable-area test uses it while `paper` stays
    // unchanged.
    result.id = kPaperCustom;
    result.customWidth = w;
    result.customHeight = h;
  }
  // Margins that eat the whole sheet would leave nothing to print and nothing to lay out.
  if (!result.HasPrintableArea()) return L"余白が大きすぎます";
  return {};
}

CutLineTypeFields CutLineTypeFields::FromGlobals() {
  CutLineTypeFields f;
  f.cut = bCutCutline_zenta ? 1 : 0;
  f.mountain = bCutMountainLine_zenta ? 1 : 0;
  f.valley = bCutValleyLine_zenta ? 1 : 0;
  f.straight = bSolidCutForFoldline_zenta ? 1 : 0;
  return f;
}

void CutLineTypeFields::StoreToGlobals() const {
  bCutCutline_zenta = cut != 0;
  bCutMountainLine_zenta = mountain != 0;
  bCutValleyLine_zenta = valley != 0;
  bSolidCutForFoldline_zenta = straight != 0;
}

std::wstring CutLineTypeFields::CheckOk() const {
  // The straight-cut choice alone does not count.
  if (cut || mountain || valley) return {};
  return LoadResString(370);
}

namespace {
// Paper ids in the order of the dialog's list; the custom paper last.
constexpr int kPaperListIds[12] = {kPaperA4, kPaperA3, kPaperA2, kPaperA1, kPaperLetter, kPaperLegal,
                                   kPaperB5, kPaperB4, kPaperB3, kPaperB2, kPaperB1, kPaperCustom};
}  // namespace

int PaperIdOfListIndex(int index) {
  // Positions outside the list give A4, the first entry; unknown ids map back to position 0.
  return index >= 0 && index < 12 ? kPaperListIds[index] : kPaperA4;
}

int ListIndexOfPaperId(int id) {
  for (int i = 0; i < 12; ++i)
    if (kPaperListIds[i] == id) return i;
  return 0;
}

std::wstring PaperSizeText(double mm, bool inch) {
  if (inch) return Format(L"%.2f", mm / 25.4);
  // Millimetres are truncated here rather than rounded as in LengthText: 297.9 gives "297".
  return std::to_wstring(static_cast<long long>(std::trunc(mm)));
}

PaperDialogFields PaperDialogFields::From(const CPaper& paper, bool inch) {
  PaperDialogFields f;
  f.orientation = paper.landscape ? 1 : 0;
  f.sideMarginText = std::to_wstring(paper.marginSide);
  f.topMarginText = std::to_wstring(paper.marginTop);
  f.customWidth = paper.customWidth;
  f.customHeight = paper.customHeight;
  f.lineMode = bLineAlpha ? 1 : 0;
  f.darkness = static_cast<int>(dLineAlphaValue * 10 + 0.1);
  f.pageNumbers = bPrintPageNumber ? 1 : 0;
  f.alignmentMarks = bPrintTombo ? 1 : 0;
  f.resolution = iResolutionID;
  f.lineWidth = iLineWidthID;
  // Called last so the size texts follow the paper's own id; an id not in the list shows A4 and
  // its size.
  f.ChoosePaper(ListIndexOfPaperId(paper.id), paper, inch);
  return f;
}

void PaperDialogFields::ChoosePaper(int index, const CPaper& paper, bool inch) {
  paperIndex = index >= 0 && index < 12 ? index : 0;
  const int id = PaperIdOfListIndex(paperIndex);
  double w = paper.customWidth, h = paper.customHeight;
  if (id != kPaperCustom) {
    w = kPaperSizes[id][0];
    h = kPaperSizes[id][1];
  }
  widthText = PaperSizeText(w, inch);
  heightText = PaperSizeText(h, inch);
}

std::wstring PaperDialogFields::CheckOk(const CPaper& paper, bool inch) {
  CPaper result;
  result.CopyFrom(paper);
  result.id = PaperIdOfListIndex(paperIndex);
  result.landscape = orientation;
  const double side = ParseNumber(sideMarginText), top = ParseNumber(topMarginText);
  // Margins are whole millimetres; a negative one would put the pages off the paper.
  if (!(side >= 0) || !(top >= 0) || side > 5000 || top > 5000) return L"余白には0以上の値を指定してください";
  // Margins are truncated to whole millimetres, so "12.7" becomes 12, the same value StoreTo reads
  // again.
  result.marginSide = static_cast<int>(side);
  result.marginTop = static_cast<int>(top);
  const bool custom = SizeEditable();
  // The copy already holds the new id, orientation and margins, so the printable-area test sees
  // the dialog's values.
  const std::wstring message = CheckPaperDialog(result, custom, widthText, heightText, inch);
  if (!message.empty()) return message;
  if (custom) {
    const double unit = inch ? 25.4 : 1.0;
    // The custom size is kept in millimetres only after every check has passed.
    customWidth = ParseNumber(widthText) * unit;
    customHeight = ParseNumber(heightText) * unit;
  }
  return {};
}

void PaperDialogFields::StoreTo(CPaper& paper) const {
  paper.id = PaperIdOfListIndex(paperIndex);
  paper.landscape = orientation ? 1 : 0;
  paper.marginSide = static_cast<int>(ParseNumber(sideMarginText));
  paper.marginTop = static_cast<int>(ParseNumber(topMarginText));
  // A standard paper leaves the paper's custom size as it was.
  if (SizeEditable()) {
    paper.customWidth = customWidth;
    paper.customHeight = customHeight;
  }
  bLineAlpha = lineMode != 0;
  dLineAlphaValue = std::clamp(darkness, 0, 10) * 0.1;
  bPrintPageNumber = pageNumbers != 0;
  bPrintTombo = alignmentMarks != 0;
  iResolutionID = std::clamp(resolution, 0, 3);
  iLineWidthID = std::clamp(lineWidth, 0, 9);
}

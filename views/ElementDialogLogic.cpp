/*
 * Implements the small dialogs' checks and field updates. Each Accept function reads a text with
 * ParseDialogNumber and refuses an out-of-range value with a verdict naming a string-table
 * message; otherwise it returns a default verdict, which is accepted with id 0. The picture-size
 * handlers keep width and height in proportion by rewriting the other text from the one just
 * edited. The remaining functions choose unit labels, trim a name or decide whether a control is
 * usable.
 */
#include "views/ElementDialogLogic.h"

#include <algorithm>

#include "platform/DialogNumber.h"
#include "platform/StringTable.h"

namespace {

// The accepted case needs no helper: the default-constructed verdict, returned as {}, is accepted
// with message 0.
DialogVerdict Refuse(unsigned id) { return DialogVerdict{false, id}; }

}  // namespace

const std::vector<std::wstring>& TextSizeChoices() {
  static const std::vector<std::wstring> choices = {L"8",  L"10", L"12", L"14", L"16",
                                                    L"24", L"32", L"48", L"64", L"72"};
  return choices;
}

std::wstring TextSpacingUnitLabel(int lengthUnitId) { return lengthUnitId == 1 ? L"pt" : L"mm"; }

DialogVerdict AcceptTextInput(TextInputFields& fields, const std::vector<std::wstring>& fontNames) {
  // An integer reading: "12.7" is 12, as a typed size is whole points.
  const double size = ParseDialogNumber(fields.sizeText);
  // The test is negated so that a NaN reading fails it as well and is refused.
  if (!(size >= 5.0 && size < 101.0)) return Refuse(kMsgFontSizeRange);
  if (std::find(fontNames.begin(), fontNames.end(), fields.fontName) == fontNames.end())
    fields.fontName = LoadResString(kStrFallbackFontName);
  return {};
}

std::wstring LengthUnitLabel(int lengthUnitId) { return lengthUnitId == 1 ? L"in" : L"mm"; }

void ImageSizeWidthChanged(ImageSizeFields& fields) {
  if (!fields.keepRatio || fields.sourceWidth <= 0 || fields.sourceHeight <= 0) return;
  fields.placedWidth = ParseDialogNumber(fields.widthText);
  // Height is sourceHeight times width over sourceWidth: a 400 by 300 picture given width 80 gets
  // height 60, written back with two decimals.
  fields.placedHeight =
      static_cast<double>(fields.sourceHeight) * fields.placedWidth / fields.sourceWidth;
  fields.heightText = FormatDialogNumber("%.2f", fields.placedHeight);
}

void ImageSizeHeightChanged(ImageSizeFields& fields) {
  if (!fields.keepRatio || fields.sourceWidth <= 0 || fields.sourceHeight <= 0) return;
  fields.placedHeight = ParseDialogNumber(fields.heightText);
  fields.placedWidth =
      static_cast<double>(fields.sourceWidth) * fields.placedHeight / fields.sourceHeight;
  fields.widthText = FormatDialogNumber("%.2f", fields.placedWidth);
}

bool ReadImageSize(const ImageSizeFields& fields, double* width, double* height) {
  const double w = ParseDialogNumber(fields.widthText);
  const double h = ParseDialogNumber(fields.heightText);
  // Negated tests, so a NaN reading counts as not above 0 and nothing is written to the outputs.
  if (!(w > 0.0) || !(h > 0.0)) return false;
  *width = w;
  *height = h;
  return true;
}

std::wstring LimitObjectName(const std::wstring& name) {
  // A 33-character name keeps its first 32 characters; shorter names come back unchanged.
  return name.size() <= kObjectNameMax ? name : name.substr(0, kObjectNameMax);
}

DialogVerdict AcceptMergeDistance(const std::wstring& text, double* distance) {
  const double d = ParseDialogNumber(text);
  // Both ends are inclusive, so 0 and 10 are accepted; a NaN reading fails the negated test.
  if (!(d >= 0.0 && d <= 10.0)) return Refuse(kMsgMergeDistanceRange);
  *distance = d;
  return {};
}

bool StraightFoldsEnabled(const CutLineChoice& choice) { return choice.mountain || choice.valley; }

DialogVerdict AcceptCutLineChoice(const CutLineChoice& choice) {
  // The straight-fold box does not count as a line kind: with only straightFolds set, the choice
  // is refused.
  if (!choice.cutLines && !choice.mountain && !choice.valley) return Refuse(kMsgCutLineNoneChosen);
  return {};
}

bool ReuseTextsEnabled(int textElementCount) { return textElementCount > 0; }

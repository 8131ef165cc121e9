#pragma once
// What the small input dialogs decide, without the toolkit: the text-element dialog, the
// picture-size dialog, the rename dialog, the near-edge joining distance, the cutter's line
// choice and the question before a pattern is discarded. The dialog windows copy their controls
// into these structures, call the checks and show the message a refusal names.

#include <string>
#include <vector>

#include "core/ColorTable.h"

// A check that keeps the dialog open names the message to show (a string-table id).
struct DialogVerdict {
  bool accepted = true;
  unsigned messageId = 0;  // 0 when accepted
};

// The text-element dialog.
struct TextInputFields {
  std::wstring text;          // lines joined with "\r\n"
  std::wstring fontName;
  std::wstring sizeText;      // points
  std::wstring lineSpacingText;
  COLORREF color = 0;
};
constexpr unsigned kMsgFontSizeRange = 120;
constexpr unsigned kStrFallbackFontName = 158;
// The choices of the size combo.
const std::vector<std::wstring>& TextSizeChoices();
// The unit label beside the line spacing: "pt" in inch mode, else "mm".
std::wstring TextSpacingUnitLabel(int lengthUnitId);
// OK: a size outside 5..100 (a text that is no number reads 0) is refused with message 120.
// When accepted, a font name that is not exactly one of `fontNames` becomes the fallback font.
DialogVerdict AcceptTextInput(TextInputFields& fields, const std::vector<std::wstring>& fontNames);

// The picture-size dialog.
struct ImageSizeFields {
  int sourceWidth = 0, sourceHeight = 0;  // pixels
  double placedWidth = 0.0, placedHeight = 0.0;
  bool keepRatio = true;
  std::wstring widthText, heightText;  // at most kImageSizeTextMax characters each
};
constexpr std::size_t kImageSizeTextMax = 10;
// "in" in inch mode, else "mm".
std::wstring LengthUnitLabel(int lengthUnitId);
// The width text changed (or the keep-ratio box was clicked): with keep-ratio the height follows
// the picture's proportions, written "%.2f". A picture without pixels changes nothing.
void ImageSizeWidthChanged(ImageSizeFields& fields);
// The height text changed: the width follows.
void ImageSizeHeightChanged(ImageSizeFields& fields);
// The sizes the caller places: both texts as numbers. Refused (false) when either is not above
// 0, so no picture of no size (or of a size that is no number) is placed.
bool ReadImageSize(const ImageSizeFields& fields, double* width, double* height);

// The rename dialog keeps at most 32 characters.
constexpr std::size_t kObjectNameMax = 32;
std::wstring LimitObjectName(const std::wstring& name);

// The near-edge joining distance: 0..10 (mm), else message 313. A text that is no number is 0.
constexpr unsigned kMsgMergeDistanceRange = 313;
DialogVerdict AcceptMergeDistance(const std::wstring& text, double* distance);

// The cutter's line choice.
struct CutLineChoice {
  bool cutLines = true;
  bool mountain = false;
  bool straightFolds = false;
  bool valley = false;
};
constexpr unsigned kMsgCutLineNoneChosen = 370;
// The straight-fold box is usable only while a fold kind is cut.
bool StraightFoldsEnabled(const CutLineChoice& choice);
// OK: at least one line kind must be chosen, else message 370.
DialogVerdict AcceptCutLineChoice(const CutLineChoice& choice);

// The question before a pattern is discarded: both boxes start ticked; reusing the texts is
// offered only when the pattern has a text element.
struct UnfoldUndoChoice {
  bool reuseTexts = true;
  bool carryCuts = true;
};
bool ReuseTextsEnabled(int textElementCount);

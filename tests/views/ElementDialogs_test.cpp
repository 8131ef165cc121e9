/*
 * Tests the window-free logic behind the element dialogs: text input, image size, merge distance,
 * object name, cut lines and the unfold-undo choice. Each function takes a plain fields struct or
 * text and either returns a DialogVerdict with a message id or rewrites the fields in place.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "views/ElementDialogLogic.h"

namespace {

// Sizes 5 to 100 pass while 4 and 101 fail, yet 100.9 passes and " 12pt" passes despite its
// leading space and trailing unit; nan, inf, negatives and letters all give kMsgFontSizeRange.
TEST(TextInputDialog, SizeRangeAndFontFallback) {
  const std::vector<std::wstring> fonts = {L"Noto Sans CJK JP", L"DejaVu Sans"};
  struct Case {
    const wchar_t* size;
    bool accepted;
  } cases[] = {{L"4", false},   {L"5", true},   {L"100", true}, {L"101", false},
               {L"abc", false}, {L"nan", false}, {L"inf", false}, {L"100.9", true},
               {L"-7", false},  {L" 12pt", true}};
  for (const Case& c : cases) {
    TextInputFields f;
    f.sizeText = c.size;
    f.fontName = L"DejaVu Sans";
    const DialogVerdict v = AcceptTextInput(f, fonts);
    EXPECT_EQ(v.accepted, c.accepted) << c.size;
    EXPECT_EQ(v.messageId, c.accepted ? 0u : kMsgFontSizeRange) << c.size;
    EXPECT_EQ(f.fontName, L"DejaVu Sans") << "a known font stays: " << c.size;
  }
  // A font name not found exactly in the list is swapped for the fallback font; the size alone
  // decides acceptance.
  TextInputFields typed;
  typed.sizeText = L"12";
  typed.fontName = L"dejavu sans";  // compared exactly, case included
  ASSERT_TRUE(AcceptTextInput(typed, fonts).accepted);
  EXPECT_EQ(typed.fontName, L"ＭＳ ゴシック");
  EXPECT_EQ(TextSpacingUnitLabel(1), L"pt");
  EXPECT_EQ(TextSpacingUnitLabel(0), L"mm");
  EXPECT_EQ(TextSizeChoices().size(), 10u);
}

// Width 80 of a 400-wide source is a factor of 0.2, so height becomes 300 × 0.2 = 60, written with
// two decimals; then 30 of 300 gives width 40.
TEST(ImageSizeDialog, KeepRatioFollowsEitherText) {
  ImageSizeFields f;
  f.sourceWidth = 400;
  f.sourceHeight = 300;
  f.keepRatio = true;
  f.widthText = L"80";
  ImageSizeWidthChanged(f);
  EXPECT_EQ(f.heightText, L"60.00");
  f.heightText = L"30";
  ImageSizeHeightChanged(f);
  EXPECT_EQ(f.widthText, L"40.00");

  // Without keep-ratio the other text stays as typed.
  f.keepRatio = false;
  f.widthText = L"100";
  ImageSizeWidthChanged(f);
  EXPECT_EQ(f.heightText, L"30");
  EXPECT_EQ(LengthUnitLabel(1), L"in");
  EXPECT_EQ(LengthUnitLabel(0), L"mm");
}

TEST(ImageSizeDialog, PictureWithoutPixelsChangesNothingAndNoSizeIsRefused) {
  ImageSizeFields f;
  f.sourceWidth = 0;
  f.sourceHeight = 300;
  f.widthText = L"80";
  f.heightText = L"7";
  ImageSizeWidthChanged(f);  // would divide by zero
  EXPECT_EQ(f.heightText, L"7");

  // Only positive numbers pass, down to 0.01; on refusal both outputs keep the caller's -1.
  struct Case {
    const wchar_t* w;
    const wchar_t* h;
    bool ok;
  } cases[] = {{L"10", L"20", true}, {L"0", L"20", false}, {L"10", L"-1", false},
               {L"nan", L"20", false}, {L"x", L"y", false}, {L"0.01", L"0.01", true}};
  for (const Case& c : cases) {
    ImageSizeFields s;
    s.widthText = c.w;
    s.heightText = c.h;
    double w = -1, h = -1;
    EXPECT_EQ(ReadImageSize(s, &w, &h), c.ok) << c.w << " x " << c.h;
    if (c.ok) {
      EXPECT_GT(w, 0.0);
    } else {
      EXPECT_EQ(w, -1.0) << "nothing written on refusal";
    }
  }
}

// Accepted values run from 0 to 10, so 10.5 fails; text that is not a number, such as abc or nan,
// reads as 0 and passes, and each refusal reports kMsgMergeDistanceRange.
TEST(InputDialogs, MergeDistanceNameAndCutLines) {
  struct Case {
    const wchar_t* text;
    bool ok;
    double value;
  } cases[] = {{L"10", true, 10.0}, {L"10.5", false, 0}, {L"-1", false, 0},
               {L"0", true, 0.0},   {L"abc", true, 0.0}, {L"nan", true, 0.0}, {L"2.5", true, 2.5}};
  for (const Case& c : cases) {
    double d = -99;
    const DialogVerdict v = AcceptMergeDistance(c.text, &d);
    EXPECT_EQ(v.accepted, c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(d, c.value) << c.text;
    } else {
      EXPECT_EQ(v.messageId, kMsgMergeDistanceRange);
    }
  }

  EXPECT_EQ(LimitObjectName(std::wstring(40, L'あ')).size(), kObjectNameMax);
  EXPECT_EQ(LimitObjectName(L"body"), L"body");

  // Straight folds stay off when no flag or only the first is set and turn on when the last two
  // are set; an empty choice is refused.
  CutLineChoice none{false, false, false, false};
  EXPECT_EQ(AcceptCutLineChoice(none).messageId, kMsgCutLineNoneChosen);
  EXPECT_FALSE(StraightFoldsEnabled(none));
  CutLineChoice valleyOnly{false, false, true, true};
  EXPECT_TRUE(AcceptCutLineChoice(valleyOnly).accepted);
  EXPECT_TRUE(StraightFoldsEnabled(valleyOnly));
  CutLineChoice cutOnly{true, false, false, false};
  EXPECT_TRUE(AcceptCutLineChoice(cutOnly).accepted);
  EXPECT_FALSE(StraightFoldsEnabled(cutOnly));

  UnfoldUndoChoice u;
  EXPECT_TRUE(u.reuseTexts && u.carryCuts);
  EXPECT_FALSE(ReuseTextsEnabled(0));
  EXPECT_TRUE(ReuseTextsEnabled(1));
}

}  // namespace

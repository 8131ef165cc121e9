/*
 * Tests the plain field structs behind the print, cut mark, cut line, shrink, cut page and paper
 * dialogs. FromGlobals or From fill fields from the settings and paper, StoreToGlobals or StoreTo
 * write them back with clamping, and CheckOk returns an empty string when the entries may be
 * accepted or the message to show otherwise. Since these functions read and write global settings,
 * each test that touches them holds a SettingsGuard.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/CPaper.h"
#include "core/Settings.h"
#include "output/OutputDialogFields.h"
#include "output/OutputOptions.h"

namespace {

// Resets the settings to their defaults on entry and again on exit, so values set by one test
// never reach the next.
struct SettingsGuard {
  SettingsGuard() { SetSettingsToDefaults(); }
  ~SettingsGuard() {
    SetSettingsToDefaults();
    g_noPrintLines = false;
    // The print settings' OK changes the margins new papers take: back to the start values,
    // before the default paper is made again with them.
    g_defaultMarginSideMM = g_defaultMarginTopMM = 15;
    g_defaultPaper = CPaper();
  }
};

TEST(PrintSettingsFields, ShownStoredAndClamped) {
  SettingsGuard guard;
  dLineAlphaValue = 0.7;
  bLineAlpha = true;
  // Line alpha 0.7 is shown as darkness 7, and the alpha flag being set selects line mode 1.
  PrintSettingsFields f = PrintSettingsFields::FromGlobals();
  EXPECT_EQ(f.darkness, 7);
  EXPECT_EQ(f.lineMode, 1);
  struct Case {
    int lineWidth, resolution, wantWidth, wantResolution;
  };
  // Line width is held to 0..9 and resolution to 0..3: 12 becomes 9, 5 becomes 3, −1 becomes 0,
  // and values inside the range stay.
  const Case cases[] = {{12, 5, 9, 3}, {-1, -1, 0, 0}, {4, 2, 4, 2}};
  CPaper paper;
  paper.id = kPaperA3;
  paper.marginSide = 7;
  paper.marginTop = 9;
  for (const Case& c : cases) {
    f.lineWidth = c.lineWidth;
    f.resolution = c.resolution;
    // Each store also makes this paper, with its margins, the default for new documents.
    f.StoreToGlobals(paper);
    EXPECT_EQ(iLineWidthID, c.wantWidth);
    EXPECT_EQ(iResolutionID, c.wantResolution);
  }
  EXPECT_NEAR(dLineAlphaValue, 0.7, 1e-12);
  // The paper becomes the default for new documents even without other changes.
  EXPECT_EQ(g_defaultPaper.id, kPaperA3);
  EXPECT_EQ(g_defaultMarginSideMM, 7);
  EXPECT_EQ(g_defaultMarginTopMM, 9);
}

TEST(PrintSettingsFields, Enabling) {
  struct Case {
    int noLines, lineMode;
    bool darkness, choices;
  };
  // Darkness is usable only with lines printed and line mode 1; the other line choices need only
  // lines printed.
  const Case cases[] = {{1, 1, false, false}, {0, 0, false, true}, {0, 1, true, true}, {1, 0, false, false}};
  for (const Case& c : cases) {
    PrintSettingsFields f;
    f.noLines = c.noLines;
    f.lineMode = c.lineMode;
    EXPECT_EQ(f.DarknessEnabled(), c.darkness);
    EXPECT_EQ(f.LineChoicesEnabled(), c.choices);
  }
}

TEST(CutMarkFields, TextsAndClamps) {
  SettingsGuard guard;
  CutTomboSizeMM = 20;
  CutTomboLeftMM = 15.9;
  // A 20 mm size shown in inches is 20 / 25.4 = 0.7874, written with three decimals; millimetres
  // are rounded to whole numbers, so 15.9 shows as 16.
  EXPECT_EQ(CutMarkFields::FromGlobals(true).size, L"0.787");
  EXPECT_EQ(CutMarkFields::FromGlobals(false).left, L"16");

  struct Case {
    const wchar_t* text;
    bool inch;
    double size, distance;
  };
  // Sizes are held to 1..50 mm and distances to 1..500 mm. Zero, negatives, empty text and
  // non-numbers all become 1, while "nan" ends at the upper bounds; inch entries are multiplied by
  // 25.4, so 0.5 in becomes 12.7 mm.
  const Case cases[] = {
      {L"0", false, 1, 1},       {L"-3", false, 1, 1},    {L"80", false, 50, 80},  {L"600", false, 50, 500},
      {L"abc", false, 1, 1},     {L"0.5", true, 12.7, 12.7}, {L"0.787", true, 0.787 * 25.4, 0.787 * 25.4},
      {L"nan", false, 50, 500},  {L"", false, 1, 1},
  };
  for (const Case& c : cases) {
    CutMarkFields f;
    f.type = 1;
    f.size = f.top = f.bottom = f.left = f.right = c.text;
    f.StoreToGlobals(c.inch);
    EXPECT_NEAR(CutTomboSizeMM, c.size, 1e-9) << c.text;
    EXPECT_NEAR(CutTomboTopMM, c.distance, 1e-9) << c.text;
    EXPECT_NEAR(CutTomboButtomMM, c.distance, 1e-9) << c.text;
    EXPECT_NEAR(CutTomboLeftMM, c.distance, 1e-9) << c.text;
    EXPECT_NEAR(CutTomboRightMM, c.distance, 1e-9) << c.text;
  }
  // The type is held to the list on OK.
  for (auto [type, want] : {std::pair{-1, 0}, {3, 2}, {2, 2}, {0, 0}}) {
    // Each pass starts from the settings so that only the type differs; types are held to 0..2.
    CutMarkFields f = CutMarkFields::FromGlobals(false);
    f.type = type;
    f.StoreToGlobals(false);
    EXPECT_EQ(cutTomboType, want) << type;
  }
  // A stored type outside the list is shown as −1, with no entry selected.
  cutTomboType = 7;
  EXPECT_EQ(CutMarkFields::FromGlobals(false).type, -1);
}

TEST(ShrinkPercent, Checks) {
  struct Case {
    const wchar_t* text;
    int percent;  // 0: refused
  };
  // Accepted percentages lie in 50..100 after surrounding spaces are dropped; trailing letters and
  // numbers too large for an int are refused, and only a refusal carries a message.
  const Case cases[] = {{L"80", 80}, {L"50", 50}, {L"100", 100}, {L" 75 ", 75}, {L"49", 0},
                        {L"101", 0}, {L"", 0},    {L"8x", 0},    {L"99999999999", 0}};
  for (const Case& c : cases) {
    const ShrinkCheck check = CheckShrinkPercent(c.text);
    EXPECT_EQ(check.percent.value_or(0), c.percent) << c.text;
    EXPECT_EQ(check.message.empty(), c.percent != 0) << c.text;
  }
}

TEST(CutPage, ChoicesAndConfirm) {
  // One choice per page, numbered from 1.
  EXPECT_TRUE(CutPageChoices(0).empty());
  EXPECT_EQ(CutPageChoices(3), (std::vector<std::wstring>{L"1", L"2", L"3"}));
  // Confirming needs at least one page and a selected index in 0..count−1.
  EXPECT_FALSE(CutPageCanConfirm(0, 0));
  EXPECT_FALSE(CutPageCanConfirm(0, -1));
  EXPECT_FALSE(CutPageCanConfirm(3, -1));
  EXPECT_FALSE(CutPageCanConfirm(3, 3));
  EXPECT_TRUE(CutPageCanConfirm(3, 2));
}

TEST(PaperDialog, CustomSizeAndMargins) {
  CPaper paper;
  // The third argument marks a custom size and the last one inch entry: 2 in is 50.8 mm and
  // passes, 1.9 in is 48.26 mm and is refused with the range given in inches.
  EXPECT_EQ(CheckPaperDialog(paper, true, L"2", L"10", true), L"");
  EXPECT_NE(CheckPaperDialog(paper, true, L"1.9", L"10", true), L"");
  EXPECT_EQ(CheckPaperDialog(paper, true, L"1.9", L"10", true), L"用紙サイズには (1.97in - 196.85in) の値を指定してください");
  EXPECT_NE(CheckPaperDialog(paper, true, L"49", L"100", false), L"");
  EXPECT_NE(CheckPaperDialog(paper, true, L"100", L"5001", false), L"");
  EXPECT_NE(CheckPaperDialog(paper, true, L"x", L"100", false), L"");
  EXPECT_EQ(CheckPaperDialog(paper, false, L"", L"", false), L"");
  // Margins of 105 mm on A4 leave no printable width.
  paper.marginSide = 105;
  // 105 mm on each side of the 210 mm A4 width leaves no printable width.
  EXPECT_NE(CheckPaperDialog(paper, false, L"", L"", false), L"");
  paper.marginSide = 15;
  paper.marginTop = 140;
  // 140 mm at the top and bottom of 297 mm still leaves 17 mm, so it passes.
  EXPECT_EQ(CheckPaperDialog(paper, false, L"", L"", false), L"");
}


TEST(CutLineTypeFields, StraightChoiceFollowsFoldsAndOkNeedsALineKind) {
  SettingsGuard guard;
  struct Case {
    int cut, mountain, valley;
    bool straightEnabled, ok;
  };
  // The straight choice needs a mountain or valley line; OK needs any one of the three kinds.
  const Case cases[] = {{0, 0, 0, false, false}, {1, 0, 0, false, true}, {0, 1, 0, true, true},
                        {0, 0, 1, true, true},   {1, 1, 1, true, true}};
  for (const Case& c : cases) {
    CutLineTypeFields f;
    f.cut = c.cut;
    f.mountain = c.mountain;
    f.valley = c.valley;
    f.straight = 1;  // kept as set whether usable or not
    EXPECT_EQ(f.StraightEnabled(), c.straightEnabled) << c.cut << c.mountain << c.valley;
    EXPECT_EQ(f.CheckOk(), c.ok ? L"" : L"少なくともどちらか一方は選択してください。") << c.cut << c.mountain << c.valley;
  }
  // Through the settings and back.
  bCutCutline_zenta = false;
  bCutMountainLine_zenta = true;
  bCutValleyLine_zenta = false;
  bSolidCutForFoldline_zenta = true;
  CutLineTypeFields f = CutLineTypeFields::FromGlobals();
  EXPECT_EQ(f.cut, 0);
  EXPECT_EQ(f.mountain, 1);
  EXPECT_EQ(f.straight, 1);
  f.cut = 2;  // any non-zero value is set
  f.mountain = 0;
  f.valley = 1;
  f.straight = 0;
  // Any non-zero field is stored as true and zero as false, including the straight choice.
  f.StoreToGlobals();
  EXPECT_TRUE(bCutCutline_zenta);
  EXPECT_FALSE(bCutMountainLine_zenta);
  EXPECT_TRUE(bCutValleyLine_zenta);
  EXPECT_FALSE(bSolidCutForFoldline_zenta);
}

TEST(PaperDialogFields, ListPositionsAndSizesShown) {
  // The list order differs from the id order: Letter and legal come before the B sizes.
  const int ids[12] = {kPaperA4, kPaperA3, kPaperA2, kPaperA1, kPaperLetter, kPaperLegal,
                       kPaperB5, kPaperB4, kPaperB3, kPaperB2, kPaperB1, kPaperCustom};
  // List index and paper id convert both ways for all 12 entries.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(PaperIdOfListIndex(i), ids[i]) << i;
    EXPECT_EQ(ListIndexOfPaperId(ids[i]), i) << i;
  }
  // An index or id outside the list falls back to A4 and its list position 0.
  EXPECT_EQ(PaperIdOfListIndex(-1), kPaperA4);
  EXPECT_EQ(ListIndexOfPaperId(42), 0);

  CPaper paper;
  paper.customWidth = 123.7;
  paper.customHeight = 456;
  PaperDialogFields f;
  // Millimetres are cut to whole numbers, not rounded: 215.9 shows as 215, and the custom 123.7
  // later as 123.
  f.ChoosePaper(4, paper, false);  // Letter, 215.9 x 279.4 mm shown as whole millimetres
  EXPECT_EQ(f.widthText, L"215");
  EXPECT_EQ(f.heightText, L"279");
  EXPECT_FALSE(f.SizeEditable());
  // Inches are rounded to two places: 210 / 25.4 = 8.268 shows as 8.27.
  f.ChoosePaper(0, paper, true);  // A4 in inches
  EXPECT_EQ(f.widthText, L"8.27");
  EXPECT_EQ(f.heightText, L"11.69");
  f.ChoosePaper(PaperDialogFields::kCustomIndex, paper, false);
  EXPECT_EQ(f.widthText, L"123");
  EXPECT_EQ(f.heightText, L"456");
  EXPECT_TRUE(f.SizeEditable());
}

TEST(PaperDialogFields, FilledFromThePaperAndSettingsAndStoredBack) {
  SettingsGuard guard;
  bLineAlpha = true;
  dLineAlphaValue = 0.7;
  bPrintTombo = true;
  iResolutionID = 2;
  iLineWidthID = 4;
  CPaper paper;
  paper.id = kPaperB4;
  paper.landscape = 1;
  paper.marginSide = 12;
  paper.marginTop = 8;
  // B4 sits at list position 7; the side and top margins are shown as whole millimetres.
  PaperDialogFields f = PaperDialogFields::From(paper, false);
  EXPECT_EQ(f.paperIndex, 7);
  EXPECT_EQ(f.orientation, 1);
  EXPECT_EQ(f.widthText, L"257");  // the portrait size, whatever the orientation
  EXPECT_EQ(f.sideMarginText, L"12");
  EXPECT_EQ(f.topMarginText, L"8");
  EXPECT_EQ(f.lineMode, 1);
  EXPECT_EQ(f.darkness, 7);
  EXPECT_EQ(f.alignmentMarks, 1);
  EXPECT_EQ(f.resolution, 2);
  EXPECT_EQ(f.lineWidth, 4);

  // A custom paper of 300 x 400 mm, portrait, margins 20 and 25; lines as vectors.
  f.paperIndex = PaperDialogFields::kCustomIndex;
  f.widthText = L"300";
  f.heightText = L"400";
  f.orientation = 0;
  f.sideMarginText = L"20";
  f.topMarginText = L"25.9";
  f.lineMode = 0;
  f.alignmentMarks = 0;
  f.resolution = 9;  // held to 0..3
  ASSERT_EQ(f.CheckOk(paper, false), L"");
  // The top margin of 25.9 is stored as 25, cut like the shown sizes; line mode 0 clears the line
  // alpha flag and alignment marks 0 clear the mark printing flag.
  f.StoreTo(paper);
  EXPECT_EQ(paper.id, kPaperCustom);
  EXPECT_EQ(paper.landscape, 0);
  EXPECT_DOUBLE_EQ(paper.customWidth, 300);
  EXPECT_DOUBLE_EQ(paper.customHeight, 400);
  EXPECT_EQ(paper.marginSide, 20);
  EXPECT_EQ(paper.marginTop, 25);
  EXPECT_FALSE(bLineAlpha);
  EXPECT_FALSE(bPrintTombo);
  EXPECT_EQ(iResolutionID, 3);
}

TEST(PaperDialogFields, OkRefusals) {
  CPaper paper;  // A4
  struct Case {
    int index;
    const wchar_t *width, *height, *side, *top;
    bool inch;
    bool ok;
  };
  // Margins apply to both sides, so a side margin of 105 mm uses up A4's 210 mm and a top margin
  // of 149 mm exceeds its 297 mm; custom sizes take the same checks, so 60 mm with 30 mm margins
  // leaves nothing.
  const Case cases[] = {
      {0, L"", L"", L"15", L"15", false, true},
      {0, L"", L"", L"105", L"15", false, false},   // no printable width left
      {0, L"", L"", L"15", L"149", false, false},   // nor height
      {0, L"", L"", L"-1", L"15", false, false},    // off the paper
      {0, L"", L"", L"x", L"15", false, true},      // not a number reads as 0
      {11, L"1.9", L"10", L"0", L"0", true, false}, // 48.26 mm
      {11, L"2", L"10", L"0", L"0", true, true},    // 50.8 mm
      {11, L"60", L"5001", L"0", L"0", false, false},
      {11, L"60", L"100", L"30", L"0", false, false},  // custom width 60 with 30 mm margins
  };
  // Only whether a message comes back is checked, not its wording.
  for (const Case& c : cases) {
    PaperDialogFields f;
    f.paperIndex = c.index;
    f.widthText = c.width;
    f.heightText = c.height;
    f.sideMarginText = c.side;
    f.topMarginText = c.top;
    EXPECT_EQ(f.CheckOk(paper, c.inch).empty(), c.ok) << c.index << " " << c.side << " " << c.width;
  }
}

}  // namespace

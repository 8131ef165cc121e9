#include <gtest/gtest.h>

#include <cmath>

#include "core/CPaper.h"
#include "core/Settings.h"
#include "output/OutputDialogFields.h"
#include "output/OutputOptions.h"

namespace {

struct SettingsGuard {
  SettingsGuard() { SetSettingsToDefaults(); }
  ~SettingsGuard() {
    SetSettingsToDefaults();
    g_noPrintLines = false;
    g_defaultPaper = CPaper();
  }
};

TEST(PrintSettingsFields, ShownStoredAndClamped) {
  SettingsGuard guard;
  dLineAlphaValue = 0.7;
  bLineAlpha = true;
  PrintSettingsFields f = PrintSettingsFields::FromGlobals();
  EXPECT_EQ(f.darkness, 7);
  EXPECT_EQ(f.lineMode, 1);
  struct Case {
    int lineWidth, resolution, wantWidth, wantResolution;
  };
  const Case cases[] = {{12, 5, 9, 3}, {-1, -1, 0, 0}, {4, 2, 4, 2}};
  CPaper paper;
  paper.id = kPaperA3;
  paper.marginSide = 7;
  paper.marginTop = 9;
  for (const Case& c : cases) {
    f.lineWidth = c.lineWidth;
    f.resolution = c.resolution;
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
  EXPECT_EQ(CutMarkFields::FromGlobals(true).size, L"0.787");
  EXPECT_EQ(CutMarkFields::FromGlobals(false).left, L"16");

  struct Case {
    const wchar_t* text;
    bool inch;
    double size, distance;
  };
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
    CutMarkFields f = CutMarkFields::FromGlobals(false);
    f.type = type;
    f.StoreToGlobals(false);
    EXPECT_EQ(cutTomboType, want) << type;
  }
  cutTomboType = 7;
  EXPECT_EQ(CutMarkFields::FromGlobals(false).type, -1);
}

TEST(ShrinkPercent, Checks) {
  struct Case {
    const wchar_t* text;
    int percent;  // 0: refused
  };
  const Case cases[] = {{L"80", 80}, {L"50", 50}, {L"100", 100}, {L" 75 ", 75}, {L"49", 0},
                        {L"101", 0}, {L"", 0},    {L"8x", 0},    {L"99999999999", 0}};
  for (const Case& c : cases) {
    const ShrinkCheck check = CheckShrinkPercent(c.text);
    EXPECT_EQ(check.percent.value_or(0), c.percent) << c.text;
    EXPECT_EQ(check.message.empty(), c.percent != 0) << c.text;
  }
}

TEST(CutPage, ChoicesAndConfirm) {
  EXPECT_TRUE(CutPageChoices(0).empty());
  EXPECT_EQ(CutPageChoices(3), (std::vector<std::wstring>{L"1", L"2", L"3"}));
  EXPECT_FALSE(CutPageCanConfirm(0, 0));
  EXPECT_FALSE(CutPageCanConfirm(0, -1));
  EXPECT_FALSE(CutPageCanConfirm(3, -1));
  EXPECT_FALSE(CutPageCanConfirm(3, 3));
  EXPECT_TRUE(CutPageCanConfirm(3, 2));
}

TEST(PaperDialog, CustomSizeAndMargins) {
  CPaper paper;
  EXPECT_EQ(CheckPaperDialog(paper, true, L"2", L"10", true), L"");
  EXPECT_NE(CheckPaperDialog(paper, true, L"1.9", L"10", true), L"");
  EXPECT_EQ(CheckPaperDialog(paper, true, L"1.9", L"10", true), L"用紙サイズには (1.97in - 196.85in) の値を指定してください");
  EXPECT_NE(CheckPaperDialog(paper, true, L"49", L"100", false), L"");
  EXPECT_NE(CheckPaperDialog(paper, true, L"100", L"5001", false), L"");
  EXPECT_NE(CheckPaperDialog(paper, true, L"x", L"100", false), L"");
  EXPECT_EQ(CheckPaperDialog(paper, false, L"", L"", false), L"");
  // Margins of 105 mm on A4 leave no printable width.
  paper.marginSide = 105;
  EXPECT_NE(CheckPaperDialog(paper, false, L"", L"", false), L"");
  paper.marginSide = 15;
  paper.marginTop = 140;
  EXPECT_EQ(CheckPaperDialog(paper, false, L"", L"", false), L"");
}

}  // namespace

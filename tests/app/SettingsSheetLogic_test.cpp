// The settings sheet's write-back: the edge-number size and overlap-paint width limits, the
// inch unit, the rendering-mode message and the hint; the dash editor's rounding and checks.

#include <gtest/gtest.h>

#include "app/SettingsSheetLogic.h"
#include "core/Settings.h"
#include "platform/StringTable.h"
#include "support/UiRecorder.h"

namespace {

// Each text becomes a size held to 4..50. Empty, non-numeric or negative text gives 4. Values far
// outside the int range on either side still land at the nearest end: "4294967300" gives 50 and
// "-4294967290" gives 4.
TEST(SettingsSheetLogic, EdgeNumberSizeIsHeldTo4Through50) {
  const std::pair<const wchar_t*, int> cases[] = {
      {L"3", 4},          {L"60", 50},          {L"abc", 4},           {L"12", 12},
      {L"", 4},           {L"-7", 4},           {L"99999999999999", 50}, {L"4", 4},
      {L"50", 50},        {L"-2147483649", 4},  {L"2147483648", 50},   {L"4294967300", 50},
      {L"-4294967290", 4}, {L"-99999999999999999999999", 4}, {L"99999999999999999999999", 50}};
  // The expected size is streamed so that a failure names its case; the wide-string text itself is
  // not printed.
  for (const auto& [text, size] : cases) EXPECT_EQ(EdgeNumberSizeFromText(text), size) << size;
}

TEST(SettingsSheetLogic, OverlapWidthIsHeldTo0_1Through100Millimetres) {
  struct Case {
    const wchar_t* text;
    int unit;
    double mm;
  };
  // The unit chooses how the text is read: unit 1 is inches, so "1" gives 25.4 mm. Results are
  // held to 0.1..100 mm, so "nan", letters and the negative inch value give 0.1, and "inf" gives
  // 100.
  const Case cases[] = {{L"0", 0, 0.1},   {L"letters", 0, 0.1}, {L"250", 0, 100.0}, {L"1", 1, 25.4},
                        {L"2.5", 0, 2.5}, {L"nan", 0, 0.1},     {L"inf", 0, 100.0}, {L"-3", 1, 0.1}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(OverlapWidthFromText(c.text, c.unit), c.mm) << c.mm;
  // Writing goes the other way with two decimals: 25 mm in inches is 25/25.4 ≈ 0.984, shown as
  // "0.98".
  EXPECT_EQ(OverlapWidthText(25.0, 1), L"0.98");
  EXPECT_EQ(OverlapWidthText(1.0, 0), L"1.00");
}

TEST(SettingsSheetLogic, RenderingModeMessageOnlyWhenTheNextStartDiffers) {
  ScopedUiRecorder ui;
  // The test saves the globals it changes and puts them back at its end, so that later tests start
  // from the same state.
  const bool sw = bSoftwareRendering, next = g_softwareRenderingNextStart, smooth = bTextureSmooth;
  const int size = iEdgeIDfontSizePoint;
  const double width = iVirtualFlapHeightMM;
  bSoftwareRendering = true;
  // With software rendering running, the sheet's hardware check starts cleared.
  SettingsSheetValues v = FillSettingsSheet();
  EXPECT_FALSE(v.hardwareRendering);
  v.hardwareRendering = true;
  v.textureSmooth = !bTextureSmooth;
  // Asking for hardware and flipping smoothing gives 14, turns software rendering off for the next
  // start, and records exactly one text, string 385.
  EXPECT_EQ(ApplySettingsSheet(v), 14);
  EXPECT_FALSE(g_softwareRenderingNextStart);
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(385)});
  // Opened again: the check shows the running mode, and OK cancels the pending change quietly.
  v = FillSettingsSheet();
  EXPECT_FALSE(v.hardwareRendering);
  // The refilled sheet shows the running mode again, so OK sets the next start back to software
  // without adding a second message.
  EXPECT_EQ(ApplySettingsSheet(v), 0);
  EXPECT_TRUE(g_softwareRenderingNextStart);
  EXPECT_EQ(ui->messages().size(), 1u);
  bSoftwareRendering = sw, g_softwareRenderingNextStart = next, bTextureSmooth = smooth;
  iEdgeIDfontSizePoint = size, iVirtualFlapHeightMM = width;
}

TEST(SettingsSheetLogic, DashEditorChecksTheRoundedValues) {
  struct Case {
    std::wstring texts[6];
    bool valley;
    double expect[6];
  };
  // The first entry is rounded to one decimal, so 1.26 becomes 1.3, and -1 marks slots that are
  // not used. An entry rounding to 0 ends the pattern, so every slot from there on is -1. In the
  // valley case that happens at the first entry, and 2, 1, 0.5, 1 come back. Letters give 1, 1,
  // and 500 is held to 100.
  const Case cases[] = {
      {{L"1.26", L"0.5", L"", L"", L"", L""}, false, {1.3, 0.5, -1, -1, -1, -1}},
      {{L"3", L"1", L"0.04", L"1", L"2", L"2"}, false, {3, 1, -1, -1, -1, -1}},  // 0.04 rounds to 0
      {{L"0.04", L"1", L"", L"", L"", L""}, true, {2, 1, 0.5, 1, -1, -1}},       // default restored
      {{L"x", L"y", L"", L"", L"", L""}, false, {1, 1, -1, -1, -1, -1}},
      {{L"500", L"1", L"2", L"3", L"4", L"5"}, false, {100, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    // Every slot starts at 9, so a slot the reader never writes fails its check.
    double pattern[6] = {9, 9, 9, 9, 9, 9};
    ReadDashTexts(c.texts, pattern, c.valley);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(pattern[i], c.expect[i], 1e-9) << i;
  }
}

}  // namespace

namespace {

TEST(SettingsSheetLogic, OkWritesEveryFieldBack) {
  ScopedUiRecorder ui;
  const bool wheel = bZoomWheelInvert, update = bCheckNewVersionAtStart,
             neighbour = bPaintFlapWithNeighboringFaceInsteadOfOffsetFill, anim = bUseAnimationForFaceCheck,
             inside = bInvertEdgeID, next = g_softwareRenderingNextStart;
  const int size = iEdgeIDfontSizePoint, unit = iLengthUnitID;
  const double width = iVirtualFlapHeightMM;
  // The inch unit is set before filling, so the overlap text "1" is stored as 25.4 mm and refills
  // as "1.00".
  iLengthUnitID = 1;
  SettingsSheetValues v = FillSettingsSheet();
  v.zoomWheelInvert = !wheel;
  v.checkNewVersionAtStart = !update;
  v.paintFlapWithNeighbour = !neighbour;
  v.animateFaceCheck = !anim;
  v.edgeNumberInside = !inside;
  v.edgeNumberSize = L"60";
  v.overlapWidth = L"1";
  ApplySettingsSheet(v);
  EXPECT_EQ(bZoomWheelInvert, !wheel);
  EXPECT_EQ(bCheckNewVersionAtStart, !update);
  EXPECT_EQ(bPaintFlapWithNeighboringFaceInsteadOfOffsetFill, !neighbour);
  EXPECT_EQ(bUseAnimationForFaceCheck, !anim);
  EXPECT_EQ(bInvertEdgeID, !inside);
  EXPECT_EQ(iEdgeIDfontSizePoint, 50);
  EXPECT_DOUBLE_EQ(iVirtualFlapHeightMM, 25.4);
  EXPECT_EQ(FillSettingsSheet().overlapWidth, L"1.00");
  bZoomWheelInvert = wheel, bCheckNewVersionAtStart = update;
  bPaintFlapWithNeighboringFaceInsteadOfOffsetFill = neighbour, bUseAnimationForFaceCheck = anim;
  bInvertEdgeID = inside, g_softwareRenderingNextStart = next;
  iEdgeIDfontSizePoint = size, iLengthUnitID = unit, iVirtualFlapHeightMM = width;
}

}  // namespace

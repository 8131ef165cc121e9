// The editing program's settings sheet without windows: its integer checks, unit conversions
// and limits, line-style codes, the fill and write-back round trip over the settings and the
// current document, the dash editor's fields and the choice of the companion viewer.

#include <gtest/gtest.h>

#include "app/SettingsSheetLogic.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/PartSplitJoin.h"
#include "platform/FileNames.h"
#include "platform/StringTable.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"

namespace {

// Keeps every setting the sheet writes and puts it back afterwards.
class SettingsSheetEditing : public ::testing::Test {
 protected:
  // Runs before each TEST_F body and snapshots every global the sheet's write-back can change, so
  // TearDown can restore them and later tests start from the same settings.
  void SetUp() override {
    // The flags are stored by position only: TearDown's pointer array must name the same globals
    // in this same order, or a restore lands on the wrong flag.
    saved_ = {bSoundForPick, bZoomWheelInvert, bInvertEdgeID, bFlapAlternate, bCheckNewVersionAtStart,
              bUseAnimationForFaceCheck, bTextureSmooth, bUseMIPMAPforPrint, bConnectOutlineEdgesWhenOutput,
              bPaintFlapWithNeighboringFaceInsteadOfOffsetFill, g_softwareRenderingNextStart, g_autoJoinNearEdges};
    size_ = iEdgeIDfontSizePoint, unit_ = iLengthUnitID, flapAngle_ = iMaxFlapBaseAngle;
    grid_ = dGridSizeMM, overlap_ = iVirtualFlapHeightMM, threshold_ = g_autoJoinDistance;
    viewer_ = sViewerPath;
    editingOnly_ = g_editingOnlyOptions;
  }
  void TearDown() override {
    // Must match SetUp's list entry for entry; adding a flag means adding it at the same index in
    // both lists.
    bool* flags[] = {&bSoundForPick, &bZoomWheelInvert, &bInvertEdgeID, &bFlapAlternate, &bCheckNewVersionAtStart,
                     &bUseAnimationForFaceCheck, &bTextureSmooth, &bUseMIPMAPforPrint, &bConnectOutlineEdgesWhenOutput,
                     &bPaintFlapWithNeighboringFaceInsteadOfOffsetFill, &g_softwareRenderingNextStart,
                     &g_autoJoinNearEdges};
    for (std::size_t i = 0; i < saved_.size(); ++i) *flags[i] = saved_[i];
    iEdgeIDfontSizePoint = size_, iLengthUnitID = unit_, iMaxFlapBaseAngle = flapAngle_;
    dGridSizeMM = grid_, iVirtualFlapHeightMM = overlap_, g_autoJoinDistance = threshold_;
    sViewerPath = viewer_;
    g_editingOnlyOptions = editingOnly_;
  }

 private:
  // Holds the twelve flags in SetUp's order.
  std::vector<bool> saved_;
  int size_ = 0, unit_ = 0, flapAngle_ = 0;
  double grid_ = 0, overlap_ = 0, threshold_ = 0;
  std::wstring viewer_;
  EditingOnlyOptions editingOnly_;
};

// CheckIntField returns an empty message on success and writes the number; on refusal it leaves
// the output alone and returns either the range text or the not-an-integer text. Surrounding
// spaces and a plus sign are accepted, while a number too large for an int counts as out of range,
// not as malformed.
TEST(SettingsSheetEditingFields, IntegerFieldsTakeOneWholeNumberInTheirRange) {
  const std::wstring notInteger = LoadResString(61712);
  const std::wstring range = L"0 から 180 までの整数を入力してください。";
  struct Case {
    const wchar_t* text;
    bool accepted;
    int value;
    const std::wstring* message;
  };
  const Case cases[] = {
      {L"175", true, 175, nullptr},       {L" 7 ", true, 7, nullptr},        {L"+0", true, 0, nullptr},
      {L"180", true, 180, nullptr},       {L"181", false, 0, &range},        {L"-1", false, 0, &range},
      {L"99999999999999", false, 0, &range}, {L"", false, 0, &notInteger},  {L"abc", false, 0, &notInteger},
      {L"12a", false, 0, &notInteger},    {L"1.5", false, 0, &notInteger},   {L"-", false, 0, &notInteger},
  };
  for (const Case& c : cases) {
    // -99 lies outside 0..180, so it shows whether a refused text left the output untouched.
    int value = -99;
    const std::wstring message = CheckIntField(c.text, 0, 180, value);
    EXPECT_EQ(message.empty(), c.accepted) << c.text;
    EXPECT_EQ(value, c.accepted ? c.value : -99) << c.text;
    if (c.message) {
      EXPECT_EQ(message, *c.message) << c.text;
    }
  }
}

// Unit 1 reads the text as inches (1 becomes 25.4 mm); unit 0 as millimetres. The grid is held to
// 0.1..1000 and the threshold to 0..100, with unreadable, negative or infinite text falling to the
// lower limit. For example, 5000 mm gives a grid of 1000 and a threshold of 100, and 0.05 raises
// the grid to 0.1 but keeps the threshold.
TEST(SettingsSheetEditingFields, GridSizeAndJoinThresholdInEitherUnitWithTheirLimits) {
  struct Case {
    const wchar_t* text;
    int unit;
    double grid, threshold;
  };
  const Case cases[] = {
      {L"5", 0, 5.0, 5.0},         {L"1", 1, 25.4, 25.4},      {L"0", 0, 0.1, 0.0},
      {L"letters", 0, 0.1, 0.0},   {L"5000", 0, 1000.0, 100.0}, {L"-3", 0, 0.1, 0.0},
      {L"0.05", 0, 0.1, 0.05},     {L"1e999", 0, 0.1, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(GridSizeFromText(c.text, c.unit), c.grid) << c.text;
    EXPECT_DOUBLE_EQ(JoinThresholdFromText(c.text, c.unit), c.threshold) << c.text;
  }
}

TEST(SettingsSheetEditingFields, LineStyleRadiosMapToTheDocumentCodes) {
  EXPECT_EQ(LineStyleRadioIndex(kLineSolid), 0);
  EXPECT_EQ(LineStyleRadioIndex(kLineNone), 1);
  // Both dashed codes share radio index 2, so the index alone cannot tell mountain from valley.
  EXPECT_EQ(LineStyleRadioIndex(kLineDashMountain), 2);
  EXPECT_EQ(LineStyleRadioIndex(kLineDashValley), 2);
  // A dashed fold takes its own group's pattern.
  EXPECT_EQ(LineTypeFromRadio(2, false), kLineDashMountain);
  // The second argument picks the valley code; the loop below then checks the round trip index to
  // code to index for all three radios.
  EXPECT_EQ(LineTypeFromRadio(2, true), kLineDashValley);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(LineStyleRadioIndex(LineTypeFromRadio(i, false)), i);
    EXPECT_EQ(LineStyleRadioIndex(LineTypeFromRadio(i, true)), i);
  }
}

// Fills the sheet, changes every field, applies it, and fills again, checking the store and the
// installed document both ways.
TEST_F(SettingsSheetEditing, OkWritesEveryFieldIntoTheSettingsAndTheDocument) {
  ScopedUiRecorder ui;
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  // Unit 1 makes every length field inches: grid 0.5 becomes 12.7 mm, overlap 1 becomes 25.4 mm
  // and threshold 0.01 becomes 0.254 mm.
  iLengthUnitID = 1;
  // Software rendering is on now and the fill shows hardwareRendering false; leaving it so means
  // the rendering mode is unchanged and no message is expected.
  bSoftwareRendering = true;
  g_softwareRenderingNextStart = true;
  EditingSheetValues v = FillEditingSettingsSheet();
  EXPECT_EQ(v.mountainStyle, 2);
  EXPECT_EQ(v.valleyStyle, 2);
  EXPECT_EQ(v.flatFoldAngle, L"175");
  EXPECT_FALSE(v.hardwareRendering);

  v.cutStyle = 1;
  v.mountainStyle = 0;
  v.valleyStyle = 1;
  v.whiteUnderDashes = true;
  v.hideFlatFolds = false;
  v.flatFoldAngle = L"160";
  v.shortcuts[3] = {L"Q", true, false, true};
  v.clickSound = !bSoundForPick;
  v.edgeNumberOutside = true;
  v.edgeNumberSize = L"3";
  v.flapAlternate = !bFlapAlternate;
  v.numberedBackups = true;
  v.gridSize = L"0.5";
  v.overlapWidth = L"1";
  v.viewerPath = L"/opt/tavelund/tavelund_viewer4";
  v.textureSmooth = !bTextureSmooth;
  v.autoJoinNearEdges = false;
  v.joinThreshold = L"0.01";
  v.connectOutlines = !bConnectOutlineEdgesWhenOutput;
  v.flapBaseAngle = L"60";
  v.maxUndo = L"20";
  // The return here is 14 with texture smoothing changed; the refused case below, which leaves it
  // alone, returns 0.
  EXPECT_EQ(ApplyEditingSettingsSheet(v), 14);  // texture smoothing changed
  EXPECT_TRUE(ui->messages().empty());          // rendering mode unchanged: no message

  EXPECT_EQ(doc->iCutLineType, kLineNone);
  EXPECT_EQ(doc->iYamaLineType, kLineSolid);
  EXPECT_EQ(doc->iTaniLineType, kLineNone);
  EXPECT_TRUE(doc->bDrawWhiteBkLine);
  EXPECT_FALSE(doc->bCullEdge);
  EXPECT_EQ(doc->iAngleEps, 160);
  EXPECT_TRUE(doc->bEdgeIdReverse);
  // The edge number size is held to a range: 3 is raised to 4 here, and 60 is cut to 50 in the
  // no-document test.
  EXPECT_EQ(doc->iEdgeNumberFontSize, 4);
  EXPECT_EQ(iEdgeIDfontSizePoint, 4);
  EXPECT_TRUE(bInvertEdgeID);
  EXPECT_DOUBLE_EQ(dGridSizeMM, 12.7);
  EXPECT_DOUBLE_EQ(iVirtualFlapHeightMM, 25.4);
  EXPECT_NEAR(g_autoJoinDistance, 0.254, 1e-12);
  EXPECT_FALSE(g_autoJoinNearEdges);
  EXPECT_EQ(iMaxFlapBaseAngle, 60);
  EXPECT_EQ(sViewerPath, L"/opt/tavelund/tavelund_viewer4");

  // Opened again, the sheet shows what was stored, options only the editing program uses too.
  const EditingSheetValues again = FillEditingSettingsSheet();
  EXPECT_EQ(again.cutStyle, 1);
  EXPECT_EQ(again.mountainStyle, 0);
  EXPECT_EQ(again.valleyStyle, 1);
  EXPECT_EQ(again.flatFoldAngle, L"160");
  EXPECT_EQ(again.shortcuts[3].key, L"Q");
  EXPECT_TRUE(again.shortcuts[3].alt && again.shortcuts[3].shift && !again.shortcuts[3].ctrl);
  EXPECT_TRUE(again.numberedBackups);
  EXPECT_EQ(again.maxUndo, L"20");
  // Filling again turns millimetres back into inches, formatting grid and overlap with two
  // decimals and the threshold with four, as 0.254 / 25.4 gives 0.0100.
  EXPECT_EQ(again.gridSize, L"0.50");
  EXPECT_EQ(again.overlapWidth, L"1.00");
  EXPECT_EQ(again.joinThreshold, L"0.0100");
  EXPECT_EQ(again.edgeNumberSize, L"4");
}

// Flat fold 200 is above its range, flap angle 30 below 45, and undo count x is no integer; each
// keeps its old value. Apply itself reports none of them: the only message is string 385, shown
// because hardware rendering is asked for while software rendering is on, which clears the
// next-start flag.
TEST_F(SettingsSheetEditing, RefusedIntegerFieldsKeepTheirOldValuesAndRenderingChangeIsAnnounced) {
  ScopedUiRecorder ui;
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  bSoftwareRendering = true;
  EditingSheetValues v = FillEditingSettingsSheet();
  v.flatFoldAngle = L"200";
  v.flapBaseAngle = L"30";
  v.maxUndo = L"x";
  v.hardwareRendering = true;
  const int flapAngle = iMaxFlapBaseAngle, undo = g_editingOnlyOptions.maxUndoCount;
  EXPECT_EQ(ApplyEditingSettingsSheet(v), 0);
  EXPECT_EQ(doc->iAngleEps, 175);
  EXPECT_EQ(iMaxFlapBaseAngle, flapAngle);
  EXPECT_EQ(g_editingOnlyOptions.maxUndoCount, undo);
  EXPECT_FALSE(g_softwareRenderingNextStart);
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(385)});
}

TEST_F(SettingsSheetEditing, WithoutADocumentOnlyTheSettingsChange) {
  ScopedUiRecorder ui;
  // With no document installed, the fill still shows the default flat fold angle and apply writes
  // only the global settings.
  tvtest::InstalledDocument none(nullptr);
  EditingSheetValues v = FillEditingSettingsSheet();
  EXPECT_EQ(v.flatFoldAngle, L"175");
  v.edgeNumberSize = L"60";
  ApplyEditingSettingsSheet(v);
  EXPECT_EQ(iEdgeIDfontSizePoint, 50);
}

// Positive entries show with one decimal; negative ones show as empty fields. The expected texts
// include 0.55 as 0.6 and 1.25 as 1.2.
TEST(SettingsSheetEditingFields, DashEditorShowsPositiveValuesWithOneDecimal) {
  const double pattern[6] = {2, 1, 0.55, 1.25, -1, -1};
  std::wstring texts[6];
  DashFieldTexts(pattern, texts);
  const std::wstring expect[6] = {L"2.0", L"1.0", L"0.6", L"1.2", L"", L""};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(texts[i], expect[i]) << i;
}

// Values are rounded to one decimal (1.26 becomes 1.3) and capped at 100 (150 becomes 100). A pair
// holding a zero or negative entry ends the pattern, and every slot from there on is set to -1. An
// empty first dash takes the group's own default: 1, 1 for mountain folds, 2, 1, 0.5, 1 for valley
// folds.
TEST(SettingsSheetEditingFields, DashEditorReadsTheTypedPairs) {
  struct Case {
    std::wstring texts[6];
    bool valley;
    double expect[6];
  };
  const Case cases[] = {
      {{L"3", L"1.26", L"0", L"5", L"2", L"2"}, false, {3, 1.3, -1, -1, -1, -1}},
      {{L"150", L"1", L"", L"", L"", L""}, false, {100, 1, -1, -1, -1, -1}},
      {{L"", L"1", L"2", L"2", L"", L""}, false, {1, 1, -1, -1, -1, -1}},  // empty first dash: default
      {{L"", L"", L"", L"", L"", L""}, true, {2, 1, 0.5, 1, -1, -1}},
      {{L"1", L"2", L"3", L"4", L"-5", L"6"}, true, {1, 2, 3, 4, -1, -1}},
  };
  for (const Case& c : cases) {
    // Filling with 7 proves that every slot, the ended ones too, is written.
    double pattern[6] = {7, 7, 7, 7, 7, 7};
    ReadDashTexts(c.texts, pattern, c.valley);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(pattern[i], c.expect[i], 1e-9) << c.texts[0] << " " << i;
  }
}

// A chosen file is accepted when its name is tavelund_viewer4 in any letter case, with or without
// .exe; anything else shows string 353 and keeps the old path. Each call asks for one open dialog,
// offering that name in the current path's folder under title 219.
TEST(SettingsSheetEditingFields, ViewerProgramIsChosenByItsName) {
  struct Case {
    const wchar_t* chosen;
    bool accepted;
  };
  const Case cases[] = {
      {L"/opt/x/TAVELUND_viewer4.exe", true}, {L"/usr/local/bin/tavelund_viewer4", true},
      {L"/opt/x/tavelund4.exe", false},       {L"/opt/x/TaveLund4", false},
      {L"/opt/x/viewer.exe", false},          {L"/opt/x/tave.exe", false},
  };
  for (const Case& c : cases) {
    ScopedUiRecorder ui;
    ui->QueueFile(c.chosen);
    std::wstring path = L"/home/u/old/tavelund_viewer4";
    EXPECT_EQ(ChooseViewerProgram(path), c.accepted) << c.chosen;
    EXPECT_EQ(path, c.accepted ? std::wstring(c.chosen) : L"/home/u/old/tavelund_viewer4") << c.chosen;
    EXPECT_EQ(ui->texts(), c.accepted ? std::vector<std::wstring>{} : std::vector<std::wstring>{LoadResString(353)});
    ASSERT_EQ(ui->fileRequests().size(), 1u);
    EXPECT_FALSE(ui->fileRequests()[0].save);
    EXPECT_EQ(ui->fileRequests()[0].defaultName, L"tavelund_viewer4");
    EXPECT_EQ(ui->fileRequests()[0].initialFolder, L"/home/u/old");
    EXPECT_EQ(ui->fileRequests()[0].title, LoadResString(219));
  }
  // A program kept in a folder named in Shift-JIS, and chosen there: its bytes go both ways.
  {
    ScopedUiRecorder ui;
    // The folder's raw bytes go through FileNameToWide and must come back unchanged through
    // WideToUtf8, in the chosen path and in the initial folder offered.
    const std::wstring chosen = FileNameToWide("/opt/\x89\xc6/tavelund_viewer4");
    ui->QueueFile(chosen);
    std::wstring path = FileNameToWide("/home/\x89\xc6/tavelund_viewer4");
    EXPECT_TRUE(ChooseViewerProgram(path));
    EXPECT_EQ(WideToUtf8(path), "/opt/\x89\xc6/tavelund_viewer4");
    ASSERT_EQ(ui->fileRequests().size(), 1u);
    EXPECT_EQ(WideToUtf8(ui->fileRequests()[0].initialFolder), "/home/\x89\xc6");
    EXPECT_EQ(ui->fileRequests()[0].defaultName, L"tavelund_viewer4");
  }
  // Cancelling the chooser keeps the path without a message.
  ScopedUiRecorder ui;
  // No file is queued here, so the recorded chooser answers as cancelled.
  std::wstring path = L"/a/tavelund_viewer4";
  EXPECT_FALSE(ChooseViewerProgram(path));
  EXPECT_EQ(path, L"/a/tavelund_viewer4");
  EXPECT_TRUE(ui->messages().empty());
}

}  // namespace

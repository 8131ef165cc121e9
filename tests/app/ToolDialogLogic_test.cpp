/*
 * Tests the tool panels' logic without a display. It covers the subdivision limits and the refusal
 * while a pattern exists, the flat-fold angle's text and enabled state, and how the angle and
 * hiding are written to a document. A null document is tried as well.
 */
#include <gtest/gtest.h>

#include "app/ToolDialogLogic.h"
#include "core/PMdoc.h"
#include "support/DocBuilder.h"

namespace {

TEST(SubdivisionPanel, LimitsAndPattern) {
  struct Case {
    const wchar_t* split;
    const wchar_t* smooth;
    bool pattern;
    unsigned message;
  } cases[] = {
      {L"1", L"90", false, 0},       {L"25", L"180", false, 0},
      {L"0", L"120", false, kMsgSplitLimitRange},   {L"26", L"120", false, kMsgSplitLimitRange},
      {L"5", L"89", false, kMsgSmoothLimitRange},   {L"5", L"181", false, kMsgSmoothLimitRange},
      {L"nan", L"120", false, kMsgSplitLimitRange}, {L"5", L"inf", false, kMsgSmoothLimitRange},
      {L"5", L"120", true, kMsgSubdivisionWithPattern},
  };
  for (const Case& c : cases) {
    SubdivisionLimits l;
    EXPECT_EQ(CheckSubdivisionApply(c.split, c.smooth, c.pattern, &l), c.message) << c.split << " " << c.smooth;
    // Only an accepted pair fills the limits, so only then is the split read back.
    if (c.message == 0) {
      EXPECT_GE(l.splitPercent, 1);
    }
  }
  EXPECT_EQ(CollapsedSubdivisionHeight(300), 150);
}

TEST(EdgeColourPanel, AngleText) {
  EXPECT_EQ(FlatFoldAngleText(170), L"170度");
  EXPECT_FALSE(FlatFoldAngleEnabled(false));
}

TEST(EdgeColourPanel, FlatFoldAngleHeldToTheSliderRange) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();  // no pattern: nothing to reclassify
  // Stored angles are held to 0..180: -5 gives 0 and 999 gives 180.
  const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {170, 170}, {180, 180}, {999, 180}};
  for (auto [given, stored] : cases) {
    EXPECT_TRUE(ApplyFlatFoldAngle(doc.get(), given));
    EXPECT_EQ(doc->iAngleEps, stored) << given;
  }
  EXPECT_TRUE(ApplyFlatFoldHiding(doc.get(), false));
  EXPECT_FALSE(doc->bCullEdge);
  // With no document, both calls return false.
  EXPECT_FALSE(ApplyFlatFoldAngle(nullptr, 10));
  EXPECT_FALSE(ApplyFlatFoldHiding(nullptr, true));
}

}  // namespace

// The layout options dialog without its window: fields filled from the options, sizes and scale
// kept in step, the size range of OK in millimetres and inches, flat models, huge values, and
// what OK stores.

#include <gtest/gtest.h>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMmodel.h"
#include "core/unfold/LayoutDialogModel.h"
#include "core/unfold/PartLayout.h"
#include "support/DocBuilder.h"

namespace {

using M = LayoutDialogModel;

struct SettingsGuard {
  bool fit = g_layoutFitToPage, keep = g_layoutKeepInPages;
  double spacing = g_layoutPartSpacingMM, defaultScale = dDefaultScaleBeforeUnfold;
  int unit = iLengthUnitID;
  ~SettingsGuard() {
    g_layoutFitToPage = fit;
    g_layoutKeepInPages = keep;
    g_layoutPartSpacingMM = spacing;
    dDefaultScaleBeforeUnfold = defaultScale;
    iLengthUnitID = unit;
  }
};

TEST(LayoutDialogModel, FieldsFollowTheOptions) {
  M mm(2.0, 1.0, 0.5, false);
  mm.Load(10.0, 7.9, false, true);
  EXPECT_EQ(mm.Text(M::kScale), L"10.000000");
  EXPECT_EQ(mm.Text(M::kWidth), L"20");
  EXPECT_EQ(mm.Text(M::kHeight), L"10");
  EXPECT_EQ(mm.Text(M::kDepth), L"5");
  EXPECT_EQ(mm.Text(M::kSpacing), L"7");  // whole millimetres
  EXPECT_EQ(mm.layoutKind, 1);
  EXPECT_TRUE(mm.keepInPages);
  EXPECT_TRUE(mm.FieldsEnabled());
  EXPECT_STREQ(mm.UnitLabel(), L"mm");

  M in(2.0, 1.0, 0.5, true);
  in.Load(25.4, 12.7, true, false);
  EXPECT_EQ(in.Text(M::kScale), L"1.000000");
  EXPECT_EQ(in.Text(M::kWidth), L"2.00");
  EXPECT_EQ(in.Text(M::kSpacing), L"0.50");
  EXPECT_EQ(in.layoutKind, 0);
  EXPECT_FALSE(in.FieldsEnabled());
  EXPECT_STREQ(in.UnitLabel(), L"in");
  // The gap field takes the decimal point its own inch text has.
  EXPECT_TRUE(in.SpacingAccepts(L'.'));
  EXPECT_FALSE(mm.SpacingAccepts(L'.'));
  EXPECT_TRUE(mm.SpacingAccepts(L'7'));
  EXPECT_FALSE(mm.SpacingAccepts(L'a'));
}

TEST(LayoutDialogModel, EditsKeepSizesAndScaleInStep) {
  M m(2.0, 1.0, 0.5, false);
  m.Load(10.0, 10.0, false, false);
  EXPECT_TRUE(m.Edit(M::kWidth, L"40"));
  EXPECT_EQ(m.Text(M::kWidth), L"40");
  EXPECT_EQ(m.Text(M::kScale), L"20.000000");
  EXPECT_EQ(m.Text(M::kHeight), L"20");
  EXPECT_EQ(m.Text(M::kDepth), L"10");
  EXPECT_TRUE(m.Edit(M::kScale, L"3"));
  EXPECT_EQ(m.Text(M::kScale), L"3");
  EXPECT_EQ(m.Text(M::kWidth), L"6");
  EXPECT_EQ(m.Text(M::kHeight), L"3");
  EXPECT_EQ(m.Text(M::kDepth), L"2");  // 1.5 rounds up
  EXPECT_TRUE(m.Edit(M::kDepth, L"100"));
  EXPECT_EQ(m.Text(M::kScale), L"200.000000");
  EXPECT_EQ(m.Text(M::kWidth), L"400");
  // The same text again changes nothing else, so a written-back field cannot start a chase.
  EXPECT_FALSE(m.Edit(M::kDepth, L"100"));
  EXPECT_FALSE(m.Edit(M::kSpacing, L"5"));
  EXPECT_EQ(m.Text(M::kWidth), L"400");
}

TEST(LayoutDialogModel, FlatAxisAndHugeValues) {
  M m(2.0, 1.0, 0.0, false);  // flat in z
  m.Load(10.0, 10.0, false, false);
  EXPECT_FALSE(m.Edit(M::kDepth, L"30"));
  EXPECT_EQ(m.Text(M::kScale), L"10.000000");
  EXPECT_EQ(m.Text(M::kWidth), L"20");
  EXPECT_TRUE(m.Edit(M::kScale, L"1e300"));
  EXPECT_EQ(m.Text(M::kWidth), L"2147483647");
  EXPECT_FALSE(m.SizesAcceptable());
  M in(2.0, 1.0, 0.5, true);
  in.Load(25.4, 10.0, false, false);
  in.Edit(M::kScale, L"1e300");
  EXPECT_FALSE(in.SizesAcceptable());
  EXPECT_FALSE(in.Text(M::kWidth).empty());
}

TEST(LayoutDialogModel, SizeRangeOfOk) {
  struct Case {
    bool inches;
    const wchar_t* largest;
    bool ok;
  };
  const Case cases[] = {
      {false, L"0.5", false}, {false, L"1", true},      {false, L"50000", true}, {false, L"50000.4", false},
      {false, L"0", false},   {false, L"abc", false},   {true, L"0.03", false},  {true, L"0.04", true},
      {true, L"1968.5", true}, {true, L"1968.6", false},
  };
  for (const Case& c : cases) {
    M m(2.0, 1.0, 0.5, c.inches);
    m.Load(1.0, 10.0, false, false);
    m.Edit(M::kWidth, c.largest);  // the width is the largest of the three
    EXPECT_EQ(m.SizesAcceptable(), c.ok) << (c.inches ? "in " : "mm ") << c.largest;
  }
  EXPECT_STREQ(M::kSizeRangeMessage, L"組み上がりサイズには 1～50000mm の値を指定してください");
}

TEST(LayoutDialogModel, OkStoresTheOptions) {
  SettingsGuard guard;
  iLengthUnitID = 1;
  auto doc = tvtest::MakeDocument();
  tvtest::AddCube(*doc->model, 2.0);
  tvtest::FinishModel(*doc->model);
  doc->patternScale = -1.0;  // never set: the scale before unfolding stands in
  doc->scaleBeforeUnfold = 50.8;
  g_layoutPartSpacingMM = 25.4;
  g_layoutFitToPage = true;
  M m = M::ForDocument(*doc);
  EXPECT_TRUE(m.inches());
  EXPECT_EQ(m.Text(M::kScale), L"2.000000");
  EXPECT_EQ(m.Text(M::kWidth), L"4.00");
  EXPECT_EQ(m.Text(M::kSpacing), L"1.00");
  EXPECT_EQ(m.layoutKind, 0);
  m.layoutKind = 1;
  m.keepInPages = true;
  m.makeDefault = true;
  m.Edit(M::kScale, L"0.5");
  m.Edit(M::kSpacing, L"0.25");
  m.Store(*doc);
  EXPECT_FALSE(g_layoutFitToPage);
  EXPECT_TRUE(g_layoutKeepInPages);
  EXPECT_DOUBLE_EQ(g_layoutPartSpacingMM, 6.35);
  EXPECT_DOUBLE_EQ(doc->patternScale, 12.7);
  EXPECT_DOUBLE_EQ(doc->scaleBeforeUnfold, 12.7);
  EXPECT_DOUBLE_EQ(dDefaultScaleBeforeUnfold, 12.7);
  // Fit to one page leaves the scale before unfolding alone.
  m.layoutKind = 0;
  m.makeDefault = false;
  m.Edit(M::kScale, L"1");
  m.Store(*doc);
  EXPECT_TRUE(g_layoutFitToPage);
  EXPECT_DOUBLE_EQ(doc->patternScale, 25.4);
  EXPECT_DOUBLE_EQ(doc->scaleBeforeUnfold, 12.7);
  EXPECT_DOUBLE_EQ(dDefaultScaleBeforeUnfold, 12.7);
}

}  // namespace

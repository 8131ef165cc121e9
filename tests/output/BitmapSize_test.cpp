/*
 * Checks how a bitmap size is proposed from a pattern size in millimetres, how the dialog's width,
 * height and resolution fields stay linked, the bounds the dialog's OK check enforces, and how a
 * large bitmap is split into tiles. Proposals and fields are independent: each field test starts
 * from a hand-made proposal.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "output/BitmapSize.h"
#include "platform/StringTable.h"

namespace {

TEST(BitmapSize, Proposals) {
  struct Case {
    const char* name;
    double w, h;
    int maximum, border;
    int width, height, resolution;
  };
  // At 72 dpi, 300 mm is 300 / 25.4 × 72 = 850.4, so 850 pixels, and 200 mm is 566; a border of 5
  // on each side adds 10, giving 860 × 576.
  const Case cases[] = {
      {"300 x 200 mm for the clipboard", 300, 200, 4096, 5, 860, 576, 72},
      {"300 x 200 mm for a file without border", 300, 200, 50000, 0, 850, 566, 72},
      // 2000 mm wide: held at the maximum including the borders, below 72 pixels per inch.
      {"wider than the maximum", 2000, 100, 4096, 5, 4096, 10 + int(4086 / 20.0), 52},
      {"taller than the maximum", 100, 2000, 4096, 5, 10 + int(4086 / 20.0), 4096, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same border is passed for both directions. In the wide case 4086 pixels carry 2000 mm,
    // so 100 mm gets 4086 / 20 = 204 pixels plus the 10 of the borders.
    const auto p = ProposeBitmapSize(c.w, c.h, c.maximum, c.border, c.border);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->width, c.width);
    EXPECT_EQ(p->height, c.height);
    EXPECT_EQ(p->resolution, c.resolution);
    EXPECT_LE(p->width, c.maximum);
    EXPECT_LE(p->height, c.maximum);
  }
  // An empty pattern proposes nothing.
  for (double w : {0.0, -1.0, std::nan("")}) EXPECT_FALSE(ProposeBitmapSize(w, 100, 4096, 5, 5)) << w;
  EXPECT_FALSE(ProposeBitmapSize(100, 0, 4096, 5, 5));
}

// 720 inner pixels across and half as many down, plus 10 pixels of border in each direction.
BitmapSizeProposal TenInchesHalfAsHigh() {
  BitmapSizeProposal p;
  p.width = 730;
  p.height = 370;
  p.basePoints = 720;
  p.aspect = 0.5;
  return p;
}

TEST(BitmapSize, FieldsStayLinked) {
  BitmapSizeFields f(TenInchesHalfAsHigh(), 4096, 5);
  f.OnWidthText(L"1445");
  EXPECT_EQ(f.heightText, L"728");
  EXPECT_EQ(f.resolutionText, L"145");
  // Resolution 144 over ten inches gives 1440 inner pixels, so 1450 wide; half of 1440 is 720,
  // plus 10, so 730 high.
  f.OnResolutionText(L"144");
  EXPECT_EQ(f.widthText, L"1450");
  EXPECT_EQ(f.heightText, L"730");
  // Entering the height already shown leaves the width where the resolution put it.
  f.OnHeightText(L"730");
  EXPECT_EQ(f.width, 1450);
  // Clearing the width leaves the others as they were.
  f.OnWidthText(L"");
  EXPECT_EQ(f.heightText, L"730");
  EXPECT_EQ(f.resolutionText, L"145");
  EXPECT_EQ(f.width, 0);
  f.OnResolutionText(L"abc");
  EXPECT_EQ(f.heightText, L"730");
}

TEST(BitmapSize, OkNeedsMoreThanTheBordersAndAtMostTheMaximum) {
  const std::wstring refused = L"縦と横のピクセル数には1から4096までの値を指定してください";
  struct Case {
    const wchar_t* width;
    bool ok;
  };
  // With a border of 5 on each side, widths up to 10 leave nothing inside and are refused, as are
  // widths past 4096 and text that is not a number.
  const Case cases[] = {{L"4096", true}, {L"4100", false}, {L"9", false}, {L"10", false}, {L"11", true}, {L"x", false}};
  for (const Case& c : cases) {
    BitmapSizeFields f(TenInchesHalfAsHigh(), 4096, 5);
    f.OnWidthText(c.width);
    if (c.ok)
      EXPECT_EQ(f.CheckOk(), L"") << c.width;
    else
      EXPECT_EQ(f.CheckOk(), refused) << c.width;
  }
}

TEST(BitmapSize, TilesOf5000) {
  // 12000 / 5000 needs 3 columns and 7000 / 5000 needs 2 rows; tiles go column by column within a
  // row, and the last one keeps the remainder, 2000 × 2000.
  const auto tiles = PlanBitmapTiles(12000, 7000, 5000);
  ASSERT_EQ(tiles.size(), 6u);
  EXPECT_EQ(tiles.front().column, 0);
  EXPECT_EQ(tiles.front().row, 0);
  EXPECT_EQ(tiles.back().column, 2);
  EXPECT_EQ(tiles.back().row, 1);
  EXPECT_EQ(tiles.back().width, 2000);
  EXPECT_EQ(tiles.back().height, 2000);
  EXPECT_EQ(tiles[1].width, 5000);
  EXPECT_EQ(tiles[1].x, 5000);
  EXPECT_EQ(PlanBitmapTiles(10000, 5000, 5000).size(), 2u);
  EXPECT_EQ(PlanBitmapTiles(10000, 5000, 5000).back().width, 5000);
  // A zero width yields no tiles at all.
  EXPECT_TRUE(PlanBitmapTiles(0, 10, 5000).empty());
}

}  // namespace

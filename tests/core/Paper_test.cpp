/*
 * Checks CPaper's sizes, orientation, page-grid extents, default margins, copying and
 * printable-area test. Sizes are in millimetres, as the cases show (A4 is 210 x 297), and a
 * landscape paper swaps width and height.
 */
#include <gtest/gtest.h>

#include "core/CPaper.h"

namespace {

// Builds a paper from a size id and an orientation, with side and top margins that default to 15.
CPaper Paper(int id, int landscape, int side = 15, int top = 15) {
  CPaper p;
  p.id = id;
  p.landscape = landscape;
  p.marginSide = side;
  p.marginTop = top;
  return p;
}

TEST(CPaper, SizesAsOriented) {
  struct Case {
    const char* name;
    int id, landscape;
    double w, h;
  } cases[] = {
      {"A4", kPaperA4, 0, 210, 297},         {"A4 landscape", kPaperA4, 1, 297, 210},
      {"A1", kPaperA1, 0, 594, 841},         {"B5 (Japanese)", kPaperB5, 0, 182, 257},
      {"B1 landscape", kPaperB1, 7, 1030, 728}, {"Letter", kPaperLetter, 0, 215.9, 279.4},
      {"Legal", kPaperLegal, 0, 215.9, 355.6}, {"unknown id", 42, 0, 210, 297},
      {"negative id", -1, 1, 297, 210},
  };
  // Any non-zero landscape flag swaps the sides (7 acts as 1), and an id the paper does not know,
  // negative ones included, is sized as A4.
  for (const auto& c : cases) {
    const CPaper p = Paper(c.id, c.landscape);
    EXPECT_DOUBLE_EQ(p.GetWidth(), c.w) << c.name;
    EXPECT_DOUBLE_EQ(p.GetHeight(), c.h) << c.name;
  }
  CPaper custom = Paper(kPaperCustom, 1);
  custom.customWidth = 100;
  custom.customHeight = 150;
  EXPECT_EQ(custom.GetWidth(), 150);
  EXPECT_EQ(custom.GetHeight(), 100);
  custom.landscape = 0;
  EXPECT_EQ(custom.GetWidth(), 100);
  EXPECT_EQ(custom.GetHeight(), 150);
}

TEST(CPaper, PageGrid) {
  const CPaper p = Paper(kPaperA4, 0);
  // The total width for n pages is the printable width times n plus both side margins once: (210 -
  // 30) x 2 + 30 = 390, and 30 for no pages. Height works the same way: 267 x 3 + 30 = 831.
  EXPECT_DOUBLE_EQ(p.GetTotalWidth(1), 210);
  EXPECT_DOUBLE_EQ(p.GetTotalWidth(2), 390);
  EXPECT_DOUBLE_EQ(p.GetTotalWidth(0), 30);
  EXPECT_DOUBLE_EQ(p.GetTotalHeight(3), 831);
  // A grid point is the total width and total height for that many columns and rows.
  const Point2 g = p.GetGridPoint(2, 3);
  EXPECT_DOUBLE_EQ(g.x, 390);
  EXPECT_DOUBLE_EQ(g.y, 831);
  const CPaper q = Paper(kPaperA3, 1, 10, 5);
  EXPECT_DOUBLE_EQ(q.GetTotalWidth(2), (420 - 20) * 2 + 20);
  EXPECT_DOUBLE_EQ(q.GetTotalHeight(2), (297 - 10) * 2 + 10);
}

TEST(CPaper, NewPapersTakeTheCurrentDefaultMargins) {
  const int side = g_defaultMarginSideMM, top = g_defaultMarginTopMM;
  EXPECT_EQ(CPaper().marginSide, side);
  g_defaultMarginSideMM = 10;
  g_defaultMarginTopMM = 5;
  CPaper p;
  // The defaults are restored before the checks, so the checks show the values were read when the
  // paper was built.
  g_defaultMarginSideMM = side;
  g_defaultMarginTopMM = top;
  EXPECT_EQ(p.marginSide, 10);
  EXPECT_EQ(p.marginTop, 5);
  EXPECT_EQ(p.id, kPaperA4);
  EXPECT_EQ(p.landscape, 0);
  EXPECT_EQ(p.customWidth, 210);
  EXPECT_EQ(p.customHeight, 297);
}

TEST(CPaper, CopyFromTakesEveryField) {
  CPaper src = Paper(kPaperCustom, 1, 7, 9);
  src.customWidth = 123;
  src.customHeight = 456;
  CPaper dst;
  dst.CopyFrom(src);
  EXPECT_EQ(dst.id, kPaperCustom);
  EXPECT_EQ(dst.landscape, 1);
  EXPECT_EQ(dst.marginSide, 7);
  EXPECT_EQ(dst.marginTop, 9);
  EXPECT_EQ(dst.customWidth, 123);
  EXPECT_EQ(dst.customHeight, 456);
}

TEST(CPaper, PrintableArea) {
  // A paper has printable area only while width and height stay positive after two margins are
  // taken off each, and a negative margin is refused.
  EXPECT_TRUE(Paper(kPaperA4, 0).HasPrintableArea());
  EXPECT_FALSE(Paper(kPaperA4, 0, 105, 15).HasPrintableArea());  // 210 - 2 x 105 = 0
  EXPECT_FALSE(Paper(kPaperA4, 1, 15, 105).HasPrintableArea());  // landscape height 210
  EXPECT_TRUE(Paper(kPaperA4, 0, 104, 148).HasPrintableArea());
  EXPECT_FALSE(Paper(kPaperA4, 0, -1, 15).HasPrintableArea());
}

}  // namespace

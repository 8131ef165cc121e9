/*
 * Holds the portrait paper sizes and the default margins and paper. Each CPaper resolves its
 * portrait size through PortraitSize, then swaps width and height for landscape. The grid sums
 * subtract the margins between touching pages.
 */
#include "core/CPaper.h"

// The rows follow PaperId 0..10. kPaperCustom has no row and takes its size from the paper itself.
const double kPaperSizes[kPaperSizeCount][2] = {
    {210.0, 297.0},  // A4
    {297.0, 420.0},  // A3
    {420.0, 594.0},  // A2
    {594.0, 841.0},  // A1
    {182.0, 257.0},  // B5
    {257.0, 364.0},  // B4
    {364.0, 515.0},  // B3
    {515.0, 728.0},  // B2
    {728.0, 1030.0}, // B1
    {215.9, 279.4},  // Letter
    {215.9, 355.6},  // Legal
};

// Constant-initialised, so a paper constructed anywhere sees them.
int g_defaultMarginSideMM = 15;
int g_defaultMarginTopMM = 15;

CPaper g_defaultPaper;

namespace {
// Portrait width and height of a paper; ids outside the table read as A4.
void PortraitSize(const CPaper& paper, double& w, double& h) {
  if (paper.id == kPaperCustom) {
    w = paper.customWidth;
    h = paper.customHeight;
    return;
  }
  // kPaperCustom was handled above. Any other id outside 0..10, negative ones included, reads as
  // A4.
  const int id = (paper.id >= 0 && paper.id < kPaperSizeCount) ? paper.id : kPaperA4;
  w = kPaperSizes[id][0];
  h = kPaperSizes[id][1];
}
}  // namespace

// The margins are copied when the paper is made, so later changes to the globals leave existing
// papers as they are.
CPaper::CPaper() : marginSide(g_defaultMarginSideMM), marginTop(g_defaultMarginTopMM) {}

CPaper::~CPaper() = default;

void CPaper::CopyFrom(const CPaper& paper) {
  marginSide = paper.marginSide;
  marginTop = paper.marginTop;
  id = paper.id;
  landscape = paper.landscape;
  customWidth = paper.customWidth;
  customHeight = paper.customHeight;
}

double CPaper::GetWidth() const {
  double w, h;
  PortraitSize(*this, w, h);
  return landscape ? h : w;
}

double CPaper::GetHeight() const {
  double w, h;
  PortraitSize(*this, w, h);
  return landscape ? w : h;
}

double CPaper::GetTotalWidth(int n) const {
  // For A4 portrait with 15 mm margins, three columns span (210 - 30) * 3 + 30 = 570 mm. With n =
  // 0, only the two margins remain, 30 mm.
  return (GetWidth() - 2.0 * marginSide) * n + 2.0 * marginSide;
}

double CPaper::GetTotalHeight(int n) const {
  return (GetHeight() - 2.0 * marginTop) * n + 2.0 * marginTop;
}

Point2 CPaper::GetGridPoint(int column, int row) const {
  // Column 0 and row 0 give (2 * marginSide, 2 * marginTop), not the origin.
  return Point2(GetTotalWidth(column), GetTotalHeight(row));
}

bool CPaper::HasPrintableArea() const {
  // Negative margins are refused even when they would leave an area.
  return marginSide >= 0 && marginTop >= 0 && GetWidth() - 2.0 * marginSide > 0.0 &&
         GetHeight() - 2.0 * marginTop > 0.0;
}

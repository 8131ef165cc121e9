#pragma once
// One sheet of paper of the page grid: a standard or custom size, its orientation and margins,
// and the grid arithmetic every printer, exporter and view uses.

#include "core/geometry/Geometry2D.h"

enum PaperId : int {
  kPaperA4 = 0,
  kPaperA3 = 1,
  kPaperA2 = 2,
  kPaperA1 = 3,
  kPaperB5 = 4,  // Japanese B series
  kPaperB4 = 5,
  kPaperB3 = 6,
  kPaperB2 = 7,
  kPaperB1 = 8,
  kPaperLetter = 9,
  kPaperLegal = 10,
  kPaperCustom = 11,
};
constexpr int kPaperSizeCount = 11;

// Portrait sizes in millimetres (width, height) of ids 0..10.
extern const double kPaperSizes[kPaperSizeCount][2];

class CPaper {
 public:
  // A4 portrait, margins from g_defaultMarginSideMM / g_defaultMarginTopMM, custom 210 x 297.
  CPaper();
  virtual ~CPaper();

  void CopyFrom(const CPaper& paper);

  // Size of the sheet as oriented. An id outside the table reads as A4.
  double GetWidth() const;
  double GetHeight() const;
  // Width (height) of paper spanned by n page columns (rows) whose printable areas touch.
  double GetTotalWidth(int n) const;
  double GetTotalHeight(int n) const;
  Point2 GetGridPoint(int column, int row) const;

  // True when the margins leave a printable area of positive width and height; whoever sets
  // margins refuses values for which this is false.
  bool HasPrintableArea() const;

  int id = kPaperA4;
  int landscape = 0;      // 0 portrait, non-zero landscape
  int marginSide = 15;    // mm, left and right of every page
  int marginTop = 15;     // mm, top and bottom of every page
  double customWidth = 210.0;   // portrait size used when id is kPaperCustom
  double customHeight = 297.0;
};

// The paper new documents take; changed only by the print settings command, never stored.
extern CPaper g_defaultPaper;
extern int g_defaultMarginSideMM;
extern int g_defaultMarginTopMM;

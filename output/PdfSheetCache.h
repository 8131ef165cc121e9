#pragma once
// Private to output/: the lines and edge labels of the whole sheet that the PDF export's vector
// layers draw, collected at the first page that needs them and looked up by page.

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "core/pattern/PatternLine.h"
#include "output/ExporterPDF.h"
#include "output/SheetBoxGrid.h"

// Frees the collected lines however the drawing ends.
struct LineListGuard {
  PatternLineList lines;
  ~LineListGuard() { FreePatternLines(lines); }
};

// An edge label as every page writes it: its ends, text, width at the label size and how far
// from its midpoint it can reach.
struct PdfEdgeLabel {
  Point2 a, b;
  std::string text;
  double width = 0;
};

struct ExporterPDF::SheetCache {
  bool linesBuilt = false;
  LineListGuard lines;
  std::vector<const PatternLine*> lineAt;  // the list's records by their place in it
  SheetBoxGrid lineGrid;
  bool labelsBuilt[2] = {false, false};  // fold angles, edge numbers
  std::vector<PdfEdgeLabel> labels[2];
  SheetBoxGrid labelGrid[2];
  double labelReach[2] = {0, 0};  // points, the farthest any label reaches from its midpoint
  std::vector<std::uint32_t> near;
};

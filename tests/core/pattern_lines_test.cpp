// Collection of the pattern's lines: order, styles, flap outlines and their clipping.

#include <gtest/gtest.h>

#include <cmath>

#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/PatternGrid.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

using tvtest::InstalledDocument;

struct Fixture {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  InstalledDocument installed{doc.get()};
  PatternLineList lines;
  ~Fixture() { FreePatternLines(lines); }

  TKpart* AddSquare(double x0, double y0, double size) {
    PMobject* o = tvtest::AddSheetPolygons(
        *doc->model, {{{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}}});
    tvtest::LayOutObject(*doc, o, {0});
    return doc->sheet->parts.back();
  }
  // As the flap tools do: bound the parts (their boxes take the shown flaps), classify, collect.
  void Collect(bool includeNone = false) {
    FreePatternLines(lines);
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet);
    doc->sheet->CollectLines(lines, true, includeNone);
  }
};

// Gives the boundary edge a carried flap of the given width drawn with a mountain fold.
void CarryFlap(TKedge* e, double width, int mode = 1) {
  e->boundaryFlapMode = mode;
  e->halfedgeA->flap.present = true;
  e->halfedgeA->flap.width = width;
  e->halfedgeA->flap.ComputeOutline();
}

double Length(const PatternLine* l) { return std::hypot(l->x2 - l->x1, l->y2 - l->y1); }

int Count(const PatternLineList& lines, bool flapOutline, int lineType = -1) {
  int n = 0;
  for (const PatternLine* l : lines)
    if (l->flapOutline == flapOutline && (lineType < 0 || l->lineType == lineType)) ++n;
  return n;
}

TEST(PatternLines, FlapOutlinesComeFirstThenCutAndFoldLines) {
  Fixture f;
  TKpart* part = f.AddSquare(0, 0, 20);
  f.doc->bDrawFlap = false;
  f.Collect();
  ASSERT_EQ(f.lines.size(), 4u);
  EXPECT_EQ(Count(f.lines, false, TKedge::kCut), 4);

  CarryFlap(part->edges[0], 3);
  CarryFlap(part->edges[2], 3);
  f.doc->bDrawFlap = true;
  f.Collect();
  ASSERT_EQ(f.lines.size(), 10u) << "two trapezoid flaps of three lines, then four edges";
  auto it = f.lines.begin();
  for (int i = 0; i < 6; ++i, ++it) {
    EXPECT_TRUE((*it)->flapOutline);
    EXPECT_EQ((*it)->lineStyle, 0);
    EXPECT_EQ((*it)->lineType, TKedge::kFlapMountain);
    EXPECT_EQ((*it)->part, part);
  }
  for (; it != f.lines.end(); ++it) EXPECT_FALSE((*it)->flapOutline);
  EXPECT_EQ(Count(f.lines, false, TKedge::kCut), 2);
  EXPECT_EQ(Count(f.lines, false, TKedge::kFlapMountain), 2);
  for (const PatternLine* l : f.lines)
    if (!l->flapOutline && l->lineType == TKedge::kFlapMountain) {
      EXPECT_EQ(l->lineStyle, f.doc->iYamaLineType);
    }
  // The first flap's outline runs end side, top, start side; it starts at the base's end.
  const PMhalfedge* a = part->edges[0]->halfedgeA;
  const PatternLine* first = f.lines.front();
  EXPECT_NEAR(first->x1, part->x + a->next->pos2d.x, 1e-9);
  EXPECT_NEAR(first->y1, part->y + a->next->pos2d.y, 1e-9);
  EXPECT_NEAR(first->x2, part->x + a->flap.outer1.x, 1e-9);
}

TEST(PatternLines, FlapShapesDecideTheOutlineLines) {
  struct Row {
    const char* name;
    double width;
    bool squareStart, squareEnd;
    int lines;
  };
  const Row rows[] = {
      {"trapezoid", 3, false, false, 3},
      {"triangle: the outer corners meet", 15, false, false, 2},
      {"merged with the next flap", 3, false, true, 2},
      {"merged at both ends", 3, true, true, 1},
  };
  for (const Row& r : rows) {
    Fixture f;
    TKpart* part = f.AddSquare(0, 0, 20);
    TKedge* e = part->edges[1];
    e->halfedgeA->flap.squareStart = r.squareStart;
    e->halfedgeA->flap.squareEnd = r.squareEnd;
    CarryFlap(e, r.width);
    f.Collect();
    EXPECT_EQ(Count(f.lines, true), r.lines) << r.name;
  }
}

TEST(PatternLines, StylesAndHiddenFoldsLeaveLinesOut) {
  Fixture f;
  PMobject* o = tvtest::AddTwoTriangles(*f.doc->model, 90);
  tvtest::LayOutObject(*f.doc, o, {0, 0});
  TKpart* part = f.doc->sheet->parts[0];
  TKedge* fold = nullptr;
  for (TKedge* e : part->edges)
    if (e->halfedgeB) fold = e;
  ASSERT_NE(fold, nullptr);
  const int foldType = fold->edge->mountain ? TKedge::kMountain : TKedge::kValley;
  f.Collect();
  EXPECT_EQ(Count(f.lines, false, foldType), 1);
  EXPECT_EQ(f.lines.size(), 5u);

  fold->foldHidden = true;
  f.Collect();
  EXPECT_EQ(Count(f.lines, false, foldType), 0);
  fold->foldHidden = false;

  // A style of none leaves the fold out unless asked for.
  int& style = fold->edge->mountain ? f.doc->iYamaLineType : f.doc->iTaniLineType;
  style = kLineNone;
  f.Collect(false);
  EXPECT_EQ(Count(f.lines, false, foldType), 0);
  f.Collect(true);
  EXPECT_EQ(Count(f.lines, false, foldType), 1);
  for (const PatternLine* l : f.lines)
    if (l->lineType == foldType) {
      EXPECT_EQ(l->lineStyle, kLineNone);
    }

  // Flap outlines are kept whatever the style of their fold.
  f.doc->iCutLineType = kLineNone;
  f.doc->iYamaLineType = kLineNone;
  TKedge* outline = nullptr;
  for (TKedge* e : part->edges)
    if (!e->halfedgeB) outline = e;
  CarryFlap(outline, 0.1);
  f.Collect(false);
  EXPECT_GE(Count(f.lines, true), 2);
  EXPECT_EQ(Count(f.lines, false, TKedge::kCut), 0);
  EXPECT_EQ(Count(f.lines, false, TKedge::kFlapMountain), 0);
}

TEST(PatternLines, BoundaryFlapEdgesWithFlapsHidden) {
  struct Row {
    int mode;
    bool flapsShown;
    int foldLines, flapLines;
  };
  const Row rows[] = {{1, false, 1, 0}, {2, false, 1, 0}, {3, false, 0, 0},
                      {1, true, 1, 3},  {3, true, 0, 3}};
  for (const Row& r : rows) {
    Fixture f;
    f.doc->bDrawFlap = r.flapsShown;
    TKpart* part = f.AddSquare(0, 0, 20);
    CarryFlap(part->edges[0], 3, r.mode);
    f.Collect();
    EXPECT_EQ(Count(f.lines, false) - 3, r.foldLines) << "mode " << r.mode;
    EXPECT_EQ(Count(f.lines, true), r.flapLines) << "mode " << r.mode;
  }
}

TEST(PatternLines, ColourBytesAreTruncatedAndHeldToTheByteRange) {
  Fixture f;
  TKpart* part = f.AddSquare(0, 0, 20);
  TKedge* e = part->edges[0];
  CarryFlap(e, 3);
  e->halfedgeA->flap.color[0] = 0.5f;
  e->halfedgeA->flap.color[1] = 1.0f;
  e->halfedgeA->flap.color[2] = 7.0f;  // out of range, as a file may hold
  e->halfedgeA->edgeColor[0] = -2.0f;
  e->halfedgeA->edgeColor[1] = 0.2f;
  f.Collect();
  const PatternLine* flapLine = f.lines.front();
  EXPECT_EQ(flapLine->red, 127);
  EXPECT_EQ(flapLine->green, 255);
  EXPECT_EQ(flapLine->blue, 255);
  const PatternLine* foldLine = nullptr;
  for (const PatternLine* l : f.lines)
    if (!l->flapOutline && l->lineType == TKedge::kFlapMountain) foldLine = l;
  ASSERT_NE(foldLine, nullptr);
  EXPECT_EQ(foldLine->red, 0);
  EXPECT_EQ(foldLine->green, 51);
}

TEST(PatternLines, LaterFlapIsCutBackWhereItEntersAnEarlierOne) {
  // Two squares 6 mm apart, flaps of 4 mm facing each other: the flaps overlap between
  // y = 12 and y = 14, and their sides cross at y = 13. The first part's flap is collected
  // whole, the second's is cut where it enters the first.
  Fixture f;
  TKpart* top = f.AddSquare(0, 0, 10);
  TKpart* bottom = f.AddSquare(0, 16, 10);
  auto edgeAtY = [](TKpart* p, double y) -> TKedge* {
    for (TKedge* e : p->edges) {
      const PMhalfedge* a = e->halfedgeA;
      if (std::abs(p->y + a->pos2d.y - y) < 1e-9 && std::abs(p->y + a->next->pos2d.y - y) < 1e-9) return e;
    }
    return nullptr;
  };
  TKedge* down = edgeAtY(top, 10);
  TKedge* up = edgeAtY(bottom, 16);
  ASSERT_NE(down, nullptr);
  ASSERT_NE(up, nullptr);
  CarryFlap(down, 4);
  CarryFlap(up, 4);

  auto flapLength = [&](const TKpart* p) {
    double sum = 0;
    for (const PatternLine* l : f.lines)
      if (l->flapOutline && l->part == p) sum += Length(l);
    return sum;
  };
  const double full = 2 * 4 * std::sqrt(2.0) + 2;  // two 45-degree sides and the top
  f.doc->sheet->UpdateBounds(true);
  ClassifyPatternEdges(f.doc->sheet);
  f.doc->sheet->CollectLines(f.lines, false, false);
  EXPECT_NEAR(flapLength(top), full, 1e-9);
  EXPECT_NEAR(flapLength(bottom), full, 1e-9);

  f.Collect();
  EXPECT_NEAR(flapLength(top), full, 1e-9);
  // The bottom flap loses its top and the last 1 mm (in height) of its sides.
  EXPECT_NEAR(flapLength(bottom), 2 * 3 * std::sqrt(2.0), 1e-6);
  for (const PatternLine* l : f.lines)
    if (l->flapOutline && l->part == bottom) {
      EXPECT_GE(std::min(l->y1, l->y2), 13 - 1e-9);
      EXPECT_GE(Length(l), 0.001);
    }

  // The point tests see flaps of the last collection only.
  EXPECT_TRUE(f.doc->sheet->HitTestParts(5, 11));
  for (TKpart* p : f.doc->sheet->parts)
    for (TKedge* e : p->edges) e->emitted = false;
  EXPECT_FALSE(f.doc->sheet->HitTestParts(5, 11));
  EXPECT_TRUE(f.doc->sheet->HitTestParts(5, 5)) << "faces count always";
}

TEST(PatternLines, FlapUnderANeighbouringPartIsClippedToTheVisiblePiece) {
  Fixture f;
  TKpart* left = f.AddSquare(0, 0, 10);
  f.AddSquare(12, -5, 20);  // covers x 12..32 next to the left square
  TKedge* right = nullptr;
  for (TKedge* e : left->edges) {
    const PMhalfedge* a = e->halfedgeA;
    if (std::abs(a->pos2d.x - 10) < 1e-9 && std::abs(a->next->pos2d.x - 10) < 1e-9) right = e;
  }
  ASSERT_NE(right, nullptr);
  CarryFlap(right, 4);  // reaches x = 14, 2 mm under the neighbour
  f.Collect();
  double maxX = 0;
  int pieces = 0;
  for (const PatternLine* l : f.lines)
    if (l->flapOutline) {
      maxX = std::max({maxX, l->x1, l->x2});
      ++pieces;
    }
  EXPECT_NEAR(maxX, 12, 1e-9);
  EXPECT_EQ(pieces, 2) << "the two sides up to the neighbour's edge; the top is hidden";
}

TEST(PatternLines, ShortLineIsReleasedWithoutPieces) {
  Fixture f;
  f.AddSquare(0, 0, 10);
  auto* l = new PatternLine;
  l->x1 = 50;
  l->x2 = 50.0005;
  f.doc->sheet->AddLineClipped(l, f.lines);
  EXPECT_TRUE(f.lines.empty());
  auto* visible = new PatternLine;
  visible->x1 = 50;
  visible->x2 = 60;
  f.doc->sheet->AddLineClipped(visible, f.lines);
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_EQ(f.lines.front(), visible);
}

// The index of a part of a hundred thousand faces asks whether to go on while it reads the
// part, not only before it: told no there, it stops.
TEST(PatternLines, TheIndexOfALargePartAsksWhileItReadsIt) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  PMobject* grid = tvtest::AddTriangleGrid(*doc->model, 230);
  ASSERT_GT(grid->faces.size(), 100000u);
  tvtest::LayOutObject(*doc, grid, std::vector<int>(grid->faces.size(), 0));
  ASSERT_EQ(doc->sheet->parts.size(), 1u);
  int asked = 0;
  const PatternGrid read(*doc->sheet, nullptr, false, [&] { return ++asked, true; });
  EXPECT_FALSE(read.Stopped());
  EXPECT_GT(asked, 2) << "more than once a pass over the part";
  asked = 0;
  const PatternGrid stopped(*doc->sheet, nullptr, false, [&] { return ++asked < 2; });
  EXPECT_TRUE(stopped.Stopped());
}

}  // namespace

// Vector lines and cutter lines through the recording context: flap clipping, flap sides,
// dash walking, which lines the cutter gets.

#include <gtest/gtest.h>

#include "OutputFixture.h"
#include "output/PatternRenderer.h"
#include "platform/gdi/RecordingDrawContext.h"

using outtest::OutputDoc;

namespace {

// Green, the colour the flap lines are expected to be drawn in after ColourFlap; LinesIn uses it
// to tell them apart from the outline.
constexpr gdi::GdiColor kFlapColor = gdi::Rgb(0, 255, 0);

// Sets the flap's colour components to (0, 1, 0) on halfedgeA, the side CarryFlap is expected to
// put the flap on, so its lines come out in kFlapColor.
void ColourFlap(TKedge* e) {
  e->halfedgeA->flap.color[0] = 0;
  e->halfedgeA->flap.color[1] = 1;
  e->halfedgeA->flap.color[2] = 0;
}

// Keeps the recorded lines whose pen colour matches exactly, in their drawing order.
std::vector<gdi::RecordedLine> LinesIn(const gdi::RecordingDrawContext& dc, gdi::GdiColor color) {
  std::vector<gdi::RecordedLine> out;
  for (const gdi::RecordedLine& l : dc.Lines())
    if (l.pen.color == color) out.push_back(l);
  return out;
}

// Each row draws a horizontal line from (0, 5) to (x1, 5) and compares the x ranges of the
// recorded dashes.
TEST(VectorLines, DashWalking) {
  struct Row {
    const char* name;
    double x1;
    std::vector<double> dashes;
    std::vector<std::pair<int, int>> segments;  // x from, x to
  };
  // With {2, 1, 0.001, 5} and x1 = 9: dash 0..2, gap to 3; the 0.001 dash restarts the pattern, so
  // dash 3..5, gap to 6, dash 6..8, gap to 9.
  const Row rows[] = {
      {"dash, gap, dash, gap, last dash cut at the end", 10, {3, 1}, {{0, 3}, {4, 7}, {8, 10}}},
      {"a line shorter than its first dash is one dash to its end", 2, {3, 1}, {{0, 2}}},
      {"pairs in order, then from the start again", 12, {2, 1, 1, 1}, {{0, 2}, {3, 4}, {5, 7}, {8, 9}, {10, 12}}},
      {"a short dash restarts the pattern", 9, {2, 1, 0.001, 5}, {{0, 2}, {3, 5}, {6, 8}}},
      {"an empty list draws nothing", 10, {}, {}},
      {"a first dash below 0.01 draws nothing", 10, {0.005, 1}, {}},
  };
  for (const Row& r : rows) {
    gdi::RecordingDrawContext dc;
    PatternRenderer renderer;
    renderer.DrawDashedLine(dc, 0, 5, r.x1, 5, r.dashes);
    std::vector<std::pair<int, int>> got;
    for (const gdi::RecordedLine& l : dc.Lines()) {
      EXPECT_EQ(l.from.y, 5);
      got.push_back({l.from.x, l.to.x});
    }
    // The row's name is streamed into the failure message so a failing case can be found.
    EXPECT_EQ(got, r.segments) << r.name;
  }
  // A zero-length line and a line with a vast number of dashes end without trouble.
  gdi::RecordingDrawContext dc;
  PatternRenderer renderer;
  renderer.DrawDashedLine(dc, 4, 4, 4, 4, {1, 1});
  EXPECT_TRUE(dc.Lines().empty());
  // At 0.02 per dash and gap, a 1e9 line would hold 5e10 dashes; the expectation only allows at
  // most a million recorded lines.
  renderer.DrawDashedLine(dc, 0, 0, 1e9, 0, {0.01, 0.01});
  EXPECT_LE(dc.Lines().size(), 1000000u);
}

// A depth of 3 on a base of 4 with 45-degree sides closes the flap at height 2, so its two outer
// corners coincide.
TEST(VectorLines, TriangularFlapSidesInVectorAndCutterOutput) {
  OutputDoc f;
  TKpart* part = f.AddSquare(10, 10, 4);
  TKedge* top = outtest::EdgeJoining(part, {10, 10}, {14, 10});
  ASSERT_NE(top, nullptr);
  outtest::CarryFlap(top, 3);  // base 4, sides at 45 degrees: they meet at height 2
  ColourFlap(top);
  f.Classify();
  ASSERT_EQ(top->halfedgeA->flap.outer1, top->halfedgeA->flap.outer2);
  PatternRenderer renderer;
  gdi::RecordingDrawContext dc;
  // The scale is 10 on both axes, so the square's top at 10 mm is recorded at y = 100.
  renderer.DrawVectorLines(dc, 10, 10);
  EXPECT_EQ(LinesIn(dc, kFlapColor).size(), 2u) << "two sides, no top";

  gdi::RecordingDrawContext cutter(gdi::DeviceCaps{254, 254, 0, 0});
  renderer.DrawCutterLines(cutter);
  int flapSides = 0, zeroLength = 0;
  for (const gdi::RecordedLine& l : cutter.Lines()) {
    if (l.from.y >= 100 && l.to.y >= 100) continue;  // not above the square's top at y = 100
    // Every flap line going to the cutter is a width-0 solid grey pen, including the zero-length
    // top.
    EXPECT_EQ(l.pen, gdi::Pen::Solid(0, gdi::Rgb(128, 128, 128)));
    ++flapSides;
    if (l.from == l.to) ++zeroLength;
  }
  EXPECT_EQ(flapSides, 3) << "the cutter gets the zero-length top as well";
  EXPECT_EQ(zeroLength, 1);
}

TEST(VectorLines, SquareEndSideOnlyForTheCutter) {
  OutputDoc f;
  TKpart* part = f.AddSquare(10, 10, 20);
  TKedge* top = outtest::EdgeJoining(part, {10, 10}, {30, 10});
  top->halfedgeA->flap.squareEnd = true;
  outtest::CarryFlap(top, 3);
  ColourFlap(top);
  f.Classify();
  PatternRenderer renderer;
  gdi::RecordingDrawContext dc;
  renderer.DrawVectorLines(dc, 1, 1);
  EXPECT_EQ(LinesIn(dc, kFlapColor).size(), 2u);
  gdi::RecordingDrawContext cutter(gdi::DeviceCaps{254, 254, 0, 0});
  renderer.DrawCutterLines(cutter);
  int above = 0;
  for (const gdi::RecordedLine& l : cutter.Lines())
    if (l.from.y < 100 || l.to.y < 100) ++above;
  EXPECT_EQ(above, 3);
}

TEST(VectorLines, FlapOutlinesAreCutAwayInsideOtherPartsAndEarlierFlaps) {
  OutputDoc f;
  TKpart* a = f.AddSquare(0, 0, 10);
  f.AddSquare(12, 0, 10);
  TKedge* right = outtest::EdgeJoining(a, {10, 0}, {10, 10});
  // At scale 10 the neighbour's outline is at x = 120, so the flap sides are clipped there; the
  // limit of 119 allows for rounding.
  outtest::CarryFlap(right, 5);  // reaches x = 15, 3 mm into the neighbour
  ColourFlap(right);
  f.Classify();
  PatternRenderer renderer;
  gdi::RecordingDrawContext dc;
  renderer.DrawVectorLines(dc, 10, 10);
  const auto flap = LinesIn(dc, kFlapColor);
  ASSERT_FALSE(flap.empty());
  int reaching = 0;
  for (const gdi::RecordedLine& l : flap) {
    EXPECT_LE(std::max(l.from.x, l.to.x), 120) << "nothing inside the neighbouring part";
    if (std::max(l.from.x, l.to.x) >= 119) ++reaching;
  }
  EXPECT_EQ(reaching, 2) << "both sides drawn up to the neighbour's outline";

  // Two flaps on the same edge from both sides overlapping: the first stays whole.
  OutputDoc g;
  TKpart* left = g.AddSquare(0, 0, 10);
  TKpart* lower = g.AddSquare(0, 14, 10);
  TKedge* e1 = outtest::EdgeJoining(left, {0, 10}, {10, 10});
  TKedge* e2 = outtest::EdgeJoining(lower, {0, 14}, {10, 14});
  outtest::CarryFlap(e1, 3);  // down to y = 13
  outtest::CarryFlap(e2, 3);  // up to y = 11
  ColourFlap(e1);
  // Red components give Rgb(255, 0, 0), so the second flap's lines are told apart from the
  // first's.
  e2->halfedgeA->flap.color[0] = 1;  // red
  g.Classify();
  gdi::RecordingDrawContext dc2;
  PatternRenderer renderer2;
  renderer2.DrawVectorLines(dc2, 10, 10);
  const auto first = LinesIn(dc2, kFlapColor), second = LinesIn(dc2, gdi::Rgb(255, 0, 0));
  // The first flap keeps both sides and its top.
  EXPECT_EQ(first.size(), 3u);
  // The later flap's sides enter the earlier flap at y = 12 mm; its top (y = 11) lies inside.
  EXPECT_EQ(second.size(), 2u);
  for (const gdi::RecordedLine& l : second)
    EXPECT_GE(std::min(l.from.y, l.to.y), 119) << "the later flap stops at the earlier one";
}

TEST(VectorLines, StylesPensAndWhiteUnderlay) {
  OutputDoc f;
  PMobject* o = tvtest::AddTwoTriangles(*f.doc->model, 120);
  tvtest::LayOutObject(*f.doc, o, {0, 0}, tvtest::PlanarLayout(10, 20, 20));
  f.Classify();
  // Flaps are switched off and the white underlay is switched on, so only edge lines are drawn.
  f.doc->bDrawFlap = false;
  f.doc->bDrawWhiteBkLine = true;
  // iLineWidthID is assigned without a local declaration, so it is state outside this test; with
  // it set to 2, the blue pens are expected to be 3 wide.
  iLineWidthID = 2;
  for (TKpart* p : f.doc->sheet->parts)
    for (TKedge* e : p->edges) e->halfedgeA->edgeColor[2] = 1;  // blue
  PatternRenderer renderer;
  gdi::RecordingDrawContext dc;
  // A distinctive pen is set first so the last check can show that DrawVectorLines restores it.
  const gdi::Pen before = dc.SetPen(gdi::Pen::Solid(5, gdi::Rgb(1, 1, 1)));
  (void)before;
  renderer.DrawVectorLines(dc, 10, 10);
  const auto white = LinesIn(dc, gdi::kWhite);
  const auto blue = LinesIn(dc, gdi::Rgb(0, 0, 255));
  EXPECT_EQ(white.size(), 1u) << "only the dashed fold gets the white underlay";
  EXPECT_GT(blue.size(), 4u) << "four cut sides and the fold's dashes";
  for (const auto& l : blue) EXPECT_EQ(l.pen.width, 3);
  EXPECT_EQ(dc.State().pen, gdi::Pen::Solid(5, gdi::Rgb(1, 1, 1))) << "the caller's pen is back";

  // Cutter: folds in red unless they are cut solid in grey; a style of none leaves them out.
  gdi::RecordingDrawContext cutter(gdi::DeviceCaps{254, 254, 0, 0});
  renderer.DrawCutterLines(cutter);
  // The single fold goes out in red and the four outline sides in grey.
  EXPECT_EQ(LinesIn(cutter, gdi::Rgb(250, 0, 0)).size(), 1u);
  EXPECT_EQ(LinesIn(cutter, gdi::Rgb(128, 128, 128)).size(), 4u);
  f.doc->iYamaLineType = kLineNone;
  f.doc->iTaniLineType = kLineNone;
  // Recorded calls are cleared so the second count covers only the redraw with both fold styles
  // set to none.
  cutter.ClearCalls();
  renderer.DrawCutterLines(cutter);
  EXPECT_EQ(LinesIn(cutter, gdi::Rgb(250, 0, 0)).size(), 0u);
}

// With the sheet gone, vector lines, cutter lines and texts must all return without recording
// anything.
TEST(VectorLines, NoSheetDrawsNothing) {
  OutputDoc f;
  delete f.doc->sheet;
  f.doc->sheet = nullptr;
  PatternRenderer renderer;
  gdi::RecordingDrawContext dc;
  renderer.DrawVectorLines(dc, 1, 1);
  renderer.DrawCutterLines(dc);
  renderer.DrawTexts(dc, 1, 0, 0);
  EXPECT_TRUE(dc.Lines().empty());
  EXPECT_TRUE(dc.Texts().empty());
}

}  // namespace

// Texts and edge labels: which corners get a label, where it goes and which way it reads.

#include <gtest/gtest.h>

#include "OutputFixture.h"
#include "core/ColorTable.h"
#include "core/mesh/PMedge.h"
#include "output/PatternLabels.h"
#include "output/PatternRenderer.h"
#include "platform/gdi/RecordingDrawContext.h"

using outtest::OutputDoc;

namespace {

// Two triangles sharing the edge (0,0)-(1,0) laid out flat, one part or two, 10 mm a unit.
struct TwoTriangles : OutputDoc {
  TKsheet* sheet = nullptr;
  PMedge* shared = nullptr;
  explicit TwoTriangles(bool onePart) {
    PMobject* o = tvtest::AddTwoTriangles(*doc->model, 180);
    // With onePart both triangles go to part 0; otherwise they are split between parts 0 and 1, so
    // the shared edge becomes a cut between two parts.
    sheet = tvtest::LayOutObject(*doc, o, onePart ? std::vector<int>{0, 0} : std::vector<int>{0, 1},
                                 tvtest::PlanarLayout(10, 20, 20));
    // Only an edge with a second half joins the two triangles, so this picks the shared edge; if
    // none has one, shared stays null and the table test stops on its ASSERT.
    for (PMedge* e : o->edges)
      if (e->halfB) shared = e;
    Classify();
  }
  // Each callback from ForEachFoldAngleLabel is one label, so the count is the number of labels
  // the sheet would get.
  int CountFoldLabels() {
    int n = 0;
    ForEachFoldAngleLabel(*sheet, *doc, [&](TKpart&, PMhalfedge&) { ++n; });
    return n;
  }
};

// Each row changes one setting from the first row's base (one part, 120, culling on, visible, no
// flap). With the threshold at 175, 179.6 is dropped but exactly 175 is kept.
TEST(PatternLabels, FoldAngleLabelSelectionTable) {
  struct Row {
    const char* name;
    bool onePart;
    double angle;
    bool cull;
    bool hidden;
    bool flapOnOneSide;
    int labels;
  };
  const Row rows[] = {
      {"a fold inside a part is labelled once", true, 120, true, false, false, 1},
      {"flatter than the threshold with culling on", true, 179.6, true, false, false, 0},
      {"exactly at the threshold", true, 175, true, false, false, 1},
      {"flat fold without culling", true, 179.6, false, false, false, 1},
      {"a fold the user hid", true, 120, true, true, false, 0},
      {"a cut edge without a flap", false, 120, true, false, false, 0},
      {"a cut edge on the side that carries its flap", false, 120, true, false, true, 1},
  };
  for (const Row& r : rows) {
    TwoTriangles f(r.onePart);
    ASSERT_NE(f.shared, nullptr);
    // The edge fields are set after the constructor has already run Classify, so the selection
    // reads these values directly.
    f.shared->angle = r.angle;
    f.doc->bCullEdge = r.cull;
    f.doc->iAngleEps = 175;
    f.shared->halfA->tkedge->foldHidden = r.hidden;
    // Only halfA gets a flap, so in the two-part case exactly one side qualifies and the count is
    // 1, not 2.
    if (r.flapOnOneSide) f.shared->halfA->flap.present = true;
    EXPECT_EQ(f.CountFoldLabels(), r.labels) << r.name;
  }
}

TEST(PatternLabels, TextsOfLabels) {
  // The edge is built with null neighbours: the label texts read only its own fields.
  PMedge e(nullptr, nullptr, nullptr, nullptr);
  e.angle = 90.9;
  e.mountain = true;
  // 90.9 gives "m90", so the angle is truncated, not rounded.
  EXPECT_EQ(FoldAngleLabelText(e), L"m90");
  e.mountain = false;
  e.angle = 45;
  EXPECT_EQ(FoldAngleLabelText(e), L"v45");
  e.number = 12;
  EXPECT_EQ(EdgeNumberLabelText(e), L"12");
}

TEST(PatternLabels, DirectionAndAngleFollowFlipAndReverse) {
  struct Row {
    bool flipped, reverse;
    bool cornerFirst;
  };
  // The corner comes first whenever flipped equals reverse, so flipping and reversing cancel each
  // other.
  const Row rows[] = {{false, false, true}, {true, true, true}, {true, false, false},
                      {false, true, false}};
  OutputDoc f;
  TKpart* part = f.AddSquare(0, 0, 10);
  const PMhalfedge* c = part->edges[0]->halfedgeA;
  const Point2 p = outtest::SheetPos(part, c), q = outtest::SheetPos(part, c->next);
  for (const Row& r : rows) {
    Point2 a, b;
    ASSERT_TRUE(EdgeLabelEnds(*part, *c, r.flipped, r.reverse, a, b));
    EXPECT_EQ(a, r.cornerFirst ? p : q);
    EXPECT_EQ(b, r.cornerFirst ? q : p);
  }
  double angle = 0;
  EXPECT_TRUE(EdgeLabelAngle({0, 0}, {10, 0}, angle));
  EXPECT_DOUBLE_EQ(angle, 0.0) << "A left of B reads upright";
  EXPECT_TRUE(EdgeLabelAngle({10, 0}, {0, 0}, angle));
  EXPECT_DOUBLE_EQ(angle, std::numbers::pi) << "A right of B reads upside down";
  // From (0,10) to (0,0) gives +pi/2, not -pi/2, so the angle is measured with y growing downward.
  EXPECT_TRUE(EdgeLabelAngle({0, 10}, {0, 0}, angle));
  EXPECT_DOUBLE_EQ(angle, std::numbers::pi / 2);
  EXPECT_FALSE(EdgeLabelAngle({3, 3}, {3, 3}, angle)) << "a zero-length edge has no label";
  EXPECT_FALSE(EdgeLabelAngle({std::nan(""), 0}, {3, 3}, angle));
}

// Edge numbers placed through the recording context with fixed text sizes.
struct Placement : OutputDoc {
  gdi::RecordingDrawContext dc;
  TKpart* part = nullptr;
  Placement() {
    // Every character is measured as 10 px wide and the cell as 12 px high, which makes the
    // expected positions exact integers.
    dc.measure = [](const gdi::FontSpec&, std::wstring_view text) {
      return gdi::Size{int(text.size()) * 10, 12};
    };
    part = AddSquare(10, 10, 20);
    doc->bDrawNumber = true;
    doc->iEdgeNumberFontSize = 5;
  }
  PMhalfedge* Horizontal(Point2 from, Point2 to) {
    TKedge* e = outtest::EdgeBetween(part, from, to);
    return e ? e->halfedgeA : nullptr;
  }
};

TEST(PatternLabels, LabelsSitOnTheirEdgeReadingFromAToB) {
  Placement f;
  // The two horizontal sides run in opposite directions round the square.
  PMhalfedge* top = f.Horizontal({10, 10}, {30, 10});
  PMhalfedge* bottom = f.Horizontal({30, 30}, {10, 30});
  // The test does not fix which way the square's half-edges run, so the other orientation is tried
  // when the first lookup finds nothing.
  if (!top) {
    top = f.Horizontal({30, 10}, {10, 10});
    bottom = f.Horizontal({10, 30}, {30, 30});
  }
  ASSERT_TRUE(top && bottom);
  top->edge->number = 7;
  // At 4 px/mm the top edge's midpoint (20, 10) mm lands on (80, 40) px.
  const double s = 4.0;
  PatternRenderer renderer;
  renderer.DrawTexts(f.dc, s, 0, 0);
  const auto texts = f.dc.Texts();
  // The square's edges are not shared: each numbered corner gets its text.
  ASSERT_EQ(texts.size(), 1u);
  const gdi::RecordedText& t = texts[0];
  EXPECT_EQ(t.text, L"7");
  EXPECT_EQ(t.color, g_colorTable[kColorEdgeNumber]);
  EXPECT_EQ(t.font.faceName, L"Arial");
  const bool leftToRight = top->next->pos2d.x > top->pos2d.x;
  if (leftToRight) {
    // Upright, centred on the midpoint (20, 10) mm = (80, 40) px, cell bottom on the edge.
    EXPECT_EQ(t.font.escapement, 0);
    // The one-character text "7" is 10 px wide, so its centre sits 5 px left of the midpoint, and
    // the 12 px cell sits above the edge.
    EXPECT_EQ(t.at, (gdi::Point{80 - 5, 40 - 12}));
  } else {
    // An escapement of 1800 tenths of a degree turns the text half a turn, so the anchor is
    // mirrored to (85, 52).
    EXPECT_EQ(t.font.escapement, 1800);
    EXPECT_EQ(t.at, (gdi::Point{80 + 5, 40 + 12}));
  }
  // D = 5 pt x 2 px/mm / (96 / 25.4) = 2.6: too small for a label.
  f.dc.ClearCalls();
  renderer.DrawTexts(f.dc, 2.0, 0, 0);
  EXPECT_TRUE(f.dc.Texts().empty());
  // A label's height: -MulDiv(trunc(D), dpi, 72).
  f.dc.ClearCalls();
  // At 10 px/mm, D = 5 x 10 / 3.78 = 13.2, which truncates to 13.
  renderer.DrawTexts(f.dc, 10.0, 0, 0);
  ASSERT_EQ(f.dc.Texts().size(), 1u);
  EXPECT_EQ(f.dc.Texts()[0].font.height, -gdi::MulDiv(13, 96, 72));
}

TEST(PatternLabels, TextElementLinesAndSizes) {
  Placement f;
  auto* t = new TKstring();
  // The 30 mm box minus two 2 mm gaps leaves 26 mm for three lines, giving h = 26/3.
  t->x = 5, t->y = 6, t->height = 30, t->lineGap = 2;
  t->size = 12;
  t->font = L"Arial";
  t->color = RGB(1, 2, 3);
  t->lines = {L"a", L"b", L"c"};
  f.doc->sheet->texts.push_back(t);
  auto* empty = new TKstring();
  empty->lines.clear();
  f.doc->sheet->texts.push_back(empty);  // no lines: nothing, no division by zero
  // Edge numbers are turned off so that only the text element's lines are recorded.
  f.doc->bDrawNumber = false;
  const double s = 3.0;
  PatternRenderer renderer;
  // The offset 1 is in mm and is added to x before scaling, hence (1 + 5) * s.
  renderer.DrawTexts(f.dc, s, 1, 0);
  const auto texts = f.dc.Texts();
  ASSERT_EQ(texts.size(), 3u);
  const double h = 26.0 / 3;
  for (int i = 0; i < 3; ++i) {
    // Each line starts one line height plus one gap below the previous line.
    EXPECT_EQ(texts[i].at, (gdi::Point{int((1 + 5) * s), int(((2 + h) * i + 6) * s)}));
    EXPECT_EQ(texts[i].color, RGB(1, 2, 3));
    EXPECT_EQ(texts[i].bkMode, gdi::BkMode::Transparent);
  }
  // 12 pt keeps its size on the sheet: 12 x 3 / (96 / 25.4) x 10 + 0.5 tenths of a point.
  EXPECT_EQ(texts[0].font, gdi::PointFont(int(12 * 3 / (96 / 25.4) * 10 + 0.5), L"Arial", 96));
}

}  // namespace

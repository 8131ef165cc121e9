#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/mesh/PMedge.h"
#include "output/PageList.h"
#include "platform/gdi/RecordingDrawContext.h"
#include "views/PatternGLBatches.h"
#include "views/PatternOverlays.h"
#include "views/PatternViewFixture.h"

namespace {

using viewtest::PatternViewDoc;

gdi::Size FixedMeasure(const gdi::FontSpec&, std::wstring_view text) {
  return gdi::Size{static_cast<int>(text.size()) * 6, 10};
}

// Parts a (two squares joined by a fold) and b below them, glued to a along two cut edges
// numbered 7 and 8; one text element.
struct LabelledSheet : PatternViewDoc {
  LabelledSheet() {
    PMobject* o = tvtest::AddSheetPolygons(*doc->model, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                                         {{10, 0}, {20, 0}, {20, 10}, {10, 10}},
                                                         {{0, 10}, {10, 10}, {20, 10}, {20, 20}, {0, 20}}});
    tvtest::LayOutObject(*doc, o, {0, 0, 1});
    a = doc->sheet->parts[0];
    b = doc->sheet->parts[1];
    int number = 7;
    for (PMface* face : b->faces)
      for (PMhalfedge* c : face->corners)
        if (c->twin && c->twin->face->part == a) c->edge->number = number++;
    doc->bCullEdge = false;
    text = new TKstring();
    text->lines = {L"first", L"second"};
    text->x = 30;
    text->y = 0;
    text->width = 30;
    text->height = 12;
    text->lineGap = 2;
    doc->sheet->texts.push_back(text);
    dc.measure = FixedMeasure;
  }
  std::vector<gdi::RecordedText> Draw(double zoom) {
    // The sheet point (10, 10) at the window centre, so every label stays on screen.
    core.viewport.zoom = zoom;
    core.viewport.panX = 80;
    core.viewport.panY = 123.5;
    dc.ClearCalls();
    overlays.DrawOverlays(dc);
    return dc.Texts();
  }
  static int Count(const std::vector<gdi::RecordedText>& texts, const std::wstring& s) {
    return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](auto& t) { return t.text == s; }));
  }
  TKpart* a = nullptr;
  TKpart* b = nullptr;
  TKstring* text = nullptr;
  PatternOverlays overlays{core.viewport};
  gdi::RecordingDrawContext dc;
};

TEST(PatternOverlays, LabelsAppearByTheirSizeThresholds) {
  LabelledSheet f;
  f.doc->bDrawNumber = f.doc->bDrawAngle = true;
  f.doc->iEdgeNumberFontSize = 5;  // 1.3229 device pixels per point at zoom 1
  struct Case {
    double zoom;
    bool numbers, angles, texts;
  } cases[] = {{0.3, false, false, false},  // text 10 pt: 0.79 px per point
               {0.7, false, false, true},   // edge size 0.93
               {1.0, true, false, true},    // 1.32: numbers only
               {2.2, true, false, true},    // 2.91: still no fold angles
               {2.5, true, true, true}};    // 3.31: both
  for (const Case& c : cases) {
    const auto texts = f.Draw(c.zoom);
    EXPECT_EQ(f.Count(texts, L"7") > 0, c.numbers) << c.zoom;
    const int angles = f.Count(texts, L"m180") + f.Count(texts, L"v180");
    EXPECT_EQ(angles > 0, c.angles) << c.zoom;
    EXPECT_EQ(f.Count(texts, L"first") == 1, c.texts) << c.zoom;
  }
}

TEST(PatternOverlays, CutEdgeLabelledOncePerPartAndFoldOnce) {
  LabelledSheet f;
  f.doc->bDrawNumber = f.doc->bDrawAngle = true;
  const auto texts = f.Draw(4.0);
  EXPECT_EQ(f.Count(texts, L"7"), 2);
  EXPECT_EQ(f.Count(texts, L"8"), 2);
  EXPECT_EQ(f.Count(texts, L"m180") + f.Count(texts, L"v180"), 1);
  // The two labels of one cut edge read in opposite directions, one from each part.
  std::vector<int> escapements;
  for (const auto& t : texts)
    if (t.text == L"7") escapements.push_back(t.font.escapement);
  std::sort(escapements.begin(), escapements.end());
  EXPECT_EQ(escapements, (std::vector<int>{0, 1800}));
  for (const auto& t : texts) {
    if (t.text != L"7" && t.text != L"8") continue;
    EXPECT_EQ(t.font.faceName, L"Arial");
    EXPECT_EQ(t.font.height, -gdi::MulDiv(static_cast<int>(5 * 4.0 / (96 / 25.4)), 96, 72));
    EXPECT_EQ(t.color, g_colorTable[kColorEdgeNumber] & 0xFFFFFFu);
  }
}

TEST(PatternOverlays, EdgeNumbersOffScreenAreSkippedFoldAnglesAreNot) {
  LabelledSheet f;
  f.doc->bDrawNumber = f.doc->bDrawAngle = true;
  f.core.viewport.zoom = 4.0;
  f.core.viewport.panX = 1000;  // the sheet far to the right of the window
  f.overlays.DrawOverlays(f.dc);
  const auto texts = f.dc.Texts();
  EXPECT_EQ(f.Count(texts, L"7") + f.Count(texts, L"8"), 0);
  EXPECT_EQ(f.Count(texts, L"m180") + f.Count(texts, L"v180"), 1);
}

// The part boxes of the frame's OpenGL pass let the edge numbers pass over the parts off the
// window: what is written stays exactly what is written without them, wherever the window
// cuts through the pattern.
TEST(PatternOverlays, PartBoxesLeaveTheEdgeNumbersAsTheyWere) {
  PatternViewDoc f;
  tvtest::AddPartRowsPattern(*f.doc, 12, 3, 10.0, 4.0);
  f.doc->bDrawNumber = true;
  PatternGLBatches batches;
  batches.Update(*f.doc, PatternSwitches{}, PatternNotice::Any);
  ASSERT_EQ(batches.partBoxes().size(), f.doc->sheet->parts.size());
  PatternOverlays overlays{f.core.viewport};
  gdi::RecordingDrawContext dc;
  dc.measure = FixedMeasure;
  struct View {
    const char* name;
    double zoom, panX, panY;
  };
  const View views[] = {{"whole sheet", 4.0, 0, 0},       {"window edge through parts", 4.0, 37, 11},
                        {"one corner close up", 12.0, 60, 50}, {"sheet beside the window", 4.0, 900, 0},
                        {"labels at the bottom edge", 6.0, 0, -41.3}};
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    f.core.viewport.zoom = v.zoom;
    f.core.viewport.panX = v.panX;
    f.core.viewport.panY = v.panY;
    dc.ClearCalls();
    overlays.DrawOverlays(dc);
    const std::vector<gdi::RecordedText> plain = dc.Texts();
    dc.ClearCalls();
    overlays.SetPartBoxes(&batches.partBoxes());
    overlays.DrawOverlays(dc);
    overlays.SetPartBoxes(nullptr);
    const std::vector<gdi::RecordedText> culled = dc.Texts();
    ASSERT_EQ(culled.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
      EXPECT_EQ(culled[i].text, plain[i].text);
      EXPECT_EQ(culled[i].at, plain[i].at);
      EXPECT_EQ(culled[i].font.escapement, plain[i].font.escapement);
    }
  }
}

TEST(PatternOverlays, OpenGLEdgeLabelsLeaveOnlyTheTexts) {
  LabelledSheet f;
  f.doc->bDrawNumber = f.doc->bDrawAngle = true;
  bUseOpenGLToDrawEdgeID = true;
  const auto texts = f.Draw(4.0);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, L"first");
  EXPECT_EQ(texts[1].text, L"second");
  // Line i at y + i (gap + line height), line height (12 - 2) / 2 = 5 mm.
  f.core.viewport.zoom = 4.0;
  EXPECT_EQ(texts[0].at, f.core.viewport.PatternToScreen(Point2(30, 0)));
  EXPECT_EQ(texts[1].at, f.core.viewport.PatternToScreen(Point2(30, 7)));
}

TEST(PatternOverlays, PageNumbersCentredInPageOrderAndBuiltOnce) {
  PatternViewDoc f;
  TKpart* part = f.AddSquare(10, 10, 20);
  f.doc->pageColumns = 2;
  f.doc->pageRows = 1;
  g_showPageNumbers = true;
  bNoPrintBrankPage = false;
  PatternOverlays overlays(f.core.viewport);
  gdi::RecordingDrawContext dc;
  dc.measure = FixedMeasure;
  overlays.DrawOverlays(dc);
  auto texts = dc.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, L" p.1 ");
  EXPECT_EQ(texts[1].text, L" p.2 ");
  EXPECT_EQ(texts[0].at, f.core.viewport.PatternToScreen(Point2(90, 133.5)));
  EXPECT_EQ(texts[1].at, f.core.viewport.PatternToScreen(Point2(270, 133.5)));
  EXPECT_EQ(texts[0].align, (gdi::TextAlign{gdi::HAlign::Center, gdi::VAlign::Top}));
  EXPECT_EQ(texts[0].bkMode, gdi::BkMode::Opaque);
  EXPECT_EQ(texts[0].color, gdi::Rgb(0, 0, 255));
  // Painting again with nothing changed reuses the list; a moved part rebuilds it.
  overlays.DrawOverlays(dc);
  overlays.DrawOverlays(dc);
  EXPECT_EQ(overlays.pageListBuilds(), 1);
  part->Move(1, 0);
  overlays.DrawOverlays(dc);
  EXPECT_EQ(overlays.pageListBuilds(), 2);
  // Blank pages get no number when they are left out of the list.
  bNoPrintBrankPage = true;
  dc.ClearCalls();
  overlays.DrawOverlays(dc);
  texts = dc.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, L" p.1 ");
}

// A change that leaves every part's box as it was can still move content onto another page: a
// boundary flap widened past the page's side (blank pages left out) numbers the page it reaches,
// on the screen as on paper; narrowed again, the page is blank once more.
TEST(PatternOverlays, PageNumbersFollowAFlapWidenedOntoTheNextPage) {
  PatternViewDoc f;
  // Printable width 180 mm: the square lies on the first page, 5 mm from its right side.
  TKpart* part = f.AddSquare(150, 10, 25);
  f.doc->pageColumns = 2;
  f.doc->pageRows = 1;
  f.doc->bDrawFlap = true;
  g_showPageNumbers = true;
  bNoPrintBrankPage = true;
  PMhalfedge* right = nullptr;
  for (PMhalfedge* c : part->faces[0]->corners)
    if (part->x + c->pos2d.x == 175 && part->x + c->next->pos2d.x == 175) right = c;
  ASSERT_NE(right, nullptr);
  const double top = right->pos2d.y, bottom = right->next->pos2d.y;
  auto setFlap = [&](double outerX) {
    right->flap.present = true;
    right->flap.outer2 = Point2(outerX - part->x, top + (bottom > top ? 3 : -3));
    right->flap.outer1 = Point2(outerX - part->x, bottom + (bottom > top ? -3 : 3));
  };
  const double box[4] = {part->x, part->y, part->width, part->height};
  PatternOverlays overlays(f.core.viewport);
  gdi::RecordingDrawContext dc;
  dc.measure = FixedMeasure;
  auto numbers = [&] {
    dc.ClearCalls();
    overlays.DrawOverlays(dc);
    std::vector<std::wstring> out;
    for (const auto& t : dc.Texts()) out.push_back(t.text);
    return out;
  };
  struct Step {
    double outerX;
    std::vector<std::wstring> expected;
  };
  for (const Step& step : {Step{178, {L" p.1 "}}, Step{190, {L" p.1 ", L" p.2 "}}, Step{178, {L" p.1 "}}}) {
    setFlap(step.outerX);
    EXPECT_EQ(numbers(), step.expected) << step.outerX;
    // What printing numbers, for comparison.
    BuildPrintPageList(f.doc.get());
    EXPECT_EQ(g_printPageCount, static_cast<int>(step.expected.size())) << step.outerX;
  }
  EXPECT_EQ(part->x, box[0]);
  EXPECT_EQ(part->y, box[1]);
  EXPECT_EQ(part->width, box[2]);
  EXPECT_EQ(part->height, box[3]);
  // Painting again with nothing changed still reuses the list.
  const int builds = overlays.pageListBuilds();
  numbers();
  EXPECT_EQ(overlays.pageListBuilds(), builds);
}

TEST(PatternOverlays, CutAreaDistancesInWholeMillimetresOrInches) {
  PatternViewDoc f;
  PatternOverlays overlays(f.core.viewport);
  gdi::RecordingDrawContext dc;
  dc.measure = FixedMeasure;
  CutTomboLeftMM = CutTomboRightMM = CutTomboTopMM = CutTomboButtomMM = 15.9;
  iLengthUnitID = 0;
  overlays.DrawCutAreaLabels(dc);
  iLengthUnitID = 1;
  overlays.DrawCutAreaLabels(dc);
  const auto texts = dc.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, L"トンボ間距離 横 178 mm / 縦 265 mm");
  EXPECT_EQ(texts[1].text, L"トンボ間距離 横 7.01in / 縦 10.43in");
  EXPECT_EQ(texts[0].at, (gdi::Point{20, 20}));
  EXPECT_EQ(texts[0].align.v, gdi::VAlign::Baseline);
}

TEST(PatternOverlays, SelectionBoxesAndHoverMarks) {
  PatternViewDoc f;
  TKpart* a = f.AddSquare(0, 0, 10);
  f.doc->selection.push_back(a);
  a->selected = true;
  PatternOverlays overlays(f.core.viewport);
  gdi::RecordingDrawContext dc;
  overlays.DrawGdiPlusOverlay(dc, {}, nullptr);
  const auto strokes = dc.CallsOf(gdi::CallKind::StrokePath);
  ASSERT_EQ(strokes.size(), 1u);
  const auto& figure = strokes[0]->path.Figures().at(0);
  EXPECT_TRUE(figure.closed);
  EXPECT_EQ(figure.points.at(0), (gdi::PointD{166, 123}));
  EXPECT_EQ(figure.points.at(2), (gdi::PointD{176, 133}));
  // The glue arrow: nothing for points closer than 1e-4 mm, else a line and a head.
  dc.ClearCalls();
  overlays.DrawGlueArrow(dc, Point2(0, 0), Point2(0.00005, 0));
  EXPECT_TRUE(dc.Calls().empty());
  overlays.DrawGlueArrow(dc, Point2(0, 0), Point2(40, 0));
  const auto fills = dc.CallsOf(gdi::CallKind::FillPath);
  ASSERT_EQ(fills.size(), 1u);
  const auto& head = fills[0]->path.Figures().at(0).points;
  EXPECT_NEAR(head.at(0).x, 166 + 20 + 7.5, 1e-9);  // tip past the middle, towards Q
  EXPECT_NEAR(head.at(1).x, 166 + 20 - 7.5, 1e-9);
  EXPECT_NEAR(std::fabs(head.at(1).y - head.at(2).y), 10, 1e-9);
}

TEST(PatternOverlays, UncalledDrawingHelpers) {
  PatternViewDoc f;
  TKpart* a = f.AddSquare(0, 0, 10);
  TKpart* b = f.AddSquare(40, 0, 10);
  f.Classify();
  PMhalfedge& corner = *a->edges[0]->halfedgeA;
  corner.flap.present = true;
  corner.flap.width = 5;
  corner.flap.ComputeOutline();
  PatternOverlays overlays(f.core.viewport);
  gdi::RecordingDrawContext dc;
  const auto screen = [&](const TKpart& p, const Point2& q) {
    return f.core.viewport.PatternToScreenF(Point2(p.x + q.x, p.y + q.y));
  };
  const std::vector<gdi::PointD> flap = {screen(*a, corner.pos2d), screen(*a, corner.flap.outer2),
                                         screen(*a, corner.flap.outer1), screen(*a, corner.next->pos2d)};

  // The flap's quad filled with the brush given, its three outer sides stroked with the pen given.
  overlays.FillFlapGdiPlus(dc, *a, corner, 0x80112233);
  gdi::StrokeStyle pen;
  pen.width = 2;
  overlays.OutlineFlapGdiPlus(dc, *a, corner, pen);
  const auto fills = dc.CallsOf(gdi::CallKind::FillPath);
  const auto strokes = dc.CallsOf(gdi::CallKind::StrokePath);
  ASSERT_EQ(fills.size(), 1u);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(fills[0]->color, 0x80112233u);
  EXPECT_EQ(fills[0]->path.Figures().at(0).points, flap);
  EXPECT_EQ(strokes[0]->path.Figures().at(0).points, flap);
  EXPECT_FALSE(strokes[0]->path.Figures().at(0).closed);
  EXPECT_EQ(strokes[0]->stroke.width, 2);

  // The double arrow: a 3-pixel line in the edit colour and a head 15 x 10 pixels at each end.
  dc.ClearCalls();
  overlays.DrawDoubleArrow(dc, Point2(0, 0), Point2(40, 0));
  const auto line = dc.CallsOf(gdi::CallKind::StrokePath);
  const auto heads = dc.CallsOf(gdi::CallKind::FillPath);
  ASSERT_EQ(line.size(), 1u);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(line[0]->stroke.width, 3);
  EXPECT_EQ(line[0]->stroke.color, gdi::ArgbFromGdi(g_colorTable[kColorEditElement] & 0xFFFFFF));
  const auto& toQ = heads[0]->path.Figures().at(0).points;
  const auto& toP = heads[1]->path.Figures().at(0).points;
  EXPECT_EQ(toQ.at(0), (gdi::PointD{206, 123}));
  EXPECT_EQ(toP.at(0), (gdi::PointD{166, 123}));
  EXPECT_NEAR(toQ.at(1).x, 206 - 15, 1e-9);
  EXPECT_NEAR(toP.at(1).x, 166 + 15, 1e-9);
  EXPECT_NEAR(std::fabs(toQ.at(1).y - toQ.at(2).y), 10, 1e-9);

  // The cross marker: a circle of radius 5 and arms of 8 pixels about the point, with the pen.
  dc.ClearCalls();
  overlays.DrawCrossMarker(dc, Point2(10, 20));
  const gdi::Point c{176, 143};
  const auto circle = dc.CallsOf(gdi::CallKind::Polyline);
  ASSERT_EQ(circle.size(), 1u);
  for (const gdi::Point& p : circle[0]->points) EXPECT_NEAR(std::hypot(p.x - c.x, p.y - c.y), 5, 0.75);
  const auto lines = dc.Lines();
  std::vector<gdi::RecordedLine> arms(lines.end() - 2, lines.end());
  EXPECT_EQ(arms[0].from, (gdi::Point{c.x - 8, c.y}));
  EXPECT_EQ(arms[0].to, (gdi::Point{c.x + 9, c.y}));  // LineTo leaves out its last pixel
  EXPECT_EQ(arms[1].from, (gdi::Point{c.x, c.y - 8}));

  // Part corners: one marker per pattern edge of one part or of all, the hovered corner in the
  // edit colour.
  auto markers = [&](const TKpart* part, const TKedge* hovered) {
    dc.ClearCalls();
    overlays.DrawPartCorners(dc, part, hovered);
    return dc.CallsOf(gdi::CallKind::Rectangle);
  };
  EXPECT_EQ(markers(nullptr, nullptr).size(), a->edges.size() + b->edges.size());
  EXPECT_EQ(markers(b, nullptr).size(), b->edges.size());
  const auto hover = markers(b, a->edges[1]);
  ASSERT_EQ(hover.size(), b->edges.size() + 1);
  EXPECT_EQ(hover.back()->state.brush.color, g_colorTable[kColorEditElement] & 0xFFFFFFu);
  EXPECT_EQ(hover.front()->state.brush.color, gdi::kWhite);
  const gdi::Point h = f.core.viewport.PatternToScreen(
      Point2(a->x + a->edges[1]->halfedgeA->pos2d.x, a->y + a->edges[1]->halfedgeA->pos2d.y));
  EXPECT_EQ(hover.back()->points.at(0), (gdi::Point{h.x - 3, h.y - 3}));

  // The first-start hint draws nothing.
  dc.ClearCalls();
  overlays.DrawFirstLaunchHint(dc);
  EXPECT_TRUE(dc.Calls().empty());
}

TEST(PatternPrintMarks, PageNumberLineAndAlignmentCrosses) {
  PatternViewDoc f;
  f.doc->pageColumns = 2;
  bNoPrintBrankPage = false;
  BuildPrintPageList(f.doc.get());
  gdi::DeviceCaps caps;
  caps.logPixelsX = caps.logPixelsY = 600;
  caps.physicalOffsetX = 50;
  caps.physicalOffsetY = 60;
  gdi::RecordingDrawContext dc(caps);
  dc.measure = FixedMeasure;
  const PrintPlacement placement{1.0, 15.0, 15.0};
  PrintPageNumberLine(dc, *f.doc, placement, 2, 2);
  const auto texts = dc.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, L"2/2 (1行 2列)");
  const double dpmm = 600 / 25.4;
  // Centred under the printable area (15 + 90 mm), 2 mm below its bottom (15 + 267 mm).
  EXPECT_EQ(texts[0].at.x, static_cast<int>(105 * dpmm - 50));
  EXPECT_EQ(texts[0].at.y, static_cast<int>(284 * dpmm - 60));
  EXPECT_EQ(texts[0].align.h, gdi::HAlign::Center);

  dc.ClearCalls();
  PrintAlignmentCrosses(dc, *f.doc, placement);
  const auto lines = dc.Lines();
  ASSERT_EQ(lines.size(), 8u);
  for (const auto& l : lines) EXPECT_EQ(l.pen.width, 5);
  const int cx = static_cast<int>(15 * dpmm - 50), cy = static_cast<int>(15 * dpmm - 60);
  const int arm = static_cast<int>(20 * dpmm);
  EXPECT_EQ(lines[0].from, (gdi::Point{cx - arm, cy}));
  EXPECT_EQ(lines[0].to, (gdi::Point{cx + arm, cy}));
  EXPECT_EQ(lines[1].from, (gdi::Point{cx, cy - arm}));
  // The last cross sits at the bottom-right corner of the printable area.
  EXPECT_EQ(lines[7].from.x, static_cast<int>((180 + 15) * dpmm - 50));
  EXPECT_EQ(dc.GetViewportOrg(), (gdi::Point{0, 0}));
}

}  // namespace

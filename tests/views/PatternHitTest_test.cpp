/*
 * Tests the pattern view's pointer handling: hit tests on edges, elements, resize handles and the
 * guide, selection by rubber band and click, the face-check turn, hover runs and how update hints
 * drop pointers into the model, link opening and text snapping. Each test builds a fresh
 * PatternViewDoc, places shapes in sheet millimetres and converts them to window pixels with
 * PatternViewDoc::Sx and Sy before calling the core. Several tests set globals such as g_guidePos,
 * bSnapToGrid or bUseAnimationForFaceCheck before acting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/Selection.h"
#include "core/mesh/ModelEdits.h"
#include "core/mesh/PMvertex.h"
#include "platform/gdi/RecordingDrawContext.h"
#include "views/PatternOverlays.h"
#include "views/PatternViewFixture.h"
#include "views/UpdateHints.h"

namespace {

using viewtest::PatternViewDoc;

// Returns null if the edge, its first half-edge or that half-edge's face is missing; otherwise
// returns the part that owns the face.
const TKpart* PartOf(const TKedge* e) { return e && e->halfedgeA && e->halfedgeA->face ? e->halfedgeA->face->part : nullptr; }

// Half-edge positions are relative to their part, so the part's x and y are added to get sheet
// coordinates. PartOf(e) must not be null, because p is dereferenced.
Point2 Start(const TKedge* e) {
  const TKpart* p = PartOf(e);
  return Point2(p->x + e->halfedgeA->pos2d.x, p->y + e->halfedgeA->pos2d.y);
}
// The edge ends where the next half-edge starts.
Point2 End(const TKedge* e) {
  const TKpart* p = PartOf(e);
  return Point2(p->x + e->halfedgeA->next->pos2d.x, p->y + e->halfedgeA->next->pos2d.y);
}

// The top edge of a square whose top lies `top` mm below the origin, with the mouse 5 pixels
// above y = 0: an edge 4.9 pixels away hits, one exactly 5.0 away does not.
TEST(PatternHitTest, EdgeToleranceIsStrict) {
  // The mouse sits at y = -5, so the distance to the top edge is top + 5: -0.1 gives 4.9 and hits,
  // 0.0 gives 5.0 and misses, -4.5 gives 0.5 and hits, 0.5 gives 5.5 and misses.
  struct Case {
    double top;
    bool hits;
  } cases[] = {{-0.1, true}, {0.0, false}, {-4.5, true}, {0.5, false}};
  for (const Case& c : cases) {
    PatternViewDoc f;
    f.AddSquare(0, c.top, 40);
    // x = 20 is the middle of the 40 mm top side, well away from the corners.
    TKedge* e = f.core.HitTestPartEdge(PatternViewDoc::Sx(20), PatternViewDoc::Sy(-5));
    EXPECT_EQ(e != nullptr, c.hits) << c.top;
    // Both ends lying at y = top shows that the top side was found, not a vertical side.
    if (e) {
      EXPECT_NEAR(Start(e).y, c.top, 1e-9);
      EXPECT_NEAR(End(e).y, c.top, 1e-9);
    }
  }
}

// The triangle's legs are 0.6 mm, so at the default zoom no edge gets a hit. At zoom 10 the same
// edge spans 6 units, and its midpoint (0.3, 0) hits.
TEST(PatternHitTest, EdgesShorterThanOnePixelAreNeverHit) {
  PatternViewDoc f;
  f.AddPolygon({{0, 0}, {0.6, 0}, {0, 0.6}});
  EXPECT_EQ(f.core.HitTestPartEdge(PatternViewDoc::Sx(0), PatternViewDoc::Sy(0)), nullptr);
  // The projection is updated after the zoom change, before the point is converted to the screen,
  // so the probe uses the new scale.
  f.core.viewport.zoom = 10;
  f.core.UpdateProjection();
  const gdi::Point p = f.core.viewport.PatternToScreen(Point2(0.3, 0));
  EXPECT_NE(f.core.HitTestPartEdge(p.x, p.y), nullptr);
}

TEST(PatternHitTest, TiesGoToTheEdgeFoundFirst) {
  PatternViewDoc f;
  TKpart* a = f.AddSquare(0, 0, 10);
  TKpart* b = f.AddSquare(14, 0, 10);
  // Pixel 178 lies 2 pixels from a's right side (176) and from b's left side (180).
  TKedge* e = f.core.HitTestPartEdge(PatternViewDoc::Sx(12), PatternViewDoc::Sy(5));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(PartOf(e), a);
  EXPECT_NEAR(Start(e).x, 10, 1e-9);
  // With the sheet order reversed, b's edge is found first.
  std::swap(f.doc->sheet->parts[0], f.doc->sheet->parts[1]);
  EXPECT_EQ(PartOf(f.core.HitTestPartEdge(PatternViewDoc::Sx(12), PatternViewDoc::Sy(5))), b);
}

// The bounding box test excludes its border, so (0, 5) and (5, 0) miss even though they lie on the
// triangle. (5, 5) lies on the slanted side strictly inside the box and hits. (8, 8) passes the
// box test but falls outside the triangle.
TEST(PatternHitTest, ElementBoxIsStrictButTriangleBorderCounts) {
  PatternViewDoc f;
  TKpart* t = f.AddPolygon({{0, 0}, {10, 0}, {0, 10}});
  ASSERT_DOUBLE_EQ(t->width, 10);
  struct Case {
    double x, y;
    bool hits;
  } cases[] = {
      {5, 5, true},    // on the slanted side, inside the box
      {2, 2, true},    // inside
      {0, 5, false},   // on the triangle and on the box's left side
      {5, 0, false},   // on the box's top side
      {8, 8, false},   // in the box, outside the triangle
  };
  for (const Case& c : cases) {
    TKelement* hit = f.core.HitTestElement(PatternViewDoc::Sx(c.x), PatternViewDoc::Sy(c.y), 0);
    EXPECT_EQ(hit == t, c.hits) << c.x << "," << c.y;
  }
}

// Codes for the 100 x 50 picture: the left side is 3, 2, 1 from top to bottom, the middle is 5 at
// the top and 4 at the bottom, the right side is 8, 7, 6, and the centre is 0. (9, 0) still
// returns the corner code 3 but (10, 0) returns 0, so the corner handle reaches fewer than 10
// units along x.
TEST(PatternHitTest, ResizeHandleCodes) {
  PatternViewDoc f;
  TKimage picture;
  picture.x = 0;
  picture.y = 0;
  picture.width = 100;
  picture.height = 50;
  struct Case {
    double x, y;
    int code;
  } cases[] = {{0, 0, 3},    {0, 25, 2},  {0, 50, 1},  {50, 0, 5},  {50, 50, 4}, {100, 0, 8},
               {100, 25, 7}, {100, 50, 6}, {50, 25, 0}, {9, 0, 3},   {10, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(f.core.HitTestResizeHandle(&picture, PatternViewDoc::Sx(c.x), PatternViewDoc::Sy(c.y)), c.code)
        << c.x << "," << c.y;
}

// Near both guide lines gives 3; within 2 pixels of x only gives 1; within 1 pixel of y only gives
// 2. Being off by 3 pixels in both directions gives 0.
TEST(PatternHitTest, GuideNearness) {
  PatternViewDoc f;
  g_guidePos = Point2(50, 60);
  const int gx = PatternViewDoc::Sx(50), gy = PatternViewDoc::Sy(60);
  EXPECT_EQ(f.core.HitTestGuide(gx + 2, gy - 2), 3);
  EXPECT_EQ(f.core.HitTestGuide(gx - 2, gy + 30), 1);
  EXPECT_EQ(f.core.HitTestGuide(gx + 30, gy + 1), 2);
  EXPECT_EQ(f.core.HitTestGuide(gx + 3, gy + 3), 0);
}

// Bounds are updated after the children are set, so the band is tested against the group's real
// extent. The band from (-5, -5) to (40, 20) covers both squares.
TEST(PatternSelection, RubberBandTogglesAGroupOnce) {
  PatternViewDoc f;
  TKpart* a = f.AddSquare(0, 0, 10);
  TKpart* b = f.AddSquare(20, 0, 10);
  auto* group = new TKgroup();
  group->children = {a, b};
  a->parent = b->parent = group;
  f.doc->sheet->groups.push_back(group);
  group->UpdateBounds();
  f.core.rubberStartX = PatternViewDoc::Sx(-5);
  f.core.rubberStartY = PatternViewDoc::Sy(-5);
  // The enclosed group is selected in place of its members, and the same band a second time
  // toggles it off.
  f.core.SelectInRectangle({}, PatternViewDoc::Sx(40), PatternViewDoc::Sy(20));
  ASSERT_EQ(f.doc->selection.size(), 1u);
  EXPECT_EQ(f.doc->selection.front(), group);
  EXPECT_TRUE(group->selected);
  EXPECT_FALSE(a->selected);
  f.core.SelectInRectangle({}, PatternViewDoc::Sx(40), PatternViewDoc::Sy(20));
  EXPECT_TRUE(f.doc->selection.empty());
  EXPECT_FALSE(group->selected);
}

TEST(PatternSelection, CtrlClickTogglesAndPlainClickKeepsTheSelection) {
  PatternViewDoc f;
  TKpart* a = f.AddSquare(0, 0, 10);
  TKpart* b = f.AddSquare(20, 0, 10);
  const int ax = PatternViewDoc::Sx(5), ay = PatternViewDoc::Sy(5);
  const int bx = PatternViewDoc::Sx(25), by = PatternViewDoc::Sy(5);
  MouseFlags plain, ctrl;
  ctrl.control = true;
  // A full click is a press followed by a release at the same point.
  auto click = [&](const MouseFlags& m, int x, int y) {
    f.core.OnLButtonDown(m, x, y);
    f.core.OnLButtonUp(m, x, y);
  };
  click(plain, ax, ay);
  EXPECT_EQ(f.doc->selection, (SelectionList{a}));
  click(ctrl, bx, by);  // added by the press, kept by the release
  EXPECT_EQ(f.doc->selection, (SelectionList{a, b}));
  click(plain, bx, by);  // a plain click on a selected element changes nothing
  EXPECT_EQ(f.doc->selection, (SelectionList{a, b}));
  click(ctrl, bx, by);  // a second Ctrl-click removes it
  EXPECT_EQ(f.doc->selection, (SelectionList{a}));
  EXPECT_FALSE(b->selected);
  click(plain, PatternViewDoc::Sx(100), PatternViewDoc::Sy(100));  // empty paper clears
  EXPECT_TRUE(f.doc->selection.empty());
}

// A roof-like face turns the model about X only, a wall about Y only.
TEST(PatternFaceCheck, RoofTurnsAboutXWallAboutY) {
  // Both expected angles match the mean of the face's vertices. For the roof the mean is (1/3, 2,
  // 4/3), giving an X turn of atan2(2, 4/3), about 56.3 degrees. For the wall the mean is (3, 1/3,
  // 4/3), giving a Y turn of -atan2(3, 4/3), about -66.0 degrees.
  auto doc = tvtest::MakeDocument();
  PMobject* roof = tvtest::AddMeshObject(*doc->model, {{0, 2, 1}, {1, 2, 1}, {0, 2, 2}}, {{0, 2, 1}});
  PMobject* wall = tvtest::AddMeshObject(*doc->model, {{3, 0, 1}, {3, 1, 1}, {3, 0, 2}}, {{0, 1, 2}});
  struct Case {
    PMobject* object;
    double x, y;
  } cases[] = {{roof, std::atan2(2.0, 4.0 / 3) * 180 / M_PI, 0.0},
               {wall, 0.0, -std::atan2(3.0, 4.0 / 3) * 180 / M_PI}};
  for (const Case& c : cases) {
    TKsheet sheet;
    auto* part = new TKpart(&sheet, c.object);
    sheet.parts.push_back(part);
    part->faces = {c.object->faces[0]};
    // The turn is computed only from highlighted faces of the sheet's parts.
    c.object->faces[0]->highlighted = true;
    FaceCheckTurn turn;
    ASSERT_TRUE(ComputeFaceCheckTurn(sheet, Point3(0, 0, 0), turn));
    EXPECT_NEAR(turn.xDeg, c.x, 1e-9);
    EXPECT_NEAR(turn.yDeg, c.y, 1e-9);
    c.object->faces[0]->highlighted = false;
    EXPECT_FALSE(ComputeFaceCheckTurn(sheet, Point3(0, 0, 0), turn)) << "nothing highlighted";
    c.object->faces[0]->highlighted = true;
    // A NaN centre makes the sums non-finite, so the call reports failure even with a face
    // highlighted.
    EXPECT_FALSE(ComputeFaceCheckTurn(sheet, Point3(std::nan(""), 0, 0), turn)) << "sums not finite";
    part->faces.clear();
  }
}

// The host's callbacks are replaced with recorders, so each turn and each hint can be counted.
TEST(PatternFaceCheck, DoubleClickOnEmptyPaperDoesNotTurn) {
  PatternViewDoc f;
  TKpart* a = f.AddSquare(0, 0, 10);
  bUseAnimationForFaceCheck = true;
  std::vector<std::pair<double, double>> turns;
  std::vector<int> hints;
  PatternViewCore::Host host;
  host.turnModelView = [&](double x, double y) { turns.emplace_back(x, y); };
  host.updateAllViews = [&](int h) { hints.push_back(h); };
  f.core.SetHost(host);
  // A double click on empty paper sends exactly one redraw hint and no turn.
  f.core.CheckFaceIn3D({}, PatternViewDoc::Sx(100), PatternViewDoc::Sy(100));
  EXPECT_TRUE(turns.empty());
  EXPECT_EQ(hints, std::vector<int>{kHintRedraw});
  f.core.CheckFaceIn3D({}, PatternViewDoc::Sx(5), PatternViewDoc::Sy(5));
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_TRUE(a->faces[0]->highlighted);
  EXPECT_EQ(f.doc->selection, (SelectionList{a}));
  // The next double click on empty paper clears the highlight and does not turn.
  f.core.CheckFaceIn3D({}, PatternViewDoc::Sx(100), PatternViewDoc::Sy(100));
  EXPECT_EQ(turns.size(), 1u);
  EXPECT_FALSE(a->faces[0]->highlighted);
}

// Two squares a1, a2 side by side in one part, and below them a part b glued to both.
struct GluedParts : PatternViewDoc {
  GluedParts() {
    object = tvtest::AddSheetPolygons(*doc->model, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                                    {{10, 0}, {20, 0}, {20, 10}, {10, 10}},
                                                    {{0, 10}, {10, 10}, {20, 10}, {20, 20}, {0, 20}}});
    // The layout yields two parts: parts[0] holds both upper squares, joined along x = 10, and
    // parts[1] is the lower polygon.
    tvtest::LayOutObject(*doc, object, {0, 0, 1});
    a = doc->sheet->parts[0];
    b = doc->sheet->parts[1];
  }
  PMobject* object = nullptr;
  TKpart* a = nullptr;
  TKpart* b = nullptr;
};

// The probe at (5, 8) lies 2 mm above a1's bottom side at y = 10. The run takes both of part a's
// bottom half-edges, because each has a twin in part b.
TEST(PatternHover, RunCoversTheEdgesGluedToTheSamePart) {
  GluedParts f;
  // Just above the bottom of a1, inside part a.
  f.core.HoverEdge({}, PatternViewDoc::Sx(5), PatternViewDoc::Sy(8));
  ASSERT_NE(f.core.hoveredHalfedge, nullptr);
  EXPECT_EQ(f.core.hoveredHalfedge->face->part, f.a);
  ASSERT_EQ(f.core.hoverRun.size(), 2u);
  for (PMhalfedge* h : f.core.hoverRun) {
    EXPECT_EQ(h->face->part, f.a);
    EXPECT_EQ(h->twin->face->part, f.b);
  }
  // A held left button leaves the hover alone.
  MouseFlags left;
  left.left = true;
  // With the left button held, a move onto empty paper leaves the run as it was.
  f.core.HoverEdge(left, PatternViewDoc::Sx(100), PatternViewDoc::Sy(100));
  EXPECT_EQ(f.core.hoverRun.size(), 2u);
}

// The hover run, the hovered half-edge, the tool hover and the selection all point into the object
// before it is deleted.
TEST(PatternHover, DeletingAnObjectWhileHoveredAndSelectedLeavesNoStalePointer) {
  GluedParts f;
  f.core.HoverEdge({}, PatternViewDoc::Sx(5), PatternViewDoc::Sy(8));
  ASSERT_FALSE(f.core.hoverRun.empty());
  SelectOnly(f.doc->selection, f.b, false);
  f.core.toolHover = f.b->edges[0];
  // The object list's delete: the parts of the object go, then the object.
  for (TKpart* p : f.doc->sheet->parts) delete p;
  f.doc->sheet->parts.clear();
  DeleteObject(*f.doc->model, f.object);
  f.core.OnUpdate(kHintObjectsChanged);
  EXPECT_TRUE(f.core.hoverRun.empty());
  EXPECT_EQ(f.core.hoveredHalfedge, nullptr);
  EXPECT_EQ(f.core.toolHover, nullptr);
  EXPECT_TRUE(f.doc->selection.empty());
  // The next paint and mouse move touch nothing freed (ASan watches).
  PatternOverlays overlays(f.core.viewport);
  gdi::RecordingDrawContext dc;
  overlays.DrawGdiPlusOverlay(dc, f.core.hoverRun, f.core.hoveredHalfedge);
  f.core.HoverEdge({}, PatternViewDoc::Sx(5), PatternViewDoc::Sy(8));
  EXPECT_EQ(f.core.hoveredHalfedge, nullptr);
}

// Each hint runs on a fresh fixture. Only hints 0 and 2 keep the hover. Only 6, 7, 15 and 1000
// also clear the selection, while 77 leaves it alone.
TEST(PatternHover, EveryHintButRedrawAndProjectionDropsPickPointers) {
  for (int hint : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1000, 77}) {
    GluedParts f;
    f.core.HoverEdge({}, PatternViewDoc::Sx(5), PatternViewDoc::Sy(8));
    ASSERT_NE(f.core.hoveredHalfedge, nullptr);
    SelectOnly(f.doc->selection, f.b, false);
    f.core.OnUpdate(hint);
    const bool kept = hint == 0 || hint == 2;
    EXPECT_EQ(f.core.hoveredHalfedge != nullptr, kept) << hint;
    EXPECT_EQ(f.core.hoverRun.empty(), !kept) << hint;
    const bool selectionCleared = hint == 6 || hint == 7 || hint == 15 || hint == 1000;
    EXPECT_EQ(f.doc->selection.empty(), selectionCleared) << hint;
  }
}

TEST(PatternLinks, OnlyWebAddressesAreAskedAndOpened) {
  struct Case {
    const wchar_t* line;
    bool asked;
  } cases[] = {{L"http://example.org/a", true},
               {L"HTTP://EXAMPLE.ORG", true},
               {L"https://example.org", true},
               {L"ftp://example.org", false},
               {L"file:///etc/passwd", false},
               {L"see http://example.org", false}};
  for (const Case& c : cases) {
    PatternViewDoc f;
    auto* text = new TKstring();
    text->lines = {c.line};
    text->x = 0;
    text->y = 0;
    text->width = 40;
    text->height = 10;
    f.doc->sheet->texts.push_back(text);
    std::vector<std::wstring> asked, opened;
    PatternViewCore::Host host;
    // The ask callback always returns true, so every offer is followed by exactly one open.
    host.askOpenLink = [&](const std::wstring& u) {
      asked.push_back(u);
      return true;
    };
    host.openLink = [&](const std::wstring& u) { opened.push_back(u); };
    f.core.SetHost(host);
    const int x = PatternViewDoc::Sx(5), y = PatternViewDoc::Sy(5);
    EXPECT_EQ(f.core.CursorAt(x, y, -1) == PatternViewCore::Cursor::Hand, c.asked) << c.line;
    f.core.OnLButtonDown({}, x, y);
    f.core.OnLButtonUp({}, x, y);
    EXPECT_EQ(asked.size(), c.asked ? 1u : 0u) << c.line;
    EXPECT_EQ(opened.size(), c.asked ? 1u : 0u) << c.line;
  }
}

// The guide's vertical line is at x = 50 and the text is 10 mm wide. In the first case the right
// edge, 42 + 10 = 52, snaps to 50 and y stays 12.3 although the grid is on, so a guide snap also
// stops grid snapping. The grid results, 12.3 to 10, 17.8 to 15, 47 to 45 and 61 to 60, all match
// rounding down to multiples of 5.
TEST(PatternSnap, GuideBeforeGridAndAltPreventsBoth) {
  struct Case {
    const char* what;
    bool guides, grid, alt;
    double x, y;
    double ex, ey;
  } cases[] = {
      {"right edge to the vertical guide", true, true, false, 42.0, 12.3, 40.0, 12.3},
      {"left edge to the vertical guide", true, false, false, 52.0, 12.3, 50.0, 12.3},
      {"far from the guides: grid", true, true, false, 12.3, 17.8, 10.0, 15.0},
      {"grid only", false, true, false, 47.0, 61.0, 45.0, 60.0},
      {"alt held", true, true, true, 47.0, 12.3, 47.0, 12.3},
  };
  for (const Case& c : cases) {
    PatternViewDoc f;
    g_guidePos = Point2(50, 100);
    g_showGuides = c.guides;
    bSnapToGrid = c.grid;
    dGridSizeMM = 5;
    TKstring text;
    text.x = c.x;
    text.y = c.y;
    text.width = 10;
    text.height = 4;
    f.core.SnapText(&text, c.alt);
    EXPECT_NEAR(text.x, c.ex, 1e-9) << c.what;
    EXPECT_NEAR(text.y, c.ey, 1e-9) << c.what;
  }
}

}  // namespace

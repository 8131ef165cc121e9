// The 2D view's editing tools driven through the view core's mouse handlers, on small patterns:
// each case checks what the press / move / release sequence did to the document.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "PatternViewFixture.h"
#include "core/Selection.h"
#include "core/mesh/PMedge.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/TKelement.h"
#include "support/UiRecorder.h"
#include "views/FlapToolLogic.h"
#include "views/UpdateHints.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The editing program routes mouse moves to the tools; the viewer does not (tested below).
struct PatternViewDoc : viewtest::PatternViewDoc {
  PatternViewDoc() { core.routeMovesToTools = true; }
};

MouseFlags Left(bool shift = false, bool ctrl = false, bool alt = false) {
  MouseFlags f;
  f.left = true;
  f.shift = shift;
  f.control = ctrl;
  f.alt = alt;
  return f;
}
MouseFlags Up(const MouseFlags& held) {
  MouseFlags f = held;
  f.left = false;
  return f;
}

// Window pixels of a pattern point in the fixture's view.
struct Px {
  int x, y;
};
Px At(double x, double y) { return {PatternViewDoc::Sx(x), PatternViewDoc::Sy(y)}; }

void Click(PatternViewCore& core, Px p, MouseFlags f = Left()) {
  core.OnLButtonDown(f, p.x, p.y);
  core.OnLButtonUp(Up(f), p.x, p.y);
}
void Drag(PatternViewCore& core, Px from, Px to, MouseFlags f = Left()) {
  core.OnLButtonDown(f, from.x, from.y);
  core.OnMouseMove(f, (from.x + to.x) / 2, (from.y + to.y) / 2, false);
  core.OnMouseMove(f, to.x, to.y, false);
  core.OnLButtonUp(Up(f), to.x, to.y);
}

Point2 AbsCorner(const PMhalfedge* h) { return {h->face->part->x + h->pos2d.x, h->face->part->y + h->pos2d.y}; }

bool Near(const Point2& p, double x, double y) { return std::fabs(p.x - x) < 1e-6 && std::fabs(p.y - y) < 1e-6; }

// The pattern edge of `part` between sheet points (x1, y1) and (x2, y2), either way round.
TKedge* Side(TKpart* part, double x1, double y1, double x2, double y2) {
  for (TKedge* e : part->edges) {
    const Point2 a = AbsCorner(e->halfedgeA), b = AbsCorner(e->halfedgeA->next);
    if ((Near(a, x1, y1) && Near(b, x2, y2)) || (Near(a, x2, y2) && Near(b, x1, y1))) return e;
  }
  return nullptr;
}

// Two 10 mm squares side by side sharing the side x = 30; `parts` says which part each lies in.
struct TwoSquares : PatternViewDoc {
  explicit TwoSquares(std::vector<int> parts) {
    PMobject* o = tvtest::AddSheetPolygons(*doc->model, {{{20, 20}, {30, 20}, {30, 30}, {20, 30}},
                                                         {{30, 20}, {40, 20}, {40, 30}, {30, 30}}});
    tvtest::LayOutObject(*doc, o, parts);
    Classify();
    doc->PushLayoutUndo(0);
  }
  std::size_t undo() const { return doc->layoutUndo.size(); }
};

// ---------------------------------------------------------------------------------------------
// Flap tool

TEST(FlapToolInView, ClickOnAGluedEdgeTogglesBothSidesAndRecordsOneUndo) {
  TwoSquares v({0, 1});
  g_patternTool = 2;
  g_flapPlacementMode = kFlapToggle;
  TKpart* left = v.doc->sheet->parts[0];
  TKedge* shared = Side(left, 30, 20, 30, 30);
  ASSERT_NE(shared, nullptr);
  PMhalfedge* a = shared->halfedgeA;
  const bool before = a->flap.present, twinBefore = a->twin->flap.present;
  const std::size_t undo = v.undo();

  Click(v.core, At(30, 25));
  EXPECT_NE(a->flap.present, before);
  EXPECT_NE(a->twin->flap.present, twinBefore);
  EXPECT_EQ(v.undo(), undo + 1);
  EXPECT_EQ(v.core.toolEdge, nullptr);
  // The carrying side is drawn as a flap edge once the edges are classified again.
  const TKedge* carrying = a->flap.present ? shared : a->twin->tkedge;
  EXPECT_TRUE(carrying->lineType == TKedge::kFlapMountain || carrying->lineType == TKedge::kFlapValley);

  Click(v.core, At(30, 25));
  EXPECT_EQ(a->flap.present, before) << "toggling twice restores the sides";
  EXPECT_EQ(a->twin->flap.present, twinBefore);
  g_flapPlacementMode = kFlapToggle;
  g_unpairedFlapMode = kUnpairedKeep;
}

TEST(FlapToolInView, DragOverOutlineEdgesGivesThemFlapsOnce) {
  PatternViewDoc v;
  TKpart* part = v.AddSquare(20, 20, 10);
  v.Classify();
  v.doc->PushLayoutUndo(0);
  g_patternTool = 2;
  g_unpairedFlapMode = kUnpairedMountain;
  const std::size_t undo = v.doc->layoutUndo.size();
  // The band crosses the left side only.
  Drag(v.core, At(15, 23), At(24, 27));
  for (TKedge* e : part->edges) {
    const bool left = std::fabs(AbsCorner(e->halfedgeA).x - 20) < 1e-6 &&
                      std::fabs(AbsCorner(e->halfedgeA->next).x - 20) < 1e-6;
    EXPECT_EQ(e->boundaryFlapMode, left ? 1 : 0);
    EXPECT_EQ(e->halfedgeA->flap.present, left);
    EXPECT_EQ(e->lineType, left ? TKedge::kFlapMountain : TKedge::kCut);
  }
  EXPECT_EQ(v.doc->layoutUndo.size(), undo + 1);
  EXPECT_FALSE(v.core.rubberBand);
  g_unpairedFlapMode = kUnpairedKeep;
}

TEST(FlapToolInView, ThePanelDecidesAndTheShapePickOnlyLoads) {
  TwoSquares v({0, 1});
  g_patternTool = 2;
  TKedge* shared = Side(v.doc->sheet->parts[0], 30, 20, 30, 30);
  std::vector<TKedge*> applied, loaded;
  bool shapePage = false, pick = false, changes = false;
  PatternViewCore::Host host;
  host.applyFlapToEdge = [&](TKedge* e) {
    applied.push_back(e);
    return changes;
  };
  host.flapShapePage = [&] { return shapePage; };
  host.flapShapePick = [&] { return pick; };
  host.loadFlapShapeFromEdge = [&](TKedge* e) { loaded.push_back(e); };
  v.core.SetHost(host);
  const std::size_t undo = v.undo();

  Click(v.core, At(30, 25));  // the panel reports no change: nothing recorded
  EXPECT_EQ(applied, std::vector<TKedge*>{shared});
  EXPECT_EQ(v.undo(), undo);

  shapePage = pick = true;
  Click(v.core, At(30, 25));
  EXPECT_EQ(loaded, std::vector<TKedge*>{shared});
  EXPECT_EQ(applied.size(), 1u) << "a pick loads the page and changes nothing";
  EXPECT_EQ(v.undo(), undo);

  pick = false;
  changes = true;
  Click(v.core, At(30, 25));
  EXPECT_EQ(applied.size(), 2u);
  EXPECT_EQ(v.undo(), undo + 1);
}

// ---------------------------------------------------------------------------------------------
// Rotation tool

// The square's side that started at (20, 20) towards (30, 20): its direction in the part, in
// radians (screen up is -y, so counter-clockwise on screen is negative here).
double TopSideDirection(TKedge* e) {
  const Point2 a = e->halfedgeA->pos2d, b = e->halfedgeA->next->pos2d;
  return std::atan2(b.y - a.y, b.x - a.x);
}

TEST(RotateToolInView, CornerPickPressDragReleaseTurnsBySnappedAngle) {
  // Angles in degrees, clockwise on the screen (y points down). The snap rounds towards the
  // next 45-degree direction 60.7 % of the way there when turning clockwise.
  struct Case {
    double degrees;  // direction of the cursor from the pivot
    bool ctrl, alt;
    double expected;  // the part's turn; NAN: the cursor's own angle (no snap)
  } cases[] = {
      {44, false, false, 45}, {-44, false, false, -45}, {48, false, false, 45}, {10, false, false, NAN},
      {-44, false, true, NAN}, {27, true, false, 0},    {28, true, false, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees << (c.ctrl ? " ctrl" : "") << (c.alt ? " alt" : ""));
    PatternViewDoc v;
    TKpart* part = v.AddSquare(20, 20, 10);
    v.Classify();
    v.doc->PushLayoutUndo(0);
    g_patternTool = 3;
    TKedge* top = Side(part, 20, 20, 30, 20);
    ASSERT_NE(top, nullptr);
    const double dir0 = TopSideDirection(top);
    const double cx = part->x + part->width / 2, cy = part->y + part->height / 2;
    int modified = 0;
    PatternViewCore::Host host;
    host.setModified = [&] { ++modified; };
    v.core.SetHost(host);

    Click(v.core, At(20, 20));  // picks the pivot corner
    ASSERT_TRUE(v.core.rotation.Active());
    EXPECT_EQ(v.core.rotation.rotating, part);
    const std::size_t undo = v.doc->layoutUndo.size();

    // Press on the far corner of the top side (the arm's start), turn, release.
    const MouseFlags f = Left(false, c.ctrl, c.alt);
    const Px pivot = At(20, 20), start = At(30, 20);
    v.core.OnLButtonDown(f, start.x, start.y);
    const double r = 150, a = c.degrees * kPi / 180;
    const Px end{pivot.x + static_cast<int>(std::lround(r * std::cos(a))),
                 pivot.y + static_cast<int>(std::lround(r * std::sin(a)))};
    v.core.OnMouseMove(f, end.x, end.y, false);
    v.core.OnLButtonUp(Up(f), end.x, end.y);

    const double cursorDeg = std::atan2(end.y - pivot.y, end.x - pivot.x) * 180 / kPi;
    const double expected = std::isnan(c.expected) ? cursorDeg : c.expected;
    EXPECT_NEAR(std::remainder(TopSideDirection(top) - dir0, 2 * kPi) * 180 / kPi, expected, 1e-6);
    EXPECT_FALSE(v.core.rotation.Active());
    EXPECT_EQ(v.doc->layoutUndo.size(), undo + 1);
    EXPECT_GT(modified, 0);
    EXPECT_NEAR(part->x + part->width / 2, cx, 1e-9) << "the box centre stays";
    EXPECT_NEAR(part->y + part->height / 2, cy, 1e-9);
  }
}

TEST(RotateToolInView, UndoAfterTheCornerPickLeavesNoTurnOnTheFreedPart) {
  // With and without the view being told of the undo: either way the next press, drag and
  // release must not reach the freed part (ASan reports it otherwise).
  for (bool told : {true, false}) {
    SCOPED_TRACE(told);
    PatternViewDoc v;
    TKpart* part = v.AddSquare(20, 20, 10);
    v.Classify();
    v.doc->PushLayoutUndo(0);
    part->Move(5, 0);
    v.doc->PushLayoutUndo(0);
    g_patternTool = 3;
    Click(v.core, At(25, 20));
    ASSERT_TRUE(v.core.rotation.Active());

    v.doc->Undo();
    if (told) v.core.OnUpdate(kHintUndoRedo);
    const std::size_t undo = v.doc->layoutUndo.size();
    TKpart* now = v.doc->sheet->parts.at(0);
    const double x = now->x, y = now->y;

    const MouseFlags f = Left();
    const Px p = At(30, 20);
    v.core.OnLButtonDown(f, p.x, p.y);
    v.core.OnMouseMove(f, p.x, p.y - 60, false);
    v.core.OnLButtonUp(Up(f), p.x, p.y - 60);
    EXPECT_FALSE(v.core.rotation.Active());
    EXPECT_EQ(v.doc->layoutUndo.size(), undo) << "no rotation was recorded";
    EXPECT_DOUBLE_EQ(now->x, x);
    EXPECT_DOUBLE_EQ(now->y, y);
  }
}

TEST(RotateToolInView, DoubleClickOnAnEdgeLaysItOnAnAxis) {
  PatternViewDoc v;
  TKpart* part = v.AddPolygon({{20, 20}, {50, 26}, {40, 50}});
  v.Classify();
  v.doc->PushLayoutUndo(0);
  g_patternTool = 3;
  TKedge* e = Side(part, 20, 20, 50, 26);
  ASSERT_NE(e, nullptr);
  const Px mid = At(35, 23);
  v.core.OnMouseMove(MouseFlags{}, mid.x, mid.y, false);  // hover: an edge, not a corner
  EXPECT_FALSE(v.core.cornerHover);
  const std::size_t undo = v.doc->layoutUndo.size();
  const MouseFlags f = Left();
  v.core.OnLButtonDown(f, mid.x, mid.y);
  v.core.OnLButtonUp(Up(f), mid.x, mid.y);
  v.core.OnLButtonDblClk(f, mid.x, mid.y);
  v.core.OnLButtonUp(Up(f), mid.x, mid.y);  // swallowed
  EXPECT_NEAR(std::remainder(TopSideDirection(e), kPi / 2), 0.0, 1e-9);
  EXPECT_EQ(v.doc->layoutUndo.size(), undo + 1);
  EXPECT_FALSE(v.core.rotation.Active());
  EXPECT_FALSE(v.core.rotation.swallowRelease);
  EXPECT_TRUE(v.core.cornerHover);
}

// ---------------------------------------------------------------------------------------------
// Face separation tool

TEST(SeparateToolInView, ClickOnAFoldSplitsThePartAndRecordsOneUndo) {
  ScopedUiRecorder ui;
  TwoSquares v({0, 0});
  g_patternTool = 4;
  ASSERT_EQ(v.doc->sheet->parts.size(), 1u);
  const std::size_t undo = v.undo();
  Click(v.core, At(30, 25));
  ASSERT_EQ(v.doc->sheet->parts.size(), 2u);
  EXPECT_EQ(v.undo(), undo + 1);
  // The two pieces moved apart by 2.5 % of the visible height each (512 pixels at zoom 1).
  const TKpart* a = v.doc->sheet->parts[0];
  const TKpart* b = v.doc->sheet->parts[1];
  EXPECT_NEAR(std::fabs((a->x + a->width / 2) - (b->x + b->width / 2)), 10 + 2 * 12.8, 1e-6);
  ASSERT_FALSE(ui->refreshes().empty());
  EXPECT_EQ(ui->refreshes().back(), UiRefresh::StatusText);
  // The parts list is refilled with the new parts.
  EXPECT_NE(std::find(ui->refreshes().begin(), ui->refreshes().end(), UiRefresh::PartsList), ui->refreshes().end());
}

TEST(SeparateToolInView, JoinGoesOntoTheSideNearerTheSecondClick) {
  for (bool nearTwin : {false, true}) {
    SCOPED_TRACE(nearTwin);
    ScopedUiRecorder ui;
    // Two separate parts with a gap: the right one moved 20 mm further right.
    TwoSquares v({0, 1});
    g_patternTool = 4;
    TKpart* left = v.doc->sheet->parts[0];
    TKpart* right = v.doc->sheet->parts[1];
    right->Move(20, 0);
    TKedge* leftSide = Side(left, 30, 20, 30, 30);
    ASSERT_NE(leftSide, nullptr);
    PMhalfedge* own = leftSide->halfedgeA;
    PMhalfedge* twin = own->twin;
    const Point2 ownBefore = AbsCorner(own), twinBefore = AbsCorner(twin);
    const std::size_t undo = v.undo();

    Click(v.core, At(30, 25));  // picks the cut edge
    ASSERT_EQ(v.core.toolEdge, leftSide);
    ui->Clear();
    Click(v.core, nearTwin ? At(49, 25) : At(31, 25));
    ASSERT_EQ(v.doc->sheet->parts.size(), 1u);
    EXPECT_EQ(v.undo(), undo + 1);
    // The part the join freed leaves the parts list with it.
    EXPECT_NE(std::find(ui->refreshes().begin(), ui->refreshes().end(), UiRefresh::PartsList), ui->refreshes().end());
    EXPECT_EQ(own->partner, twin);
    // The side joined onto stays where it was; the other part came over.
    if (nearTwin) {
      EXPECT_NEAR(AbsCorner(twin).x, twinBefore.x, 1e-9);
      EXPECT_NEAR(AbsCorner(twin).y, twinBefore.y, 1e-9);
    } else {
      EXPECT_NEAR(AbsCorner(own).x, ownBefore.x, 1e-9);
      EXPECT_NEAR(AbsCorner(own).y, ownBefore.y, 1e-9);
    }
    EXPECT_EQ(v.core.toolEdge, nullptr);
  }
}

TEST(SeparateToolInView, AJoinThatCannotBeMadeRecordsNothing) {
  ScopedUiRecorder ui;
  // The right square belongs to no part: its side glues to nothing on the sheet.
  TwoSquares v({0, -1});
  g_patternTool = 4;
  TKedge* side = Side(v.doc->sheet->parts[0], 30, 20, 30, 30);
  ASSERT_NE(side, nullptr);
  const std::size_t undo = v.undo();
  Click(v.core, At(30, 25));
  ASSERT_EQ(v.core.toolEdge, side);
  Click(v.core, At(31, 25));
  EXPECT_EQ(v.core.toolEdge, nullptr);
  EXPECT_EQ(side->halfedgeA->partner, nullptr);
  EXPECT_EQ(v.undo(), undo);
}

// ---------------------------------------------------------------------------------------------
// Edge-colour tool

struct ColourFixture : PatternViewDoc {
  ColourFixture() {
    part = AddSquare(20, 20, 40);
    // The bottom side (y = 60) carries an 8 mm flap.
    bottom = Side(part, 20, 60, 60, 60);
    bottom->boundaryFlapMode = 1;
    bottom->halfedgeA->flap.present = true;
    bottom->halfedgeA->flap.width = 8;
    UpdatePartFlapMerging(part);
    Classify();
    doc->PushLayoutUndo(0);
    left = Side(part, 20, 20, 20, 60);
    g_patternTool = 7;
  }
  // Sheet point of the flap's outer side, halfway.
  Px FlapTop() const {
    const PMflap& f = bottom->halfedgeA->flap;
    return At(part->x + (f.outer1.x + f.outer2.x) / 2, part->y + (f.outer1.y + f.outer2.y) / 2);
  }
  TKpart* part = nullptr;
  TKedge* bottom = nullptr;
  TKedge* left = nullptr;
};

TEST(EdgeColourToolInView, PaintHideAndTakeByMode) {
  ScopedUiRecorder ui;
  ColourFixture v;
  ASSERT_NE(v.left, nullptr);
  ASSERT_EQ(v.bottom->lineType, TKedge::kFlapMountain);
  std::vector<COLORREF> swatch;
  PatternViewCore::Host host;
  host.setEdgeColourToolColour = [&](COLORREF c) { swatch.push_back(c); };
  v.core.SetHost(host);
  std::size_t undo = v.doc->layoutUndo.size();

  // Paint: the cut line and the flap take the tool's colour.
  v.core.edgeColourTool.mode = 0;
  v.core.edgeColourTool.colour = RGB(0, 51, 255);
  Click(v.core, At(20, 40));
  EXPECT_FLOAT_EQ(v.left->halfedgeA->edgeColor[1], 0.2f);
  EXPECT_FLOAT_EQ(v.left->halfedgeA->edgeColor[2], 1.0f);
  EXPECT_EQ(v.doc->layoutUndo.size(), ++undo);
  Click(v.core, v.FlapTop());
  EXPECT_FLOAT_EQ(v.bottom->halfedgeA->flap.color[2], 1.0f);
  EXPECT_FLOAT_EQ(v.bottom->halfedgeA->edgeColor[2], 0.0f) << "the flap, not its base edge";
  EXPECT_EQ(v.doc->layoutUndo.size(), ++undo);

  // Hide: flaps are out of reach; the line is hidden.
  v.core.edgeColourTool.mode = 2;
  v.bottom->halfedgeA->flap.color[2] = 0.5f;
  Click(v.core, v.FlapTop());
  EXPECT_FLOAT_EQ(v.bottom->halfedgeA->flap.color[2], 0.5f);
  EXPECT_EQ(v.doc->layoutUndo.size(), undo);
  Click(v.core, At(20, 40));
  EXPECT_TRUE(v.left->foldHidden);
  EXPECT_EQ(v.doc->layoutUndo.size(), ++undo);

  // A hidden line is reached only with the hidden-lines switch; painting shows it again.
  v.core.edgeColourTool.mode = 0;
  Click(v.core, At(20, 40));
  EXPECT_TRUE(v.left->foldHidden);
  v.core.edgeColourTool.hiddenLines = true;
  Click(v.core, At(20, 40));
  EXPECT_FALSE(v.left->foldHidden);
  undo = v.doc->layoutUndo.size();

  // Take: the line's colour becomes the tool's and enters the ring of recent colours; the
  // document is not changed, so nothing is recorded.
  iCustomColorIndex = 7;
  v.core.edgeColourTool.mode = 1;
  v.left->halfedgeA->edgeColor[0] = 1.0f;
  v.left->halfedgeA->edgeColor[1] = 0.5f;
  v.left->halfedgeA->edgeColor[2] = 0.0f;
  Click(v.core, At(20, 40));
  EXPECT_EQ(v.core.edgeColourTool.colour, RGB(255, 127, 0));
  EXPECT_EQ(iCustomColors[15], RGB(255, 127, 0));
  EXPECT_EQ(iCustomColorIndex, 0);
  ASSERT_FALSE(swatch.empty());
  EXPECT_EQ(swatch.back(), RGB(255, 127, 0));
  EXPECT_EQ(v.doc->layoutUndo.size(), undo);
}

TEST(EdgeColourToolInView, SwitchesChooseWhichLinesAClickReaches) {
  ColourFixture v;
  v.core.edgeColourTool.mode = 2;
  v.core.edgeColourTool.cutLines = false;
  Click(v.core, At(20, 40));
  EXPECT_FALSE(v.left->foldHidden) << "cut lines are switched off";
  v.core.edgeColourTool.cutLines = true;
  v.core.edgeColourTool.mountainFolds = false;
  v.core.edgeColourTool.mode = 0;
  const Px base = At(40, 60);
  Click(v.core, base);
  EXPECT_FLOAT_EQ(v.bottom->halfedgeA->edgeColor[0], 0.0f) << "a mountain flap edge needs the mountain switch";
  v.core.edgeColourTool.mountainFolds = true;
  Click(v.core, base);
  EXPECT_FLOAT_EQ(v.bottom->halfedgeA->edgeColor[0], 1.0f);
}

TEST(EdgeColourToolInView, PickFromTheWindowAndBandDrag) {
  ColourFixture v;
  PatternViewCore::Host host;
  host.readPixel = [](int x, int, COLORREF& c) {
    c = RGB(10, 20, static_cast<std::uint8_t>(x));
    return true;
  };
  v.core.SetHost(host);
  v.core.edgeColourTool.mode = 1;
  const Px empty = At(100, 100);
  Click(v.core, empty);
  EXPECT_EQ(v.core.edgeColourTool.colour, RGB(10, 20, static_cast<std::uint8_t>(empty.x)));
  EXPECT_TRUE(v.core.edgeColourTool.holdsPickedColour);

  // A band over the left and top sides paints both with one undo entry.
  v.core.edgeColourTool.mode = 0;
  v.core.edgeColourTool.colour = RGB(0, 255, 0);
  const std::size_t undo = v.doc->layoutUndo.size();
  Drag(v.core, At(15, 15), At(25, 30));
  int painted = 0;
  for (TKedge* e : v.part->edges) painted += e->halfedgeA->edgeColor[1] == 1.0f;
  EXPECT_EQ(painted, 2);
  EXPECT_EQ(v.doc->layoutUndo.size(), undo + 1);
}

TEST(EdgeColourToolInView, SurfacePixelIsReadAsRgb) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 3);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.0, 0.2, 1.0);
  cairo_rectangle(cr, 2, 1, 1, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  COLORREF c = 0;
  EXPECT_TRUE(ReadSurfacePixel(s, 2, 1, c));
  EXPECT_EQ(c, RGB(0, 51, 255));
  EXPECT_TRUE(ReadSurfacePixel(s, 0, 0, c));
  EXPECT_EQ(c, RGB(255, 0, 0));
  EXPECT_FALSE(ReadSurfacePixel(s, 4, 0, c));
  EXPECT_FALSE(ReadSurfacePixel(s, 0, -1, c));
  EXPECT_FALSE(ReadSurfacePixel(nullptr, 0, 0, c));
  cairo_surface_destroy(s);
}

// ---------------------------------------------------------------------------------------------
// Measurement tool

TEST(MeasureToolInView, TwoCornersGiveTheDistanceMessage) {
  struct Case {
    int unit;
    Px second;
    const wchar_t* text;  // null: no message
  } cases[] = {
      {0, At(30, 20), L"第1点 (x=20.00, y=20.00)\n第2点 (x=30.00, y=20.00)\n距離 10.00 mm"},
      {1, At(30, 30), L"第1点 (x=20.00, y=20.00)\n第2点 (x=30.00, y=30.00)\n距離 0.56in (14mm)"},
      {0, At(20, 20), nullptr},  // the same corner twice cancels
  };
  for (const Case& c : cases) {
    ScopedUiRecorder ui;
    PatternViewDoc v;
    v.AddSquare(20, 20, 10);
    v.Classify();
    g_patternTool = 8;
    iLengthUnitID = c.unit;
    Click(v.core, At(20, 20));
    ASSERT_NE(v.core.toolEdge, nullptr);
    Click(v.core, At(100, 100));  // no corner: the first pick stays
    ASSERT_NE(v.core.toolEdge, nullptr);
    Click(v.core, c.second);
    EXPECT_EQ(v.core.toolEdge, nullptr);
    if (c.text) {
      ASSERT_EQ(ui->messages().size(), 1u);
      EXPECT_EQ(ui->messages()[0].text, c.text);
      EXPECT_EQ(ui->messages()[0].type & MB_ICONMASK, MB_ICONINFORMATION);
    } else {
      EXPECT_TRUE(ui->messages().empty());
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Text tool

TEST(TextToolInView, DoubleClickEditsTheTextUnderThePoint) {
  PatternViewDoc v;
  auto* text = new TKstring();
  text->lines = {L"label"};
  text->x = 20;
  text->y = 20;
  text->width = 30;
  text->height = 8;
  v.doc->sheet->texts.push_back(text);
  g_patternTool = 5;
  std::vector<TKstring*> edited;
  PatternViewCore::Host host;
  host.editText = [&](TKstring* t, int, int) { edited.push_back(t); };
  v.core.SetHost(host);
  const Px on = At(30, 24), off = At(100, 100);
  v.core.OnLButtonDown(Left(), on.x, on.y);
  EXPECT_TRUE(text->selected) << "the press selects what lies under it";
  v.core.OnLButtonDblClk(Left(), on.x, on.y);
  EXPECT_EQ(edited, std::vector<TKstring*>{text});
  EXPECT_TRUE(v.doc->selection.empty());
  v.core.OnLButtonDblClk(Left(), off.x, off.y);
  EXPECT_EQ(edited.size(), 1u) << "no text, nothing to edit";
}

// ---------------------------------------------------------------------------------------------
// Select tool drags and guides

TEST(SelectToolDrag, ResizeHandlesKeepProportionsAtCornersOrWithShift) {
  struct Case {
    double hx, hy;  // handle, relative to the box's top-left corner (box 40 x 20 at 50, 50)
    int dx, dy;     // cursor movement in pixels (= mm)
    bool shift;
    double x, y, w, h;
  } cases[] = {
      {40, 10, 10, 0, false, 50, 50, 50, 20},   // right side: width only
      {40, 10, 10, 0, true, 50, 50, 50, 25},    // with Shift the height follows
      {40, 20, 20, 0, false, 50, 50, 60, 30},   // bottom-right corner keeps 2:1
      // top-left to (30, 48): 60 x 22 is flatter than 2:1, so the height grows to 30 and the
      // top moves up by the growth
      {0, 0, -20, -2, false, 30, 40, 60, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hx << "," << c.hy << (c.shift ? " shift" : ""));
    PatternViewDoc v;
    auto* picture = new TKimage();
    picture->x = 50;
    picture->y = 50;
    picture->width = 40;
    picture->height = 20;
    v.doc->sheet->imagesAbove.push_back(picture);
    SelectOnly(v.doc->selection, picture, false);
    const std::size_t undo = v.doc->layoutUndo.size();
    const MouseFlags f = Left(c.shift);
    const Px h = At(50 + c.hx, 50 + c.hy);
    v.core.OnLButtonDown(f, h.x, h.y);
    ASSERT_NE(v.core.resizeHandle, 0);
    v.core.OnMouseMove(f, h.x + c.dx, h.y + c.dy, false);
    v.core.OnLButtonUp(Up(f), h.x + c.dx, h.y + c.dy);
    EXPECT_NEAR(picture->x, c.x, 1e-9);
    EXPECT_NEAR(picture->y, c.y, 1e-9);
    EXPECT_NEAR(picture->width, c.w, 1e-9);
    EXPECT_NEAR(picture->height, c.h, 1e-9);
    EXPECT_EQ(v.doc->layoutUndo.size(), undo + 1);
    EXPECT_EQ(v.core.resizeHandle, 0);
  }
}

TEST(SelectToolDrag, DragMovesTheSelectionAndXHoldsItHorizontal) {
  for (bool xHeld : {false, true}) {
    PatternViewDoc v;
    TKpart* part = v.AddSquare(20, 20, 10);
    v.Classify();
    const double x0 = part->x, y0 = part->y;
    const std::size_t undo = v.doc->layoutUndo.size();
    if (xHeld) v.core.OnKeyDown(PatternViewCore::Key::X);
    Drag(v.core, At(25, 25), At(40, 31));
    v.core.OnKeyUp(PatternViewCore::Key::X);
    EXPECT_TRUE(part->selected);
    EXPECT_NEAR(part->x, x0 + 15, 1e-9);
    EXPECT_NEAR(part->y, y0 + (xHeld ? 0 : 6), 1e-9);
    EXPECT_EQ(v.doc->layoutUndo.size(), undo + 1);
  }
}

TEST(SelectToolDrag, GuideFollowsTheCursorAndOtherToolsPan) {
  PatternViewDoc v;
  v.AddSquare(20, 20, 10);
  v.Classify();
  g_showGuides = true;
  g_guidePos = Point2(50, 60);
  Drag(v.core, At(50, 60), At(70, 90));  // both lines grabbed at their crossing
  EXPECT_NEAR(g_guidePos.x, 70, 1e-9);
  EXPECT_NEAR(g_guidePos.y, 90, 1e-9);
  Drag(v.core, At(70, 10), At(80, 20));  // the vertical line only
  EXPECT_NEAR(g_guidePos.x, 80, 1e-9);
  EXPECT_NEAR(g_guidePos.y, 90, 1e-9);

  // The parts-list tool has no drag of its own: the view pans.
  g_showGuides = false;
  g_patternTool = 6;
  const double panX = v.core.viewport.panX;
  Drag(v.core, At(100, 100), At(110, 100));
  EXPECT_NEAR(v.core.viewport.panX, panX + 10, 1e-9);
}

// The viewer pans on every drag, also in the select tool over a part and over a guide, and
// the guide stays where it was.
TEST(SelectToolDrag, ViewerPansOnEveryDrag) {
  for (const bool overGuide : {false, true}) {
    SCOPED_TRACE(overGuide);
    viewtest::PatternViewDoc v;
    ASSERT_FALSE(v.core.routeMovesToTools);
    TKpart* part = v.AddSquare(20, 20, 10);
    v.Classify();
    g_showGuides = overGuide;
    g_guidePos = Point2(50, 60);
    const double x0 = part->x, panX = v.core.viewport.panX;
    if (overGuide)
      Drag(v.core, At(50, 60), At(70, 60));  // at the guides' crossing
    else
      Drag(v.core, At(25, 25), At(45, 25));  // over the part
    EXPECT_NEAR(part->x, x0, 1e-9);
    EXPECT_NEAR(g_guidePos.x, 50, 1e-9);
    EXPECT_NEAR(v.core.viewport.panX, panX + 20, 1e-9);
    g_showGuides = false;
  }
}

}  // namespace

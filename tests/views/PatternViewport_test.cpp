/*
 * Checks how PatternViewport maps pattern millimetres to window pixels through its zoom and pan
 * over the document's page grid. Most tests build a viewport with A4View, then set the client
 * size, zoom and pan fields directly before calling one method. The tests cover fitting the page,
 * round trips between screen and pattern coordinates, agreement with the OpenGL matrices, clamping
 * of far points, and the wheel and drag zoom limits. The last test uses the shared view fixture to
 * show that growing the page grid leaves the pattern where it was on screen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/DocBuilder.h"
#include "views/PatternViewFixture.h"
#include "views/PatternViewport.h"
#include "views/UpdateHints.h"

namespace {

using viewtest::PatternViewDoc;

// Attaches the document, then sets the client size; zoom and pan keep the viewport's defaults.
PatternViewport A4View(const PMdoc* doc, int w, int h) {
  PatternViewport v;
  v.SetDocument(doc);
  v.clientWidth = w;
  v.clientHeight = h;
  return v;
}

TEST(PatternViewport, FitsOneA4PageInto800x600AndCentresIt) {
  auto doc = tvtest::MakeDocument();  // no sheet: one sheet of paper
  PatternViewport v = A4View(doc.get(), 800, 600);
  v.panX = 7;
  ASSERT_TRUE(v.ZoomToFit());
  // Height decides the fit. The 297 mm of paper must fill 600 pixels less 30 above and 30 below,
  // so zoom = 540 / 297 ≈ 1.8182. The 210 mm width then takes only about 382 of the 800 pixels.
  EXPECT_NEAR(v.zoom, 540.0 / 297.0, 1e-12);
  EXPECT_NEAR(v.zoom, 1.8182, 1e-4);
  // The fit also resets the pan set to 7 above.
  EXPECT_EQ(v.panX, 0.0);
  // The paper's corners (-15, -15) and (195, 282) lie symmetric about the window centre.
  const gdi::PointD a = v.PatternToScreenF(Point2(-15, -15)), b = v.PatternToScreenF(Point2(195, 282));
  EXPECT_NEAR((a.x + b.x) / 2, 400, 1e-3);
  EXPECT_NEAR((a.y + b.y) / 2, 300, 1e-3);
  // The top paper edge lands on the 30 pixel margin left by the fit.
  EXPECT_NEAR(a.y, 30, 1e-3);
}

TEST(PatternViewport, FitInATooSmallPaneKeepsThePreviousZoom) {
  auto doc = tvtest::MakeDocument();
  // Each width here is too narrow to fit into, so ZoomToFit reports false and must not touch the
  // zoom.
  for (int size : {0, 30, 60}) {
    PatternViewport v = A4View(doc.get(), size, 600);
    v.zoom = 2.5;
    EXPECT_FALSE(v.ZoomToFit()) << size;
    EXPECT_EQ(v.zoom, 2.5) << size;
  }
}

TEST(PatternViewport, ScreenAndPatternRoundTripWithinOnePixel) {
  auto doc = tvtest::MakeDocument();
  doc->pageColumns = 3;
  doc->pageRows = 2;
  for (double zoom : {0.37, 1.0, 1.8182, 13.5}) {
    PatternViewport v = A4View(doc.get(), 801, 599);
    v.zoom = zoom;
    v.panX = -12.25;
    v.panY = 40.5;
    for (Point2 p : {Point2(0, 0), Point2(123.4, -56.7), Point2(-300.1, 800.9)}) {
      const gdi::Point s = v.PatternToScreen(p);
      const Point2 back = v.ScreenToPattern(s);
      // PatternToScreen rounds to whole pixels, so a round trip may be off by up to one pixel,
      // which is 1 / zoom millimetres. At zoom 0.37 that is about 2.7 mm.
      EXPECT_LE(std::fabs(back.x - p.x), 1.0 / zoom) << zoom;
      EXPECT_LE(std::fabs(back.y - p.y), 1.0 / zoom) << zoom;
    }
  }
}

// The modelview, projection and viewport arrays, projected through GLProjector, must land on the
// same fractional pixel as PatternToScreenF. This keeps what OpenGL draws and what the mouse maps
// to in agreement.
TEST(PatternViewport, MatricesAgreeWithTheScreenConversion) {
  auto doc = tvtest::MakeDocument();
  PatternViewport v = A4View(doc.get(), 640, 480);
  v.zoom = 2.75;
  v.panX = 3.5;
  v.panY = -8;
  GLProjector projector;
  double mv[16], pr[16];
  int vp[4];
  v.ModelviewMatrix(mv);
  v.ProjectionMatrix(pr);
  v.Viewport(vp);
  projector.SetMatrices(mv, pr, vp);
  for (Point2 p : {Point2(0, 0), Point2(100, 200), Point2(-20, 5)}) {
    Point3 s;
    projector.Project(s, p.x, p.y, 0, false);
    const gdi::PointD f = v.PatternToScreenF(p);
    EXPECT_NEAR(s.x, f.x, 1e-3);
    EXPECT_NEAR(s.y, f.y, 1e-3);
  }
}

// At the largest zoom, 1e12 mm is far beyond the int range. The result must keep the sign of the
// input instead of wrapping, and NaN must come out as 0.
TEST(PatternViewport, HugeCoordinatesAreClampedNotWrapped) {
  auto doc = tvtest::MakeDocument();
  PatternViewport v = A4View(doc.get(), 800, 600);
  v.zoom = PatternViewport::kMaxZoom;
  const gdi::Point far = v.PatternToScreen(Point2(1e12, -1e12));
  EXPECT_GT(far.x, 0);
  EXPECT_LT(far.y, 0);
  const gdi::Point nan = v.PatternToScreen(Point2(std::numeric_limits<double>::quiet_NaN(), 0));
  EXPECT_EQ(nan.x, 0);
}

// One wheel event: the start zoom, the wheel delta, the invert flag, and whether the zoom should
// change.
struct ZoomCase {
  const char* what;
  double start;
  int delta;
  bool invert;
  bool changes;
};

TEST(PatternViewport, WheelZoomStepsAndRefusals) {
  auto doc = tvtest::MakeDocument();
  doc->pageColumns = 2;
  // Printable grid 2 x 180 mm wide, 267 mm high: refused when under 5 pixels.
  const ZoomCase cases[] = {
      {"one notch away shrinks by 12 %", 1.0, 120, false, true},
      {"inverted enlarges", 1.0, 120, true, true},
      {"towards the user enlarges", 1.0, -120, false, true},
      {"whole grid would fall under 5 px", 5.0 / 360 * 1.01, 120, false, false},
      {"at the cap nothing grows", PatternViewport::kMaxZoom, -120, false, false},
  };
  // In the refusal case the grid is 360 × (5 / 360 × 1.01) = 5.05 pixels wide. One notch would
  // shrink it to about 4.44, under 5, so WheelZoom returns false and the zoom stays.
  for (const ZoomCase& c : cases) {
    PatternViewport v = A4View(doc.get(), 800, 600);
    v.zoom = c.start;
    EXPECT_EQ(v.WheelZoom(c.delta, c.invert), c.changes) << c.what;
    if (!c.changes) {
      EXPECT_EQ(v.zoom, c.start) << c.what;
    }
  }
  PatternViewport v = A4View(doc.get(), 800, 600);
  v.WheelZoom(120, false);
  // One notch away from the user at zoom 1 gives 0.88, a 12 % step.
  EXPECT_NEAR(v.zoom, 0.88, 1e-12);
}

TEST(PatternViewport, DragZoomTestsOnePageNotTheGrid) {
  auto doc = tvtest::MakeDocument();
  doc->pageColumns = 4;
  PatternViewport v = A4View(doc.get(), 800, 600);
  // 4 pages: the grid is 720 mm wide, one page 180; at 5.5 / 180 a shrink below 5 px per page
  // is refused even though the whole grid would still be 20 pixels wide.
  v.zoom = 5.5 / 180;
  // A drag that would shrink is refused here, because one page is only 5.5 pixels wide.
  EXPECT_FALSE(v.DragZoom(0, 0, 10, 10));
  EXPECT_EQ(v.zoom, 5.5 / 180);
  v.zoom = 1.0;
  // A drag from (20, 0) to (0, 0) takes zoom 1.0 to 1.1.
  EXPECT_TRUE(v.DragZoom(20, 0, 0, 0));
  EXPECT_NEAR(v.zoom, 1.1, 1e-12);
}

// When UpdatePageGrid adds a column, the pan must absorb the change in grid size. The part's old
// position, x − 60, must then land on the same screen point as before the move.
TEST(PatternViewport, NewPageColumnKeepsThePatternInPlace) {
  PatternViewDoc f;
  TKpart* part = f.AddSquare(150, 100, 20);
  f.doc->UpdatePageCount(true);
  ASSERT_EQ(f.doc->pageColumns, 1);
  PatternViewport& v = f.core.viewport;
  v.zoom = 1.7;
  const gdi::PointD before = v.PatternToScreenF(Point2(part->x, part->y));
  // The part moves across the right page border: a column is added.
  part->Move(60, 0);
  f.core.UpdatePageGrid(true);
  ASSERT_EQ(f.doc->pageColumns, 2);
  const gdi::PointD after = v.PatternToScreenF(Point2(part->x - 60, part->y));
  EXPECT_NEAR(after.x, before.x, 1e-3);
  EXPECT_NEAR(after.y, before.y, 1e-3);
}

}  // namespace

// A page sent to the cutter through its printer: placement from the mark distances and the
// device's printable height, clip to the page, and only the lines the cutter cuts.
#include <gtest/gtest.h>

#include "output/CutterPagePainter.h"
#include "output/PageList.h"
#include "platform/StringTable.h"
#include "platform/gdi/RecordingDrawContext.h"
#include "support/UiRecorder.h"
#include "OutputFixture.h"

namespace {

gdi::DeviceCaps Dpi(int dpi) { return gdi::DeviceCaps{dpi, dpi, 0, 0}; }

struct CutterPage : ::testing::Test, outtest::OutputDoc {
  CutterPage() {
    doc->paper.marginSide = doc->paper.marginTop = 15;  // A4 portrait
    doc->pageColumns = 2;
    doc->pageRows = 2;
    CutTomboLeftMM = CutTomboTopMM = CutTomboButtomMM = 10;
    bNoPrintBrankPage = false;
  }
  ~CutterPage() {
    g_printPageList.clear();
    g_printPageCount = 0;
  }
};

TEST_F(CutterPage, PlacementFromTheMarksAndThePrintableHeight) {
  // 254 dpi: 10 pixels per millimetre, so every term is whole.
  const gdi::DeviceCaps caps = Dpi(254);
  struct Case {
    int column, row, vertRes;
    int shift, clipTop, clipBottom, originX, originY;
  };
  // v = vertRes - (297 - 10 - 10) x 10; clip x from (15 - 10) to (210 - 15 - 10) mm; the origin
  // moves back one printable width (180 mm) per column and height (267 mm) per row.
  const Case cases[] = {
      {0, 0, 2770, 0, 50, 2720, 50, 50},
      {1, 0, 2770, 0, 50, 2720, 50 - 1800, 50},
      {0, 1, 2770, 0, 50, 2720, 50, 50 - 2670},
      {1, 1, 2970, 200, 250, 2920, 50 - 1800, 250 - 2670},
  };
  for (const Case& c : cases) {
    const CutterPagePlacement p = PlaceCutterPage(*doc, c.column, c.row, caps, c.vertRes);
    EXPECT_EQ(p.shiftY, c.shift) << c.column << "," << c.row;
    EXPECT_EQ(p.clip, (gdi::Rect{50, c.clipTop, 1850, c.clipBottom})) << c.column << "," << c.row;
    EXPECT_EQ(p.origin, (gdi::Point{c.originX, c.originY})) << c.column << "," << c.row;
  }
}

TEST_F(CutterPage, FractionalTermsTruncateTowardZero) {
  // 600 dpi, marks farther out than the margins: the clip starts left of the paper edge.
  CutTomboLeftMM = 20;
  CutTomboTopMM = 20;
  const CutterPagePlacement p = PlaceCutterPage(*doc, 0, 0, Dpi(600), 7000);
  const double k = 600 / 25.4;
  const int v = int(7000 - (297 - 10 - 20) * k);
  EXPECT_EQ(p.shiftY, v);
  EXPECT_EQ(p.clip.left, int((15 - 20) * k));  // toward zero: -118, not -119
  EXPECT_EQ(p.clip.left, -118);
  EXPECT_EQ(p.clip.top, int((15 - 20) * k) + v);
  EXPECT_EQ(p.origin.x, int(15 * k - 20 * k));
}

TEST_F(CutterPage, DrawsTheCutLinesOfTheChosenPageInsideItsClip) {
  // A square on page 2 (column 1, row 0): sheet x 200..220, y 20..40.
  AddSquare(200, 20, 20);
  Classify();
  BuildPrintPageList(doc.get());
  ASSERT_EQ(g_printPageCount, 4);
  gdi::RecordingDrawContext dc(Dpi(254));
  ScopedUiRecorder ui;
  EXPECT_EQ(PaintCutterPage(dc, *doc, 2, 2770), 2);
  EXPECT_TRUE(ui->messages().empty());
  const auto lines = dc.Lines();
  ASSERT_EQ(lines.size(), 4u);
  // Sheet (200, 20) lands at origin (50 - 1800, 50) + (2000, 200).
  bool corner = false;
  for (const gdi::RecordedLine& l : lines) {
    corner |= l.from == gdi::Point{250, 250} || l.to == gdi::Point{250, 250};
    EXPECT_EQ(l.pen.color, gdi::Rgb(128, 128, 128));
  }
  EXPECT_TRUE(corner);
  // The state is back as it was: no clip, viewport at 0.
  EXPECT_FALSE(dc.State().clip.has_value());
  EXPECT_EQ(dc.GetViewportOrg(), (gdi::Point{0, 0}));

  // Cut lines switched off: nothing to cut on this page.
  bCutCutline_zenta = false;
  gdi::RecordingDrawContext none(Dpi(254));
  PaintCutterPage(none, *doc, 2, 2770);
  EXPECT_TRUE(none.Lines().empty());
}

TEST_F(CutterPage, PageOutsideTheListSaysSoAndCutsTheFirst) {
  AddSquare(20, 20, 20);
  Classify();
  BuildPrintPageList(doc.get());
  for (int bad : {0, 5, -1}) {
    ScopedUiRecorder ui;
    gdi::RecordingDrawContext dc(Dpi(254));
    EXPECT_EQ(PaintCutterPage(dc, *doc, bad, 2770), 1) << bad;
    ASSERT_EQ(ui->texts().size(), 1u) << bad;
    EXPECT_EQ(ui->texts()[0], LoadResString(255));
    EXPECT_EQ(dc.Lines().size(), 4u) << bad;
  }
}

}  // namespace

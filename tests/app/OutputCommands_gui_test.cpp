// The output commands' parts that need windows: the fold animation stopped before printing,
// and the print preview drawing its page into a memory picture at screen resolution.
#include <gtest/gtest.h>
#include <wx/wx.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "app/CUnfoldAnimationDialog.h"
#include "app/OutputCommands.h"
#include "core/Settings.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKsheet.h"
#include "output/PageList.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/DisplayState.h"
#include "views/PatternPrintout.h"
#include "views/PrintPagePainter.h"

namespace {

TEST(OutputCommandsGui, PrintingStopsTheFoldAnimationAndHidesItsPanel) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  const int tool = g_patternTool;
  auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("frame"));
  auto* panel = new CUnfoldAnimationDialog(frame, [] {});
  panel->Show();
  panel->StartAnimation();
  ASSERT_TRUE(doc->animRunning);
  StopFoldAnimationOf(*frame);
  EXPECT_FALSE(doc->animRunning);
  EXPECT_FALSE(panel->IsShown());
  EXPECT_EQ(g_patternTool, 1);

  // Without a panel the document's side is stopped all the same; without an animation the
  // panel is left alone.
  auto* bare = new wxFrame(nullptr, wxID_ANY, wxS("bare"));
  doc->animRunning = true;
  StopFoldAnimationOf(*bare);
  EXPECT_FALSE(doc->animRunning);
  panel->Show();
  StopFoldAnimationOf(*frame);
  EXPECT_TRUE(panel->IsShown());
  bare->Destroy();
  frame->Destroy();
  g_patternTool = tool;
}

bool White(const wxImage& image, int x, int y) {
  return image.GetRed(x, y) > 240 && image.GetGreen(x, y) > 240 && image.GetBlue(x, y) > 240;
}

TEST(OutputCommandsGui, PreviewDrawsThePageScaledIntoItsPicture) {
  SetSettingsToDefaults();
  bLineAlpha = true;  // the lines are part of the page bitmap, so they scale with it
  dLineAlphaValue = 1.0;
  bPrintPageNumber = false;
  bPrintTombo = false;
  cutTomboType = 0;
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  doc->paper.marginSide = doc->paper.marginTop = 15;
  doc->pageColumns = doc->pageRows = 1;
  // A 40 mm square 20 mm into the printable area: paper millimetres 35..75.
  PMobject* o = tvtest::AddSheetPolygons(*doc->model, {{{20, 20}, {60, 20}, {60, 60}, {20, 60}}});
  tvtest::LayOutObject(*doc, o, {0});
  doc->sheet->UpdateBounds(true);
  ClassifyPatternEdges(doc->sheet);

  // The preview's picture: the A4 page at 2 pixels per millimetre, printer at 600 dpi.
  wxBitmap picture(420, 594, 24);
  {
    wxMemoryDC memory(picture);
    memory.SetBackground(*wxWHITE_BRUSH);
    memory.Clear();
    wxGCDC dc(memory);
    PatternPrintout printout(doc.get(), true);
    printout.SetDC(&dc);
    printout.SetPPIPrinter(600, 600);
    printout.SetPPIScreen(96, 96);
    printout.OnPreparePrinting();
    printout.OnBeginPrinting();
    ASSERT_TRUE(printout.HasPage(1));
    EXPECT_TRUE(g_inPrintPreview);
    EXPECT_TRUE(printout.OnPrintPage(1));
    printout.SetDC(nullptr);
  }
  g_inPrintPreview = false;
  const wxImage image = picture.ConvertToImage();
  // Along the square's middle row the first drawn pixel is its left side at 35 mm = 70 px.
  const int row = 110;  // 55 mm
  int first = -1;
  for (int x = 0; x < image.GetWidth() && first < 0; ++x)
    if (!White(image, x, row)) first = x;
  EXPECT_NEAR(first, 70, 2);
  // Its right side at 75 mm = 150 px; nothing drawn beyond it on that row.
  int last = -1;
  for (int x = image.GetWidth() - 1; x >= 0 && last < 0; --x)
    if (!White(image, x, row)) last = x;
  EXPECT_NEAR(last, 150, 2);
  // Above the square the page stays blank.
  for (int x = 0; x < image.GetWidth(); x += 7) EXPECT_TRUE(White(image, x, 40)) << x;
  g_printPageList.clear();
  g_printPageCount = 0;
  SetSettingsToDefaults();
}

}  // namespace

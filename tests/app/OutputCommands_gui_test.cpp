// The output commands' parts that need windows: the fold animation stopped before printing,
// the print preview drawing its page into a memory picture at the size it is shown, and a
// failed print job said once.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <wx/wx.h>
#include <wx/gtk/print.h>
#include <wx/print.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CProgressWnd.h"
#include "app/CUnfoldAnimationDialog.h"
#include "app/WxUiServices.h"
#include "app/CommandDispatcher.h"
#include "app/OutputCommands.h"
#include "core/Settings.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "output/OutputOptions.h"
#include "output/PageList.h"
#include "output/PatternRenderer.h"
#include "platform/StringTable.h"
#include "platform/codepage.h"
#include "platform/gdi/CairoDrawContext.h"
#include "support/DocBuilder.h"
#include "support/FilePrinter.h"
#include "support/GuiPump.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"
#include "views/DisplayState.h"
#include "views/PatternOverlays.h"
#include "views/PatternPrintout.h"
#include "views/PatternViewport.h"
#include "views/PrintPagePainter.h"
#include "views/UpdateHints.h"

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

// Page 1 of `doc` previewed into a picture of width x height pixels, as the toolkit's preview
// has it drawn: printer at 600 dpi, screen at 96 dpi.
wxImage PreviewPicture(PMdoc& doc, int width, int height) {
  wxBitmap picture(width, height, 24);
  {
    wxMemoryDC memory(picture);
    memory.SetBackground(*wxWHITE_BRUSH);
    memory.Clear();
    wxGCDC dc(memory);
    PatternPrintout printout(&doc, true);
    printout.SetDC(&dc);
    printout.SetPPIPrinter(600, 600);
    printout.SetPPIScreen(96, 96);
    printout.OnPreparePrinting();
    printout.OnBeginPrinting();
    EXPECT_TRUE(printout.HasPage(1));
    EXPECT_TRUE(g_inPrintPreview);
    EXPECT_TRUE(printout.OnPrintPage(1));
    printout.SetDC(nullptr);
  }
  g_inPrintPreview = false;
  return picture.ConvertToImage();
}

// The top left `width` x `height` pixels of the first page as a print job at `dpi` draws it on
// white paper. The caller destroys the surface.
cairo_surface_t* PrintedFirstPage(PMdoc& doc, int dpi, int width, int height) {
  cairo_surface_t* printed = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(printed);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  PatternPrintout job(&doc, false);
  job.OnPreparePrinting();
  job.OnBeginPrinting();
  PatternRenderer renderer(&doc);
  PatternViewport viewport;
  viewport.SetDocument(&doc);
  PatternOverlays overlays(viewport);
  gdi::CairoDrawContext dc(cr, gdi::DeviceCaps{dpi, dpi, 0, 0});
  PaintPrintPage(dc, doc, PrintPageRequest{1, false, {}}, renderer, overlays);
  cairo_destroy(cr);
  cairo_surface_flush(printed);
  return printed;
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

  // The preview's picture: the A4 page at 2 pixels per millimetre.
  const wxImage image = PreviewPicture(*doc, 420, 594);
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

// A page of many small parts, printed at 300 dpi and previewed at the preview's first zoom
// (70 % of a 96 dpi screen, a 600 dpi printer): every line the printed page shows is inked in
// the preview too (where they are a fifth of a pixel wide: a black line in the page bitmap then
// lays a fifth of a pixel's ink, grey 204 in one pixel or 230 in each of two), with the lines in
// the page bitmap or drawn as vectors; and a second preview of the page draws the same pixels.
TEST(OutputCommandsGui, PreviewAtItsFirstZoomDrawsEveryPrintedLine) {
  for (const bool bitmapLines : {true, false}) {
    SCOPED_TRACE(bitmapLines ? "lines in the page bitmap" : "vector lines");
    SetSettingsToDefaults();
    bLineAlpha = bitmapLines;
    dLineAlphaValue = 1.0;
    iResolutionID = 0;  // the printed page's bitmap at the printer's resolution
    bPrintPageNumber = false;
    bPrintTombo = false;
    cutTomboType = 0;
    g_faceDisplayMode = 1;  // white faces: only the lines are inked
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    tvtest::InstalledDocument installed(doc.get());
    tvtest::AddPartRowsPattern(*doc, 24, 4, 6.0, 1.5);
    doc->bDrawNumber = false;
    doc->iCutLineType = doc->iYamaLineType = doc->iTaniLineType = kLineSolid;
    ClassifyPatternEdges(doc->sheet, doc.get());
    const double margin = doc->paper.marginSide;
    ASSERT_EQ(margin, doc->paper.marginTop);

    // The printed page.
    constexpr int kPrinterDpi = 300;
    const int pw = int(doc->paper.GetWidth() / 25.4 * kPrinterDpi), ph = int(doc->paper.GetHeight() / 25.4 * kPrinterDpi);
    cairo_surface_t* printed = PrintedFirstPage(*doc, kPrinterDpi, pw, ph);

    // The preview's picture, twice.
    const double previewScale = 0.7 * 96 / 25.4;  // pixels per mm
    auto preview = [&] {
      return PreviewPicture(*doc, int(doc->paper.GetWidth() * previewScale), int(doc->paper.GetHeight() * previewScale));
    };
    const wxImage image = preview();

    auto printedInk = [&](double xMM, double yMM) {
      const int cx = int(xMM / 25.4 * kPrinterDpi), cy = int(yMM / 25.4 * kPrinterDpi);
      const unsigned char* data = cairo_image_surface_get_data(printed);
      const int stride = cairo_image_surface_get_stride(printed);
      for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x) {
          if (x < 0 || y < 0 || x >= pw || y >= ph) continue;
          const unsigned char* px = data + std::size_t(y) * stride + 4 * x;
          if (std::min({px[0], px[1], px[2]}) < 200) return true;
        }
      return false;
    };
    auto previewInk = [&](double xMM, double yMM) {
      const int cx = int(xMM * previewScale), cy = int(yMM * previewScale);
      for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x) {
          if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) continue;
          if (std::min({image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)}) < 240) return true;
        }
      return false;
    };
    // Every line of the pattern, at its middle, on the paper (mm from the paper's corner).
    PatternLineList lines;
    doc->sheet->CollectLines(lines, true, false, doc.get());
    const PageRect page = PrintablePageRect(*doc, 0, 0);
    int printedLines = 0, missing = 0;
    for (const PatternLine* l : lines) {
      const double mx = (l->x1 + l->x2) / 2, my = (l->y1 + l->y2) / 2;
      if (std::hypot(l->x2 - l->x1, l->y2 - l->y1) < 1 || mx < page.x0 + 1 || mx > page.x1 - 1 || my < page.y0 + 1 ||
          my > page.y1 - 1)
        continue;
      if (!printedInk(margin + mx, margin + my)) continue;
      ++printedLines;
      if (!previewInk(margin + mx, margin + my)) ++missing;
    }
    FreePatternLines(lines);
    cairo_surface_destroy(printed);
    EXPECT_GT(printedLines, 500);
    EXPECT_EQ(missing, 0) << "of " << printedLines << " printed lines";

    const wxImage again = preview();
    ASSERT_EQ(again.GetWidth(), image.GetWidth());
    EXPECT_EQ(std::memcmp(again.GetData(), image.GetData(), std::size_t(image.GetWidth()) * image.GetHeight() * 3), 0);
  }
  g_faceDisplayMode = 0;
  g_printPageList.clear();
  g_printPageCount = 0;
  SetSettingsToDefaults();
}

// A grey picture: the page printed to a PDF file and rasterised, or the preview's picture.
struct GreyPicture {
  int width = 0, height = 0;
  std::vector<unsigned char> tones;
  int At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return tones[std::size_t(y) * width + x];
  }
  // The ink round the pixel (x, y): the darkness (0 paper, 1 black) of the pixels within
  // `radius`, per pixel of the window's side. Across a line it is the line's width in pixels
  // times its darkness, however the line falls on the pixels. Tones a rasteriser's rounding
  // leaves on blank paper (252 and lighter) count as paper.
  double InkAt(int x, int y, int radius) const {
    double ink = 0;
    for (int py = y - radius; py <= y + radius; ++py)
      for (int px = x - radius; px <= x + radius; ++px)
        if (At(px, py) < 252) ink += (255 - At(px, py)) / 255.0;
    return ink / (2 * radius + 1);
  }
  // The darkest tone within `radius` of (x, y).
  int DarkestAt(int x, int y, int radius) const {
    int darkest = 255;
    for (int py = y - radius; py <= y + radius; ++py)
      for (int px = x - radius; px <= x + radius; ++px) darkest = std::min(darkest, At(px, py));
    return darkest;
  }
};

GreyPicture GreyOf(const wxImage& image) {
  GreyPicture g;
  g.width = image.GetWidth();
  g.height = image.GetHeight();
  g.tones.resize(std::size_t(g.width) * g.height);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      g.tones[std::size_t(y) * g.width + x] =
          static_cast<unsigned char>((image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3);
  return g;
}

// Page 1 of a PDF file rasterised in grey at `dpi` (empty when the rasteriser is missing).
GreyPicture RasterisedFirstPage(const std::filesystem::path& pdf, double dpi) {
  GreyPicture g;
  const std::filesystem::path out = pdf.parent_path() / "page";
  char resolution[32];
  std::snprintf(resolution, sizeof resolution, "%.3f", dpi);
  const std::string cmd = "pdftoppm -gray -singlefile -f 1 -l 1 -r " + std::string(resolution) + " '" +
                          pdf.string() + "' '" + out.string() + "'";
  if (std::system(cmd.c_str()) != 0) return g;
  std::ifstream in(out.string() + ".pgm", std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> g.width >> g.height >> maxValue;
  in.get();
  if (magic != "P5" || g.width <= 0 || g.height <= 0 || maxValue != 255) return GreyPicture{};
  g.tones.resize(std::size_t(g.width) * g.height);
  in.read(reinterpret_cast<char*>(g.tones.data()), std::streamsize(g.tones.size()));
  return g;
}

template <typename T>
T Median(std::vector<T> values) {
  if (values.empty()) return T(-1);
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The preview at its first zoom (70 % of a 96 dpi screen) shows the flap outlines as the
// printed page shows them at that size. The page is printed through the toolkit's print job into
// a PDF file, as the preview's Print button prints it to a file, and rasterised at the preview's
// scale; at the middle of every flap outline the ink the two lay across the line is the same,
// and so, near enough, is the darkest tone. With the lines in the page bitmap ("薄く印刷") at
// the default darkness 5 the preview drew them at grey 138 where the printed page shows 240.
// The table: the default settings, darkness 10 and 2, the finest line at full resolution, and
// the widest line in the coarsest bitmap.
TEST(OutputCommandsGui, PreviewShowsTheFlapOutlinesAsThePrintedPageAtItsSize) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm missing";
  struct Case {
    const char* name;
    bool bitmapLines;
    double darkness;  // dLineAlphaValue, the print settings' slider / 10
    int resolution;   // iResolutionID: the printed page's bitmap at 1, 1/2, 1/4 or 1/8 of the printer's
    int width;        // iLineWidthID
  };
  const Case cases[] = {
      {"light, the default settings", true, 0.5, 1, 2},
      {"light, darkness 10", true, 1.0, 1, 2},
      {"light, darkness 2", true, 0.2, 1, 2},
      {"light, thinnest line, full resolution", true, 0.5, 0, 0},
      {"light, widest line, darkness 10, eighth resolution", true, 1.0, 3, 9},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tv-preview-tone-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSettingsToDefaults();
    bLineAlpha = c.bitmapLines;
    dLineAlphaValue = c.darkness;
    iResolutionID = c.resolution;
    iLineWidthID = c.width;
    bPrintPageNumber = false;
    bPrintTombo = false;
    cutTomboType = 0;
    g_faceDisplayMode = 1;  // white faces: only the lines are inked
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    tvtest::InstalledDocument installed(doc.get());
    tvtest::AddPartRowsPattern(*doc, 8, 4, 6.0, 8.0, 4.0);
    doc->bDrawNumber = false;
    ClassifyPatternEdges(doc->sheet, doc.get());
    const double margin = doc->paper.marginSide;
    ASSERT_EQ(margin, doc->paper.marginTop);

    // The printed page, through the toolkit's print job into a file.
    const std::filesystem::path pdf = dir / "printed.pdf";
    std::filesystem::remove(pdf);
    int printerDpi = 0;
    {
      BuildPrintPageList(doc.get());
      wxPrintDialogData data(PrintJobData(*doc));
      tvtest::FilePrinter printer(&data, pdf);
      PatternPrintout job(doc.get(), false);
      ASSERT_TRUE(printer.Print(nullptr, &job, false));
      int ppiY = 0;
      job.GetPPIPrinter(&printerDpi, &ppiY);
    }
    const double previewScale = 0.7 * 96 / 25.4;  // pixels per mm
    // The printed page's bitmap; coarser than the preview's picture, its lines are spread over
    // its wider pixels, and only the ink they lay is compared.
    const double bitmapDpi = printerDpi / double(1 << c.resolution);
    const GreyPicture printed = RasterisedFirstPage(pdf, previewScale * 25.4);
    ASSERT_GT(printed.width, 500);
    const GreyPicture preview = GreyOf(
        PreviewPicture(*doc, int(doc->paper.GetWidth() * previewScale), int(doc->paper.GetHeight() * previewScale)));
    ASSERT_NEAR(preview.width, printed.width, 1);

    PatternLineList lines;
    doc->sheet->CollectLines(lines, true, false, doc.get());
    std::vector<double> printedInk, previewInk;
    std::vector<int> printedTone, previewTone;
    for (const PatternLine* l : lines) {
      if (!l->flapOutline || std::hypot(l->x2 - l->x1, l->y2 - l->y1) < 2) continue;
      if (std::max(l->x1, l->x2) + margin > 180 || std::max(l->y1, l->y2) + margin > 260) continue;
      // Along the middle half of the line, away from the lines it meets.
      double paperInk = 0, screenInk = 0;
      int paper = 255, screen = 255, samples = 0;
      for (double t = 0.3; t <= 0.7; t += 0.05, ++samples) {
        const int x = int((margin + l->x1 + (l->x2 - l->x1) * t) * previewScale);
        const int y = int((margin + l->y1 + (l->y2 - l->y1) * t) * previewScale);
        paperInk += printed.InkAt(x, y, 2);
        screenInk += preview.InkAt(x, y, 2);
        paper = std::min(paper, printed.DarkestAt(x, y, 1));
        screen = std::min(screen, preview.DarkestAt(x, y, 1));
      }
      printedInk.push_back(paperInk / samples);
      previewInk.push_back(screenInk / samples);
      printedTone.push_back(paper);
      previewTone.push_back(screen);
    }
    FreePatternLines(lines);
    ASSERT_GT(printedInk.size(), 20u);
    const double paperInk = Median(printedInk), screenInk = Median(previewInk);
    const int paper = Median(printedTone), screen = Median(previewTone);
    EXPECT_LT(paper, 252) << "the printed page shows its flap outlines";
    EXPECT_LT(screen, 252) << "the preview shows them";
    // The rasteriser averages the printed bitmap's pixels in boxes of whole pixels, which
    // darkens a line by up to a tenth or so; the finest lines lay a few hundredths of a pixel.
    EXPECT_NEAR(screenInk, paperInk, std::max(0.3 * paperInk, 0.015))
        << "ink printed " << paperInk << ", previewed " << screenInk;
    if (bitmapDpi > previewScale * 25.4) {
      EXPECT_NEAR(screen, paper, 30) << "darkest tone printed " << paper << ", previewed " << screen;
    }
  }
  std::filesystem::remove_all(dir);
  g_faceDisplayMode = 0;
  g_printPageList.clear();
  g_printPageCount = 0;
  SetSettingsToDefaults();
}

// A document of rows of parts installed, and a main window (shown by the test, once it holds
// what the test needs) whose output commands are connected; at its end the window goes and the
// printed pages are forgotten.
struct MainWithOutputCommands {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};
  wxFrame* main = new wxFrame(nullptr, wxID_ANY, wxS("main"), wxPoint(0, 0), wxSize(600, 400));
  CommandTarget frameTarget{CmdOwner::Frame}, view{CmdOwner::View2D};
  OutputCommandHooks hooks;

  MainWithOutputCommands() {
    tvtest::AddPartRowsPattern(*doc, 8, 4, 6.0, 2.0);
    hooks.parent = [this]() -> wxWindow* { return main; };
    ConnectOutputCommands(frameTarget, view, hooks);
  }
  ~MainWithOutputCommands() {
    tvtest::Pump(100);
    main->Destroy();
    tvtest::Pump(100);
    g_printPageList.clear();
    g_printPageCount = 0;
  }
};

// The preview command opens one preview beside the main window: inside the work area of its
// screen, under the program's title, its controls labelled in Japanese where the toolkit has no
// translation. A second command raises it; hints that change the page draw it again from the
// job it keeps; a new document closes it.
TEST(OutputCommandsGui, PreviewOpensFittedToTheScreenAndFollowsTheDocument) {
  SetSettingsToDefaults();
  MainWithOutputCommands w;
  PMdoc* doc = w.doc.get();
  wxFrame* main = w.main;
  CommandTarget& frameTarget = w.frameTarget;
  main->Show();
  frameTarget.Run(57609);
  ASSERT_TRUE(PreviewIsOpen());
  EXPECT_TRUE(g_inPrintPreview);
  wxPreviewFrame* preview = nullptr;
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* p = dynamic_cast<wxPreviewFrame*>(w)) preview = p;
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetTitle().ToStdWstring(), ApplicationTitle());
  EXPECT_EQ(ApplicationTitle(), LoadResString(57344));
  const wxRect area = wxDisplay(0u).GetClientArea();
  EXPECT_TRUE(area.Contains(preview->GetRect())) << "a window of the screen's size, not a fixed one";
  EXPECT_EQ(preview->GetRect(), PreviewFrameRect(main));
  EXPECT_TRUE(main->IsEnabled()) << "the main window stays at hand";
  if (wxGetTranslation(wxS("&Close")) == wxS("&Close")) {
    wxWindow* close = preview->FindWindow(wxID_PREVIEW_CLOSE);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetLabel().ToStdWstring(), L"閉じる(&C)");
  }
  // Its page is drawn; a second preview command raises it rather than opening another.
  for (int i = 0; i < 20; ++i) wxYield();
  ASSERT_NE(preview->GetControlBar(), nullptr);
  wxPrintPreviewBase* print = preview->GetControlBar()->GetPrintPreview();
  auto* printout = dynamic_cast<PatternPrintout*>(print->GetPrintout());
  ASSERT_NE(printout, nullptr);
  ASSERT_NE(printout->renderer(), nullptr) << "the first page was drawn";
  frameTarget.Run(57609);
  int previews = 0;
  for (wxWindow* w : wxTopLevelWindows) previews += dynamic_cast<wxPreviewFrame*>(w) != nullptr;
  EXPECT_EQ(previews, 1);

  // A display switch: the page is drawn again with the job kept (the same renderer).
  PatternRenderer* job = printout->renderer();
  doc->bDrawNumber = !doc->bDrawNumber;
  RefreshOpenPreview(0);
  for (int i = 0; i < 20; ++i) wxYield();
  EXPECT_EQ(printout->renderer(), job);
  EXPECT_TRUE(PreviewIsOpen());

  // A new document closes it.
  RefreshOpenPreview(1000);
  EXPECT_FALSE(PreviewIsOpen());
  EXPECT_FALSE(g_inPrintPreview);
  for (int i = 0; i < 20; ++i) wxYield();
}

// The open preview's frame and the printout that draws its page.
struct ShownPreview {
  wxPreviewFrame* frame = nullptr;
  PatternPrintout* printout = nullptr;
};
ShownPreview FindShownPreview() {
  ShownPreview shown;
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* p = dynamic_cast<wxPreviewFrame*>(w); p && !p->IsBeingDeleted() && p->IsShown()) shown.frame = p;
  if (shown.frame && shown.frame->GetControlBar())
    shown.printout = dynamic_cast<PatternPrintout*>(shown.frame->GetControlBar()->GetPrintPreview()->GetPrintout());
  return shown;
}

// A large pattern takes seconds to draw its page: the preview's window is painted (its controls
// and a blank page) before the page is drawn, so it never stands unpainted meanwhile.
TEST(OutputCommandsGui, PreviewIsPaintedBeforeItsFirstPageIsDrawn) {
  SetSettingsToDefaults();
  MainWithOutputCommands w;
  w.main->Show();
  struct PaintsBeforePage : wxEventFilter {
    PaintsBeforePage() { wxEvtHandler::AddFilter(this); }
    ~PaintsBeforePage() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& e) override {
      if (e.GetEventType() != wxEVT_PAINT) return Event_Skip;
      const ShownPreview shown = FindShownPreview();
      auto* window = dynamic_cast<wxWindow*>(e.GetEventObject());
      if (shown.frame && window && wxGetTopLevelParent(window) == shown.frame &&
          dynamic_cast<wxPreviewCanvas*>(window) && shown.printout && shown.printout->pagesDrawn() == 0)
        ++paints;
      return Event_Skip;
    }
    int paints = 0;
  } seen;
  w.frameTarget.Run(57609);
  ASSERT_TRUE(PreviewIsOpen());
  // The program's idle time comes before the new window's first paint, as under a window
  // manager, which maps a window some time after the program asked for it.
  wxTheApp->ProcessIdle();
  ShownPreview preview;
  ASSERT_TRUE(tvtest::PumpUntil([&] {
    preview = FindShownPreview();
    return preview.printout && preview.printout->pagesDrawn() > 0;
  })) << "the page is drawn after the paint";
  EXPECT_GE(seen.paints, 1) << "the canvas was painted before its page was drawn";
}

// While the fold animation's panel is open, with the animation stopped, the preview follows a
// display change of the printed page (the edge numbers); the animation's own steps (its ticks
// and its position slider) change nothing on the page and draw it not again.
TEST(OutputCommandsGui, PreviewFollowsDisplayChangesWhileTheAnimationPanelIsOpen) {
  SetSettingsToDefaults();
  MainWithOutputCommands w;
  PMdoc* doc = w.doc.get();
  wxFrame* main = w.main;
  CommandTarget& frameTarget = w.frameTarget;
  const int tool = g_patternTool;
  main->Show();
  frameTarget.Run(57609);
  ASSERT_TRUE(PreviewIsOpen());
  ShownPreview preview;
  ASSERT_TRUE(tvtest::PumpUntil([&] {
    preview = FindShownPreview();
    return preview.printout && preview.printout->pagesDrawn() > 0;
  }));

  // The animation command: tool 0, the document's animation on, the panel shown; the panel
  // tells the views of every pose as the frame's does (hint 0 to every view and listener).
  auto* panel = new CUnfoldAnimationDialog(main, [] { RefreshOpenPreview(kHintRedraw); });
  g_patternTool = 0;
  panel->Show();
  panel->StartAnimation();
  ASSERT_TRUE(doc->animRunning);
  auto click = [panel](int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(panel->FindWindow(id));
    panel->FindWindow(id)->HandleWindowEvent(e);
  };
  int drawn = preview.printout->pagesDrawn();
  click(1270);  // play
  EXPECT_TRUE(tvtest::PumpUntil([&] { return doc->animPos >= 0.05; }));
  click(1271);  // stop
  auto* slider = dynamic_cast<wxSlider*>(panel->FindWindow(1269));
  ASSERT_NE(slider, nullptr);
  slider->SetValue(30);
  wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
  moved.SetEventObject(slider);
  moved.SetInt(30);
  slider->HandleWindowEvent(moved);
  tvtest::Pump(200);
  EXPECT_EQ(preview.printout->pagesDrawn(), drawn) << "animation steps leave the page as it is";

  // The edge numbers switched while the panel stays open: the page is drawn again.
  doc->bDrawNumber = !doc->bDrawNumber;
  RefreshOpenPreview(kHintRedraw);
  EXPECT_TRUE(tvtest::PumpUntil([&] { return preview.printout->pagesDrawn() > drawn; }));
  EXPECT_TRUE(doc->animRunning);
  EXPECT_TRUE(PreviewIsOpen());

  panel->StopAnimation();
  panel->Destroy();
  RefreshOpenPreview(kHintNewDocument);
  g_patternTool = tool;
}

// A change of the page list while the preview is open: with pages left it opens again, and the
// focus stays where the command came from; with no page left it goes without a word from
// inside the update.
TEST(OutputCommandsGui, PreviewOpensAgainOrGoesQuietlyWhenThePagesChange) {
  SetSettingsToDefaults();
  bNoPrintBrankPage = false;
  ScopedUiRecorder ui;
  MainWithOutputCommands w;
  PMdoc* doc = w.doc.get();
  wxFrame* main = w.main;
  CommandTarget& frameTarget = w.frameTarget;
  auto* field = new wxTextCtrl(main, wxID_ANY);
  main->Show();
  frameTarget.Run(57609);
  ASSERT_TRUE(PreviewIsOpen());
  tvtest::Pump(200);
  const wxPreviewFrame* first = FindShownPreview().frame;
  ASSERT_NE(first, nullptr);
  main->Raise();
  field->SetFocus();
  ASSERT_TRUE(tvtest::PumpUntil([&] { return wxWindow::FindFocus() == field; }));

  // A second column of pages, blank pages printed.
  doc->pageColumns += 1;
  RefreshOpenPreview(kHintPageGrid);
  EXPECT_TRUE(PreviewIsOpen());
  tvtest::Pump(300);
  const ShownPreview again = FindShownPreview();
  EXPECT_NE(again.frame, nullptr);
  EXPECT_NE(again.frame, first) << "a new preview of the new pages";
  EXPECT_EQ(wxWindow::FindFocus(), field) << "the focus stays in the main window";
  EXPECT_TRUE(ui->messages().empty());

  // Every part off the page grid, blank pages left out: no page to preview.
  bNoPrintBrankPage = true;
  for (TKpart* part : doc->sheet->parts) part->x += 10000;
  doc->sheet->UpdateBounds(true);
  RefreshOpenPreview(kHintRedraw);
  EXPECT_FALSE(PreviewIsOpen());
  EXPECT_FALSE(g_inPrintPreview);
  EXPECT_TRUE(ui->messages().empty()) << "nothing said from inside the update";
  tvtest::Pump(200);
  EXPECT_EQ(FindShownPreview().frame, nullptr);
  EXPECT_EQ(wxWindow::FindFocus(), field);
  SetSettingsToDefaults();
}

// A printer whose job goes as the toolkit's goes once its print dialog has been answered: the
// job, made with the dialog's settings (printing to `outputUri` when that is not empty), is
// attached to the print data, the printout is prepared and begun, and the job then ends as
// `result` says, the toolkit logging its own note of a failure.
class ScriptedPrinter : public wxPrinter {
 public:
  ScriptedPrinter(wxPrintDialogData* data, std::string outputUri, wxPrinterError result)
      : wxPrinter(data), outputUri_(std::move(outputUri)), result_(result) {}
  ~ScriptedPrinter() override {
    if (job_) unref_(job_);
    if (settings_) unref_(settings_);
  }
  bool Print(wxWindow*, wxPrintout* printout, bool) override {
    auto* native = wxDynamicCast(GetPrintDialogData().GetPrintData().GetNativeData(), wxGtkPrintNativeData);
    using NewObject = void* (*)();
    using SetValue = void (*)(void*, const char*, const char*);
    using SetSettings = void (*)(void*, void*);
    const auto newJob = reinterpret_cast<NewObject>(dlsym(RTLD_DEFAULT, "gtk_print_operation_new"));
    const auto newSettings = reinterpret_cast<NewObject>(dlsym(RTLD_DEFAULT, "gtk_print_settings_new"));
    const auto setValue = reinterpret_cast<SetValue>(dlsym(RTLD_DEFAULT, "gtk_print_settings_set"));
    const auto setSettings = reinterpret_cast<SetSettings>(dlsym(RTLD_DEFAULT, "gtk_print_operation_set_print_settings"));
    unref_ = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "g_object_unref"));
    EXPECT_TRUE(native && newJob && newSettings && setValue && setSettings && unref_);
    if (!native || !newJob || !newSettings || !setValue || !setSettings || !unref_) return false;
    job_ = newJob();
    settings_ = newSettings();
    if (!outputUri_.empty()) setValue(settings_, "output-uri", outputUri_.c_str());
    setSettings(job_, settings_);
    native->SetPrintJob(static_cast<GtkPrintOperation*>(job_));
    printout->OnPreparePrinting();
    printout->OnBeginPrinting();
    printout->OnEndPrinting();
    if (result_ == wxPRINTER_NO_ERROR) {
      sm_lastError = wxPRINTER_NO_ERROR;
      return true;
    }
    if (result_ == wxPRINTER_ERROR) wxLogError("Error while printing: ");
    sm_lastError = result_;
    return false;
  }

 private:
  std::string outputUri_;
  wxPrinterError result_;
  void* job_ = nullptr;
  void* settings_ = nullptr;
  void (*unref_)(void*) = nullptr;
};

// Counts what reaches the log.
class LogCounter : public wxLog {
 public:
  int errors = 0;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override {
    if (level <= wxLOG_Warning) ++errors;
  }
};

// A failed job is said once, in the program's words: the file of a job printed to a file, else
// the printer; the toolkit's own note never reaches the user. A cancelled or printed job says
// nothing.
// The PDF export's progress window is on the screen and painted, its Cancel button with it,
// before the export's work begins (its first step), so that from the file dialog's close on the
// user sees what runs and how to stop it; and it is painted again while the export works.
TEST(OutputCommandsGui, PdfShowsItsProgressWindowPaintedBeforeItsWork) {
  SetSettingsToDefaults();
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  tvtest::AddPartRowsPattern(*doc, 20, 5, 9.0, 1.5, 4.0);
  char folder[] = "/tmp/tv_pdf_progress_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string out = std::string(folder) + "/pattern.pdf";

  struct Seen {
    bool mapped = false;   // the window on the screen at the first step
    int paintsBefore = -1;  // its paints before that
    int paints = 0;
    int steps = 0;
  } seen;
  // Counts the paints of the progress window and of what it holds (by its title: the window
  // may be painted while it is being made).
  class PaintCount : public wxEventFilter {
   public:
    explicit PaintCount(Seen& seen) : seen_(seen) { wxEvtHandler::AddFilter(this); }
    ~PaintCount() override { wxEvtHandler::RemoveFilter(this); }
    wxWindow* window = nullptr;
    int FilterEvent(wxEvent& e) override {
      if (e.GetEventType() != wxEVT_PAINT) return Event_Skip;
      auto* w = dynamic_cast<wxWindow*>(e.GetEventObject());
      wxWindow* top = w ? wxGetTopLevelParent(w) : nullptr;
      if (top && (top == window || top->GetLabel().StartsWith(wxString(CommandTitle(32955))))) ++seen_.paints;
      return Event_Skip;
    }

   private:
    Seen& seen_;
  } paints(seen);
  class Watched : public IProgressWindow {
   public:
    Watched(std::unique_ptr<IProgressWindow> w, Seen& seen, PaintCount& paints) : w_(std::move(w)), seen_(seen) {
      if (auto* p = dynamic_cast<CProgressWnd*>(w_.get())) paints.window = window_ = p->window();
    }
    bool BeginModal(const std::wstring& t, bool smooth) override { return w_->BeginModal(t, smooth); }
    void SetRange(int lower, int upper, int step) override {
      if (seen_.steps++ == 0) {
        using Mapped = int (*)(void*);
        const auto mapped = reinterpret_cast<Mapped>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
        seen_.mapped = window_ && mapped && window_->GetHandle() && mapped(window_->GetHandle()) != 0;
        seen_.paintsBefore = seen_.paints;
      }
      w_->SetRange(lower, upper, step);
    }
    int SetPos(int pos) override { return w_->SetPos(pos); }
    int StepIt() override { return w_->StepIt(); }
    void SetText(const std::wstring& text) override { w_->SetText(text); }
    void Clear() override { w_->Clear(); }
    void Show() override { w_->Show(); }
    void Hide() override { w_->Hide(); }
    void PumpMessages(bool esc) override { w_->PumpMessages(esc); }
    bool IsCancelled() const override { return w_->IsCancelled(); }

   private:
    std::unique_ptr<IProgressWindow> w_;
    Seen& seen_;
    wxWindow* window_ = nullptr;
  };
  class Ui : public UiServices {
   public:
    Ui(std::string path, Seen& seen, PaintCount& paints) : path_(std::move(path)), seen_(seen), paints_(paints) {}
    int MessageBox(const std::wstring&, unsigned type) override { return DefaultButtonFor(type); }
    int MessageBoxWithCheckBox(const std::wstring&, bool, bool& checked) override {
      checked = false;
      return IDOK;
    }
    std::wstring ChooseFile(const FileChooserRequest&) override { return Utf8ToWide(path_); }
    std::unique_ptr<IProgressWindow> CreateProgress(const std::wstring& title, bool cancelDisabled) override {
      return std::make_unique<Watched>(windows_.CreateProgress(title, cancelDisabled), seen_, paints_);
    }
    void Refresh(UiRefresh) override {}

   private:
    WxUiServices windows_;
    std::string path_;
    Seen& seen_;
    PaintCount& paints_;
  } ui(out, seen, paints);
  UiServices* previous = InstallUiServices(&ui);
  {
    // The program runs its commands inside its main event loop, through which windows paint.
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    OnExportPdf(doc.get());
  }
  InstallUiServices(previous);
  EXPECT_TRUE(seen.mapped) << "on the screen before the first step";
  EXPECT_GT(seen.paintsBefore, 0) << "painted before the first step";
  EXPECT_GT(seen.steps, 0);
  EXPECT_TRUE(std::filesystem::exists(out));
  std::filesystem::remove_all(folder);
  g_printPageList.clear();
  g_printPageCount = 0;
  SetSettingsToDefaults();
}

TEST(OutputCommandsGui, AFailedPrintJobIsSaidOnceNamingWhereItWent) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  PMobject* o = tvtest::AddSheetPolygons(*doc->model, {{{20, 20}, {60, 20}, {60, 60}, {20, 60}}});
  tvtest::LayOutObject(*doc, o, {0});
  auto* counter = new LogCounter;
  wxLog* previous = wxLog::SetActiveTarget(counter);
  struct Case {
    const char* uri;
    wxPrinterError result;
    bool printed;
    int messages;
  };
  const std::string file = "file:///proc/1/pattern%20out.pdf";
  for (const Case c : {Case{file.c_str(), wxPRINTER_ERROR, false, 1}, Case{"", wxPRINTER_ERROR, false, 1},
                       Case{file.c_str(), wxPRINTER_CANCELLED, false, 0}, Case{"", wxPRINTER_NO_ERROR, true, 0}}) {
    ScopedUiRecorder ui;
    counter->errors = 0;
    wxPrintDialogData data;
    ScriptedPrinter printer(&data, c.uri, c.result);
    JobDestination destination;
    std::unique_ptr<wxPrintout> printout = MakePatternJobPrintout(doc.get(), destination);
    EXPECT_EQ(RunPrintJob(printer, nullptr, *printout, destination), c.printed) << c.uri << c.result;
    wxLog::FlushActive();
    EXPECT_EQ(counter->errors, 0) << c.uri << c.result;
    ASSERT_EQ(ui->messages().size(), static_cast<std::size_t>(c.messages)) << c.uri << c.result;
    if (c.messages) {
      EXPECT_EQ(ui->messages()[0].text, PrintFailureText(c.uri)) << c.uri;
    }
  }
  // The file is named, not the printer.
  EXPECT_NE(PrintFailureText(file), LoadResString(254));
  wxLog::SetActiveTarget(previous);
  delete counter;
  g_printPageList.clear();
  g_printPageCount = 0;
}

}  // namespace

// Page bitmaps: joining lines into polylines, strokes and dashes, and pixels of rendered pages.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "OutputFixture.h"
#include "core/material/PMmaterial.h"
#include "output/PatternRenderer.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/CairoDrawContext.h"
#include "platform/gdi/RecordingDrawContext.h"

using outtest::OutputDoc;

namespace {

TKpart* const kPartA = reinterpret_cast<TKpart*>(0x10);
TKpart* const kPartB = reinterpret_cast<TKpart*>(0x20);

struct L {
  double x1, y1, x2, y2;
  TKpart* part = kPartA;
  int type = 0;
  bool flap = false;
  unsigned char red = 0;
};

PatternLineList MakeLines(const std::vector<L>& wanted) {
  PatternLineList lines;
  for (const L& s : wanted) {
    auto* l = new PatternLine();
    l->x1 = s.x1, l->y1 = s.y1, l->x2 = s.x2, l->y2 = s.y2;
    l->part = s.part;
    l->lineType = s.type;
    l->flapOutline = s.flap;
    l->red = s.red;
    lines.push_back(l);
  }
  return lines;
}

std::vector<std::size_t> PointCounts(const PatternRenderer& r) {
  std::vector<std::size_t> n;
  for (const auto& p : r.polylines) n.push_back(p->points.size());
  return n;
}

TEST(PatternRendererPolylines, JoiningTable) {
  struct Row {
    const char* name;
    std::vector<L> lines;
    bool join;
    std::vector<std::size_t> points;
  };
  // The square's sides given out of order and in both directions.
  const std::vector<L> square = {{0, 0, 10, 0}, {10, 10, 10, 0}, {0, 10, 0, 0}, {10, 10, 0, 10}};
  const Row rows[] = {
      {"a square's four cut sides become one closed ring", square, true, {5}},
      {"without joining every line stays alone", square, false, {2, 2, 2, 2}},
      {"another colour is never joined",
       {{0, 0, 10, 0}, {10, 0, 20, 0, kPartA, 0, false, 9}, {20, 0, 30, 0}}, true, {2, 2, 2}},
      {"another part is never joined", {{0, 0, 10, 0}, {10, 0, 20, 0, kPartB}}, true, {2, 2}},
      {"fold lines stay single and come first",
       {{0, 0, 10, 0}, {10, 0, 20, 0, kPartA, 1}, {10, 0, 20, 0}, {20, 0, 30, 0, kPartA, 5}},
       true, {2, 2, 3}},
      {"flap outline segments chain like cut lines (a flap of type 4 too)",
       {{0, 0, 0, 3, kPartA, 4, true}, {0, 3, 5, 3, kPartA, 4, true}, {5, 3, 5, 0, kPartA, 4, true}},
       true, {4}},
      {"ends closer than 1e-6 mm join, farther ones do not",
       {{0, 0, 10, 0}, {10.0000005, 0, 20, 0}, {20.000002, 0, 30, 0}}, true, {3, 2}},
  };
  for (const Row& r : rows) {
    PatternRenderer renderer;
    PatternLineList lines = MakeLines(r.lines);
    renderer.BuildPolylines(lines, r.join);
    EXPECT_TRUE(lines.empty()) << r.name;
    EXPECT_EQ(PointCounts(renderer), r.points) << r.name;
  }
  // The ring ends where it started.
  PatternRenderer renderer;
  PatternLineList lines = MakeLines(square);
  renderer.BuildPolylines(lines, true);
  const auto& ring = renderer.polylines.front()->points;
  EXPECT_EQ(ring.front(), ring.back());
}

TEST(PatternRendererPolylines, ClearMakesTheRendererAsNew) {
  PatternRenderer renderer;
  PatternLineList lines = MakeLines({{0, 0, 1, 0}});
  renderer.BuildPolylines(lines, false);
  renderer.prepared = true;
  renderer.Clear();
  EXPECT_TRUE(renderer.polylines.empty());
  EXPECT_FALSE(renderer.prepared);
}

TEST(PatternRendererDashes, ValidPairsOnlyInPatternOrder) {
  struct Row {
    double pattern[6];
    std::vector<double> lengths;
  };
  const Row rows[] = {
      {{2, 1, 0, 0, 0.5, 1}, {2, 1, 0.5, 1}},
      {{1, 1, -1, -1, -1, -1}, {1, 1}},
      {{1, 0, -1, 2, 3, 4}, {3, 4}},
      {{0, 0, 0, 0, 0, 0}, {}},
  };
  for (const Row& r : rows) EXPECT_EQ(DashLengths(r.pattern, 1.0), r.lengths);
  const double pattern[6] = {2, 1, -1, -1, -1, -1};
  const std::vector<double> device = DashLengths(pattern, std::sqrt(2.0) * 11.81);
  EXPECT_NEAR(device[0], 33.4, 0.01);
}

// Strokes through the recording context: pen width, darkness, joins, dash arrays, closing.
TEST(PatternRendererDashes, StrokesCarryWidthDashesAndClosing) {
  OutputDoc f;
  iLineWidthID = 0;
  dLineAlphaValue = 0.5;
  f.doc->bDrawWhiteBkLine = true;
  f.doc->valleyDash[0] = 2, f.doc->valleyDash[1] = 1;
  f.doc->valleyDash[2] = 0, f.doc->valleyDash[3] = 0;
  f.doc->valleyDash[4] = 0.5, f.doc->valleyDash[5] = 1;
  for (double& d : f.doc->mountainDash) d = -1;  // no valid pair
  PatternRenderer renderer;
  PatternLineList lines = MakeLines({{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 0}});
  renderer.BuildPolylines(lines, true);
  auto valley = std::make_unique<RenderPolyline>();
  valley->points = {{0, 20}, {10, 20}};
  valley->style = 2;
  valley->red = 200;
  renderer.polylines.push_back(std::move(valley));
  auto mountain = std::make_unique<RenderPolyline>();
  mountain->points = {{0, 30}, {10, 30}};
  mountain->style = 3;
  renderer.polylines.push_back(std::move(mountain));
  auto point = std::make_unique<RenderPolyline>();
  point->points = {{5, 5}, {5, 5}};  // a zero-length edge
  renderer.polylines.push_back(std::move(point));

  const double s = 11.338582677165356;  // 288 dpi
  gdi::RecordingDrawContext dc;
  renderer.DrawPolylines(dc, s, 0, 0);
  const auto strokes = dc.CallsOf(gdi::CallKind::StrokePath);
  // The ring, then the valley line white and dashed; the mountain line has no dashes to draw
  // and the zero-length line nothing to stroke.
  ASSERT_EQ(strokes.size(), 3u);
  const gdi::StrokeStyle& ring = strokes[0]->stroke;
  EXPECT_NEAR(ring.width, 0.28346, 1e-4);
  EXPECT_EQ(gdi::ArgbA(ring.color), 127);
  EXPECT_EQ(ring.join, gdi::LineJoin::Round);
  EXPECT_EQ(ring.cap, gdi::LineCap::Flat);
  EXPECT_TRUE(ring.dashPattern.empty());
  ASSERT_EQ(strokes[0]->path.Figures().size(), 1u);
  EXPECT_TRUE(strokes[0]->path.Figures()[0].closed);
  EXPECT_EQ(strokes[1]->stroke.color, 0xFFFFFFFFu);
  EXPECT_TRUE(strokes[1]->stroke.dashPattern.empty());
  const gdi::StrokeStyle& dashed = strokes[2]->stroke;
  EXPECT_EQ(gdi::ArgbR(dashed.color), 200);
  // Below one pixel of width the lengths are divided by 1, not by the width.
  ASSERT_EQ(dashed.dashPattern.size(), 4u);
  EXPECT_NEAR(dashed.dashPattern[0], 2 * s, 1e-9);
  EXPECT_NEAR(dashed.dashPattern[2], 0.5 * s, 1e-9);
  EXPECT_FALSE(strokes[2]->path.Figures()[0].closed);
  EXPECT_EQ(dc.State().smoothing, gdi::Smoothing::AntiAlias);
}

// A preview draws its bitmap lines at least a pixel wide; a line widened so is stroked lighter by
// the share of the pixel its own width has, so that it lays the same ink as the finer printed line
// seen at the preview's size. Lines already wider keep their width and darkness.
TEST(PatternRendererDashes, ALineWidenedToAPixelKeepsItsInk) {
  struct Row {
    int widthId;
    double darkness;
    double s;  // pixels per mm
    double width;
    int alpha;
  };
  const Row rows[] = {
      {0, 0.5, 11.338582677165356, 1.0, 36},    // 0.28 px at 288 dpi
      {2, 1.0, 0.7 * 96 / 25.4, 1.0, 50},       // 0.2 px at a 70 % preview
      {2, 0.5, 0.7 * 96 / 25.4, 1.0, 25},
      {9, 0.5, 11.338582677165356, 2.8346, 127},  // wider than a pixel: as it is
      {2, 0.0, 0.7 * 96 / 25.4, 1.0, 0},
  };
  OutputDoc f;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "width " << r.widthId << ", darkness " << r.darkness << ", " << r.s);
    iLineWidthID = r.widthId;
    dLineAlphaValue = r.darkness;
    PatternRenderer renderer;
    renderer.minLineWidth = 1;
    PatternLineList lines = MakeLines({{0, 0, 10, 0}});
    renderer.BuildPolylines(lines, true);
    gdi::RecordingDrawContext dc;
    renderer.DrawPolylines(dc, r.s, 0, 0);
    const auto strokes = dc.CallsOf(gdi::CallKind::StrokePath);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_NEAR(strokes[0]->stroke.width, r.width, 1e-4);
    EXPECT_EQ(gdi::ArgbA(strokes[0]->stroke.color), r.alpha);
  }

  // In pixels: across a line of a fifth of a pixel, widened or not, the same ink.
  iLineWidthID = 2;
  dLineAlphaValue = 1.0;
  auto inkAcross = [&](double minWidth) {
    std::optional<gdi::Bitmap> bitmap = gdi::Bitmap::Create(40, 40);
    EXPECT_TRUE(bitmap);
    if (!bitmap) return 0.0;
    PatternRenderer renderer;
    renderer.minLineWidth = minWidth;
    PatternLineList lines = MakeLines({{1, 5.1, 14, 5.1}});
    renderer.BuildPolylines(lines, true);
    {
      gdi::CairoDrawContext dc(*bitmap);
      dc.Clear(0xFFFFFFFF);
      renderer.DrawPolylines(dc, 0.7 * 96 / 25.4, 0, 0);
    }
    double ink = 0;
    for (int y = 0; y < 40; ++y) ink += (255 - gdi::GetGValue(bitmap->GetPixel(20, y))) / 255.0;
    return ink;
  };
  const double fine = inkAcross(0), widened = inkAcross(1);
  EXPECT_NEAR(fine, 0.075 * 0.7 * 96 / 25.4, 0.06);
  EXPECT_NEAR(widened, fine, 0.25 * fine) << "fine " << fine << ", widened " << widened;
}

// Pixels of rendered pages ----------------------------------------------------------------

struct Page : OutputDoc {
  static constexpr double kS = 4.0;  // pixels per mm
  std::optional<gdi::Bitmap> bitmap = gdi::Bitmap::Create(200, 200);

  int Material(float r, float g, float b, const RGBImage* image = nullptr) {
    const int index = tvtest::AddMaterial(*doc->model, L"m", r, g, b);
    PMmaterial* m = doc->model->materials[index];
    m->baseColor[0] = r, m->baseColor[1] = g, m->baseColor[2] = b;
    if (image) m->SetImage(new RGBImage(*image));
    return index;
  }
  TKimage* Picture(double x, double y, double w, double h, RGBImage* image, bool above) {
    auto* texture = new PMmaterial();
    if (image) texture->SetImage(image);
    doc->sheet->textures.push_back(texture);
    auto* p = new TKimage();
    p->x = x, p->y = y, p->width = w, p->height = h;
    p->texture = texture;
    (above ? doc->sheet->imagesAbove : doc->sheet->imagesBelow).push_back(p);
    return p;
  }
  void Render(bool texts = false, bool lines = false) {
    PatternRenderer r;
    r.RenderToBitmap(*bitmap, kS, 0, 0, texts, lines);
    r.Clear();
  }
  // The pixel at a sheet point.
  gdi::GdiColor At(double x, double y) const {
    return bitmap->GetPixel(int(x * kS), int(y * kS));
  }
};

RGBImage Solid(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
  RGBImage image(w, h);
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
    image.pixels[i] = r;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = b;
  }
  return image;
}

::testing::AssertionResult Near(gdi::GdiColor got, gdi::GdiColor want, int tolerance = 2) {
  const int d = std::max({std::abs(gdi::GetRValue(got) - gdi::GetRValue(want)),
                          std::abs(gdi::GetGValue(got) - gdi::GetGValue(want)),
                          std::abs(gdi::GetBValue(got) - gdi::GetBValue(want))});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  char text[80];
  std::snprintf(text, sizeof text, "got %06X, want %06X (0x00BBGGRR)", got, want);
  return ::testing::AssertionFailure() << text;
}

constexpr gdi::GdiColor kRed = gdi::Rgb(255, 0, 0);
constexpr gdi::GdiColor kBlue = gdi::Rgb(0, 0, 255);
constexpr gdi::GdiColor kGreen = gdi::Rgb(0, 255, 0);

TEST(PatternRendererBitmap, FacesPicturesAndPaperAtKnownPoints) {
  Page p;
  ASSERT_TRUE(p.bitmap);
  p.AddSquare(5, 5, 20, p.Material(1, 0, 0));
  RGBImage green = Solid(4, 4, 0, 255, 0);
  p.AddSquare(25, 5, 10, p.Material(1, 1, 1, &green));
  p.Picture(15, 15, 20, 20, new RGBImage(Solid(2, 2, 0, 0, 255)), true);
  p.Picture(0, 30, 45, 10, new RGBImage(Solid(2, 2, 0, 255, 0)), false);
  p.Render();
  EXPECT_TRUE(Near(p.At(8, 8), kRed)) << "face in its material's colour";
  EXPECT_TRUE(Near(p.At(30, 8), kGreen)) << "textured face";
  EXPECT_TRUE(Near(p.At(20, 20), kBlue)) << "picture above covers the face";
  EXPECT_TRUE(Near(p.At(45, 3), gdi::kWhite)) << "paper";
  EXPECT_TRUE(Near(p.At(2, 35), kGreen)) << "picture below, where no face lies";
  EXPECT_TRUE(Near(p.At(20, 32), kBlue)) << "picture above over the picture below";

  g_faceDisplayMode = 1;
  p.Render();
  EXPECT_TRUE(Near(p.At(8, 8), gdi::kWhite)) << "white display: no face colour";
  EXPECT_TRUE(Near(p.At(20, 20), kBlue)) << "pictures still drawn";
}

TEST(PatternRendererBitmap, TextsOnlyWhenAskedAndAbovePictures) {
  Page p;
  auto* t = new TKstring();
  t->x = 2, t->y = 2, t->width = 40, t->height = 10, t->size = 28;
  t->font = L"Arial";
  t->lines = {L"MMMM"};
  p.doc->sheet->texts.push_back(t);
  p.Picture(0, 0, 45, 15, new RGBImage(Solid(2, 2, 255, 255, 0)), true);
  auto darkPixels = [&] {
    int n = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 180; ++x)
        if (gdi::GetRValue(p.bitmap->GetPixel(x, y)) < 100) ++n;
    return n;
  };
  p.Render(false, false);
  EXPECT_EQ(darkPixels(), 0);
  p.Render(true, false);
  EXPECT_GT(darkPixels(), 50) << "black text over the yellow picture";
}

TEST(PatternRendererBitmap, PicturesBelowLieUnderFaces) {
  Page p;
  p.AddSquare(5, 5, 20, p.Material(1, 0, 0));
  p.Picture(0, 0, 40, 40, new RGBImage(Solid(2, 2, 0, 0, 255)), false);
  p.Render();
  EXPECT_TRUE(Near(p.At(10, 10), kRed));
  EXPECT_TRUE(Near(p.At(30, 30), kBlue));
}

// A picture is left out of a bitmap it cannot reach, and only then: one whose box (whole
// pixels) overlaps the bitmap by its last column or row shows there, on every side, mirrored too.
TEST(PatternRendererBitmap, APictureReachingTheBitmapByOnePixelShows) {
  struct Case {
    const char* name;
    double x, y, w, h;  // mm; the bitmap is 50 mm square
    bool column;        // the picture's pixels lie in a column (else a row)
    int at;             // that column or row
    int next;           // the one beside it, inside the bitmap
    int shown;          // pixels it shows there
  };
  const Case cases[] = {
      {"over the left edge", -10, 20, 10.25, 5, true, 0, 1, 20},
      {"over the right edge", 49.75, 20, 10, 5, true, 199, 198, 20},
      {"over the top edge", 20, -10, 5, 10.25, false, 0, 1, 20},
      {"over the bottom edge", 20, 49.75, 5, 10, false, 199, 198, 20},
      {"mirrored over the right edge", 60, 20, -10.25, 5, true, 199, 198, 20},
      {"mirrored over the top edge", 20, 0.25, 5, -10, false, 0, 1, 20},
      {"a pixel off the right edge", 50.25, 20, 10, 5, true, 199, 198, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    p.Picture(c.x, c.y, c.w, c.h, new RGBImage(Solid(2, 2, 0, 0, 255)), true);
    p.Render();
    auto blueIn = [&](int line) {
      int n = 0;
      for (int k = 0; k < 200; ++k) n += Near(c.column ? p.bitmap->GetPixel(line, k) : p.bitmap->GetPixel(k, line), kBlue);
      return n;
    };
    EXPECT_EQ(blueIn(c.at), c.shown);
    EXPECT_EQ(blueIn(c.next), 0);
  }
}

TEST(PatternRendererBitmap, LinesAreStrokedWhenAsked) {
  Page p;
  p.AddSquare(5, 5, 20);
  p.Classify();
  iLineWidthID = 9;  // 0.25 mm, one pixel at this scale
  dLineAlphaValue = 1.0;
  p.Render(false, false);
  EXPECT_TRUE(Near(p.At(15, 5), gdi::kWhite)) << "default material is white";
  p.Render(false, true);
  EXPECT_LT(gdi::GetRValue(p.bitmap->GetPixel(60, 20)), 128) << "the top cut line";
}

// Elements without what they need draw nothing and never fail.
TEST(PatternRendererBitmap, MissingImagesSheetsAndFarGeometryDrawNothing) {
  Page p;
  p.AddSquare(5, 5, 20, p.Material(1, 0, 0));
  p.Picture(0, 0, 40, 40, nullptr, true);                  // texture without image
  p.Picture(0, 0, 40, 40, new RGBImage(), true);           // zero-size image
  auto* broken = new RGBImage(4, 4);
  broken->pixels.resize(5);                                // buffer shorter than its size
  p.Picture(0, 0, 40, 40, broken, true);
  auto* none = new TKimage();
  none->x = 0, none->y = 0, none->width = 40, none->height = 40;
  p.doc->sheet->imagesAbove.push_back(none);               // no texture at all
  // A zero-area face and a face far beyond the bitmap.
  p.AddPolygon({{1, 1}, {2, 2}, {3, 3}}, p.Material(0, 0, 1));
  p.AddSquare(1e12, 1e12, 1e9, p.Material(0, 0, 1));
  p.Render(true, true);
  EXPECT_TRUE(Near(p.At(10, 10), kRed));
  EXPECT_TRUE(Near(p.At(2, 2), gdi::kWhite));

  delete p.doc->sheet;
  p.doc->sheet = nullptr;
  p.Render(true, true);
  EXPECT_TRUE(Near(p.At(10, 10), gdi::kWhite)) << "no sheet: white paper";
}

// A job limited to a window of the sheet (a preview's page, a row of pages) prepares what the
// parts reaching it draw from, and paints inside the window exactly what a job of the whole
// sheet paints: textured faces, the overlap band, flaps that overlap one another and reach over
// neighbouring parts and across page borders, and lines and edge numbers in the bitmap. One
// renderer moved from window to window (and back) prepares again each time.
TEST(PatternRendererBitmap, AJobLimitedToAWindowPaintsItAsTheWholeSheetDoes) {
  OutputDoc d;
  PMdoc& doc = *d.doc;
  tvtest::AddPartRowsPattern(doc, 40, 7, 6.0, 1.0, 4.0);
  doc.overlapPaint = true;
  ASSERT_TRUE(doc.bDrawFlap);
  ASSERT_TRUE(doc.bDrawNumber);
  ASSERT_GE(doc.pageColumns * doc.pageRows, 2);
  const double pw = doc.paper.GetWidth() - 2.0 * doc.paper.marginSide;
  const double ph = doc.paper.GetHeight() - 2.0 * doc.paper.marginTop;
  constexpr double kScale = 3.0;  // pixels per mm
  const int w = int(pw * kScale), h = int(ph * kScale);
  auto paint = [&](PatternRenderer& r, int column, int row) {
    std::optional<gdi::Bitmap> bitmap = gdi::Bitmap::Create(w, h);
    EXPECT_TRUE(bitmap);
    r.RenderToBitmap(*bitmap, kScale, column * pw, row * ph, true, true);
    std::vector<gdi::GdiColor> pixels;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels.push_back(bitmap->GetPixel(x, y));
    return pixels;
  };
  struct Cell {
    int column, row;
  };
  const Cell cells[] = {{0, 0}, {1, 0}, {0, 1}, {0, 0}};
  PatternRenderer moved(&doc);
  for (const Cell c : cells) {
    SCOPED_TRACE(testing::Message() << "page " << c.column << "," << c.row);
    PatternRenderer whole(&doc);
    const std::vector<gdi::GdiColor> expected = paint(whole, c.column, c.row);
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](gdi::GdiColor p) { return p != gdi::kWhite; }),
              std::ptrdiff_t(w) * h / 40)
        << "the page shows the pattern";
    PatternRenderer page(&doc);
    page.LimitToWindow(c.column * pw, c.row * ph, (c.column + 1) * pw, (c.row + 1) * ph);
    EXPECT_TRUE(paint(page, c.column, c.row) == expected) << "limited to the page";
    PatternRenderer row(&doc);
    row.LimitToWindow(-1e12, c.row * ph, 1e12, (c.row + 1) * ph);
    EXPECT_TRUE(paint(row, c.column, c.row) == expected) << "limited to its row of pages";
    moved.LimitToWindow(c.column * pw, c.row * ph, (c.column + 1) * pw, (c.row + 1) * ph);
    EXPECT_TRUE(paint(moved, c.column, c.row) == expected) << "one renderer moved from page to page";
  }
}

}  // namespace

// An open preview's job keeps what it prepared while the pattern stands, and drops it when any
// corner of any part changes, the walk of a large pattern split among threads included.
TEST(PatternRendererJob, KeepsItsPreparationUntilAnyCornerChanges) {
  OutputDoc d;
  PMdoc& doc = *d.doc;
  tvtest::AddPartRowsPattern(doc, 101, 101, 2.0, 1.0, 2.0);  // 20,402 faces in 101 parts
  ASSERT_GT(doc.sheet->parts.size(), 100u);
  PatternRenderer r(&doc);
  // The lines of a few parts and no faces: the fingerprint still walks every part.
  r.LimitToWindow(0, 0, 20, 20);
  g_faceDisplayMode = 1;
  auto prepareAndCheck = [&] {
    r.ForgetChangedContent();
    r.Prepare(true);
    ASSERT_TRUE(r.prepared);
    r.ForgetChangedContent();
    EXPECT_TRUE(r.prepared) << "nothing changed";
  };
  prepareAndCheck();
  struct Change {
    const char* name;
    std::size_t part;
    std::function<void(PMhalfedge&)> change;
  };
  const std::size_t last = doc.sheet->parts.size() - 1;
  const Change changes[] = {
      {"a flap's colour in the last part", last, [](PMhalfedge& c) { c.flap.color[1] += 0.25f; }},
      {"a corner's position in a middle part", last / 2, [](PMhalfedge& c) { c.pos2d.x += 0.001; }},
      {"an edge colour in the first part", 0, [](PMhalfedge& c) { c.edgeColor[2] += 0.5f; }},
      {"a texture coordinate in the part before last", last - 1, [](PMhalfedge& c) { c.v += 0.125; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    TKpart* part = doc.sheet->parts[c.part];
    PMface* face = part->faces[part->faces.size() / 2];
    c.change(*face->corners[1]);
    r.ForgetChangedContent();
    EXPECT_FALSE(r.prepared);
    prepareAndCheck();
  }
}

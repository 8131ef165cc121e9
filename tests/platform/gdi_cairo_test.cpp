#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/CairoDrawContext.h"
#include "platform/gdi/TextLayout.h"

using namespace gdi;

namespace {

// A white bitmap with a context on it.
struct Canvas {
  explicit Canvas(int w = 200, int h = 200) : bitmap(*Bitmap::Create(w, h)), dc(bitmap) {
    dc.Clear(0xFFFFFFFF);
  }
  int Gray(int x, int y) const {  // mean of the channels
    const GdiColor c = bitmap.GetPixel(x, y);
    return (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
  }
  bool Dark(int x, int y) const { return Gray(x, y) < 128; }
  // Bounding box of the pixels darker than 128; empty when there are none.
  Rect DarkBox() const {
    Rect box{bitmap.Width(), bitmap.Height(), -1, -1};
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x)
        if (Dark(x, y)) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max(box.right, x + 1);
          box.bottom = std::max(box.bottom, y + 1);
        }
    return box.right < 0 ? Rect{} : box;
  }
  // True when every pixel is pure black or pure white (nothing anti-aliased).
  bool OnlyBlackAndWhite() const {
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) {
        const GdiColor c = bitmap.GetPixel(x, y);
        if (c != kBlack && c != kWhite) return false;
      }
    return true;
  }
  Bitmap bitmap;
  CairoDrawContext dc;
};

StrokeStyle Stroke(double width, Argb color = 0xFF000000) {
  StrokeStyle s;
  s.width = width;
  s.color = color;
  return s;
}

}  // namespace

TEST(GdiCairoLines, OnePixelPenCoversItsPixelsAndLeavesOutTheLast) {
  Canvas c;
  c.dc.MoveTo(10, 20);
  c.dc.LineTo(30, 20);
  for (int x = 10; x < 30; ++x) EXPECT_EQ(c.bitmap.GetPixel(x, 20), kBlack) << x;
  EXPECT_EQ(c.bitmap.GetPixel(30, 20), kWhite);
  EXPECT_EQ(c.bitmap.GetPixel(9, 20), kWhite);
  EXPECT_EQ(c.bitmap.GetPixel(20, 19), kWhite);
  EXPECT_EQ(c.bitmap.GetPixel(20, 21), kWhite);
  EXPECT_EQ(c.dc.GetCurrentPosition(), (Point{30, 20}));
  // A diagonal is not smoothed either.
  c.dc.MoveTo(50, 50);
  c.dc.LineTo(90, 77);
  EXPECT_TRUE(c.OnlyBlackAndWhite());
}

TEST(GdiCairoLines, PenWidthColourAndNullPen) {
  Canvas c;
  c.dc.SetPen(Pen::Solid(5, Rgb(250, 0, 0)));
  c.dc.MoveTo(20, 50);
  c.dc.LineTo(120, 50);
  EXPECT_EQ(c.bitmap.GetPixel(60, 48), Rgb(250, 0, 0));
  EXPECT_EQ(c.bitmap.GetPixel(60, 52), Rgb(250, 0, 0));
  EXPECT_EQ(c.bitmap.GetPixel(60, 47), kWhite);
  EXPECT_EQ(c.bitmap.GetPixel(60, 53), kWhite);
  // Wide pens have round ends: past the end point by up to half the width.
  EXPECT_EQ(c.bitmap.GetPixel(121, 50), Rgb(250, 0, 0));
  EXPECT_EQ(c.bitmap.GetPixel(124, 50), kWhite);

  c.dc.SetPen(Pen::Null());
  c.dc.MoveTo(20, 100);
  c.dc.LineTo(120, 100);
  EXPECT_EQ(c.bitmap.GetPixel(60, 100), kWhite);
  EXPECT_EQ(c.dc.GetCurrentPosition(), (Point{120, 100}));
}

TEST(GdiCairoLines, PolylineAndRectangleWithPenAndBrush) {
  Canvas c;
  const Point corner[] = {{10, 10}, {60, 10}, {60, 60}};
  c.dc.Polyline(corner);
  EXPECT_EQ(c.bitmap.GetPixel(30, 10), kBlack);
  EXPECT_EQ(c.bitmap.GetPixel(60, 30), kBlack);
  EXPECT_EQ(c.bitmap.GetPixel(30, 30), kWhite);

  c.dc.SetPen(Pen::Solid(1, Rgb(0, 128, 128)));
  c.dc.SetBrush(Brush::Solid(Rgb(0, 0, 200)));
  c.dc.Rectangle(100, 100, 150, 120);
  EXPECT_EQ(c.bitmap.GetPixel(100, 110), Rgb(0, 128, 128));  // left border
  EXPECT_EQ(c.bitmap.GetPixel(149, 110), Rgb(0, 128, 128));  // right border: right - 1
  EXPECT_EQ(c.bitmap.GetPixel(120, 119), Rgb(0, 128, 128));  // bottom border
  EXPECT_EQ(c.bitmap.GetPixel(120, 110), Rgb(0, 0, 200));    // interior
  EXPECT_EQ(c.bitmap.GetPixel(150, 110), kWhite);
  EXPECT_EQ(c.bitmap.GetPixel(120, 120), kWhite);

  // Null pen: the brush alone fills exactly the rectangle; null brush: the border alone.
  c.dc.SetPen(Pen::Null());
  c.dc.SetBrush(Brush::Solid(kBlack));
  c.dc.Rectangle(10, 100, 15, 105);
  EXPECT_EQ(c.bitmap.GetPixel(10, 100), kBlack);
  EXPECT_EQ(c.bitmap.GetPixel(14, 104), kBlack);
  EXPECT_EQ(c.bitmap.GetPixel(15, 104), kWhite);
  EXPECT_EQ(c.bitmap.GetPixel(14, 105), kWhite);
  EXPECT_EQ(c.bitmap.GetPixel(9, 99), kWhite);
  c.dc.SetPen(Pen::Solid(0, kBlack));
  c.dc.SetBrush(Brush::Null());
  c.dc.Rectangle(20, 150, 40, 170);
  EXPECT_EQ(c.bitmap.GetPixel(20, 160), kBlack);
  EXPECT_EQ(c.bitmap.GetPixel(30, 160), kWhite);
}

TEST(GdiCairoState, ViewportClipAndSavedStates) {
  Canvas c;
  c.dc.SetViewportOrg(100, 0);
  c.dc.OffsetViewportOrg(0, 5);
  EXPECT_EQ(c.dc.GetViewportOrg(), (Point{100, 5}));
  c.dc.SaveState();
  c.dc.IntersectClipRect(Rect{0, 0, 10, 100});  // device x 100..109
  c.dc.SetPen(Pen::Solid(1, kBlack));
  c.dc.MoveTo(-50, 0);
  c.dc.LineTo(50, 0);
  EXPECT_EQ(c.bitmap.GetPixel(100, 5), kBlack);
  EXPECT_EQ(c.bitmap.GetPixel(109, 5), kBlack);
  EXPECT_EQ(c.bitmap.GetPixel(110, 5), kWhite);
  EXPECT_EQ(c.bitmap.GetPixel(99, 5), kWhite);
  c.dc.Clear(0xFF000000);  // only inside the clip
  EXPECT_EQ(c.bitmap.GetPixel(105, 50), kBlack);
  EXPECT_EQ(c.bitmap.GetPixel(111, 50), kWhite);
  EXPECT_EQ(c.bitmap.GetPixel(105, 150), kWhite);
  c.dc.RestoreState();
  EXPECT_FALSE(c.dc.State().clip.has_value());
  c.dc.MoveTo(-50, 20);
  c.dc.LineTo(50, 20);
  EXPECT_EQ(c.bitmap.GetPixel(60, 25), kBlack);
  EXPECT_EQ(c.bitmap.GetPixel(140, 25), kBlack);
  // Clips only narrow: two disjoint rectangles leave nothing.
  c.dc.IntersectClipRect(Rect{0, 0, 10, 10});
  c.dc.IntersectClipRect(Rect{20, 20, 30, 30});
  EXPECT_TRUE(c.dc.State().clip->IsEmpty());
  c.dc.Clear(0xFF000000);
  EXPECT_EQ(c.bitmap.GetPixel(125, 30), kWhite);
  c.dc.RestoreState();  // nothing saved: no change, no harm
  EXPECT_TRUE(c.dc.State().clip.has_value());
}

TEST(GdiCairoStrokes, IntegerCoordinatesArePixelCentres) {
  Canvas c;
  c.dc.SetSmoothing(Smoothing::AntiAlias);
  c.dc.StrokeLine({10, 10}, {100, 10}, Stroke(1.0));
  EXPECT_LT(c.Gray(50, 10), 10);
  EXPECT_EQ(c.Gray(50, 9), 255);
  EXPECT_EQ(c.Gray(50, 11), 255);
}

TEST(GdiCairoStrokes, FractionalWidthsAndAlphaBlendWhenSmoothing) {
  Canvas c;
  c.dc.SetSmoothing(Smoothing::AntiAlias);
  c.dc.StrokeLine({10, 20}, {100, 20}, Stroke(0.28346));  // a hair line of 300 dpi output
  const int hair = c.Gray(50, 20);
  EXPECT_GT(hair, 140);
  EXPECT_LT(hair, 230);
  c.dc.StrokeLine({10, 40}, {100, 40}, Stroke(4.0, MakeArgb(128, 0, 0, 0)));
  EXPECT_NEAR(c.Gray(50, 39), 127, 3);  // rows 39..41 are wholly inside the 4-pixel line
  EXPECT_NEAR(c.Gray(50, 41), 127, 3);
  EXPECT_GT(c.Gray(50, 42), 160);       // half covered
  // Without smoothing the same hair line is either drawn or not, never grey.
  Canvas d;
  d.dc.StrokeLine({10, 20}, {100, 20}, Stroke(1.5));
  EXPECT_TRUE(d.OnlyBlackAndWhite());
}

TEST(GdiCairoStrokes, CapsAndJoins) {
  struct Case {
    LineCap cap;
    LineJoin join;
    bool pastEnd;       // (54, 50): 4 px past the end of the horizontal stroke
    bool outerCorner;   // (154, 46): the outside corner of the right-angle turn
  };
  const Case cases[] = {
      {LineCap::Flat, LineJoin::Round, false, false},
      {LineCap::Round, LineJoin::Round, true, false},
      {LineCap::Square, LineJoin::Miter, true, true},
      {LineCap::Flat, LineJoin::Miter, false, true},
      {LineCap::Flat, LineJoin::Bevel, false, false},
  };
  for (const Case& k : cases) {
    Canvas c;
    c.dc.SetSmoothing(Smoothing::AntiAlias);
    StrokeStyle s = Stroke(10);
    s.cap = k.cap;
    s.join = k.join;
    c.dc.StrokeLine({10, 50}, {50, 50}, s);
    Path corner;
    corner.MoveTo({100, 50});
    corner.LineTo({150, 50});
    corner.LineTo({150, 100});
    c.dc.StrokePath(corner, s);
    SCOPED_TRACE(int(k.cap) * 10 + int(k.join));
    EXPECT_TRUE(c.Dark(45, 50));
    EXPECT_EQ(c.Dark(54, 50), k.pastEnd);
    EXPECT_EQ(c.Dark(154, 46), k.outerCorner);
    EXPECT_TRUE(c.Dark(152, 52));  // the inside of the turn is always covered
  }
}

TEST(GdiCairoStrokes, ClosedFigureJoinsItsEnds) {
  Path square;
  const PointD pts[] = {{50, 50}, {150, 50}, {150, 150}, {50, 150}, {50, 50}};
  square.AddLines(pts);
  StrokeStyle s = Stroke(10);
  s.join = LineJoin::Miter;
  Canvas open;
  open.dc.StrokePath(square, s);
  square.CloseFigure();
  Canvas closed;
  closed.dc.StrokePath(square, s);
  // Flat ends leave the outer corner of the start open; a closed figure mitres it.
  EXPECT_FALSE(open.Dark(46, 46));
  EXPECT_TRUE(closed.Dark(46, 46));
}

TEST(GdiCairoStrokes, DashLengthsAreInUnitsOfThePenWidthButAtLeastOnePixel) {
  struct Case {
    double width;
    std::vector<double> pattern;
    std::vector<int> dark, light;  // x positions on the line y = 30
  };
  const Case cases[] = {
      // width 1: dash 4, gap 2 -> dashes on x 10..13, 16..19
      {1.0, {4, 2}, {10, 11, 13, 16, 19}, {14, 15, 20, 21}},
      // width 2: lengths double -> dash 8 (10..17), gap 4 (18..21), dash 22..29
      {2.0, {4, 2}, {10, 17, 22, 29}, {18, 21, 30, 33}},
      // width below 1 counts as 1, and two pairs run in order: 3 on, 1 off, 1 on, 2 off
      {0.9, {3, 1, 1, 2}, {10, 12, 14, 17, 19, 21}, {13, 15, 16, 20, 22, 23}},
  };
  for (const Case& k : cases) {
    Canvas c;
    StrokeStyle s = Stroke(k.width);
    s.dashPattern = k.pattern;
    c.dc.StrokeLine({9.5, 30}, {190.5, 30}, s);  // from the left edge of pixel 10
    SCOPED_TRACE(k.width);
    for (int x : k.dark) EXPECT_TRUE(c.Dark(x, 30)) << x;
    for (int x : k.light) EXPECT_FALSE(c.Dark(x, 30)) << x;
  }
}

TEST(GdiCairoStrokes, InvalidInputDrawsNothingAndLeavesTheContextUsable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<StrokeStyle> bad;
  for (std::vector<double> pattern : {std::vector<double>{0, 0}, {2, -1}, {nan, 1}, {inf, 1}}) {
    StrokeStyle s = Stroke(2);
    s.dashPattern = pattern;
    bad.push_back(s);
  }
  bad.push_back(Stroke(0));
  bad.push_back(Stroke(-1));
  bad.push_back(Stroke(nan));
  Canvas c;
  for (const StrokeStyle& s : bad) c.dc.StrokeLine({10, 10}, {100, 10}, s);
  Path withNan;
  withNan.MoveTo({10, 20});
  withNan.LineTo({nan, 20});
  c.dc.StrokePath(withNan, Stroke(2));
  c.dc.FillPath(withNan, 0xFF000000);
  c.dc.DrawImage(c.bitmap, RectD{0, 0, 0, 10});
  c.dc.DrawImage(c.bitmap, RectD{0, 0, nan, 10});
  EXPECT_EQ(c.DarkBox(), Rect{});
  EXPECT_EQ(cairo_status(c.dc.Cairo()), CAIRO_STATUS_SUCCESS);
  // And it still draws.
  c.dc.StrokeLine({10, 50}, {100, 50}, Stroke(2));
  EXPECT_TRUE(c.Dark(50, 50));
}

TEST(GdiCairoStrokes, FarCoordinatesAreCutToThePageNotWrapped) {
  // Cairo's fixed-point coordinates wrap beyond a few million pixels; such lines must still
  // show their visible part.
  Canvas c;
  c.dc.MoveTo(10, 10);
  c.dc.LineTo(INT_MAX, INT_MAX);
  EXPECT_EQ(c.bitmap.GetPixel(50, 50), kBlack);
  EXPECT_EQ(c.bitmap.GetPixel(150, 150), kBlack);
  c.dc.MoveTo(INT_MIN, 30);
  c.dc.LineTo(INT_MAX, 30);
  EXPECT_EQ(c.bitmap.GetPixel(0, 30), kBlack);
  EXPECT_EQ(c.bitmap.GetPixel(199, 30), kBlack);
  const Point far[] = {{-2000000000, 60}, {100, 60}, {100, 2000000000}};
  c.dc.Polyline(far);
  EXPECT_EQ(c.bitmap.GetPixel(5, 60), kBlack);
  EXPECT_EQ(c.bitmap.GetPixel(100, 190), kBlack);
  c.dc.StrokeLine({-1e12, 80}, {1e12, 80}, Stroke(1));
  EXPECT_TRUE(c.Dark(120, 80));
  c.dc.SetFont(FontSpec{L"Arial", -20, 0, 400});
  c.dc.TextOut(INT_MAX, INT_MAX, L"far");
  c.dc.TextOut(INT_MIN, 100, L"far");
  EXPECT_EQ(cairo_status(c.dc.Cairo()), CAIRO_STATUS_SUCCESS);

  Canvas f;
  const PointD huge[] = {{-1e9, -1e9}, {1e9, -1e9}, {0, 1e9}};
  f.dc.FillPolygon(huge, 0xFF000000);
  EXPECT_TRUE(f.Dark(100, 100));
  EXPECT_TRUE(f.Dark(0, 199));
  Canvas r;
  r.dc.SetBrush(Brush::Solid(kBlack));
  r.dc.Rectangle(INT_MIN, 150, INT_MAX, INT_MAX);
  EXPECT_TRUE(r.Dark(0, 160));
  EXPECT_TRUE(r.Dark(199, 199));
  EXPECT_FALSE(r.Dark(100, 140));
  r.dc.IntersectClipRect(Rect{INT_MIN / 2, INT_MIN / 2, 100, INT_MAX / 2});
  r.dc.Clear(0xFF000000);
  EXPECT_TRUE(r.Dark(99, 0));
  EXPECT_FALSE(r.Dark(100, 0));
}

TEST(GdiCairoFills, PolygonsFillTheirInsideOnly) {
  Canvas c;
  const PointD triangle[] = {{20, 20}, {120, 20}, {20, 120}};
  c.dc.FillPolygon(triangle, MakeArgb(255, 0, 153, 0));
  EXPECT_EQ(c.bitmap.GetPixel(40, 40), Rgb(0, 153, 0));
  EXPECT_EQ(c.bitmap.GetPixel(100, 100), kWhite);
  EXPECT_EQ(c.bitmap.GetPixel(10, 10), kWhite);
  // Two figures that overlap: the overlap is a hole (even-odd).
  Path two;
  const PointD a[] = {{130, 130}, {190, 130}, {190, 190}, {130, 190}};
  const PointD b[] = {{150, 150}, {170, 150}, {170, 170}, {150, 170}};
  two.AddLines(a);
  two.AddLines(b);
  c.dc.FillPath(two, 0xFF000000);
  EXPECT_TRUE(c.Dark(140, 140));
  EXPECT_FALSE(c.Dark(160, 160));
}

TEST(GdiCairoImages, FiltersAndSeamlessTiles) {
  auto src = Bitmap::Create(2, 2);
  ASSERT_TRUE(src);
  {
    BitmapLock lock(*src);
    auto put = [&](int x, int y, GdiColor c) {
      std::uint8_t* p = lock.Row(y) + x * 4;
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    };
    put(0, 0, Rgb(255, 0, 0));
    put(1, 0, Rgb(0, 255, 0));
    put(0, 1, Rgb(0, 0, 255));
    put(1, 1, kWhite);
  }
  Canvas nearest(40, 40);
  nearest.dc.SetInterpolation(Interpolation::NearestNeighbor);
  nearest.dc.DrawImage(*src, RectD{0, 0, 40, 40});
  EXPECT_EQ(nearest.bitmap.GetPixel(19, 19), Rgb(255, 0, 0));
  EXPECT_EQ(nearest.bitmap.GetPixel(20, 0), Rgb(0, 255, 0));
  EXPECT_EQ(nearest.bitmap.GetPixel(0, 39), Rgb(0, 0, 255));

  for (Interpolation mode : {Interpolation::Default, Interpolation::Bilinear, Interpolation::HighQualityBilinear}) {
    Canvas smooth(40, 40);
    smooth.dc.SetInterpolation(mode);
    smooth.dc.DrawImage(*src, RectD{0, 0, 40, 40});
    const GdiColor mid = smooth.bitmap.GetPixel(20, 20);
    EXPECT_GT(GetRValue(mid), 40) << int(mode);  // a blend of all four
    EXPECT_GT(GetGValue(mid), 40) << int(mode);
    EXPECT_GT(GetBValue(mid), 40) << int(mode);
    // Corners keep their own colour: edges are not faded into the background.
    EXPECT_EQ(smooth.bitmap.GetPixel(0, 0), Rgb(255, 0, 0)) << int(mode);
  }

  // One-colour tiles side by side leave no seam, even when smoothed.
  auto tile = Bitmap::Create(3, 3);
  ASSERT_TRUE(tile);
  { CairoDrawContext t(*tile); t.Clear(0xFF000080); }
  Canvas c(40, 20);
  c.dc.SetSmoothing(Smoothing::AntiAlias);
  c.dc.DrawImage(*tile, RectD{0, 0, 20, 20});
  c.dc.DrawImage(*tile, RectD{20, 0, 20, 20});
  for (int x = 0; x < 40; ++x) EXPECT_EQ(c.bitmap.GetPixel(x, 10), Rgb(0, 0, 128)) << x;
}

TEST(GdiCairoText, RotatedTextLandsOnTheSideItsEscapementSays) {
  const FontSpec font{L"Arial", -40, 0, 400};
  const Size extent = MeasureText(font, L"HHHH");
  ASSERT_GT(extent.cx, 60);
  const double w = extent.cx, h = extent.cy;
  auto inkCount = [](const Canvas& c) {
    int n = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x) n += c.Dark(x, y);
    return n;
  };
  int upright = 0;
  for (int escapement : {0, 900, 1800, -900, 450, 1350, 300, -2700, 3300}) {
    Canvas c(400, 400);
    FontSpec f = font;
    f.escapement = escapement;
    c.dc.SetFont(f);
    c.dc.SetBkMode(BkMode::Transparent);
    c.dc.TextOut(200, 200, L"HHHH");
    SCOPED_TRACE(escapement);
    // The cell, drawn left-top at (200, 200), runs along (cos a, -sin a) and hangs below its
    // baseline direction along (sin a, cos a).
    const double a = escapement / 10.0 * 3.141592653589793 / 180.0;
    const PointD along{std::cos(a), -std::sin(a)}, down{std::sin(a), std::cos(a)};
    double x0 = 200, x1 = 200, y0 = 200, y1 = 200;
    for (PointD k : {PointD{w, 0}, PointD{0, h}, PointD{w, h}}) {
      const double x = 200 + along.x * k.x + down.x * k.y, y = 200 + along.y * k.x + down.y * k.y;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    const Rect box = c.DarkBox();
    ASSERT_FALSE(box.IsEmpty());
    // The ink lies inside the cell (with a pixel or two of slack) and spans most of it.
    EXPECT_GE(box.left, x0 - 2);
    EXPECT_GE(box.top, y0 - 2);
    EXPECT_LE(box.right, x1 + 2);
    EXPECT_LE(box.bottom, y1 + 2);
    EXPECT_GT(std::hypot(box.right - box.left, box.bottom - box.top), w * 0.8);
    EXPECT_TRUE(c.OnlyBlackAndWhite()) << "text must not be anti-aliased";
    // Turning the text keeps about as much ink.
    const int ink = inkCount(c);
    if (escapement == 0) upright = ink;
    EXPECT_NEAR(ink, upright, upright / 5);
  }
}

// Labels drawn again (a view repaints the same edge numbers every frame) reuse their laid-out
// text and upright masks: the second drawing, from a new context, must match the first pixel
// for pixel, and a label of another size or weight must not take the first one's place.
TEST(GdiCairoText, TextDrawnAgainMatchesItsFirstDrawing) {
  auto draw = [](const FontSpec& font, const wchar_t* text, BkMode mode) {
    auto c = std::make_unique<Canvas>(160, 160);
    c->dc.SetFont(font);
    c->dc.SetBkMode(mode);
    c->dc.SetBkColor(Rgb(255, 220, 220));
    c->dc.SetTextAlign(TextAlign{HAlign::Center, VAlign::Baseline});
    c->dc.TextOut(80, 80, text);
    return c;
  };
  auto same = [](const Canvas& a, const Canvas& b) {
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 160; ++x)
        if (a.bitmap.GetPixel(x, y) != b.bitmap.GetPixel(x, y)) return false;
    return true;
  };
  auto inkArea = [](const Canvas& c) {
    const Rect box = c.DarkBox();
    return box.IsEmpty() ? 0 : (box.right - box.left) * (box.bottom - box.top);
  };
  int variant = 0;
  for (int escapement : {0, 900, 1800, 2700, -900, 300, 1350}) {
    for (BkMode mode : {BkMode::Transparent, BkMode::Opaque}) {
      SCOPED_TRACE(testing::Message() << escapement << (mode == BkMode::Opaque ? " opaque" : ""));
      // A text no other test draws, so the first drawing here lays it out afresh.
      const std::wstring text = L"K" + std::to_wstring(700000 + variant++) + L"x";
      const FontSpec font{L"Arial", -14, escapement, 400};
      const auto first = draw(font, text.c_str(), mode);
      const auto again = draw(font, text.c_str(), mode);
      ASSERT_GT(inkArea(*first), 0);
      EXPECT_TRUE(same(*first, *again));
      FontSpec larger = font;
      larger.height = -28;
      EXPECT_GT(inkArea(*draw(larger, text.c_str(), mode)), inkArea(*first) * 2);
      FontSpec bold = font;
      bold.weight = 700;
      EXPECT_FALSE(same(*draw(bold, text.c_str(), mode), *first));
    }
  }
}

// The turned label of a text as it was always drawn: laid out in the context of the drawing's
// own Cairo context, drawn upright into an A8 mask with one pixel to spare round it, and the
// mask turned onto the bitmap sampling its nearest pixels.
void DrawTurnedLabelTheLongWay(Bitmap& bitmap, const FontSpec& font, int x, int y, const std::wstring& text,
                               GdiColor colour) {
  cairo_t* cr = cairo_create(bitmap.Surface());
  detail::PangoContextPtr context(pango_cairo_create_context(cr));
  detail::ConfigureContext(context.get());
  detail::PangoLayoutPtr layout = detail::MakeLayout(context.get(), font, text);
  const detail::TextBox box = detail::MeasureLayout(layout.get());
  const int mw = int(std::ceil(box.width)) + 2, mh = int(std::ceil(box.height)) + 2;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
  cairo_t* mc = cairo_create(mask);
  cairo_set_antialias(mc, CAIRO_ANTIALIAS_NONE);
  cairo_move_to(mc, 1, 1);
  pango_cairo_update_layout(mc, layout.get());
  pango_cairo_show_layout(mc, layout.get());
  cairo_destroy(mc);
  cairo_surface_flush(mask);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, -(font.escapement / 10.0) * 3.14159265358979323846 / 180.0);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, 1, 1);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_mask(cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(mask);
  cairo_destroy(cr);
  cairo_surface_flush(bitmap.Surface());
}

// Edge labels at every angle, size and number, and fold-angle labels, come out of the kept masks
// exactly as drawn the long way, the first time and again; and a turned label measures as
// MeasureText measures it. Labels a pixel or two high (a large sheet fitted) included, whose
// masks may cover nothing.
TEST(GdiCairoText, TurnedLabelsAreDrawnAndMeasuredAsTheLongWayDoesIt) {
  int compared = 0;
  for (int height : {-1, -2, -3, -4, -7, -11, -16})
    for (int escapement : {1, 450, 899, 901, 1799, 1801, 2250, 3150, -450, -1350, 3599}) {
      for (const std::wstring& text : {std::wstring(L"7"), std::wstring(L"11"), std::wstring(L"4096"),
                                      std::wstring(L"123457"), std::wstring(L"m180"), std::wstring(L"v37")}) {
        SCOPED_TRACE(testing::Message() << "height " << height << ", escapement " << escapement);
        const FontSpec font{L"Arial", height, escapement, 400};
        auto reference = Bitmap::Create(120, 120);
        ASSERT_TRUE(reference);
        { CairoDrawContext clear(*reference); clear.Clear(0xFFFFFFFF); }
        DrawTurnedLabelTheLongWay(*reference, font, 60, 60, text, Rgb(200, 0, 40));
        for (int pass = 0; pass < 2; ++pass) {
          Canvas c(120, 120);
          c.dc.SetFont(font);
          c.dc.SetBkMode(BkMode::Transparent);
          c.dc.SetTextColor(Rgb(200, 0, 40));
          const Size extent = c.dc.GetTextExtent(text);
          const Size measured = MeasureText(font, text);
          EXPECT_EQ(extent.cx, measured.cx);
          EXPECT_EQ(extent.cy, measured.cy);
          c.dc.TextOut(60, 60, text);
          int differing = 0;
          for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x) differing += c.bitmap.GetPixel(x, y) != reference->GetPixel(x, y);
          EXPECT_EQ(differing, 0) << (pass ? "drawn again" : "first drawing");
          ++compared;
        }
      }
    }
  EXPECT_EQ(compared, 7 * 11 * 6 * 2);
}

TEST(GdiCairoText, AlignmentColourAndOpaqueBackground) {
  const FontSpec font{L"Arial", -30, 0, 400};
  Canvas c(400, 200);
  c.dc.SetFont(font);
  c.dc.SetTextAlign(TextAlign{HAlign::Center, VAlign::Top});
  c.dc.SetBkMode(BkMode::Transparent);
  c.dc.TextOut(200, 20, L"MMM");
  const Rect centred = c.DarkBox();
  EXPECT_NEAR((centred.left + centred.right) / 2.0, 200, 3);
  EXPECT_GE(centred.top, 20);

  Canvas b(400, 200);
  b.dc.SetFont(font);
  b.dc.SetTextAlign(TextAlign{HAlign::Left, VAlign::Baseline});
  b.dc.SetBkMode(BkMode::Transparent);
  b.dc.TextOut(20, 100, L"HHH");  // capitals sit on the baseline
  const Rect onBase = b.DarkBox();
  EXPECT_NEAR(onBase.bottom, 100, 1);
  EXPECT_LT(onBase.top, 90);

  Canvas o(400, 200);
  o.dc.SetFont(font);
  o.dc.SetTextColor(Rgb(0, 0, 255));
  o.dc.SetBkColor(Rgb(255, 255, 0));  // opaque is the default mode
  o.dc.TextOut(20, 20, L"_");
  const Size cell = o.dc.GetTextExtent(L"_");
  EXPECT_EQ(o.bitmap.GetPixel(21, 21), Rgb(255, 255, 0));  // cell corner, no ink there
  EXPECT_EQ(o.bitmap.GetPixel(20 + cell.cx + 2, 21), kWhite);
  bool blue = false;
  for (int y = 20; y < 20 + cell.cy; ++y)
    for (int x = 20; x < 20 + cell.cx; ++x) blue |= o.bitmap.GetPixel(x, y) == Rgb(0, 0, 255);
  EXPECT_TRUE(blue);
}

TEST(GdiCairoText, JapaneseFacesDrawJapaneseGlyphs) {
  Canvas c(300, 100);
  c.dc.SetFont(FontSpec{L"ＭＳ ゴシック", -40, 0, 400});
  c.dc.SetBkMode(BkMode::Transparent);
  c.dc.TextOut(10, 10, L"展開図");
  const Rect box = c.DarkBox();
  EXPECT_GT(box.right - box.left, 100);
  EXPECT_GT(box.bottom - box.top, 25);
}

TEST(GdiCairoContext, DrawsInTheCallersUnitsAndLeavesItsStateAlone) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 100);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, 2, 2);  // the caller's device unit is two pixels
  cairo_set_line_width(cr, 7);
  {
    CairoDrawContext dc(cr, DeviceCaps{600, 600, 10, 12});
    EXPECT_EQ(dc.Caps().logPixelsX, 600);
    EXPECT_EQ(dc.Caps().physicalOffsetY, 12);
    dc.SetBrush(Brush::Solid(kBlack));
    dc.SetPen(Pen::Null());
    dc.Rectangle(10, 10, 20, 20);  // pixels 20..39
  }
  EXPECT_EQ(cairo_get_line_width(cr), 7);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  EXPECT_EQ(m.xx, 2);
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  EXPECT_EQ(data[39 * stride + 39 * 4], 0);
  EXPECT_EQ(data[40 * stride + 40 * 4], 255);
  EXPECT_EQ(data[19 * stride + 19 * 4], 255);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(GdiCairoContext, VectorSurfacesTakeEveryOperation) {
  const auto path = std::filesystem::temp_directory_path() / "gdi_cairo_test.pdf";
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  {
    CairoDrawContext dc(cr, DeviceCaps{72, 72, 0, 0});
    auto img = Bitmap::Create(4, 4);
    dc.Clear(0xFFFFFFFF);
    dc.SetPen(Pen::Solid(2, Rgb(250, 0, 0)));
    dc.MoveTo(10, 10);
    dc.LineTo(100, 100);
    dc.SetFont(PointFont(100, L"ＭＳ ゴシック", 72));
    dc.TextOut(20, 20, L"p.1 ページ");
    StrokeStyle s;
    s.dashPattern = {2, 1};
    dc.StrokeLine({0, 0}, {50, 0}, s);
    dc.DrawImage(*img, RectD{100, 100, 40, 40});
  }
  cairo_show_page(cr);
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
  EXPECT_GT(std::filesystem::file_size(path), 500u);
  std::filesystem::remove(path);
}

// A run of strokes paints what the same strokes paint drawn one call each: widths, joins, caps,
// dashes coming and going, colours with alpha, smoothing switched off and on between them, a
// stroke with a bad dash or no points in the middle, a far-off point, and a clip and an origin set
// before the run.
TEST(GdiCairoStrokes, ARunOfStrokesPaintsWhatSeparateStrokesPaint) {
  struct Step {
    StrokeStyle style;
    Path path;
    bool smooth = true;
  };
  std::vector<Step> steps;
  auto zigzag = [](double x, double y, int n, double dx, double dy) {
    Path p;
    p.MoveTo({x, y});
    for (int k = 1; k <= n; ++k) p.LineTo({x + k * dx, y + (k % 2 ? dy : 0)});
    return p;
  };
  for (int k = 0; k < 24; ++k) {
    Step s;
    s.style = Stroke(0.4 + 0.7 * (k % 5), k % 3 == 0 ? 0x80C04020 : (k % 3 == 1 ? 0xFF000000 : 0x4000A0FF));
    s.style.join = k % 4 == 0 ? LineJoin::Miter : k % 4 == 1 ? LineJoin::Round : LineJoin::Bevel;
    s.style.cap = k % 3 == 0 ? LineCap::Flat : k % 3 == 1 ? LineCap::Round : LineCap::Square;
    if (k % 5 == 2) s.style.dashPattern = {3, 1.5};
    if (k % 7 == 3) s.style.dashPattern = {2, 2, 0.5, 1};
    s.path = zigzag(5 + 3.3 * k, 7 + 6.1 * k, 5 + k % 4, 11.7, 9.3 - k);
    if (k % 6 == 5) s.path.CloseFigure();
    s.smooth = k % 8 != 4;
    steps.push_back(s);
    if (k == 9) {
      Step bad = s;
      bad.style.dashPattern = {-1, 2};
      steps.push_back(bad);
      steps.push_back(Step{Stroke(2), Path{}, true});
    }
    if (k == 15) {
      Step far = s;
      far.path = Path();
      far.path.MoveTo({20, 180});
      far.path.LineTo({1e9, 190});
      steps.push_back(far);
    }
  }
  auto draw = [&](Canvas& c, bool run) {
    c.dc.SetViewportOrg(2, -3);
    c.dc.IntersectClipRect(Rect{3, 5, 190, 196});
    if (run) c.dc.BeginStrokes();
    for (const Step& s : steps) {
      c.dc.SetSmoothing(s.smooth ? Smoothing::AntiAlias : Smoothing::None);
      c.dc.StrokePath(s.path, s.style);
    }
    if (run) c.dc.EndStrokes();
  };
  Canvas separate, together;
  draw(separate, false);
  draw(together, true);
  int differing = 0, painted = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) {
      differing += separate.bitmap.GetPixel(x, y) != together.bitmap.GetPixel(x, y);
      painted += separate.Gray(x, y) < 250;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(painted, 2000) << "the strokes paint something to compare";
  // After the run the context draws as before it.
  separate.dc.StrokeLine({10, 100}, {150, 100}, Stroke(3));
  together.dc.StrokeLine({10, 100}, {150, 100}, Stroke(3));
  for (int x = 0; x < 200; ++x) EXPECT_EQ(separate.bitmap.GetPixel(x, 100), together.bitmap.GetPixel(x, 100));
}

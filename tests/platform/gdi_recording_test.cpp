/*
 * Tests a draw context that records each call, with the drawing state at that moment, instead of
 * rendering, and the Path figure builder. Recorded lines are in device coordinates with the
 * viewport origin added, and text records keep font, colour, alignment and background mode.
 * Stroke, fill and image calls keep their arguments plus the smoothing or interpolation state.
 * SaveState and RestoreState bracket changes, and a `measure` callback can replace the default
 * measuring with installed fonts.
 */
#include <gtest/gtest.h>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/RecordingDrawContext.h"

using namespace gdi;

TEST(GdiRecording, LinesCarryTheirPenAndTheViewport) {
  RecordingDrawContext dc(DeviceCaps{600, 600, 0, 0});
  const Pen old = dc.SetPen(Pen::Solid(2, Rgb(250, 0, 0)));
  EXPECT_EQ(old, Pen::Solid(0, kBlack));  // the context starts with a one-pixel black pen
  dc.MoveTo(1, 2);
  dc.LineTo(3, 4);
  dc.LineTo(3, 4);  // zero length still recorded
  // The origin is added to later points, so the polyline's (10, 0) is recorded as (110, 0).
  dc.SetViewportOrg(100, 0);
  dc.SetPen(Pen::Solid(1, Rgb(128, 128, 128)));
  const Point pts[] = {{0, 0}, {10, 0}, {10, 10}};
  dc.Polyline(pts);
  // A null pen still moves the current position on LineTo but records no line, so the next line
  // starts at (50, 50), shown with the viewport as (150, 50).
  dc.SetPen(Pen::Null());
  dc.LineTo(50, 50);  // null pen: no line
  dc.SetPen(old);
  dc.LineTo(60, 50);  // from the current position (50, 50)

  const std::vector<RecordedLine> expected = {
      {{1, 2}, {3, 4}, Pen::Solid(2, Rgb(250, 0, 0))},
      {{3, 4}, {3, 4}, Pen::Solid(2, Rgb(250, 0, 0))},
      {{100, 0}, {110, 0}, Pen::Solid(1, Rgb(128, 128, 128))},
      {{110, 0}, {110, 10}, Pen::Solid(1, Rgb(128, 128, 128))},
      {{150, 50}, {160, 50}, Pen::Solid(0, kBlack)},
  };
  EXPECT_EQ(dc.Lines(), expected);
  // Far viewports hold at the ends of the int range rather than overflow.
  dc.SetViewportOrg(2147483647, 0);
  dc.OffsetViewportOrg(10, 0);
  EXPECT_EQ(dc.GetViewportOrg().x, 2147483647);
  dc.MoveTo(5, 0);
  dc.LineTo(6, 0);
  EXPECT_EQ(dc.Lines().back().to, (Point{2147483647, 0}));
  // Four SetPen calls: the red, grey, null and restored pens.
  EXPECT_EQ(dc.CallsOf(CallKind::SetPen).size(), 4u);
  EXPECT_EQ(dc.Calls().front().kind, CallKind::SetPen);
  EXPECT_EQ(dc.Calls().back().kind, CallKind::LineTo);
}

TEST(GdiRecording, TextsStateStackAndMeasuring) {
  RecordingDrawContext dc;
  // Fake metrics: each character is half the em wide and the cell is one em high, so "12" at
  // height -20 measures 2 * 20 / 2 = 20 by 20.
  dc.measure = [](const FontSpec& f, std::wstring_view text) {
    return Size{int(text.size()) * -f.height / 2, -f.height};
  };
  dc.SetFont(FontSpec{L"Arial", -20, 450, 400});
  EXPECT_EQ(dc.GetTextExtent(L"12"), (Size{20, 20}));
  dc.SaveState();
  dc.SetTextColor(Rgb(0, 0, 255));
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextAlign(TextAlign{HAlign::Center, VAlign::Top});
  dc.SetViewportOrg(5, 6);
  // Recorded at (10 + 5, 20 + 6) = (15, 26) because of the viewport set after the save.
  dc.TextOut(10, 20, L"m90");
  // Colour, background mode, alignment and viewport revert to their defaults; the font, set before
  // SaveState, is kept.
  dc.RestoreState();
  dc.TextOut(1, 1, L"v45");

  const std::vector<RecordedText> texts = dc.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].at, (Point{15, 26}));
  EXPECT_EQ(texts[0].text, L"m90");
  EXPECT_EQ(texts[0].font.escapement, 450);
  EXPECT_EQ(texts[0].color, Rgb(0, 0, 255));
  EXPECT_EQ(texts[0].align, (TextAlign{HAlign::Center, VAlign::Top}));
  EXPECT_EQ(texts[0].bkMode, BkMode::Transparent);
  // Restored: black, opaque, left-top, no viewport; the font set before the save stays.
  EXPECT_EQ(texts[1].at, (Point{1, 1}));
  EXPECT_EQ(texts[1].color, kBlack);
  EXPECT_EQ(texts[1].bkMode, BkMode::Opaque);
  EXPECT_EQ(texts[1].align, TextAlign{});
  EXPECT_EQ(texts[1].font.height, -20);
  EXPECT_EQ(dc.CallsOf(CallKind::GetTextExtent).front()->text, L"12");

  // Measuring with the installed fonts by default.
  RecordingDrawContext real;
  real.SetFont(FontSpec{L"Arial", -40, 0, 400});
  EXPECT_GT(real.GetTextExtent(L"1234").cx, 40);
}

TEST(GdiRecording, StrokesFillsAndImagesKeepTheirArguments) {
  RecordingDrawContext dc;
  dc.SetSmoothing(Smoothing::AntiAlias);
  dc.SetInterpolation(Interpolation::HighQualityBilinear);
  Path path;
  path.MoveTo({0, 0});
  path.LineTo({10, 0});
  path.LineTo({10, 10});
  path.CloseFigure();
  StrokeStyle style;
  style.color = MakeArgb(128, 1, 2, 3);
  style.width = 0.28;
  style.join = LineJoin::Round;
  style.dashPattern = {2, 1, 0.5, 1};
  dc.StrokePath(path, style);
  const PointD tri[] = {{0, 0}, {5, 0}, {0, 5}};
  // A polygon fill is recorded under the FillPath kind as one closed figure.
  dc.FillPolygon(tri, 0xFF009900);
  dc.Clear(0xFFFFFFFF);
  auto image = Bitmap::Create(3, 2);
  ASSERT_TRUE(image);
  dc.DrawImage(*image, RectD{1, 2, 30, 20});

  const auto strokes = dc.CallsOf(CallKind::StrokePath);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0]->stroke, style);
  ASSERT_EQ(strokes[0]->path.Figures().size(), 1u);
  EXPECT_TRUE(strokes[0]->path.Figures()[0].closed);
  EXPECT_EQ(strokes[0]->path.Figures()[0].points.size(), 3u);
  EXPECT_EQ(strokes[0]->state.smoothing, Smoothing::AntiAlias);

  const auto fills = dc.CallsOf(CallKind::FillPath);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0]->color, 0xFF009900u);
  EXPECT_TRUE(fills[0]->path.Figures()[0].closed);

  const auto images = dc.CallsOf(CallKind::DrawImage);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->dest, (RectD{1, 2, 30, 20}));
  EXPECT_EQ(images[0]->imageSize, (Size{3, 2}));
  EXPECT_EQ(images[0]->state.interpolation, Interpolation::HighQualityBilinear);
  EXPECT_EQ(dc.CallsOf(CallKind::Clear).front()->color, 0xFFFFFFFFu);

  dc.ClearCalls();
  EXPECT_TRUE(dc.Calls().empty());
}

TEST(GdiPath, FiguresOpenCloseAndRestart) {
  Path p;
  // LineTo with no open figure starts one at that point rather than from an origin.
  p.LineTo({1, 1});  // no figure yet: starts one
  p.LineTo({2, 1});
  p.CloseFigure();
  // After CloseFigure the next LineTo opens a new figure that begins at the closed figure's first
  // point, (1, 1).
  p.LineTo({5, 5});  // after closing: a new figure from the closed one's start
  // Each MoveTo starts its own figure, so (7, 7) stays a one-point figure; AddLines then starts
  // the fifth, and an empty AddLines adds nothing.
  p.MoveTo({7, 7});
  p.MoveTo({8, 8});
  const PointD more[] = {{0, 0}, {1, 0}};
  p.AddLines(more);
  p.AddLines({});
  ASSERT_EQ(p.Figures().size(), 5u);
  EXPECT_EQ(p.Figures()[0], (Path::Figure{{{1, 1}, {2, 1}}, true}));
  EXPECT_EQ(p.Figures()[1], (Path::Figure{{{1, 1}, {5, 5}}, false}));
  EXPECT_EQ(p.Figures()[2].points.size(), 1u);
  EXPECT_EQ(p.Figures()[4].points.size(), 2u);
}

// The face rasteriser: triangles of band, flaps and faces; spans; texture sampling; mip levels.

#include <gtest/gtest.h>

#include "OutputFixture.h"
#include "core/material/PMmaterial.h"
#include "output/FaceRasterizer.h"
#include "output/PatternRenderer.h"
#include "platform/gdi/Bitmap.h"

using outtest::OutputDoc;

namespace {

// Triangles of the band, the flaps and the faces, in that order.
struct Counts {
  int band = 0, flaps = 0, faces = 0;
};

TEST(FaceRasterizer, BandFansAtConvexCornersByTurnAngle) {
  struct Row {
    const char* name;
    std::vector<Point2> polygon;
    int triangles;  // all of them
    int faces;
  };
  const Row rows[] = {
      // Per outline edge two band triangles, per corner a fan of trunc(turn / 30 deg) + 1.
      {"square: four 90 degree turns of 4 triangles", {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
       4 * 2 + 4 * 4 + 2, 2},
      {"right triangle: turns of 90, 135 and 135 degrees",
       {{0, 0}, {10, 0}, {0, 10}}, 3 * 2 + 4 + 5 + 5 + 1, 1},
      {"turn of 89 degrees gives 3",
       {{0, 0}, {10, 0}, {10 + 10 * std::tan(std::numbers::pi / 180), 10}, {0, 10}},
       4 * 2 + 3 + 4 + 4 + 4 + 2, 2},
  };
  for (const Row& r : rows) {
    OutputDoc f;
    f.doc->overlapPaint = true;
    iVirtualFlapHeightMM = 1.0;
    f.AddPolygon(r.polygon);
    f.Classify();
    PatternRenderer renderer;
    std::vector<RenderTriangle> triangles;
    renderer.BuildFaceTriangles(1.0, 0, 0, triangles);
    EXPECT_EQ(int(triangles.size()), r.triangles) << r.name;
    // Faces come last.
    ASSERT_GE(int(triangles.size()), r.faces);
    const RenderTriangle& last = triangles.back();
    EXPECT_EQ(last.x[0], r.polygon[0].x) << r.name;
    for (const RenderTriangle& t : triangles) EXPECT_FALSE(t.flap);

    bPaintFlapWithNeighboringFaceInsteadOfOffsetFill = true;
    triangles.clear();
    renderer.BuildFaceTriangles(1.0, 0, 0, triangles);
    EXPECT_EQ(int(triangles.size()), r.faces) << "no band while flaps take the face's texture";
  }
}

TEST(FaceRasterizer, ConcaveCornerMovesAlongTheBisectorWithoutAFan) {
  OutputDoc f;
  f.doc->overlapPaint = true;
  iVirtualFlapHeightMM = 2.0;
  // An L shape; its corner (10, 10) is concave.
  f.AddPolygon({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}});
  PatternRenderer renderer;
  std::vector<RenderTriangle> triangles;
  renderer.BuildFaceTriangles(1.0, 0, 0, triangles);
  bool found = false;
  ASSERT_GT(triangles.size(), 4u);
  for (std::size_t i = 0; i + 4 < triangles.size(); ++i) {  // the band, not the faces
    const RenderTriangle& t = triangles[i];
    // A band triangle (A, S, T) that starts at the concave corner.
    const bool fromCorner = t.x[1] == 10 && t.y[1] == 10;
    const bool alongSide = (t.x[2] == 10 && t.y[2] == 20) || (t.x[2] == 20 && t.y[2] == 10);
    if (fromCorner && alongSide && !(t.x[0] == 10 && t.y[0] == 10)) {
      const double dx = t.x[0] - 10, dy = t.y[0] - 10;
      EXPECT_NEAR(std::hypot(dx, dy), 2.0, 1e-9);
      EXPECT_NEAR(std::fabs(dx), std::fabs(dy), 1e-9) << "along the bisector";
      found = true;
    }
  }
  EXPECT_TRUE(found);
  // Five convex 90 degree corners of 4 fan triangles, none at the concave one.
  EXPECT_EQ(int(triangles.size()), 6 * 2 + 5 * 4 + 4);
}

TEST(FaceRasterizer, FlapFillTable) {
  struct Row {
    const char* name;
    bool overlap;
    bool flapTakesFace;
    gdi::GdiColor flapPixel;
  };
  const Row rows[] = {
      {"overlap paint off: flaps are white", false, false, gdi::kWhite},
      {"overlap paint off, face colour asked: still white", false, true, gdi::kWhite},
      {"overlap paint on, flaps in the face's colour", true, true, gdi::Rgb(255, 0, 0)},
      {"overlap paint on with the band: flaps are not painted", true, false, gdi::Rgb(0, 0, 255)},
  };
  for (const Row& r : rows) {
    OutputDoc f;
    f.doc->overlapPaint = r.overlap;
    bPaintFlapWithNeighboringFaceInsteadOfOffsetFill = r.flapTakesFace;
    iVirtualFlapHeightMM = 0.5;
    const int red = tvtest::AddMaterial(*f.doc->model, L"red", 1, 0, 0);
    f.doc->model->materials[red]->baseColor[1] = 0;
    f.doc->model->materials[red]->baseColor[2] = 0;
    TKpart* part = f.AddSquare(10, 10, 20, red);
    TKedge* top = outtest::EdgeJoining(part, {10, 10}, {30, 10});
    ASSERT_NE(top, nullptr);
    outtest::CarryFlap(top, 6);
    f.Classify();
    auto bitmap = gdi::Bitmap::Create(50, 50);
    {
      gdi::BitmapLock lock(*bitmap);  // blue paper, so that "not painted" shows
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
          std::uint8_t* px = lock.Row(y) + 4 * x;
          px[0] = 255, px[1] = 0, px[2] = 0;
        }
    }
    PatternRenderer renderer;
    renderer.RasterizeFaces(*bitmap, 1.0, 0, 0);
    EXPECT_EQ(bitmap->GetPixel(20, 6), r.flapPixel) << r.name;
    EXPECT_EQ(bitmap->GetPixel(20, 20), gdi::Rgb(255, 0, 0)) << r.name;
  }
}

TEST(FaceRasterizer, TriangularFlapIsOneTriangle) {
  OutputDoc f;
  TKpart* part = f.AddSquare(10, 10, 4);
  TKedge* top = outtest::EdgeJoining(part, {10, 10}, {14, 10});
  outtest::CarryFlap(top, 3);  // the sides meet at height 2: a triangle
  f.Classify();
  PatternRenderer renderer;
  std::vector<RenderTriangle> triangles;
  renderer.BuildFaceTriangles(10.0, 0, 0, triangles);
  int flaps = 0;
  for (const RenderTriangle& t : triangles) flaps += t.flap;
  EXPECT_EQ(flaps, 1);
  outtest::CarryFlap(top, 1);  // a trapezoid
  renderer.Clear();  // a new job for the changed pattern
  triangles.clear();
  renderer.BuildFaceTriangles(10.0, 0, 0, triangles);
  flaps = 0;
  for (const RenderTriangle& t : triangles) flaps += t.flap;
  EXPECT_EQ(flaps, 2);
}

RGBImage Ramp(int w, int h) {
  RGBImage image(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      unsigned char* p = &image.pixels[(std::size_t(j) * w + i) * 3];
      p[0] = static_cast<unsigned char>(i * 40);
      p[1] = static_cast<unsigned char>(j * 40);
      p[2] = 7;
    }
  return image;
}

TEST(FaceRasterizer, TexturesRepeatAndTheLastColumnIsNotBlended) {
  const RGBImage image = Ramp(4, 4);
  auto sample = [&](double u, double v, bool smooth) {
    std::uint8_t rgb[3];
    SampleTexture(image, u, v, smooth, rgb);
    return std::array<int, 3>{rgb[0], rgb[1], rgb[2]};
  };
  for (bool smooth : {false, true}) {
    EXPECT_EQ(sample(1.25, 0.1, smooth), sample(0.25, 0.1, smooth));
    EXPECT_EQ(sample(-0.25, 0.1, smooth), sample(0.75, 0.1, smooth));
    EXPECT_EQ(sample(0.3, -2.75, smooth), sample(0.3, 0.25, smooth));
  }
  // Nearest: texel trunc(u w).
  EXPECT_EQ(sample(0.3, 0.0, false)[0], 40);
  // Bilinear: x = (w - 0.5) u; between texels 1 and 2 at u = 0.5 (x = 1.75).
  EXPECT_EQ(sample(0.5, 0.0, true)[0], 70);
  // x = 3.15 lies in the last column: taken as it is.
  EXPECT_EQ(sample(0.9, 0.0, true)[0], 120);
  EXPECT_EQ(sample(0.5, 0.95, true), (std::array<int, 3>{40, 120, 7})) << "last row";
}

TEST(FaceRasterizer, MipLevelByTexelRatio) {
  struct Row {
    double ratio;
    int level;
  };
  const Row rows[] = {{0.5, -1}, {3.99, -1}, {4, 0}, {15.9, 0}, {16, 1}, {63, 1},
                      {64, 2},   {1e300, 7}, {std::numeric_limits<double>::infinity(), 7},
                      {std::nan(""), -1}};
  for (const Row& r : rows) EXPECT_EQ(ChooseMipLevel(r.ratio, 7), r.level) << r.ratio;
  EXPECT_EQ(ChooseMipLevel(1e6, 2), 2) << "held at the last level built";

  // A 1 x 1 texture halves to nothing: the source is sampled instead.
  PMmaterial tiny;
  tiny.SetImage(new RGBImage(Ramp(1, 1)));
  EXPECT_EQ(TextureForRatio(tiny, 1000, true), tiny.sourceImage);
  PMmaterial big;
  big.SetImage(new RGBImage(Ramp(64, 64)));
  EXPECT_EQ(TextureForRatio(big, 3, true), big.sourceImage);
  EXPECT_EQ(TextureForRatio(big, 20, true), big.mipmaps[1]) << "built on first need";
  EXPECT_EQ(big.mipmaps[1]->width, 16);
  EXPECT_EQ(TextureForRatio(big, 20, false), big.sourceImage);
  PMmaterial none;
  EXPECT_EQ(TextureForRatio(none, 20, true), nullptr);
}

TEST(FaceRasterizer, EdgesWidenSpansRowByRow) {
  RenderTriangle t;
  t.x[0] = 0, t.y[0] = 0.5;
  t.x[1] = 10, t.y[1] = 4.5;
  t.x[2] = 0, t.y[2] = 4.5;
  t.u[1] = 1;
  std::vector<SpanRow> spans(4);
  for (int k = 0; k < 3; ++k) RasterizeTriangleEdge(spans, t, k, 4);
  // Row 2: the slanted edge at x = 10 * (2 - 0.5) / 4, the vertical one at 0.
  EXPECT_DOUBLE_EQ(spans[2].left, 0);
  EXPECT_DOUBLE_EQ(spans[2].right, 3.75);
  EXPECT_DOUBLE_EQ(spans[2].uR, 0.375);
  // The horizontal edge stays in one truncated row and adds nothing of its own; rows past
  // the count are never touched.
  EXPECT_EQ(spans.size(), 4u);
}

// Faults in the input paint nothing for that element and never read outside the image.
TEST(FaceRasterizer, FaultyFacesPaintNothing) {
  OutputDoc f;
  const int m = tvtest::AddMaterial(*f.doc->model, L"m", 0, 0, 1);
  f.doc->model->materials[m]->baseColor[0] = 0;
  f.doc->model->materials[m]->baseColor[1] = 0;
  f.doc->model->materials[m]->baseColor[2] = 1;
  f.doc->overlapPaint = true;
  TKpart* spike = f.AddPolygon({{5, 5}, {5, 5}, {15, 5}, {15, 15}}, m);  // zero-length side
  (void)spike;
  TKpart* nan = f.AddSquare(20, 20, 5, 42);  // material index past the list: default material
  nan->faces[0]->corners[1]->u = std::nan("");
  f.doc->model->defaultMaterial.SetImage(new RGBImage(Ramp(4, 4)));
  f.Classify();
  auto bitmap = gdi::Bitmap::Create(40, 40);
  PatternRenderer renderer;
  renderer.RasterizeFaces(*bitmap, 1.0, 0, 0);
  EXPECT_EQ(bitmap->GetPixel(13, 8), gdi::Rgb(0, 0, 255)) << "the face itself is painted";
  // A stride wider than the rows is honoured: nothing lands in the padding.
  std::vector<std::uint8_t> pixels(40 * 48, 0xAB);
  renderer.RasterizeFaces(PixelBuffer{pixels.data(), 10, 40, 48}, 1.0, 0, 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 40; x < 48; ++x) ASSERT_EQ(pixels[y * 48 + x], 0xAB);
}

// The triangles are made part by part, the job's goOn asked at each: told to stop, the renderer
// makes and paints nothing more (a cancelled PDF's drawing threads end there) until cleared.
TEST(FaceRasterizer, AJobToldToStopMakesItsTrianglesNoFurther) {
  OutputDoc d;
  tvtest::AddPartRowsPattern(*d.doc, 20, 5, 9.0, 1.5, 4.0);
  PatternRenderer whole(d.doc.get());
  std::vector<RenderTriangle> all;
  whole.BuildFaceTriangles(1.0, 0, 0, all);
  ASSERT_FALSE(all.empty());

  PatternRenderer r(d.doc.get());
  int asked = 0;
  r.goOn = [&] { return ++asked < 2; };
  std::vector<RenderTriangle> triangles;
  r.BuildFaceTriangles(1.0, 0, 0, triangles);
  EXPECT_TRUE(r.Stopped());
  EXPECT_EQ(asked, 2) << "asked at each part until it said no";
  EXPECT_TRUE(triangles.empty());
  auto bitmap = gdi::Bitmap::Create(64, 64);
  auto painted = gdi::Bitmap::Create(64, 64);
  ASSERT_TRUE(bitmap && painted);
  const gdi::GdiColor blank = bitmap->GetPixel(4, 4);
  whole.RasterizeFaces(*painted, 1.0, 0, 0);
  ASSERT_NE(painted->GetPixel(4, 4), blank) << "a face lies there";
  r.RasterizeFaces(*bitmap, 1.0, 0, 0);
  EXPECT_EQ(bitmap->GetPixel(4, 4), blank) << "nothing painted";
  EXPECT_EQ(asked, 2);

  r.Clear();
  r.goOn = [] { return true; };
  r.BuildFaceTriangles(1.0, 0, 0, triangles);
  EXPECT_EQ(triangles.size(), all.size()) << "cleared, as new";
}

}  // namespace

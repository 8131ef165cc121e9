#include <gtest/gtest.h>

#include <cairo-pdf.h>

#include <utility>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/CairoDrawContext.h"

using namespace gdi;

TEST(GdiBitmap, RefusesSizesCairoCannotHoldOrTooLargeToAllocate) {
  struct Case {
    int w, h;
    bool ok;
  };
  const Case cases[] = {
      {1, 1, true},          {32767, 1, true},       {1, 32767, true},
      {0, 10, false},        {10, 0, false},         {-5, 10, false},
      {32768, 1, false},     {1, 32768, false},      {50000, 50000, false},
      {32767, 32767, false},  // 4 GB: refused without trying
      {16384, 16385, false},  // just over the byte limit
      {8000, 8000, true},     // a print tile
  };
  for (const Case& c : cases) {
    auto bitmap = Bitmap::Create(c.w, c.h);
    EXPECT_EQ(bitmap.has_value(), c.ok) << c.w << " x " << c.h;
    if (bitmap) {
      EXPECT_EQ(bitmap->Width(), c.w);
      EXPECT_EQ(bitmap->Height(), c.h);
      EXPECT_GE(bitmap->Stride(), c.w * 4);
    }
  }
}

// Small bitmaps live in Cairo's buffer, page-sized ones (12 MB here) in a mapping of their own.
TEST(GdiBitmap, NewBitmapIsBlackAndLockedWritesShowThroughCairo) {
  for (const auto& [w, h] : {std::pair{7, 5}, std::pair{2000, 1500}}) {
    SCOPED_TRACE(w);
    auto bitmap = Bitmap::Create(w, h);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetPixel(3, 2), kBlack);
    EXPECT_EQ(bitmap->GetPixel(w - 1, h - 1), kBlack);
    {
      BitmapLock lock(*bitmap);
      ASSERT_NE(lock.Data(), nullptr);
      EXPECT_EQ(lock.Stride(), bitmap->Stride());
      std::uint8_t* p = lock.Row(h - 1) + (w - 1) * 4;  // last pixel: blue, green, red
      p[0] = 30;
      p[1] = 20;
      p[2] = 10;
    }
    EXPECT_EQ(bitmap->GetPixel(w - 1, h - 1), Rgb(10, 20, 30));
    EXPECT_EQ(bitmap->GetPixel(w, h - 1), kBlack) << "outside the bitmap";

    // A locked write must reach later Cairo drawing: copy the bitmap into another one.
    auto target = Bitmap::Create(w, h);
    ASSERT_TRUE(target);
    {
      CairoDrawContext dc(*target);
      dc.SetInterpolation(Interpolation::NearestNeighbor);
      dc.DrawImage(*bitmap, RectD{0, 0, double(w), double(h)});
    }
    EXPECT_EQ(target->GetPixel(w - 1, h - 1), Rgb(10, 20, 30));
  }
}

// A vector surface keeps drawn images until it ends: a bitmap freed before then is copied
// first, so the document still ends with the picture in it.
TEST(GdiBitmap, PageSizedBitmapFreedBeforeThePdfEndsIsKept) {
  std::size_t written = 0;
  cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(
      [](void* closure, const unsigned char*, unsigned int length) {
        *static_cast<std::size_t*>(closure) += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &written, 200, 200);
  cairo_t* cr = cairo_create(pdf);
  {
    auto bitmap = Bitmap::Create(2000, 1500);
    ASSERT_TRUE(bitmap);
    {
      CairoDrawContext dc(*bitmap);
      dc.Clear(MakeArgb(255, 200, 100, 50));
    }
    cairo_set_source_surface(cr, bitmap->Surface(), 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(pdf);
  EXPECT_EQ(cairo_surface_status(pdf), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(pdf);
  EXPECT_GT(written, 1000u);
}

TEST(GdiBitmap, LockSeesWhatCairoDrewBeforeIt) {
  auto bitmap = Bitmap::Create(4, 4);
  ASSERT_TRUE(bitmap);
  CairoDrawContext dc(*bitmap);
  dc.Clear(MakeArgb(255, 255, 128, 0));
  BitmapLock lock(*bitmap);
  const std::uint8_t* p = lock.Row(3) + 3 * 4;
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 128);
  EXPECT_EQ(p[2], 255);
}

TEST(GdiBitmap, MovedFromBitmapIsEmptyAndSafeToDrawOn) {
  auto bitmap = Bitmap::Create(3, 3);
  ASSERT_TRUE(bitmap);
  Bitmap moved = std::move(*bitmap);
  EXPECT_EQ(moved.Width(), 3);
  EXPECT_EQ(bitmap->Surface(), nullptr);
  EXPECT_EQ(bitmap->GetPixel(0, 0), kBlack);
  CairoDrawContext dc(*bitmap);
  dc.Clear(0xFFFFFFFF);
  dc.DrawImage(*bitmap, RectD{0, 0, 3, 3});
  BitmapLock lock(*bitmap);
  EXPECT_EQ(lock.Data(), nullptr);
}

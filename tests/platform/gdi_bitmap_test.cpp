#include <gtest/gtest.h>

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

TEST(GdiBitmap, NewBitmapIsBlackAndLockedWritesShowThroughCairo) {
  auto bitmap = Bitmap::Create(7, 5);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->GetPixel(3, 2), kBlack);
  {
    BitmapLock lock(*bitmap);
    ASSERT_NE(lock.Data(), nullptr);
    EXPECT_EQ(lock.Stride(), bitmap->Stride());
    std::uint8_t* p = lock.Row(4) + 6 * 4;  // last pixel: blue, green, red
    p[0] = 30;
    p[1] = 20;
    p[2] = 10;
  }
  EXPECT_EQ(bitmap->GetPixel(6, 4), Rgb(10, 20, 30));
  EXPECT_EQ(bitmap->GetPixel(7, 4), kBlack) << "outside the bitmap";

  // A locked write must reach later Cairo drawing: copy the bitmap into another one.
  auto target = Bitmap::Create(7, 5);
  ASSERT_TRUE(target);
  {
    CairoDrawContext dc(*target);
    dc.SetInterpolation(Interpolation::NearestNeighbor);
    dc.DrawImage(*bitmap, RectD{0, 0, 7, 5});
  }
  EXPECT_EQ(target->GetPixel(6, 4), Rgb(10, 20, 30));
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

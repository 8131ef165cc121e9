// The GL image and the blue-green-red pixel copy of a material are made when first read, for the
// texture size the material prepared its image at, with the very pixels they had when they were
// made with the image: a copy of a picture that already fits OpenGL (now the picture itself),
// else the picture stretched to a power-of-two square. A picture loaded for several materials
// in one load makes its forms once.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "core/material/ImageSave.h"
#include "core/material/PMmaterial.h"
#include "core/material/TextureLoadScope.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/UiRecorder.h"
#include "tests/core/material_test_pictures.h"

namespace {

class MaterialGLFormsTest : public ::testing::Test {
 protected:
  void TearDown() override { g_maxTextureSize = saved_; }
  int saved_ = g_maxTextureSize;
};

// The GL image as the material used to copy it when it was given its image.
RGBImage ExpectedGLImage(const RGBImage& source, int limit) {
  const int w = source.width, h = source.height;
  const int bigW = NextPowerOfTwo(w), bigH = NextPowerOfTwo(h);
  if (w == bigW && h == bigH && w <= limit && h <= limit) return source;
  RGBImage square;
  PMmaterial::ResampleImage(source, square, std::min(limit, std::max(bigW, bigH)));
  return square;
}

std::vector<unsigned char> Swapped(std::vector<unsigned char> pixels) {
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) std::swap(pixels[i], pixels[i + 2]);
  return pixels;
}

TEST_F(MaterialGLFormsTest, MadeWhenFirstReadWithThePixelsOfThePreparedSize) {
  const struct {
    int w, h, limit;
  } cases[] = {
      {256, 64, 1024},    // fits: the picture itself
      {1024, 1024, 1024}, // fits at the limit
      {300, 200, 1024},   // stretched to 512 x 512
      {2048, 2048, 1024}, // reduced to the limit
      {4096, 100, 1024},
      {64, 64, 16},
      {0, 0, 1024},       // an empty picture gives a black 1 x 1 GL image
      {3, 1, 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.limit);
    g_maxTextureSize = c.limit;
    PMmaterial m;
    const RGBImage source = tvtest::PatternPicture(c.w, c.h);
    m.SetImage(new RGBImage(source));
    // There, but not made: a model's materials hold their pictures once until drawn.
    EXPECT_TRUE(m.HasGLImage());
    EXPECT_NE(m.pixelCopy, nullptr);
    EXPECT_FALSE(m.glImage.made());
    EXPECT_FALSE(m.pixelCopy.made());
    // A later texture size (another view's set-up) does not change what this image becomes.
    g_maxTextureSize = 4;
    const RGBImage expected = ExpectedGLImage(source, c.limit);
    ASSERT_NE(m.glImage.get(), nullptr);
    EXPECT_TRUE(m.glImage.made());
    EXPECT_FALSE(m.pixelCopy.made());
    EXPECT_EQ(m.glImage->width, expected.width);
    EXPECT_EQ(m.glImage->height, expected.height);
    EXPECT_EQ(m.glImage->pixels, expected.pixels);
    const bool fits = expected.width == c.w && expected.height == c.h;
    EXPECT_EQ(m.glImage.get() == m.sourceImage.get(), fits) << "a picture that fits is not copied";
    // Read again: the same image, not made anew.
    EXPECT_EQ(m.glImage.get(), m.glImage.get());
    ASSERT_NE(m.pixelCopy.get(), nullptr);
    EXPECT_EQ(*m.pixelCopy, Swapped(expected.pixels));
  }
}

TEST_F(MaterialGLFormsTest, CopiesAndClearingMakeNothingAhead) {
  g_maxTextureSize = 1024;
  PMmaterial source;
  source.SetImage(new RGBImage(tvtest::PatternPicture(100, 60)));
  PMmaterial copy;
  copy.CopyFrom(source);
  EXPECT_FALSE(copy.glImage.made());
  EXPECT_EQ(copy.glImage->pixels, ExpectedGLImage(*copy.sourceImage, 1024).pixels);
  EXPECT_FALSE(source.glImage.made()) << "the copy made its own";

  // An image given directly is the GL image as it stands; clearing leaves none.
  auto* own = new RGBImage(tvtest::PatternPicture(4, 4));
  copy.glImage = own;
  EXPECT_TRUE(copy.glImage.made());
  EXPECT_EQ(copy.glImage.get(), own);
  copy.ClearImage();
  EXPECT_EQ(copy.glImage, nullptr);
  EXPECT_EQ(copy.pixelCopy, nullptr);
  EXPECT_FALSE(copy.HasGLImage());
}

// Materials naming one file in one load share the picture and its forms: drawing one of them
// makes the forms for all, once; a later texture size gives the next load forms of its own.
TEST_F(MaterialGLFormsTest, MaterialsOfOnePictureShareFormsMadeOnce) {
  TempFolder folder("material_gl_forms");
  ScopedUiRecorder ui;
  const RGBImage picture = tvtest::PatternPicture(300, 200);
  const std::wstring path = Utf8ToWide((folder.path() / "p.png").string());
  ASSERT_TRUE(SaveImageByExtension(picture, path));
  g_maxTextureSize = 1024;
  PMmaterial a, b, c;
  {
    TextureLoadScope scope;
    a.LoadTextureFile(path);
    b.LoadTextureFile(path);
    EXPECT_EQ(scope.filesDecoded(), 1);
  }
  ASSERT_EQ(a.sourceImage, b.sourceImage);
  EXPECT_FALSE(a.glImage.made());
  EXPECT_FALSE(b.glImage.made());
  const RGBImage* gl = a.glImage.get();
  EXPECT_TRUE(b.glImage.made());
  EXPECT_EQ(b.glImage.get(), gl);
  EXPECT_EQ(gl->pixels, ExpectedGLImage(picture, 1024).pixels);
  EXPECT_EQ(*b.pixelCopy, Swapped(gl->pixels));
  EXPECT_EQ(a.pixelCopy.get(), b.pixelCopy.get());

  g_maxTextureSize = 256;
  c.LoadTextureFile(path);
  EXPECT_EQ(c.glImage->width, 256);
  EXPECT_EQ(a.glImage->width, 512);
}

// Forms read by several threads at once (materials sharing one picture, drawn by whoever draws
// first) are made once: every reader gets the same image and the same copy.
TEST_F(MaterialGLFormsTest, ReadersAtOnceGetTheOneFormMade) {
  for (const int side : {256, 300}) {  // the picture itself, a resampled square
    SCOPED_TRACE(side);
    const SharedGLForms forms = MakeGLForms(SharedRGBImage(new RGBImage(tvtest::PatternPicture(side, side))), 1024);
    constexpr int kReaders = 8;
    std::vector<const RGBImage*> images(kReaders);
    std::vector<const std::vector<unsigned char>*> copies(kReaders);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i)
      readers.emplace_back([&, i] {
        // Half ask for the copy first, which makes the image on the way.
        if (i % 2) copies[i] = forms->PixelCopy().get();
        images[i] = forms->Image().get();
        copies[i] = forms->PixelCopy().get();
      });
    for (std::thread& t : readers) t.join();
    EXPECT_TRUE(forms->ImageMade());
    EXPECT_TRUE(forms->PixelCopyMade());
    for (int i = 0; i < kReaders; ++i) {
      EXPECT_EQ(images[i], forms->Image().get());
      EXPECT_EQ(copies[i], forms->PixelCopy().get());
    }
    EXPECT_EQ(forms->Image().get() == forms->source().get(), side == 256);
    EXPECT_EQ(*forms->PixelCopy(), Swapped(forms->Image()->pixels));
  }
}

}  // namespace

// Materials without OpenGL: colours, GL images, resampling, halving and mipmaps.

#include <gtest/gtest.h>

#include <cstring>

#include "core/material/PMmaterial.h"

namespace {

RGBImage* MakeImage(int w, int h) {
  auto* image = new RGBImage(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The size_t cast keeps the row offset from overflowing int on large sides; pixels are
      // row-major, three bytes each, so pixel (x, y) starts at byte (y * w + x) * 3.
      unsigned char* p = image->pixels.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      // Values wrap modulo 256 through the cast; for example pixel (2, 1) gets red 27, green 6 and
      // blue 10, so neighbouring pixels differ and resampling mistakes show.
      p[0] = static_cast<unsigned char>(x * 7 + y * 13);
      p[1] = static_cast<unsigned char>(x * 3);
      p[2] = static_cast<unsigned char>(y * 5 + 1);
    }
  }
  // The caller owns the new image: tests either hand it to SetImage or wrap it in a unique_ptr.
  return image;
}

// Restores g_maxTextureSize after a test changes it.
class MaterialImageTest : public ::testing::Test {
 protected:
  // Runs even after a failed assertion, so a changed limit cannot leak into later tests such as
  // the default check below.
  void TearDown() override { g_maxTextureSize = saved_; }
  // Initialised when the fixture is built, before the test body changes the global.
  int saved_ = g_maxTextureSize;
};

TEST(MaterialDefaults, NewMaterialHasTheRecordDefaults) {
  PMmaterial m;
  const float ambient[4] = {1, 1, 1, 0.8f}, emission[4] = {0, 0, 0, 0.8f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(m.ambient[i], ambient[i]);
    EXPECT_FLOAT_EQ(m.diffuse[i], ambient[i]);
    EXPECT_FLOAT_EQ(m.emission[i], emission[i]);
    EXPECT_FLOAT_EQ(m.specular[i], emission[i]);
  }
  EXPECT_FLOAT_EQ(m.shininess, 0);
  for (float c : m.baseColor) EXPECT_FLOAT_EQ(c, 1);
  EXPECT_EQ(m.sourceImage, nullptr);
  EXPECT_EQ(m.glImage, nullptr);
  for (RGBImage* level : m.mipmaps) EXPECT_EQ(level, nullptr);
  EXPECT_EQ(m.textureId, -1);
  EXPECT_EQ(m.mipmappedTextureId, -1);
  EXPECT_EQ(m.pixelCopy, nullptr);
  EXPECT_EQ(m.mipmapLevelCount, 0);
  // Holds only if every earlier test that changed the global restored it.
  EXPECT_EQ(g_maxTextureSize, 1024);
}

TEST(MaterialColours, SetColorsTakesBaseColourFromDiffuse) {
  PMmaterial m;
  // Arguments are ambient, diffuse, emission and specular as RGBA groups, then shininess;
  // baseColor takes the diffuse RGB.
  m.SetColors(0.9f, 0.8f, 0.7f, 0.5f, 0.2f, 0.4f, 0.6f, 1, 0.1f, 0.1f, 0.1f, 1, 0.3f, 0.3f, 0.3f, 1, 12);
  EXPECT_FLOAT_EQ(m.baseColor[0], 0.2f);
  EXPECT_FLOAT_EQ(m.baseColor[1], 0.4f);
  EXPECT_FLOAT_EQ(m.baseColor[2], 0.6f);
  EXPECT_FLOAT_EQ(m.ambient[0], 0.9f);
  EXPECT_FLOAT_EQ(m.specular[3], 1);
  EXPECT_FLOAT_EQ(m.shininess, 12);

  // Writes the RGB of ambient, diffuse and baseColor together.
  m.SetColor(0.5f, 0.25f, 0.125f);
  EXPECT_FLOAT_EQ(m.ambient[1], 0.25f);
  EXPECT_FLOAT_EQ(m.diffuse[2], 0.125f);
  EXPECT_FLOAT_EQ(m.baseColor[0], 0.5f);
  EXPECT_FLOAT_EQ(m.ambient[3], 0.5f);   // alphas stay
  EXPECT_FLOAT_EQ(m.emission[0], 0.1f);  // the other colours stay
}

TEST(MaterialColours, CopyFromCopiesColoursNameAndADeepImage) {
  PMmaterial source;
  source.SetColors(1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0.5f, 0.5f, 0.5f, 1, 3);
  source.name = L"布";
  source.SetImage(MakeImage(5, 3));
  source.texturePath = L"/somewhere/cloth.png";

  PMmaterial copy;
  // The copy gets its own source image with equal pixels, and a GL image rebuilt from it (5 x 3
  // gives 8 x 8). Path and texture id are not carried over.
  copy.CopyFrom(source);
  EXPECT_EQ(copy.name, L"布");
  EXPECT_FLOAT_EQ(copy.diffuse[1], 1);
  EXPECT_FLOAT_EQ(copy.shininess, 3);
  ASSERT_NE(copy.sourceImage, nullptr);
  EXPECT_NE(copy.sourceImage, source.sourceImage);
  EXPECT_EQ(copy.sourceImage->pixels, source.sourceImage->pixels);
  ASSERT_NE(copy.glImage, nullptr);
  EXPECT_EQ(copy.glImage->width, 8);
  EXPECT_TRUE(copy.texturePath.empty());
  EXPECT_EQ(copy.textureId, -1);
}

TEST(NextPowerOfTwo, Table) {
  const struct { int n, expected; } cases[] = {
      {-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {1023, 1024}, {1024, 1024}, {1025, 2048},
      {(1 << 30) - 1, 1 << 30}, {1 << 30, 1 << 30}, {(1 << 30) + 1, 1 << 30}, {0x7fffffff, 1 << 30},
  };
  // Results are capped at 1 << 30, so inputs above that, up to INT_MAX, still give 1 << 30; zero
  // and negatives give 1.
  for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c.n), c.expected) << c.n;
}

TEST_F(MaterialImageTest, GLImageSizes) {
  // Sides that are already powers of two within the limit are copied as they are; otherwise the
  // image becomes a square on the next power of two of the longer side (300 x 200 gives 512 x
  // 512), bounded by the limit and by 4096.
  const struct { int w, h, limit, glW, glH; } cases[] = {
      {256, 64, 1024, 256, 64},     // powers of two within the limit: an exact copy
      {300, 200, 1024, 512, 512},   // stretched to a square
      {2048, 2048, 1024, 1024, 1024},
      {4096, 100, 1024, 1024, 1024},
      {1, 1, 1024, 1, 1},
      {0, 0, 1024, 1, 1},           // an empty source still gives a 1 x 1 GL image
      {3, 1, 1024, 4, 4},
      {8192, 4, 16384, 4096, 4096}, // no GL image side past 4096, whatever is stored
      {64, 64, 0, 1, 1},            // a nonsense limit is taken as 1
  };
  for (const auto& c : cases) {
    g_maxTextureSize = c.limit;
    PMmaterial m;
    m.SetImage(MakeImage(c.w, c.h));
    ASSERT_NE(m.glImage, nullptr);
    EXPECT_EQ(m.glImage->width, c.glW) << c.w << "x" << c.h;
    EXPECT_EQ(m.glImage->height, c.glH) << c.w << "x" << c.h;
    EXPECT_TRUE(m.glImage->IsConsistent());
    ASSERT_NE(m.pixelCopy, nullptr);
    // The pixel copy always matches the GL image byte for byte in length.
    EXPECT_EQ(m.pixelCopy->size(), m.glImage->pixels.size());
  }
}

TEST_F(MaterialImageTest, ExactCopyAndBlueGreenRedPixelCopy) {
  PMmaterial m;
  m.SetImage(MakeImage(256, 64));
  EXPECT_EQ(m.glImage->pixels, m.sourceImage->pixels);
  ASSERT_NE(m.pixelCopy, nullptr);
  const std::vector<unsigned char>& copy = *m.pixelCopy;
  ASSERT_EQ(copy.size(), m.glImage->pixels.size());
  // The pixel copy holds each GL pixel with its first and third bytes swapped.
  for (std::size_t i = 0; i < copy.size(); i += 3) {
    ASSERT_EQ(copy[i], m.glImage->pixels[i + 2]);
    ASSERT_EQ(copy[i + 1], m.glImage->pixels[i + 1]);
    ASSERT_EQ(copy[i + 2], m.glImage->pixels[i]);
  }
}

TEST(MaterialResample, NearestNeighbourLeavesTheOuterRowsAndColumnsOut) {
  // A 4 x 4 source onto a 2 x 2 square drawn as the middle of a 4 x 4 picture: the target takes
  // source columns and rows 1 and 2.
  std::unique_ptr<RGBImage> source(MakeImage(4, 4));
  RGBImage target(7, 7);
  // The 7 x 7 target is reallocated to the 2 x 2 side given as the last argument, so its previous
  // size does not matter.
  PMmaterial::ResampleImage(*source, target, 2);
  ASSERT_EQ(target.width, 2);
  ASSERT_EQ(target.height, 2);
  ASSERT_TRUE(target.IsConsistent());
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      const unsigned char* t = target.pixels.data() + (y * 2 + x) * 3;
      const unsigned char* s = source->pixels.data() + ((y + 1) * 4 + (x + 1)) * 3;
      EXPECT_EQ(0, std::memcmp(t, s, 3)) << x << "," << y;
    }
  }
}

TEST(MaterialResample, SourceWithoutMatchingBufferGivesBlackNotAnOverrun) {
  RGBImage broken;
  broken.width = 100;
  broken.height = 100;
  // The sides announce 100 * 100 * 3 bytes; the call must not read past the 30 that exist.
  broken.pixels.assign(30, 200);  // far fewer bytes than the sides announce
  RGBImage target;
  PMmaterial::ResampleImage(broken, target, 4);
  // 4 * 4 pixels * 3 bytes = 48, all left zero.
  ASSERT_EQ(target.pixels.size(), 48u);
  for (unsigned char b : target.pixels) EXPECT_EQ(b, 0);
}

TEST(HalveRGBImage, MeanOfEachTwoByTwoBlockTruncated) {
  RGBImage source(2, 2);
  const unsigned char values[12] = {1, 10, 255, 2, 10, 255, 3, 10, 255, 4, 11, 254};
  std::memcpy(source.pixels.data(), values, 12);
  RGBImage target;
  HalveRGBImage(source, target);
  ASSERT_EQ(target.width, 1);
  ASSERT_EQ(target.height, 1);
  ASSERT_EQ(target.pixels.size(), 3u);
  // (1 + 2 + 3 + 4) / 4 = 2.5, truncated to 2.
  EXPECT_EQ(target.pixels[0], 2);    // 10 / 4
  EXPECT_EQ(target.pixels[1], 10);   // 41 / 4
  EXPECT_EQ(target.pixels[2], 254);  // 1019 / 4
}

TEST(HalveRGBImage, ThinImagesGiveAnEmptySideWithoutBuffer) {
  const struct { int w, h, halfW, halfH; } cases[] = {{1, 8, 0, 4}, {8, 1, 4, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    std::unique_ptr<RGBImage> source(MakeImage(c.w, c.h));
    // The 3 x 3 target shows that its old pixels are dropped rather than kept.
    RGBImage target(3, 3);
    HalveRGBImage(*source, target);
    EXPECT_EQ(target.width, c.halfW);
    EXPECT_EQ(target.height, c.halfH);
    // A side of 0 leaves no buffer even when the other side is non-zero, as with 1 x 8 giving 0 x
    // 4.
    EXPECT_TRUE(target.pixels.empty());
  }
}

TEST(HalveRGBImage, OddSidesStayInsideTheSource) {
  std::unique_ptr<RGBImage> source(MakeImage(5, 3));
  // Source and target may be the same image.
  HalveRGBImage(*source, *source);  // also in place
  // 5 x 3 halves to 2 x 1: the odd last column and row are dropped, so no 2 x 2 block reads past
  // the source.
  EXPECT_EQ(source->width, 2);
  EXPECT_EQ(source->height, 1);
  EXPECT_TRUE(source->IsConsistent());
}

TEST_F(MaterialImageTest, MipmapSizes) {
  struct Level { int w, h; };
  const struct {
    int w, h;
    int count;
    std::vector<Level> levels;
  } cases[] = {
      // Each side of level 0 is its own next power of two, no square of the longer side.
      {300, 200, 7, {{512, 256}, {256, 128}, {128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}}},
      // Long strips stay strips, and no side passes the GL texture cap.
      {9000, 8, 3, {{4096, 8}, {2048, 4}, {1024, 2}, {512, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {40000, 16, 4, {{4096, 16}, {2048, 8}, {1024, 4}, {512, 2}, {256, 1}, {0, 0}, {0, 0}, {0, 0}}},
      {16384, 2, 0, {{4096, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {256, 64, 5, {{128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {0, 0}, {0, 0}}},
      {1, 1, 0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {2048, 2048, 7, {{1024, 1024}, {512, 512}, {256, 256}, {128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}}},
  };
  for (const auto& c : cases) {
    PMmaterial m;
    m.SetImage(MakeImage(c.w, c.h));
    m.BuildMipmaps();
    EXPECT_EQ(m.mipmapLevelCount, c.count) << c.w << "x" << c.h;
    // Every one of the kMipmapLevels slots is allocated, even when its level is 0 x 0, and each
    // table row must list at least that many levels.
    for (int i = 0; i < kMipmapLevels; ++i) {
      ASSERT_NE(m.mipmaps[i], nullptr);
      EXPECT_EQ(m.mipmaps[i]->width, c.levels[i].w) << c.w << "x" << c.h << " level " << i;
      EXPECT_EQ(m.mipmaps[i]->height, c.levels[i].h) << c.w << "x" << c.h << " level " << i;
      EXPECT_TRUE(m.mipmaps[i]->IsConsistent());
    }
  }
}

TEST_F(MaterialImageTest, MipmapLevelZeroIsNotLimitedByTheTextureSize) {
  g_maxTextureSize = 64;
  PMmaterial m;
  m.SetImage(MakeImage(300, 10));
  m.BuildMipmaps();
  // The 64 limit bounds only the GL image.
  EXPECT_EQ(m.glImage->width, 64);
  // 300 rounds up to 512 and 10 rounds up to 16.
  EXPECT_EQ(m.mipmaps[0]->width, 512);
  EXPECT_EQ(m.mipmaps[0]->height, 16);
}

TEST_F(MaterialImageTest, MipmapCountDescribesTheNewImageAfterAChange) {
  PMmaterial m;
  m.SetImage(MakeImage(300, 200));
  m.BuildMipmaps();
  ASSERT_EQ(m.mipmapLevelCount, 7);
  // Replacing the image frees the old levels at once; the count is recomputed only by the next
  // BuildMipmaps.
  m.SetImage(MakeImage(1, 1));
  for (RGBImage* level : m.mipmaps) EXPECT_EQ(level, nullptr);
  m.BuildMipmaps();
  EXPECT_EQ(m.mipmapLevelCount, 0);
}

TEST(MaterialImage, ClearImageKeepsNameAndColours) {
  PMmaterial m;
  m.name = L"wood";
  m.SetColor(0.1f, 0.2f, 0.3f);
  m.SetImage(MakeImage(4, 4));
  m.BuildMipmaps();
  m.texturePath = L"/x/wood.png";
  // Drops every image, the pixel copy and the path, but not the name or the colours.
  m.ClearImage();
  EXPECT_EQ(m.sourceImage, nullptr);
  EXPECT_EQ(m.glImage, nullptr);
  for (RGBImage* level : m.mipmaps) EXPECT_EQ(level, nullptr);
  EXPECT_EQ(m.pixelCopy, nullptr);
  EXPECT_TRUE(m.texturePath.empty());
  EXPECT_EQ(m.name, L"wood");
  EXPECT_FLOAT_EQ(m.baseColor[2], 0.3f);
  // A null image builds no GL image.
  m.SetImage(nullptr);
  EXPECT_EQ(m.glImage, nullptr);
}

TEST(MaterialImage, MaxTextureSizeFromTheDriverIsCapped) {
  // A plain TEST without the fixture, so the global is saved and restored by hand.
  const int saved = g_maxTextureSize;
  // Reported sizes are kept between 64 and 4096: 16384 becomes 4096 and 16 becomes 64.
  const struct { int reported, stored; } cases[] = {{16384, 4096}, {4096, 4096}, {2048, 2048}, {16, 64}};
  for (const auto& c : cases) {
    SetMaxTextureSize(c.reported);
    EXPECT_EQ(g_maxTextureSize, c.stored) << c.reported;
  }
  g_maxTextureSize = 1024;
  // A report of 0 leaves the stored value as it was.
  SetMaxTextureSize(0);  // nothing usable reported: kept
  EXPECT_EQ(g_maxTextureSize, 1024);
  g_maxTextureSize = saved;
}

}  // namespace

// Pictures kept smaller than they are stored: the size they are kept at, their rows written
// straight into it by every decoder (PNG through libpng, TGA, the kinds gdk-pixbuf decodes),
// and hostile pictures, which are reduced or refused without being held whole.

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/material/ImageDecode.h"
#include "core/material/ImageReduction.h"
#include "core/material/ImageSave.h"
#include "core/material/PMmaterial.h"
#include "core/material/TgaImage.h"
#include "material_test_pictures.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/UiRecorder.h"

namespace {

std::wstring W(const std::filesystem::path& p) { return Utf8ToWide(p.string()); }

std::wstring WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
  return W(p);
}

// A picture in which every pixel differs from its neighbours.
RGBImage Source(int w, int h) {
  RGBImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = image.pixels.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      p[0] = static_cast<unsigned char>(x * 7 + y);
      p[1] = static_cast<unsigned char>(y * 13 + x * 3);
      p[2] = static_cast<unsigned char>((x ^ y) * 5);
    }
  return image;
}

// What a picture kept at kw x kh takes from `source`: nearest neighbour on a reduced side, one
// to one on a side that keeps its length.
RGBImage Kept(const RGBImage& source, int kw, int kh) {
  RGBImage out(kw, kh);
  for (int y = 0; y < kh; ++y) {
    const int sy = kh == source.height ? y : NearestSourceIndex(y, kh, source.height);
    for (int x = 0; x < kw; ++x) {
      const int sx = kw == source.width ? x : NearestSourceIndex(x, kw, source.width);
      const unsigned char* p = source.pixels.data() + (static_cast<std::size_t>(sy) * source.width + sx) * 3;
      std::copy(p, p + 3, out.pixels.data() + (static_cast<std::size_t>(y) * kw + x) * 3);
    }
  }
  return out;
}

// Limits small enough for pictures of a few hundred pixels to be reduced.
ImageSizeLimits Small(int maxSide, std::int64_t maxPixels, std::int64_t maxWhole = 1 << 30) {
  ImageSizeLimits limits;
  limits.maxSide = maxSide;
  limits.maxPixels = maxPixels;
  limits.maxWholeDecodePixels = maxWhole;
  return limits;
}

TEST(KeptImageSize, Table) {
  const struct { int w, h, keptW, keptH; bool reduced; } cases[] = {
      {20000, 20000, 8000, 8000, true},  // 400 million pixels: 64 million kept
      {8000, 8000, 8000, 8000, false},   // exactly at the bound
      {16000, 4000, 16000, 4000, false},
      {16001, 4000, 16000, 3999, true},  // just above it: the proportions kept, never above
      {60000, 30000, 11313, 5656, true}, // first 50000 x 25000 on the side rule, then the pixels
      {60000, 2, 50000, 1, true},        // the side rule alone
      {100000, 640, 50000, 320, true},
      {640, 480, 640, 480, false},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(KeptImageSize(c.w, c.h, ImageSizeLimits{}, w, h), c.reduced) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.keptW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.keptH) << c.w << "x" << c.h;
    EXPECT_LE(static_cast<std::int64_t>(w) * h, kMaxDecodedImagePixels);
  }
}

// The rows of a picture handed over whole, or in the pieces of every n-th pixel that an
// interlaced picture comes in (in pass order, not row order), or right to left, give the same
// kept picture.
TEST(ReducingRowSink, PiecesRowsAndDirectionsGiveTheSamePicture) {
  const RGBImage source = Source(29, 19);
  const struct { int kw, kh; } sizes[] = {{29, 19}, {11, 7}, {29, 5}, {3, 19}, {1, 1}};
  for (const auto& size : sizes) {
    const RGBImage expected = Kept(source, size.kw, size.kh);
    const int w = source.width, h = source.height;
    auto row = [&](int y) { return source.pixels.data() + static_cast<std::size_t>(y) * w * 3; };

    ReducingRowSink whole;
    ASSERT_TRUE(whole.Begin(w, h, size.kw, size.kh));
    for (int y = h - 1; y >= 0; --y) whole.Row(y, row(y), 0, 1, w, 3);
    EXPECT_EQ(whole.image().pixels, expected.pixels) << size.kw << "x" << size.kh << " whole rows";

    // Adam7: (first column, column step, first row, row step) of each pass.
    const int passes[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                              {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    ReducingRowSink pieces;
    ASSERT_TRUE(pieces.Begin(w, h, size.kw, size.kh));
    std::vector<unsigned char> piece;
    for (const auto& pass : passes) {
      for (int y = pass[2]; y < h; y += pass[3]) {
        piece.clear();
        for (int x = pass[0]; x < w; x += pass[1]) piece.insert(piece.end(), row(y) + 3 * x, row(y) + 3 * x + 3);
        pieces.Row(y, piece.data(), pass[0], pass[1], static_cast<int>(piece.size() / 3), 3);
      }
    }
    EXPECT_EQ(pieces.image().pixels, expected.pixels) << size.kw << "x" << size.kh << " pieces";

    // Right to left, four bytes a pixel, blue first.
    ReducingRowSink reversed;
    ASSERT_TRUE(reversed.Begin(w, h, size.kw, size.kh));
    for (int y = 0; y < h; ++y) {
      piece.clear();
      for (int x = w - 1; x >= 0; --x) piece.insert(piece.end(), {row(y)[3 * x + 2], row(y)[3 * x + 1], row(y)[3 * x], 99});
      reversed.Row(y, piece.data(), w - 1, -1, w, 4, 2, 1, 0);
    }
    EXPECT_EQ(reversed.image().pixels, expected.pixels) << size.kw << "x" << size.kh << " right to left";
  }
}

// ---------------------------------------------------------------------------------------
// PNG pictures of every colour kind, written with libpng.

enum class PngKind { Rgb, RgbAlpha, Rgb16, Grey, GreyAlpha, Palette };

struct PngCase {
  const char* name;
  PngKind kind;
};

// The picture a PNG of `kind` stores for `source` (reduced to what that kind can hold), and
// the red-green-blue picture it decodes to.
struct EncodedPng {
  std::string bytes;
  RGBImage decoded;
};

void WriteToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

EncodedPng EncodePng(PngKind kind, int w, int h, bool interlaced) {
  EncodedPng out;
  RGBImage rgb = Source(w, h);
  int colourType = PNG_COLOR_TYPE_RGB, bitDepth = 8, channels = 3;
  switch (kind) {
    case PngKind::Rgb: break;
    case PngKind::RgbAlpha: colourType = PNG_COLOR_TYPE_RGB_ALPHA; channels = 4; break;
    case PngKind::Rgb16: bitDepth = 16; break;
    case PngKind::Grey: colourType = PNG_COLOR_TYPE_GRAY; channels = 1; break;
    case PngKind::GreyAlpha: colourType = PNG_COLOR_TYPE_GRAY_ALPHA; channels = 2; break;
    case PngKind::Palette: colourType = PNG_COLOR_TYPE_PALETTE; channels = 1; break;
  }
  std::vector<png_color> palette;
  for (int i = 0; i < 16; ++i)
    palette.push_back({static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 9), static_cast<png_byte>(i * i)});
  const int bytesPerSample = bitDepth / 8;
  std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = rgb.pixels.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      std::vector<png_byte> samples;
      if (kind == PngKind::Grey || kind == PngKind::GreyAlpha) {
        p[1] = p[2] = p[0];  // grey pictures decode to equal channels
        samples.push_back(p[0]);
      } else if (kind == PngKind::Palette) {
        const int index = (x + 3 * y) % 16;
        p[0] = palette[index].red;
        p[1] = palette[index].green;
        p[2] = palette[index].blue;
        samples.push_back(static_cast<png_byte>(index));
      } else {
        samples.insert(samples.end(), {p[0], p[1], p[2]});
      }
      if (kind == PngKind::RgbAlpha || kind == PngKind::GreyAlpha) samples.push_back(static_cast<png_byte>(x * y));
      for (png_byte s : samples) {
        rows[static_cast<std::size_t>(y)].push_back(s);
        if (bytesPerSample == 2) rows[static_cast<std::size_t>(y)].push_back(static_cast<png_byte>(s ^ 0x5A));
      }
    }
  }
  (void)channels;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out.bytes, WriteToString, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), bitDepth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (kind == PngKind::Palette) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  out.decoded = std::move(rgb);
  return out;
}

TEST(PngDecode, EveryKindInterlacedOrNotWholeAndReduced) {
  const PngCase cases[] = {{"rgb", PngKind::Rgb},           {"rgb+alpha", PngKind::RgbAlpha},
                           {"rgb 16 bits", PngKind::Rgb16}, {"grey", PngKind::Grey},
                           {"grey+alpha", PngKind::GreyAlpha}, {"palette", PngKind::Palette}};
  const struct { ImageSizeLimits limits; int keptW, keptH; } sizes[] = {
      {ImageSizeLimits{}, 37, 23},   // kept whole
      {Small(20, 1 << 20), 20, 12},  // the side rule
      {Small(1000, 100), 12, 7},     // the pixel rule
  };
  TempFolder folder("tv-png-");
  for (const PngCase& c : cases) {
    for (bool interlaced : {false, true}) {
      const EncodedPng png = EncodePng(c.kind, 37, 23, interlaced);
      const std::wstring path = WriteFile(folder.path() / "p.png", png.bytes);
      for (const auto& size : sizes) {
        const std::string what = std::string(c.name) + (interlaced ? " interlaced " : " ") +
                                 std::to_string(size.keptW) + "x" + std::to_string(size.keptH);
        const ImageDecodeResult r = DecodeImageFile(path, size.limits);
        ASSERT_EQ(r.status, ImageDecodeStatus::Decoded) << what;
        EXPECT_EQ(r.reduced, size.keptW != 37) << what;
        EXPECT_EQ(r.originalWidth, 37) << what;
        EXPECT_EQ(r.keptWidth, size.keptW) << what;
        ASSERT_EQ(r.image.width, size.keptW) << what;
        ASSERT_EQ(r.image.height, size.keptH) << what;
        EXPECT_EQ(r.image.pixels, Kept(png.decoded, size.keptW, size.keptH).pixels) << what;
      }
    }
  }
}

TEST(PngDecode, DamagedFilesAreNotDecoded) {
  TempFolder folder("tv-png-");
  const std::string good = EncodePng(PngKind::Rgb, 37, 23, false).bytes;
  std::string badCrc = good;
  badCrc[30] = static_cast<char>(badCrc[30] ^ 1);  // inside IHDR: its check value no longer fits
  const struct { const char* name; std::string bytes; } cases[] = {
      {"empty", ""},
      {"signature only", good.substr(0, 8)},
      {"cut in the rows", good.substr(0, good.size() / 2)},
      {"header damaged", badCrc},
      {"not a PNG", "GIF89a and so on"},
  };
  for (const auto& c : cases) {
    const ImageDecodeResult r = DecodeImageFile(WriteFile(folder.path() / "d.png", c.bytes));
    EXPECT_EQ(r.status, ImageDecodeStatus::NotDecodable) << c.name;
    EXPECT_TRUE(r.image.pixels.empty()) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// TGA pictures and the kinds gdk-pixbuf decodes, reduced.

std::vector<unsigned char> TgaFile(const RGBImage& rgb, int bits, unsigned char descriptor) {
  const int w = rgb.width, h = rgb.height;
  std::vector<unsigned char> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  b.insert(b.end(), {static_cast<unsigned char>(w & 0xFF), static_cast<unsigned char>(w >> 8),
                     static_cast<unsigned char>(h & 0xFF), static_cast<unsigned char>(h >> 8),
                     static_cast<unsigned char>(bits), descriptor});
  const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
  for (int r = 0; r < h; ++r) {
    const int y = topDown ? r : h - 1 - r;
    for (int i = 0; i < w; ++i) {
      const int x = rightToLeft ? w - 1 - i : i;
      const unsigned char* p = rgb.pixels.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      b.insert(b.end(), {p[2], p[1], p[0]});
      if (bits == 32) b.push_back(static_cast<unsigned char>(x + y));
    }
  }
  return b;
}

TEST(TgaDecode, ReducedRowByRowInEveryOrientation) {
  TempFolder folder("tv-tga-");
  const RGBImage source = Source(41, 17);
  const struct { int bits; unsigned char descriptor; } files[] = {{24, 0}, {32, 0x20}, {24, 0x10}, {32, 0x30}};
  const struct { ImageSizeLimits limits; int keptW, keptH; } sizes[] = {
      {ImageSizeLimits{}, 41, 17}, {Small(30, 1 << 20), 30, 12}, {Small(1000, 50), 10, 4}};
  for (const auto& f : files) {
    const std::vector<unsigned char> bytes = TgaFile(source, f.bits, f.descriptor);
    const std::wstring path = WriteFile(folder.path() / "t.tga", std::string(bytes.begin(), bytes.end()));
    for (const auto& size : sizes) {
      const std::string what = std::to_string(f.bits) + " bits, descriptor " + std::to_string(f.descriptor) + ", " +
                               std::to_string(size.keptW) + "x" + std::to_string(size.keptH);
      const TgaDecodeResult r = DecodeTgaFile(path, size.limits);
      ASSERT_TRUE(r.decoded) << what;
      EXPECT_EQ(r.reduced, size.keptW != 41) << what;
      ASSERT_EQ(r.image.width, size.keptW) << what;
      ASSERT_EQ(r.image.height, size.keptH) << what;
      EXPECT_EQ(r.image.pixels, Kept(source, size.keptW, size.keptH).pixels) << what;
    }
  }
}

TEST(PixbufDecode, WholeDecodesAreReducedOrRefused) {
  TempFolder folder("tv-bmp-");
  const RGBImage source = Source(41, 17);
  const std::wstring bmp = W(folder.path() / "b.bmp");
  ASSERT_TRUE(SaveImageByExtension(source, bmp));
  // Within the bound of whole decodes: decoded whole, then reduced.
  const ImageDecodeResult reduced = DecodeImageFile(bmp, Small(1000, 100, 41 * 17));
  ASSERT_EQ(reduced.status, ImageDecodeStatus::Decoded);
  EXPECT_TRUE(reduced.reduced);
  ASSERT_EQ(reduced.image.width, 15);
  ASSERT_EQ(reduced.image.height, 6);
  EXPECT_EQ(reduced.image.pixels, Kept(source, 15, 6).pixels);
  // Beyond it: refused before anything is decoded.
  const ImageDecodeResult refused = DecodeImageFile(bmp, Small(1000, 100, 41 * 17 - 1));
  EXPECT_EQ(refused.status, ImageDecodeStatus::TooLarge);
  EXPECT_TRUE(refused.image.pixels.empty());
}

// JPEG pictures are decoded at a half, quarter or eighth of their size, the largest step that
// still gives the size kept; where that decode would be too large, the next step is kept.
TEST(PixbufDecode, JpegIsDecodedAtAFractionOfItsSize) {
  TempFolder folder("tv-jpeg-");
  RGBImage grey(100, 60);
  std::fill(grey.pixels.begin(), grey.pixels.end(), 128);
  const std::wstring jpeg = W(folder.path() / "j.jpeg");
  ASSERT_TRUE(SaveImageByExtension(grey, jpeg));
  const struct { ImageSizeLimits limits; int keptW, keptH; } cases[] = {
      {ImageSizeLimits{}, 100, 60},
      {Small(1000, 1000, 2000), 40, 24},  // decoded at 50 x 30, then reduced
      {Small(1000, 1000, 1499), 25, 15},  // 50 x 30 would be too large: 25 x 15 kept
      {Small(1000, 375, 1 << 20), 25, 15},  // decoded straight at the size kept
      {Small(40, 1 << 20, 1 << 20), 40, 24},
  };
  for (const auto& c : cases) {
    const ImageDecodeResult r = DecodeImageFile(jpeg, c.limits);
    ASSERT_EQ(r.status, ImageDecodeStatus::Decoded) << c.keptW;
    EXPECT_EQ(r.image.width, c.keptW);
    EXPECT_EQ(r.image.height, c.keptH);
    EXPECT_EQ(r.keptWidth, c.keptW);
    ASSERT_FALSE(r.image.pixels.empty());
    EXPECT_NEAR(r.image.pixels[r.image.pixels.size() / 2], 128, 3) << c.keptW;
  }
}

// ---------------------------------------------------------------------------------------
// Hostile pictures through the material, with the limits of the program. Each is reduced or
// refused without the picture ever being held whole (the benchmark measures the memory), and
// leaves nothing in the temporary folder.

std::string PngHeaderOnly(std::uint32_t w, std::uint32_t h, const std::string& idat) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  tvtest::AppendBigEndian32(header, w);
  tvtest::AppendBigEndian32(header, h);
  header += std::string("\x08\x02\x00\x00\x00", 5);
  tvtest::AppendPngChunk(out, "IHDR", header);
  tvtest::AppendPngChunk(out, "IDAT", idat);
  tvtest::AppendPngChunk(out, "IEND", "");
  return out;
}

std::string BmpHeaderOnly(std::int32_t w, std::int32_t h) {
  std::string b = "BM";
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  };
  auto put16 = [&](std::uint16_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
  };
  put32(54 + 16);  // file size: the headers and a few bytes
  put32(0);
  put32(54);       // pixels start
  put32(40);       // info header
  put32(static_cast<std::uint32_t>(w));
  put32(static_cast<std::uint32_t>(h));
  put16(1);
  put16(24);
  put32(0);        // no compression
  put32(0);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  return b + std::string(16, '\x7f');
}

struct HostilePicture {
  const char* name;
  std::string bytes;
  int sourceWidth;   // -1: the material keeps no source image
  int sourceHeight;
  const wchar_t* message;  // null: none
};

TEST(HostilePictures, ReducedOrRefused) {
  std::string longTga(18, '\0');
  longTga[2] = 2;
  longTga[12] = static_cast<char>(60000 & 0xFF);
  longTga[13] = static_cast<char>(60000 >> 8);
  longTga[14] = 1;
  longTga[16] = 24;
  longTga += std::string(60000 * 3, '\x40');
  std::string hugeTga = longTga.substr(0, 18);
  hugeTga[14] = hugeTga[15] = static_cast<char>(0xFF);  // 60000 x 65535 announced, one row there
  hugeTga += std::string(60000 * 3, '\x40');
  const HostilePicture cases[] = {
      {"one colour 20000 x 20000.png", tvtest::OneColourPng(20000, 20000, 200, 100, 50), 8000, 8000,
       L"画像が大きすぎます。\n8000ピクセル四方に収まるようにダウンサンプリングします。"},
      {"100000 x 100000 announced.png", PngHeaderOnly(100000, 100000, tvtest::RepeatedRowsZlib(std::string(3, '\0'), 1)), -1,
       -1, L"Error: Gdiplus Bitmap from file"},
      {"30000 x 30000 cut short.png", PngHeaderOnly(30000, 30000, tvtest::RepeatedRowsZlib(std::string(90001, '\0'), 3)), 0,
       0, nullptr},
      {"30000 x 30000 announced.bmp", BmpHeaderOnly(30000, 30000), -1, -1, L"Error: Gdiplus Bitmap from file"},
      {"60000 x 1.tga", longTga, 50000, 1,
       L"画像が大きすぎます。\n50000ピクセル四方に収まるようにダウンサンプリングします。"},
      {"60000 x 65535 announced.tga", hugeTga, -1, -1, nullptr},
  };
  for (const HostilePicture& c : cases) {
    TempFolder fixtures("tv-hostile-");
    TempFolder temp("tv-hostile-tmp-");
    const char* previousTmp = std::getenv("TMPDIR");
    const std::string savedTmp = previousTmp ? previousTmp : "";
    setenv("TMPDIR", temp.path().c_str(), 1);
    const std::wstring path = WriteFile(fixtures.path() / c.name, c.bytes);
    ScopedUiRecorder ui;
    PMmaterial m;
    m.LoadTextureFile(path);
    if (previousTmp) setenv("TMPDIR", savedTmp.c_str(), 1); else unsetenv("TMPDIR");

    if (c.sourceWidth < 0) {
      EXPECT_EQ(m.sourceImage, nullptr) << c.name;
    } else {
      ASSERT_NE(m.sourceImage, nullptr) << c.name;
      EXPECT_EQ(m.sourceImage->width, c.sourceWidth) << c.name;
      EXPECT_EQ(m.sourceImage->height, c.sourceHeight) << c.name;
      EXPECT_TRUE(m.sourceImage->IsConsistent()) << c.name;
    }
    const std::vector<std::wstring> texts = ui->texts();
    if (c.message) {
      ASSERT_EQ(texts.size(), 1u) << c.name;
      EXPECT_EQ(texts[0], c.message) << c.name;
    } else {
      EXPECT_TRUE(texts.empty()) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << c.name;
  }
}

TEST(HostilePictures, ReducedPictureKeepsItsColours) {
  TempFolder fixtures("tv-hostile-");
  const std::wstring path = WriteFile(fixtures.path() / "big.png", tvtest::OneColourPng(20000, 20000, 200, 100, 50));
  ScopedUiRecorder ui;
  PMmaterial m;
  m.LoadTextureFile(path);
  ASSERT_NE(m.sourceImage, nullptr);
  ASSERT_EQ(m.sourceImage->pixels.size(), 8000u * 8000u * 3u);
  for (std::size_t i : {std::size_t{0}, m.sourceImage->pixels.size() / 6 * 3, m.sourceImage->pixels.size() - 3}) {
    EXPECT_EQ(m.sourceImage->pixels[i], 200) << i;
    EXPECT_EQ(m.sourceImage->pixels[i + 1], 100) << i;
    EXPECT_EQ(m.sourceImage->pixels[i + 2], 50) << i;
  }
  ASSERT_NE(m.glImage, nullptr);
  EXPECT_EQ(m.glImage->width, std::min(g_maxTextureSize, kMaxTextureSizeCap));
  EXPECT_EQ(m.texturePath, path);
}

}  // namespace

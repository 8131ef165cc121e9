// Pictures kept smaller than they are stored: the size they are kept at, their rows written
// straight into it, ordinary textures up to 16384 x 8192 kept exactly, and hostile pictures,
// which are reduced, or refused from their header before anything is decoded.

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/material/ImageDecode.h"
#include "core/material/ImageReduction.h"
#include "core/material/ImageSave.h"
#include "core/material/PMmaterial.h"
#include "core/material/RegularFile.h"
#include "core/material/TgaImage.h"
#include "material_test_pictures.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/UiRecorder.h"

namespace {

std::wstring W(const std::filesystem::path& p) { return Utf8ToWide(p.string()); }

using tvtest::WritePictureFile;

using Rgbx = std::array<int, 3>;

// A JPEG of one colour (200, 100, 50).
std::string FlatJpeg(int w, int h) {
  return tvtest::EncodeJpegRows(w, h, false, 2, [w](int, unsigned char* row) {
    for (unsigned char* p = row; p < row + 3 * static_cast<std::size_t>(w); p += 3) p[0] = 200, p[1] = 100, p[2] = 50;
  });
}

// A 24-bit TGA of one colour (200, 100, 50).
std::string FlatTga(int w, int h) {
  std::string b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  b += {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8), static_cast<char>(h & 0xFF), static_cast<char>(h >> 8), 24, 0};
  for (long i = 0; i < static_cast<long>(w) * h; ++i) b += {50, 100, static_cast<char>(200)};
  return b;
}

TEST(KeptImageSize, Table) {
  const struct { int w, h, keptW, keptH; bool reduced; } cases[] = {
      // Ordinary textures, up to the 8K sheet, are kept whole.
      {8192, 8192, 8192, 8192, false},
      {16384, 8192, 16384, 8192, false},    // exactly at the bound
      {8192, 16384, 8192, 16384, false},
      {12000, 11000, 12000, 11000, false},
      {10000, 7000, 10000, 7000, false},
      {9921, 7016, 9921, 7016, false},      // an A3 sheet at 600 dpi
      {640, 480, 640, 480, false},
      // Larger ones: the proportions kept, never above the bound.
      {16385, 8192, 16384, 8191, true},
      {20000, 20000, 11585, 11585, true},   // 400 million pixels
      {60000, 30000, 16384, 8192, true},    // first 50000 x 25000 on the side rule, then the pixels
      // The side rule alone.
      {60000, 2, 50000, 1, true},
      {100000, 640, 50000, 320, true},
      {1000000, 8000, 50000, 400, true},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(KeptImageSize(c.w, c.h, ImageSizeLimits{}, w, h), c.reduced) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.keptW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.keptH) << c.w << "x" << c.h;
    EXPECT_LE(static_cast<std::int64_t>(w) * h, kMaxDecodedImagePixels);
  }
  EXPECT_EQ(kMaxDecodedImagePixels, 134217728);
}

// The rows of a picture handed over whole, or in the pieces of every n-th pixel that an
// interlaced picture comes in (in pass order, not row order), or right to left, give the same
// kept picture.
TEST(ReducingRowSink, PiecesRowsAndDirectionsGiveTheSamePicture) {
  const RGBImage source = tvtest::PatternPicture(29, 19);
  const struct { int kw, kh; } sizes[] = {{29, 19}, {11, 7}, {29, 5}, {3, 19}, {1, 1}};
  for (const auto& size : sizes) {
    const RGBImage expected = tvtest::KeptPixels(source, size.kw, size.kh);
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
  RGBImage rgb = tvtest::PatternPicture(w, h);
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
      {tvtest::SmallLimits(20, 1 << 20), 20, 12},  // the side rule
      {tvtest::SmallLimits(1000, 100), 12, 7},     // the pixel rule
  };
  TempFolder folder("tv-png-");
  for (const PngCase& c : cases) {
    for (bool interlaced : {false, true}) {
      const EncodedPng png = EncodePng(c.kind, 37, 23, interlaced);
      const std::wstring path = WritePictureFile(folder.path() / "p.png", png.bytes);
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
        EXPECT_EQ(r.image.pixels, tvtest::KeptPixels(png.decoded, size.keptW, size.keptH).pixels) << what;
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
    const ImageDecodeResult r = DecodeImageFile(WritePictureFile(folder.path() / "d.png", c.bytes));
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

// TGA pictures are only reduced for their pixels: the side rule does not apply to them.
TEST(TgaDecode, ReducedRowByRowInEveryOrientation) {
  TempFolder folder("tv-tga-");
  const RGBImage source = tvtest::PatternPicture(41, 17);
  const struct { int bits; unsigned char descriptor; } files[] = {{24, 0}, {32, 0x20}, {24, 0x10}, {32, 0x30}};
  const struct { ImageSizeLimits limits; int keptW, keptH; } sizes[] = {
      {ImageSizeLimits{}, 41, 17}, {tvtest::SmallLimits(30, 1 << 20), 41, 17}, {tvtest::SmallLimits(1000, 50), 10, 4}};
  for (const auto& f : files) {
    const std::vector<unsigned char> bytes = TgaFile(source, f.bits, f.descriptor);
    const std::wstring path = WritePictureFile(folder.path() / "t.tga", std::string(bytes.begin(), bytes.end()));
    for (const auto& size : sizes) {
      const std::string what = std::to_string(f.bits) + " bits, descriptor " + std::to_string(f.descriptor) + ", " +
                               std::to_string(size.keptW) + "x" + std::to_string(size.keptH);
      const ImageDecodeResult r = DecodeImageFile(path, size.limits);
      ASSERT_EQ(r.status, ImageDecodeStatus::Decoded) << what;
      EXPECT_EQ(r.reduced, size.keptW != 41) << what;
      ASSERT_EQ(r.image.width, size.keptW) << what;
      ASSERT_EQ(r.image.height, size.keptH) << what;
      EXPECT_EQ(r.image.pixels, tvtest::KeptPixels(source, size.keptW, size.keptH).pixels) << what;
    }
  }
}

// A picture larger than the pixels kept is read while it is reduced, or refused from its
// header when reading it would go through too many bytes.
TEST(BmpDecode, ReducedWhileReadOrRefusedForItsCost) {
  TempFolder folder("tv-bmp-");
  const RGBImage source = tvtest::PatternPicture(41, 17);
  const std::wstring bmp = W(folder.path() / "b.bmp");
  ASSERT_TRUE(SaveImageByExtension(source, bmp));
  ImageSizeLimits limits = tvtest::SmallLimits(1000, 100);
  const ImageDecodeResult reduced = DecodeImageFile(bmp, limits);
  ASSERT_EQ(reduced.status, ImageDecodeStatus::Decoded);
  EXPECT_TRUE(reduced.reduced);
  ASSERT_EQ(reduced.image.width, 15);
  ASSERT_EQ(reduced.image.height, 6);
  EXPECT_EQ(reduced.image.pixels, tvtest::KeptPixels(source, 15, 6).pixels);
  EXPECT_EQ(reduced.rowsDecoded, 6);  // only the rows kept are read
  // Six rows of 124 bytes, each counted as at least kRowCostBytes more.
  limits.maxSourceBytes = 6 * (124 + kRowCostBytes) - 1;
  const ImageDecodeResult refused = DecodeImageFile(bmp, limits);
  EXPECT_EQ(refused.status, ImageDecodeStatus::TooLarge);
  EXPECT_EQ(refused.rowsDecoded, 0);
  EXPECT_TRUE(refused.image.pixels.empty());
  // Within the pixels kept the cost counts too: all 17 rows are read then.
  limits.maxPixels = 41 * 17;
  EXPECT_EQ(DecodeImageFile(bmp, limits).status, ImageDecodeStatus::TooLarge);
  limits.maxSourceBytes = 17 * (124 + kRowCostBytes);
  EXPECT_EQ(DecodeImageFile(bmp, limits).status, ImageDecodeStatus::Decoded);
}

// The approval is asked with the pixels kept, from the header, before anything is decoded.
TEST(PictureApproval, AskedWithThePixelsKeptBeforeDecoding) {
  TempFolder folder("tv-approve-");
  const RGBImage source = tvtest::PatternPicture(41, 17);
  for (const char* name : {"a.png", "a.bmp", "a.tiff", "a.jpg"}) {
    const std::wstring path = W(folder.path() / name);
    ASSERT_TRUE(SaveImageByExtension(source, path)) << name;
    for (bool approve : {true, false}) {
      std::vector<std::int64_t> asked;
      ImageDecodeOptions options;
      options.limits = tvtest::SmallLimits(1000, 100);
      options.approve = [&](const PicturePlan& plan) {
        asked.push_back(plan.KeptPixels());
        return approve;
      };
      RegularFile file;
      ASSERT_TRUE(file.Open(path));
      const ImageDecodeResult r = DecodePictureFile(file, PictureKindOfFile(path, file), options);
      ASSERT_EQ(asked.size(), 1u) << name;
      EXPECT_EQ(asked[0], 15 * 6) << name;
      EXPECT_EQ(r.status, approve ? ImageDecodeStatus::Decoded : ImageDecodeStatus::Refused) << name;
      EXPECT_EQ(r.rowsDecoded == 0, !approve) << name;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Ordinary textures up to the 8K sheet, through the material as an importer loads them: kept
// exactly, pixel for pixel, with no message.

struct Ordinary {
  const char* name;
  std::string bytes;
  int width, height;
  // The colour of pixel (x, y) as stored.
  std::function<Rgbx(int, int)> colour;
  int tolerance;  // JPEG colours are near, not equal
};

TEST(OrdinaryPictures, KeptWholeWithoutMessage) {
  const std::vector<tvtest::Rgb> twoColours = {{0, 0, 0}, {200, 100, 50}};
  tvtest::GifFrame few;
  few.width = 10000, few.height = 7000, few.minimum = 2;
  few.indices = {1, 1, 1, 1, 1};
  auto pattern = [](int x, int) { return Rgbx{static_cast<unsigned char>(x * 7), static_cast<unsigned char>(x * 13), static_cast<unsigned char>(x * 31)}; };
  auto flat = [](int, int) { return Rgbx{200, 100, 50}; };
  const Ordinary cases[] = {
      {"8192 x 8192.png", tvtest::ColumnPatternPng(8192, 8192), 8192, 8192, pattern, 0},
      {"16384 x 8192.png", tvtest::ColumnPatternPng(16384, 8192), 16384, 8192, pattern, 0},
      {"10000 x 7000.png", tvtest::ColumnPatternPng(10000, 7000), 10000, 7000, pattern, 0},
      // Every 1000th row from the bottom starts with 765 pixels of the second colour.
      {"12000 x 11000 run-length.bmp", tvtest::BmpFile(12000, 11000, 8, 1, twoColours, tvtest::SparseRle8(11000, 1000, 3)),
       12000, 11000,
       [](int x, int y) { return (11000 - 1 - y) % 1000 == 0 && x < 765 ? Rgbx{200, 100, 50} : Rgbx{0, 0, 0}; }, 0},
      {"10000 x 7000.gif", tvtest::GifFile(10000, 7000, twoColours, few), 10000, 7000,
       [](int x, int y) { return y == 0 && x < 5 ? Rgbx{200, 100, 50} : Rgbx{0, 0, 0}; }, 0},
      {"16384 x 8192 deflate.tif", tvtest::OneColourDeflateTiff(16384, 8192, 200, 100, 50), 16384, 8192, flat, 0},
      {"16384 x 8192.jpg", FlatJpeg(16384, 8192), 16384, 8192, flat, 3},
      {"60000 x 2.tga", FlatTga(60000, 2), 60000, 2, flat, 0},  // no side rule for TGA
  };
  for (const Ordinary& c : cases) {
    TempFolder folder("tv-ordinary-");
    const std::wstring path = WritePictureFile(folder.path() / c.name, c.bytes);
    ScopedUiRecorder ui;
    PMmaterial m;
    m.LoadTextureFile(path);
    ASSERT_NE(m.sourceImage, nullptr) << c.name;
    const RGBImage& image = *m.sourceImage;
    ASSERT_EQ(image.width, c.width) << c.name;
    ASSERT_EQ(image.height, c.height) << c.name;
    ASSERT_TRUE(image.IsConsistent()) << c.name;
    EXPECT_TRUE(ui->texts().empty()) << c.name;
    // Whole rows at the top, the bottom and a stored row of the second colour, and a column.
    std::vector<std::pair<int, int>> points;
    for (int y : {0, c.height / 2, c.height - 1, c.height - 1001})
      for (int x = 0; x < c.width; x += 1 + c.width / 4096) points.push_back({x, std::clamp(y, 0, c.height - 1)});
    for (int y = 0; y < c.height; y += 1 + c.height / 512) points.push_back({c.width - 1, y});
    int wrong = 0;
    for (const auto& [x, y] : points) {
      const unsigned char* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 3;
      const Rgbx e = c.colour(x, y);
      for (int k = 0; k < 3; ++k) wrong += std::abs(p[k] - e[k]) > c.tolerance;
    }
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// Hostile pictures through the material, with the limits of the program: kept within the
// pixels, reduced, or refused from their header (nothing decoded), and nothing left in the
// temporary folder. The benchmark measures their time and memory.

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
  return tvtest::BmpFile(w, h, 24, 0, {}, std::string(16, '\x7f'));
}

struct HostilePicture {
  const char* name;
  std::string bytes;
  int sourceWidth;   // -1: the material keeps no source image (0: an empty one)
  int sourceHeight;
  const wchar_t* message;  // null: none
  bool refusedFromHeader;  // decoding is refused, or given up, before any row is decoded
  std::int64_t maxRows;    // the rows decoding may go through at most
};

void ExpectHostile(const HostilePicture& c) {
  TempFolder fixtures("tv-hostile-");
  TempFolder temp("tv-hostile-tmp-");
  const char* previousTmp = std::getenv("TMPDIR");
  const std::string savedTmp = previousTmp ? previousTmp : "";
  setenv("TMPDIR", temp.path().c_str(), 1);
  const std::wstring path = WritePictureFile(fixtures.path() / c.name, c.bytes);
  // A picture kept whole from a few bytes is decoded once, for what the decoding went through
  // (its hundreds of megabytes are allocated once); the others go through a material, as an
  // importer loads them.
  const bool keptFromFewBytes = !c.refusedFromHeader && c.maxRows <= 200;
  if (keptFromFewBytes) {
    const ImageDecodeResult r = DecodeImageFile(path);
    ASSERT_EQ(r.status, ImageDecodeStatus::Decoded) << c.name;
    EXPECT_EQ(r.image.width, c.sourceWidth) << c.name;
    EXPECT_EQ(r.image.height, c.sourceHeight) << c.name;
    EXPECT_EQ(r.reduced, c.message != nullptr) << c.name;
    EXPECT_LE(r.rowsDecoded, c.maxRows) << c.name;
  } else {
    ScopedUiRecorder ui;
    PMmaterial m;
    m.LoadTextureFile(path);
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
  }
  if (previousTmp) setenv("TMPDIR", savedTmp.c_str(), 1); else unsetenv("TMPDIR");
  EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << c.name;
  // What decoding went through: a refusal from the header decodes nothing.
  if (c.refusedFromHeader) {
    const ImageDecodeResult r = DecodeImageFile(path);
    EXPECT_LE(r.rowsDecoded, c.maxRows) << c.name;
    EXPECT_NE(r.status, ImageDecodeStatus::Decoded) << c.name;
  }
}

const wchar_t* const kReducedTo11585 = L"画像が大きすぎます。\n11585ピクセル四方に収まるようにダウンサンプリングします。";
const wchar_t* const kNoBitmap = L"Error: Gdiplus Bitmap from file";

// Pictures refused from their header: nothing of them is decoded.
TEST(HostilePictures, RefusedFromTheirHeader) {
  const std::string hugeTga = tvtest::TgaAnnouncing(60000, 65535, 60000 * 3);  // one row there
  tvtest::GifFrame widest;
  widest.width = widest.height = 65535;
  widest.minimum = 2;
  widest.indices = {1, 1, 1, 1, 1};
  const HostilePicture cases[] = {
      {"100000 x 100000 announced.png", PngHeaderOnly(100000, 100000, tvtest::RepeatedRowsZlib(std::string(3, '\0'), 1)), -1, -1,
       kNoBitmap, true, 0},
      {"30000 x 30000 cut short.png", PngHeaderOnly(30000, 30000, tvtest::RepeatedRowsZlib(std::string(90001, '\0'), 3)), -1, -1,
       kNoBitmap, true, 0},
      {"1 x 600000000 one bit.png", tvtest::RepeatedRowPng(1, 600000000, 1, 0, std::string(2, '\0'), 1), -1, -1, kNoBitmap, true, 0},
      {"30000 x 30000 announced.bmp", BmpHeaderOnly(30000, 30000), 0, 0, nullptr, true, 0},
      {"65535 x 65535 announced.gif", tvtest::GifFile(65535, 65535, {{0, 0, 0}, {9, 9, 9}}, widest), -1, -1, kNoBitmap, true, 0},
      // Its coefficients alone would take 1.2 GB.
      {"20000 x 20000 progressive in 256 KB.jpg",
       tvtest::JpegPadded(tvtest::JpegAnnouncing(tvtest::SmallPatternJpeg(true), 20000, 20000), 256 << 10), -1, -1, kNoBitmap, true, 0},
      // Too short for a bit a block: its data stops short for certain.
      {"20000 x 20000 progressive in 1 KB.jpg", tvtest::JpegAnnouncing(tvtest::SmallPatternJpeg(true), 20000, 20000), 0, 0, nullptr,
       true, 0},
      {"16384 x 8192 progressive in 1 KB.jpg", tvtest::JpegAnnouncing(tvtest::SmallPatternJpeg(true), 16384, 8192), 0, 0, nullptr,
       true, 0},
      {"60000 x 65535 announced.tga", hugeTga, -1, -1, nullptr, true, 0},
  };
  for (const HostilePicture& c : cases) ExpectHostile(c);
}

// Pictures within the pixels kept that announce more than their few bytes hold: kept whole
// (as an ordinary picture of that size is), with only what their bytes say decoded.
TEST(HostilePictures, KeptWholeFromAFewBytes) {
  const std::string longTga = tvtest::TgaAnnouncing(60000, 1, 60000 * 3);
  tvtest::GifFrame huge;
  huge.width = huge.height = 11000;
  huge.minimum = 2;
  huge.indices = {1, 1, 1, 1, 1};
  const HostilePicture cases[] = {
      {"11000 x 11000 run-length.bmp", tvtest::BmpFile(11000, 11000, 8, 1, {{0, 0, 0}, {9, 9, 9}}, tvtest::SparseRle8(200, 50, 3)),
       11000, 11000, nullptr, false, 200},
      {"11000 x 11000 in 40 bytes.gif", tvtest::GifFile(11000, 11000, {{0, 0, 0}, {9, 9, 9}}, huge), 11000, 11000, nullptr, false, 1},
      {"60000 x 1.tga", longTga, 60000, 1, nullptr, false, 1},
  };
  for (const HostilePicture& c : cases) ExpectHostile(c);
}

// A JPEG announcing 20,000 x 20,000 pixels whose data stops after a few blocks is given up as
// soon as its data stops, not decoded to the end; one too short to hold a bit a block is not
// even begun.
TEST(HostilePictures, JpegOfAFewBlocksGivenUp) {
  ExpectHostile({"20000 x 20000 baseline in 256 KB.jpg",
                 tvtest::JpegPadded(tvtest::JpegAnnouncing(tvtest::SmallPatternJpeg(false), 20000, 20000), 256 << 10), 0, 0,
                 nullptr, true, 40});
  ExpectHostile({"20000 x 20000 baseline in 1 KB.jpg", tvtest::JpegAnnouncing(tvtest::SmallPatternJpeg(false), 20000, 20000), 0,
                 0, nullptr, true, 0});
}

// Pictures larger than the pixels kept whose every row is there: reduced while decoded. Each
// inflates a gigabyte or more of rows.
TEST(HostilePictures, OneColourPngReducedWhileDecoded) {
  ExpectHostile({"one colour 20000 x 20000.png", tvtest::OneColourPng(20000, 20000, 200, 100, 50), 11585, 11585, kReducedTo11585,
                 false, 20000});
}

TEST(HostilePictures, OneBitPngReducedWhileDecoded) {
  const std::string oneBitRow = std::string(1, '\0') + std::string(125000, '\xAA');  // 1,000,000 pixels, every other one white
  ExpectHostile({"one bit 1000000 x 8000.png", tvtest::RepeatedRowPng(1000000, 8000, 1, 0, oneBitRow, 8000), 50000, 400,
                 L"画像が大きすぎます。\n50000ピクセル四方に収まるようにダウンサンプリングします。", false, 8000});
}

TEST(HostilePictures, DeflateTiffReducedWhileDecoded) {
  ExpectHostile({"20000 x 20000 deflate.tif", tvtest::OneColourDeflateTiff(20000, 20000, 200, 100, 50), 11585, 11585,
                 kReducedTo11585, false, 20000});
}

TEST(HostilePictures, ReducedPictureKeepsItsColours) {
  TempFolder fixtures("tv-hostile-");
  const std::wstring path = WritePictureFile(fixtures.path() / "big.png", tvtest::OneColourPng(20000, 20000, 200, 100, 50));
  ScopedUiRecorder ui;
  PMmaterial m;
  m.LoadTextureFile(path);
  ASSERT_NE(m.sourceImage, nullptr);
  ASSERT_EQ(m.sourceImage->pixels.size(), 11585u * 11585u * 3u);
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

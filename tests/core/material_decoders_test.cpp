// The picture decoders, kind by kind: every colour kind and layout of PNG, BMP, GIF, TIFF and
// JPEG gives the pixels gdk-pixbuf (the decoder they replace) gives for the same file, whole,
// and reduced row by row to what the size kept takes of them.

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "core/material/ImageDecode.h"
#include "core/material/ImageReduction.h"
#include "material_pixbuf.h"
#include "material_test_pictures.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"

namespace {

using tvtest::Rgb;

using tvtest::ReadWholeFile;
using tvtest::WritePictureFile;

using tvtest::PixbufDecode;

// One picture file for the comparison, with the gdk-pixbuf loader type that decodes the reference
// for it.
struct Fixture {
  std::string name;   // with the extension that picks the decoder
  // The whole file, byte for byte, as it is written to disk.
  std::string bytes;
  const char* pixbufType;
};

// Every fixture decodes whole to gdk-pixbuf's pixels, and reduced (by the side rule and by the
// pixel rule) to what the size kept takes of them.
void ExpectSameAsPixbuf(const std::vector<Fixture>& fixtures) {
  // DecodeImageFile reads from a path, so each fixture is written into this folder first.
  TempFolder folder("tv-decoders-");
  for (const Fixture& f : fixtures) {
    // A width of 0 means gdk-pixbuf could not load the bytes, and with no reference there is
    // nothing to compare.
    const RGBImage expected = PixbufDecode(f.bytes, f.pixbufType);
    ASSERT_GT(expected.width, 0) << f.name << ": gdk-pixbuf does not decode the fixture";
    // The file name carries the extension that the decoder is chosen by.
    const std::wstring path = WritePictureFile(folder.path() / f.name, f.bytes);
    const int w = expected.width, h = expected.height;
    int sideW = 0, sideH = 0, pixelsW = 0, pixelsH = 0;
    // Side rule: the longer side may be two thirds of the picture's, e.g. 37 x 23 gives 37 * 2 / 3
    // = 24. The pixel limit of 2 to the 40 never binds, and max keeps the limit at least 1 for
    // tiny pictures.
    const ImageSizeLimits bySide = tvtest::SmallLimits(std::max(1, std::max(w, h) * 2 / 3), std::int64_t{1} << 40);
    // Pixel rule: a third of the pixels, e.g. 37 * 23 / 3 = 283, with a side limit too large to
    // bind.
    const ImageSizeLimits byPixels = tvtest::SmallLimits(1 << 20, std::max<std::int64_t>(1, static_cast<std::int64_t>(w) * h / 3));
    // The expected kept sizes come from KeptImageSize itself, so the test checks that the decoder
    // follows the same rule, not fixed numbers.
    KeptImageSize(w, h, bySide, sideW, sideH);
    KeptImageSize(w, h, byPixels, pixelsW, pixelsH);
    // Default limits keep the picture whole; the other two entries reduce it by each rule.
    const struct { ImageSizeLimits limits; int kw, kh; } sizes[] = {{ImageSizeLimits{}, w, h}, {bySide, sideW, sideH}, {byPixels, pixelsW, pixelsH}};
    for (const auto& size : sizes) {
      const std::string what = f.name + " kept at " + std::to_string(size.kw) + "x" + std::to_string(size.kh);
      const ImageDecodeResult r = DecodeImageFile(path, size.limits);
      ASSERT_EQ(r.status, ImageDecodeStatus::Decoded) << what;
      EXPECT_EQ(r.originalWidth, w) << what;
      EXPECT_EQ(r.originalHeight, h) << what;
      // The reduced flag must be set exactly when the kept size differs from the original.
      EXPECT_EQ(r.reduced, size.kw != w || size.kh != h) << what;
      ASSERT_EQ(r.image.width, size.kw) << what;
      ASSERT_EQ(r.image.height, size.kh) << what;
      // A JPEG reduced by the pixel rule is decoded at a smaller scale: its pixels are its
      // decoder's, not a selection of the whole picture's.
      if (f.pixbufType == std::string("jpeg") && size.kw * size.kh < w * h / 2) continue;
      // The reduced picture must equal the pixels KeptPixels takes from gdk-pixbuf's whole
      // picture, so any change in how rows and columns are chosen shows up here.
      EXPECT_EQ(r.image.pixels, tvtest::KeptPixels(expected, size.kw, size.kh).pixels) << what;
    }
  }
}

// ---------------------------------------------------------------------------------------
// PNG

void WriteToString(png_structp png, png_bytep data, png_size_t length) {
  // libpng write callback: the io pointer is the std::string being built, and each chunk libpng
  // hands over is appended to it.
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// A PNG of w x h pixels whose sample s of pixel (x, y) is sample(x, y, s).
std::string EncodePng(int w, int h, int bitDepth, int colourType, bool interlaced,
                      const std::function<unsigned(int, int, int)>& sample) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Output goes to memory through WriteToString instead of to a file; no flush callback is given.
  png_set_write_fn(png, &out, WriteToString, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), bitDepth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    // Fewer entries than the indices reach: the indices past them are black.
    for (int i = 0; i < (1 << bitDepth) - 1; ++i)
      palette.push_back({static_cast<png_byte>(i * 16 + 3), static_cast<png_byte>(255 - i * 9), static_cast<png_byte>(i * i)});
    // The palette has one entry fewer than the indices can address: depth 2 allows 4 indices but
    // gets 3 entries, and depth 1 gets only one.
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  // Samples per pixel; palette and grey pixels have one.
  const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  // Row length is rounded up to whole bytes: 37 one-bit grey pixels take (37 + 7) / 8 = 5 bytes,
  // and 37 sixteen-bit RGB pixels take 222.
  const std::size_t rowBytes = (static_cast<std::size_t>(w) * channels * bitDepth + 7) / 8;
  std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(h), std::vector<png_byte>(rowBytes, 0));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int s = 0; s < channels; ++s) {
        // Each sample is masked to the bit depth, so the sample function may return any value.
        const unsigned v = sample(x, y, s) & ((1u << bitDepth) - 1u);
        const std::size_t index = static_cast<std::size_t>(x) * channels + s;
        auto& row = rows[static_cast<std::size_t>(y)];
        // Sixteen-bit samples are stored most significant byte first, as PNG requires.
        if (bitDepth == 16) {
          row[2 * index] = static_cast<png_byte>(v >> 8);
          row[2 * index + 1] = static_cast<png_byte>(v & 0xFF);
        } else if (bitDepth == 8) {
          row[index] = static_cast<png_byte>(v);
        } else {
          // Samples under 8 bits are packed from the top of each byte: at depth 2, sample index 5
          // starts at bit 10, so it goes into byte 1 shifted left by 8 - 2 - 2 = 4.
          const std::size_t bit = index * bitDepth;
          row[bit / 8] |= static_cast<png_byte>(v << (8 - bitDepth - bit % 8));
        }
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  // png_write_png with the identity transform writes these rows exactly as they are packed.
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  // Frees both libpng structures; the encoded bytes are already in out.
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(PictureDecoders, PngOfEveryKindAndDepth) {
  const struct { const char* name; int depth, type; } kinds[] = {
      {"rgb8", 8, PNG_COLOR_TYPE_RGB},          {"rgb16", 16, PNG_COLOR_TYPE_RGB},
      {"rgba8", 8, PNG_COLOR_TYPE_RGB_ALPHA},   {"rgba16", 16, PNG_COLOR_TYPE_RGB_ALPHA},
      {"grey1", 1, PNG_COLOR_TYPE_GRAY},        {"grey2", 2, PNG_COLOR_TYPE_GRAY},
      {"grey4", 4, PNG_COLOR_TYPE_GRAY},        {"grey8", 8, PNG_COLOR_TYPE_GRAY},
      {"grey16", 16, PNG_COLOR_TYPE_GRAY},      {"greyalpha8", 8, PNG_COLOR_TYPE_GRAY_ALPHA},
      {"greyalpha16", 16, PNG_COLOR_TYPE_GRAY_ALPHA}, {"palette1", 1, PNG_COLOR_TYPE_PALETTE},
      {"palette2", 2, PNG_COLOR_TYPE_PALETTE},  {"palette4", 4, PNG_COLOR_TYPE_PALETTE},
      {"palette8", 8, PNG_COLOR_TYPE_PALETTE},
  };
  std::vector<Fixture> fixtures;
  // Fifteen kinds, each plain and Adam7-interlaced, give 30 files of 37 x 23, a width that fits
  // neither byte boundaries nor the 8-pixel interlace grid.
  for (const auto& k : kinds) {
    for (bool interlaced : {false, true}) {
      const std::string bytes = EncodePng(37, 23, k.depth, k.type, interlaced, [](int x, int y, int s) {
        // A fixed mix of x, y and the sample number, which EncodePng masks to each depth.
        return static_cast<unsigned>(x * 7919 + y * 104729 + s * 31337 + x * y);
      });
      fixtures.push_back({std::string(k.name) + (interlaced ? "-adam7" : "") + ".png", bytes, "png"});
    }
  }
  ExpectSameAsPixbuf(fixtures);
}

// ---------------------------------------------------------------------------------------
// BMP

std::string BmpRows(int w, int h, int bits, const std::function<std::uint32_t(int, int)>& value) {
  // BMP rows are padded to a multiple of 4 bytes: 29 four-bit pixels are 116 bits, rounded up to
  // 16 bytes.
  const std::size_t rowBytes = (static_cast<std::size_t>(w) * bits + 31) / 32 * 4;
  std::string data;
  // Rows are emitted in the order given; the sign of the file's height decides whether the first
  // one is the bottom row or the top row.
  for (int r = 0; r < h; ++r) {
    std::string row(rowBytes, '\0');
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = value(x, r);
      if (bits < 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * bits;
        // Pixels under 8 bits are packed from the top bit of each byte and masked to their width.
        row[bit / 8] = static_cast<char>(row[bit / 8] | ((v & ((1u << bits) - 1)) << (8 - bits - bit % 8)));
      } else {
        // Wider pixels are written least significant byte first, as BMP stores them. Eight-bit
        // pixels keep the low byte of the hash, which can index past a 200-entry palette.
        for (int b = 0; b < bits / 8; ++b) row[static_cast<std::size_t>(x) * (bits / 8) + b] = static_cast<char>(v >> (8 * b));
      }
    }
    data += row;
  }
  return data;
}

TEST(PictureDecoders, BmpOfEveryKind) {
  std::vector<Rgb> palette;
  for (int i = 0; i < 200; ++i) palette.push_back({static_cast<unsigned char>(i * 3), static_cast<unsigned char>(255 - i), static_cast<unsigned char>(i * 7)});
  // Takes the first n entries of the shared palette, so palettes of different sizes agree on their
  // colours.
  const auto small = [&](std::size_t n) { return std::vector<Rgb>(palette.begin(), palette.begin() + n); };
  // A fixed mix of x and y, so neighbouring pixels get unrelated values.
  auto hash = [](int x, int y) { return static_cast<std::uint32_t>(x * 2654435761u ^ y * 40503u ^ (x + y) * 97u); };
  const int w = 29, h = 17;
  // Run-length data: runs, rows ended early, a move, literal pixels (odd and even counts).
  std::string rle8, rle4;
  for (int r = 0; r < h; ++r) {
    rle8 += {static_cast<char>(3 + r % 5), static_cast<char>(r * 11 % 220)};          // a run (index past the palette too)
    rle8 += {'\0', '\x03', static_cast<char>(r), static_cast<char>(r + 1), static_cast<char>(r + 2), '\0'};  // 3 literal, padded
    rle8 += {'\0', '\x04', '\x05', '\x06', '\x07', '\x08'};                              // 4 literal
    if (r == 5) rle8 += {'\0', '\x02', '\x03', '\x02'};                                  // move 3 right, 2 up
    rle8 += std::string("\0\0", 2);
    rle4 += {static_cast<char>(5 + r % 4), static_cast<char>(0x1F & (r * 3))};
    rle4 += {'\0', '\x05', '\x12', '\x34', '\x50', '\0'};                               // 5 literal in 3 bytes, padded
    rle4 += std::string("\0\0", 2);
  }
  // The end-of-picture escape follows the last row.
  rle8 += std::string("\0\1", 2);
  rle4 += std::string("\0\1", 2);
  const std::vector<std::uint32_t> masks565 = {0xF800, 0x07E0, 0x001F};
  const std::vector<std::uint32_t> masks32 = {0x00FF0000, 0x0000FF00, 0x000000FF};
  const std::vector<std::uint32_t> masksOdd = {0x3FF00000, 0x000FFC00, 0x000003FF};  // 10 bits each
  // The fourth BmpFile argument is the BMP compression code: 0 plain, 1 eight-bit run length, 2
  // four-bit run length, 3 bit fields with the masks given. The top-down file passes a negative
  // height with the same rows, so its first row is the top row.
  const std::vector<Fixture> fixtures = {
      {"bits1.bmp", tvtest::BmpFile(w, h, 1, 0, small(2), BmpRows(w, h, 1, hash)), "bmp"},
      {"bits4.bmp", tvtest::BmpFile(w, h, 4, 0, small(12), BmpRows(w, h, 4, hash)), "bmp"},
      {"bits8.bmp", tvtest::BmpFile(w, h, 8, 0, small(200), BmpRows(w, h, 8, hash)), "bmp"},
      {"bits16.bmp", tvtest::BmpFile(w, h, 16, 0, {}, BmpRows(w, h, 16, hash)), "bmp"},
      {"bits16-565.bmp", tvtest::BmpFile(w, h, 16, 3, {}, BmpRows(w, h, 16, hash), masks565), "bmp"},
      {"bits24.bmp", tvtest::BmpFile(w, h, 24, 0, {}, BmpRows(w, h, 24, hash)), "bmp"},
      {"bits24-topdown.bmp", tvtest::BmpFile(w, -h, 24, 0, {}, BmpRows(w, h, 24, hash)), "bmp"},
      {"bits32.bmp", tvtest::BmpFile(w, h, 32, 0, {}, BmpRows(w, h, 32, hash)), "bmp"},
      {"bits32-masks.bmp", tvtest::BmpFile(w, h, 32, 3, {}, BmpRows(w, h, 32, hash), masks32), "bmp"},
      {"bits32-10bit-masks.bmp", tvtest::BmpFile(w, h, 32, 3, {}, BmpRows(w, h, 32, hash), masksOdd), "bmp"},
      {"rle8.bmp", tvtest::BmpFile(w, h, 8, 1, small(200), rle8), "bmp"},
      {"rle4.bmp", tvtest::BmpFile(w, h, 4, 2, small(16), rle4), "bmp"},
  };
  ExpectSameAsPixbuf(fixtures);
}

// Hand-checked: channel widening, indices past the palette, pixels a run-length picture skips.
TEST(PictureDecoders, BmpColoursByHand) {
  TempFolder folder("tv-bmp-");
  // Each case gives the expected RGB bytes, three per pixel, top row first.
  const struct { const char* name; std::string bytes; std::vector<unsigned char> rgb; } cases[] = {
      {"555", tvtest::BmpFile(2, 1, 16, 0, {}, std::string("\xFF\x7F\x20\x7C", 4)), {255, 255, 255, 255, 8, 0}},
      {"565", tvtest::BmpFile(2, 1, 16, 3, {}, std::string("\xFF\xFF\x21\xF8", 4), {0xF800, 0x07E0, 0x001F}), {255, 255, 255, 255, 4, 8}},
      {"index past the palette", tvtest::BmpFile(3, 1, 8, 0, {{10, 20, 30}}, std::string("\0\x01\x05\0", 4)), {10, 20, 30, 0, 0, 0, 0, 0, 0}},
      // 4 x 2: bottom row two pixels of entry 1, then a move to the top row's last pixel.
      {"skipped by a move", tvtest::BmpFile(4, 2, 8, 1, {{0, 0, 0}, {200, 100, 50}, {0, 255, 0}}, std::string("\x02\x01\x00\x02\x01\x01\x01\x02\x00\x01", 10)),
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 200, 100, 50, 200, 100, 50, 0, 0, 0, 0, 0, 0}},
  };
  // Every case overwrites the same file name.
  for (const auto& c : cases) {
    const ImageDecodeResult r = DecodeImageFile(WritePictureFile(folder.path() / "c.bmp", c.bytes));
    ASSERT_EQ(r.status, ImageDecodeStatus::Decoded) << c.name;
    EXPECT_EQ(r.image.pixels, c.rgb) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// GIF

std::vector<Rgb> GifColours(int n) {
  std::vector<Rgb> c;
  // None of the first 256 entries is black, which the early-end check below counts on.
  for (int i = 0; i < n; ++i) c.push_back({static_cast<unsigned char>(i * 5), static_cast<unsigned char>(i * 11), static_cast<unsigned char>(255 - i)});
  return c;
}

tvtest::GifFrame Frame(int left, int top, int w, int h, int colours, bool interlaced, unsigned seed) {
  tvtest::GifFrame f;
  f.left = left, f.top = top, f.width = w, f.height = h, f.interlaced = interlaced;
  int bits = 1;
  while ((1 << bits) < colours) ++bits;
  // The minimum code size is the number of bits needed to index the colours, e.g. 6 for 64, but
  // never under 2.
  f.minimum = std::max(2, bits);
  std::vector<int> rows;
  // Rows are listed in the order the file carries them: interlaced frames in four passes starting
  // at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2, plain frames in a single pass from the top.
  for (int pass : {0, 1, 2, 3}) {
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    if (!interlaced && pass > 0) break;
    for (int y = interlaced ? start[pass] : 0; y < h; y += interlaced ? step[pass] : 1) rows.push_back(y);
  }
  // Indices are appended in that row order, so they are encoded the way an interlaced file stores
  // them.
  for (int y : rows)
    for (int x = 0; x < w; ++x) {
      // Runs of repeated values as well as noise, so that long codes are made too.
      const unsigned v = (x / 5 + y / 3) % 2 ? (x * 31 + y * 17 + seed) : (y + seed);
      f.indices.push_back(static_cast<unsigned char>(v % static_cast<unsigned>(colours)));
    }
  return f;
}

TEST(PictureDecoders, GifFirstFrameOnItsScreen) {
  tvtest::GifFrame transparent = Frame(0, 0, 31, 19, 4, false, 1);
  transparent.transparent = 2;
  tvtest::GifFrame local = Frame(0, 0, 31, 19, 64, false, 3);
  local.localColours = GifColours(64);
  // The reversed 64-entry local table differs from the four-entry global one, so colours taken
  // from the wrong table would not match gdk-pixbuf.
  std::reverse(local.localColours.begin(), local.localColours.end());
  // The last frames sit inside a 40 x 30 screen, and run past a 20 x 15 screen's right and bottom
  // edges (12 + 20 > 20 and 9 + 11 > 15).
  const std::vector<Fixture> fixtures = {
      {"plain.gif", tvtest::GifFile(31, 19, GifColours(4), Frame(0, 0, 31, 19, 4, false, 0)), "gif"},
      {"interlaced.gif", tvtest::GifFile(31, 19, GifColours(16), Frame(0, 0, 31, 19, 16, true, 7)), "gif"},
      {"transparent.gif", tvtest::GifFile(31, 19, GifColours(4), transparent), "gif"},
      {"local colours.gif", tvtest::GifFile(31, 19, GifColours(4), local), "gif"},
      {"frame inside its screen.gif", tvtest::GifFile(40, 30, GifColours(8), Frame(5, 7, 20, 11, 8, false, 2)), "gif"},
      {"frame past its screen.gif", tvtest::GifFile(20, 15, GifColours(8), Frame(12, 9, 20, 11, 8, true, 4)), "gif"},
      // 256 colours over 160 x 120: the codes grow to 12 bits and the table fills.
      {"full table.gif", tvtest::GifFile(160, 120, GifColours(256), Frame(0, 0, 160, 120, 256, false, 9)), "gif"},
  };
  ExpectSameAsPixbuf(fixtures);

  // Codes that end before the frame is full, inside row 17: as gdk-pixbuf, every pixel decoded
  // stays, the row the end falls in up to its last pixel, and the rest is black. Of 4-bit and of
  // 8-bit codes (where index 255 can be a pixel).
  TempFolder folder("tv-gif-early-");
  // The frame has 40 x 30 = 1200 pixels; 700 / 40 = 17.5 puts the end halfway along row 17.
  for (int colours : {16, 256}) {
    tvtest::GifFrame cut = Frame(0, 0, 40, 30, colours, false, 5);
    cut.indices.resize(700);  // the end code comes after 700 of 1200 pixels
    const std::string bytes = tvtest::GifFile(40, 30, GifColours(colours), cut);
    const RGBImage expected = PixbufDecode(bytes, "gif");
    ASSERT_EQ(expected.width, 40);
    const ImageDecodeResult r = DecodeImageFile(WritePictureFile(folder.path() / "early.gif", bytes));
    ASSERT_EQ(r.status, ImageDecodeStatus::Decoded) << colours;
    EXPECT_EQ(r.image.width, 40) << colours;
    EXPECT_EQ(r.image.pixels, expected.pixels) << colours;
    // No colour of the fixture is black: the pixels up to the end are coloured, the others black.
    const auto blackPixels = [&](std::size_t from, std::size_t to) {
      std::size_t n = 0;
      // The loop stops at the end of the pixel buffer, so a short image is never read past.
      for (std::size_t i = from; i < to && 3 * i + 2 < r.image.pixels.size(); ++i)
        n += r.image.pixels[3 * i] == 0 && r.image.pixels[3 * i + 1] == 0 && r.image.pixels[3 * i + 2] == 0;
      return n;
    };
    EXPECT_EQ(blackPixels(0, 700), 0u) << colours;
    // The 1200 - 700 = 500 pixels after the end must all be black.
    EXPECT_EQ(blackPixels(700, 1200), 500u) << colours;
  }
}

TEST(PictureDecoders, GifCutShortIsNotDecodable) {
  TempFolder folder("tv-gif-");
  const std::string whole = tvtest::GifFile(31, 19, GifColours(16), Frame(0, 0, 31, 19, 16, false, 0));
  // The last GifFile argument, false, leaves the trailer out.
  const std::string noTrailer = tvtest::GifFile(31, 19, GifColours(16), Frame(0, 0, 31, 19, 16, false, 0), false);
  // Cutting 20 bytes from the end lands inside the frame's codes; 9 bytes end inside the header;
  // the third case changes the six-byte signature to one that is not accepted.
  const struct { const char* name; std::string bytes; ImageDecodeStatus status; } cases[] = {
      {"cut inside the codes", whole.substr(0, whole.size() - 20), ImageDecodeStatus::NotDecodable},
      {"cut inside the header", whole.substr(0, 9), ImageDecodeStatus::NotDecodable},
      {"not a GIF", "GIF80a" + whole.substr(6), ImageDecodeStatus::NotDecodable},
      // The first frame is complete: what follows it does not matter.
      {"no trailer", noTrailer, ImageDecodeStatus::Decoded},
  };
  for (const auto& c : cases) {
    const ImageDecodeResult r = DecodeImageFile(WritePictureFile(folder.path() / "g.gif", c.bytes));
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// TIFF, written with libtiff.

struct TiffFixture {
  const char* name;
  // TIFF photometric interpretation: RGB, grey with black or white at zero, or palette.
  std::uint16_t photometric;
  // Bits per sample; the kinds below use 1, 2, 4, 8 and 16.
  std::uint16_t bits;
  std::uint16_t samples;
  // The defaults let a kind give only name, photometric, bits and samples; later fields are filled
  // in declaration order.
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint32_t rowsPerStrip = 4;  // 0: tiles of 16 x 16
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  int alpha = -1;                  // the extra sample's kind, if any
};

// Writes the picture with libtiff to p and returns the file's bytes. The caller reuses p for every
// kind, since the bytes are taken before the next write.
std::string WriteTiff(const std::filesystem::path& p, const TiffFixture& s, int w, int h) {
  TIFF* t = TIFFOpen(p.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
  TIFFSetField(t, TIFFTAG_ORIENTATION, s.orientation);
  // One extra sample, marked as associated or unassociated alpha.
  if (s.alpha >= 0) {
    const std::uint16_t extra = static_cast<std::uint16_t>(s.alpha);
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  std::vector<std::uint16_t> red(256), green(256), blue(256);
  if (s.photometric == PHOTOMETRIC_PALETTE) {
    // Colour map entries are 16-bit: multiplying by 257 spreads 0..255 over 0..65535.
    for (int i = 0; i < 256; ++i) red[i] = static_cast<std::uint16_t>(i * 257), green[i] = static_cast<std::uint16_t>((255 - i) * 257), blue[i] = static_cast<std::uint16_t>((i * 37 % 256) * 257);
    TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  // rowsPerStrip 0 selects 16 x 16 tiles; otherwise the file has strips of that many rows.
  if (s.rowsPerStrip == 0) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
  }
  const std::size_t rowBytes = (static_cast<std::size_t>(w) * s.samples * s.bits + 7) / 8;
  std::vector<std::vector<unsigned char>> rows(static_cast<std::size_t>(h), std::vector<unsigned char>(rowBytes, 0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < s.samples; ++c) {
        // A fixed mix of position and sample, shifted down; 16-bit samples take it times 7 so that
        // high bits are used too.
        const unsigned v = static_cast<unsigned>(x * 2654435761u + y * 97u + c * 7919u + x * y) >> 7;
        const std::size_t index = static_cast<std::size_t>(x) * s.samples + c;
        auto& row = rows[static_cast<std::size_t>(y)];
        if (s.bits == 16) {
          const std::uint16_t v16 = static_cast<std::uint16_t>(v * 7);
          // Copied in host byte order, the order in which libtiff takes its write buffers.
          std::memcpy(row.data() + 2 * index, &v16, 2);
        } else if (s.bits == 8) {
          row[index] = static_cast<unsigned char>(v);
        } else {
          const std::size_t bit = index * s.bits;
          // Samples under 8 bits are packed from the top bit of each byte, as in the PNG and BMP
          // writers.
          row[bit / 8] = static_cast<unsigned char>(row[bit / 8] | ((v & ((1u << s.bits) - 1)) << (8 - s.bits - bit % 8)));
        }
      }
  if (s.rowsPerStrip == 0) {
    // Only whole-byte pixels are tiled here; the one tiled kind is 8-bit RGB, at 3 bytes a pixel.
    const std::size_t pixelBytes = static_cast<std::size_t>(s.samples) * s.bits / 8;
    std::vector<unsigned char> tile(16 * 16 * pixelBytes);
    // 37 x 23 makes 3 x 2 tiles; the last column and row of tiles are only partly filled, and the
    // rest of each tile stays zero.
    for (int ty = 0; ty < h; ty += 16)
      for (int tx = 0; tx < w; tx += 16) {
        std::fill(tile.begin(), tile.end(), 0);
        for (int y = ty; y < std::min(h, ty + 16); ++y)
          for (int x = tx; x < std::min(w, tx + 16); ++x)
            std::memcpy(tile.data() + ((y - ty) * 16 + (x - tx)) * pixelBytes, rows[static_cast<std::size_t>(y)].data() + x * pixelBytes, pixelBytes);
        // Each tile is addressed by its top-left pixel, with sample 0.
        TIFFWriteTile(t, tile.data(), static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), 0, 0);
      }
  } else {
    // Scanlines go in one row at a time; libtiff gathers them into strips of rowsPerStrip rows.
    for (int y = 0; y < h; ++y) TIFFWriteScanline(t, rows[static_cast<std::size_t>(y)].data(), static_cast<std::uint32_t>(y), 0);
  }
  TIFFClose(t);
  // The file is closed first so that the bytes read back are complete.
  return ReadWholeFile(p);
}

TEST(PictureDecoders, TiffOfEveryKindByBandsAndByRows) {
  TempFolder folder("tv-tiff-");
  // rowsPerStrip 1000 is more than the 23 rows, so that file has a single strip; 0 gives tiles.
  const TiffFixture kinds[] = {
      {"rgb8", PHOTOMETRIC_RGB, 8, 3},
      {"rgb8 deflate one strip", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_ADOBE_DEFLATE, 1000},
      {"rgb8 lzw tiles", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, 0},
      {"rgb16", PHOTOMETRIC_RGB, 16, 3},
      {"rgba8 associated", PHOTOMETRIC_RGB, 8, 4, COMPRESSION_NONE, 4, ORIENTATION_TOPLEFT, EXTRASAMPLE_ASSOCALPHA},
      {"rgba8 unassociated", PHOTOMETRIC_RGB, 8, 4, COMPRESSION_NONE, 4, ORIENTATION_TOPLEFT, EXTRASAMPLE_UNASSALPHA},
      {"rgba16 unassociated", PHOTOMETRIC_RGB, 16, 4, COMPRESSION_NONE, 4, ORIENTATION_TOPLEFT, EXTRASAMPLE_UNASSALPHA},
      {"grey8", PHOTOMETRIC_MINISBLACK, 8, 1},
      {"grey16", PHOTOMETRIC_MINISBLACK, 16, 1},
      {"grey4 white is zero", PHOTOMETRIC_MINISWHITE, 4, 1},
      {"grey1 white is zero", PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_PACKBITS},
      {"grey2", PHOTOMETRIC_MINISBLACK, 2, 1},
      {"palette8", PHOTOMETRIC_PALETTE, 8, 1},
      {"palette4", PHOTOMETRIC_PALETTE, 4, 1},
      {"bottom up", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_NONE, 3, ORIENTATION_BOTLEFT},
      {"right to left", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_NONE, 3, ORIENTATION_TOPRIGHT},
      {"bottom up right to left", PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_NONE, 5, ORIENTATION_BOTRIGHT},
  };
  std::vector<Fixture> fixtures;
  // Every kind is written to w.tif and read back into memory, then written again under its own
  // name for the decoder.
  for (const TiffFixture& s : kinds) fixtures.push_back({std::string(s.name) + ".tif", WriteTiff(folder.path() / "w.tif", s, 37, 23), "tiff"});
  ExpectSameAsPixbuf(fixtures);

  // The same with no room for a strip: the kinds that can be read a row at a time are, with the
  // same pixels; the others are refused only when they are larger than the pixels kept.
  for (const Fixture& f : fixtures) {
    // The reference is decoded again for each fixture because ExpectSameAsPixbuf does not return
    // it.
    const RGBImage expected = PixbufDecode(f.bytes, "tiff");
    const std::wstring path = WritePictureFile(folder.path() / f.name, f.bytes);
    // Default limits apart from the work memory.
    ImageSizeLimits tight;
    tight.maxWorkBytes = 1000;  // more than a row, less than the rows gathered into a band
    const ImageDecodeResult whole = DecodeImageFile(path, tight);
    ASSERT_EQ(whole.status, ImageDecodeStatus::Decoded) << f.name;
    EXPECT_EQ(whole.image.pixels, expected.pixels) << f.name;
    // A third of the 851 pixels, 283, so the picture must also be reduced; the source limit is set
    // too large to bind.
    tight.maxPixels = 37 * 23 / 3;
    tight.maxSourceBytes = std::uint64_t{1} << 40;
    const ImageDecodeResult reduced = DecodeImageFile(path, tight);
    // Tiled files cannot be read a row at a time, so with this little work memory they are refused
    // before any row is decoded.
    if (f.name.find("lzw tiles") != std::string::npos) {
      EXPECT_EQ(reduced.status, ImageDecodeStatus::TooLarge) << f.name;  // tiles cannot be read by rows
      EXPECT_EQ(reduced.rowsDecoded, 0) << f.name;
      continue;
    }
    ASSERT_EQ(reduced.status, ImageDecodeStatus::Decoded) << f.name;
    // Compared at the size the result reports, through the same KeptPixels selection as the
    // whole-file checks.
    EXPECT_EQ(reduced.image.pixels, tvtest::KeptPixels(expected, reduced.keptWidth, reduced.keptHeight).pixels) << f.name;
  }
}

// ---------------------------------------------------------------------------------------
// JPEG, written with libjpeg.

std::string EncodeJpeg(const RGBImage& image, J_COLOR_SPACE space, int sampling, bool progressive) {
  // EncodeJpegRows asks for each row y; the callback fills that row in the encoder's colour space
  // from the RGB picture.
  return tvtest::EncodeJpegRows(image.width, image.height, progressive, sampling, [&](int y, unsigned char* row) {
    const unsigned char* in = image.pixels.data() + static_cast<std::size_t>(y) * image.RowBytes();
    for (int x = 0; x < image.width; ++x) {
      if (space == JCS_GRAYSCALE) {
        // Grey takes the red sample of each pixel.
        row[x] = in[3 * x];
      } else if (space == JCS_CMYK) {
        std::copy(in + 3 * x, in + 3 * x + 3, row + 4 * x);
        // CMYK copies the three RGB samples into the first three channels and gives the fourth one
        // a value that varies across the row.
        row[4 * x + 3] = static_cast<unsigned char>(200 + x % 50);
      } else {
        std::copy(in + 3 * x, in + 3 * x + 3, row + 3 * x);
      }
    }
  }, space);
}

TEST(PictureDecoders, JpegOfEveryKind) {
  // 61 x 45 is not a multiple of the 8- or 16-pixel blocks, so the edge blocks are partial.
  const RGBImage picture = tvtest::PatternPicture(61, 45);
  // Both the .jpg and the .jpeg extension appear, so each must pick the JPEG decoder.
  const std::vector<Fixture> fixtures = {
      {"420.jpg", EncodeJpeg(picture, JCS_RGB, 2, false), "jpeg"},
      {"444.jpeg", EncodeJpeg(picture, JCS_RGB, 1, false), "jpeg"},
      {"progressive.jpg", EncodeJpeg(picture, JCS_RGB, 2, true), "jpeg"},
      {"grey.jpg", EncodeJpeg(picture, JCS_GRAYSCALE, 1, false), "jpeg"},
      {"cmyk.jpg", EncodeJpeg(picture, JCS_CMYK, 1, false), "jpeg"},
  };
  ExpectSameAsPixbuf(fixtures);
}

// Above the pixels kept a JPEG is decoded at the smallest of its decoder's scales that gives
// the size kept: fewer rows are decoded, and the colours are its own.
TEST(PictureDecoders, JpegLargerThanKeptIsDecodedAtAScale) {
  TempFolder folder("tv-jpeg-");
  RGBImage flat(160, 96);
  // A flat colour decodes to the same colour at any scale, give or take 3, so the scaled pixels
  // can be checked without a reference.
  for (std::size_t i = 0; i < flat.pixels.size(); i += 3) flat.pixels[i] = 200, flat.pixels[i + 1] = 100, flat.pixels[i + 2] = 50;
  const std::wstring path = WritePictureFile(folder.path() / "flat.jpg", EncodeJpeg(flat, JCS_RGB, 2, false));
  // An eighth of 160 x 96 is 20 x 12, which is why the 1-pixel case decodes 12 rows.
  const struct { std::int64_t maxPixels; int keptW, keptH, decodedRows; } cases[] = {
      {160 * 96, 160, 96, 96},    // kept whole
      {40 * 24, 40, 24, 24},      // a quarter: decoded straight at it
      {50 * 30, 50, 30, 36},      // decoded at three eighths (60 x 36), then reduced
      {1, 1, 1, 12},              // an eighth at the least
  };
  for (const auto& c : cases) {
    // The side limit of 2 to the 20 never binds, so only the pixel count decides the size.
    const ImageDecodeResult r = DecodeImageFile(path, tvtest::SmallLimits(1 << 20, c.maxPixels));
    ASSERT_EQ(r.status, ImageDecodeStatus::Decoded) << c.maxPixels;
    EXPECT_EQ(r.image.width, c.keptW) << c.maxPixels;
    EXPECT_EQ(r.image.height, c.keptH) << c.maxPixels;
    // rowsDecoded counts rows at the decoding scale, before any further reduction.
    EXPECT_EQ(r.rowsDecoded, c.decodedRows) << c.maxPixels;
    for (std::size_t i = 0; i < r.image.pixels.size(); i += 3) {
      ASSERT_NEAR(r.image.pixels[i], 200, 3) << c.maxPixels;
      ASSERT_NEAR(r.image.pixels[i + 1], 100, 3) << c.maxPixels;
      ASSERT_NEAR(r.image.pixels[i + 2], 50, 3) << c.maxPixels;
    }
  }
}

TEST(PictureDecoders, JpegCutShortIsNotDecodable) {
  TempFolder folder("tv-jpeg-");
  const RGBImage picture = tvtest::PatternPicture(64, 64);
  for (bool progressive : {false, true}) {
    // Every case is tried on a baseline file and on a progressive one.
    const std::string whole = EncodeJpeg(picture, JCS_RGB, 2, progressive);
    // A missing end marker is tolerated, but an end marker added after half the data does not make
    // the data complete.
    const struct { const char* name; std::string bytes; ImageDecodeStatus status; } cases[] = {
        {"whole", whole, ImageDecodeStatus::Decoded},
        {"without its end marker", whole.substr(0, whole.size() - 2), ImageDecodeStatus::Decoded},
        {"cut in half", whole.substr(0, whole.size() / 2), ImageDecodeStatus::NotDecodable},
        {"cut in half, an end marker after", whole.substr(0, whole.size() / 2) + "\xFF\xD9", ImageDecodeStatus::NotDecodable},
        {"header only", whole.substr(0, 200), ImageDecodeStatus::NotDecodable},
    };
    for (const auto& c : cases) {
      // Each case overwrites j.jpg.
      const ImageDecodeResult r = DecodeImageFile(WritePictureFile(folder.path() / "j.jpg", c.bytes));
      EXPECT_EQ(r.status, c.status) << c.name << (progressive ? " progressive" : "");
    }
  }
}

}  // namespace

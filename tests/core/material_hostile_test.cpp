// Pictures told by their bytes, not their names, and pictures whose decoding would cost far
// more than what is kept of them: their text chunks, repeated scans, subsampled colour in one
// large strip, a frame far larger than its screen, rows of one pixel. One table a kind, at sizes
// that decode in moments; the large sizes are in the benchmarks.

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "core/material/ImageDecode.h"
#include "core/material/ImageReduction.h"
#include "core/material/PMmaterial.h"
#include "core/material/RegularFile.h"
#include "material_pixbuf.h"
#include "material_test_pictures.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/UiRecorder.h"

namespace {

using tvtest::ReadWholeFile;
using tvtest::WritePictureFile;

using tvtest::PixbufDecode;

std::string SmallBmp() {
  // 3 x 2, 24 bits: rows bottom-up, each padded to 12 bytes.
  std::string data;
  for (int row = 0; row < 2; ++row) {
    for (int x = 0; x < 3; ++x) data += {static_cast<char>(10 * x), static_cast<char>(50 + row), static_cast<char>(200)};
    data += std::string(3, '\0');
  }
  return tvtest::BmpFile(3, 2, 24, 0, {}, data);
}

// ---------------------------------------------------------------------------------------
// The decoder is the one the file's first bytes call for; the name only sends ".tga" files
// to the TGA reader.

TEST(PictureKinds, ToldByTheirFirstBytes) {
  const struct {
    const char* what;
    std::string bytes;
    PictureKind kind;
  } cases[] = {
      {"PNG", tvtest::OneColourPng(2, 2, 1, 2, 3), PictureKind::Png},
      {"JPEG", tvtest::SmallPatternJpeg(false), PictureKind::Jpeg},
      {"TIFF, little-endian", tvtest::OneColourDeflateTiff(2, 2, 1, 2, 3), PictureKind::Tiff},
      {"TIFF, big-endian", std::string("MM\0*\0\0\0\x08", 8), PictureKind::Tiff},
      {"big TIFF", std::string("II+\0\x08\0\0\0", 8), PictureKind::Tiff},
      {"GIF 87", "GIF87a" + std::string(7, '\0'), PictureKind::Gif},
      {"GIF 89", tvtest::OneIndexGif(2, 2, 2, 2), PictureKind::Gif},
      {"BMP", SmallBmp(), PictureKind::Bmp},
      {"icon", std::string("\0\0\1\0\1\0", 6), PictureKind::Ico},
      {"cursor", std::string("\0\0\2\0\1\0", 6), PictureKind::Ico},
      {"icon of no image", std::string("\0\0\1\0\0\0", 6), PictureKind::None},
      {"TGA (no signature)", tvtest::TgaAnnouncing(2, 2, 12), PictureKind::None},
      {"PNG cut inside its signature", tvtest::OneColourPng(2, 2, 1, 2, 3).substr(0, 7), PictureKind::None},
      {"nothing", "", PictureKind::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PictureKindOfBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), c.kind) << c.what;
  }
}

TEST(PictureKinds, AnyNameButTgaDecodesByContent) {
  TempFolder folder("tv-kinds-");
  const std::string jpeg = tvtest::SmallPatternJpeg(false);
  const std::string png = tvtest::OneColourPng(5, 4, 7, 8, 9);
  const struct {
    const char* name;
    std::string bytes;
    ImageDecodeStatus status;
    int width, height;
  } cases[] = {
      {"photo.png", jpeg, ImageDecodeStatus::Decoded, 64, 64},
      {"picture.png", SmallBmp(), ImageDecodeStatus::Decoded, 3, 2},
      {"picture", png, ImageDecodeStatus::Decoded, 5, 4},
      {"picture.jpg", tvtest::OneIndexGif(6, 3, 6, 3), ImageDecodeStatus::Decoded, 6, 3},
      {"scan.bmp", tvtest::OneColourDeflateTiff(5, 4, 1, 2, 3), ImageDecodeStatus::Decoded, 5, 4},
      {"dotted.name.gif.tif", png, ImageDecodeStatus::Decoded, 5, 4},
      // A TGA file not named so has no decoder; a file named so goes to the TGA reader alone.
      {"picture.png.bak", tvtest::TgaAnnouncing(2, 2, 12), ImageDecodeStatus::NotDecodable, 0, 0},
      {"PICTURE.TGA", png, ImageDecodeStatus::NotDecodable, 0, 0},
      {"empty.png", "", ImageDecodeStatus::NotDecodable, 0, 0},
  };
  for (const auto& c : cases) {
    const std::wstring path = WritePictureFile(folder.path() / c.name, c.bytes);
    const ImageDecodeResult r = DecodeImageFile(path);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.image.width, c.width) << c.name;
    EXPECT_EQ(r.image.height, c.height) << c.name;
  }

  // A material loads them the same way, keeping the path of the file.
  ScopedUiRecorder ui;
  PMmaterial m;
  const std::wstring named = WritePictureFile(folder.path() / "photo.png", jpeg);
  m.LoadTextureFile(named);
  ASSERT_NE(m.sourceImage, nullptr);
  EXPECT_EQ(m.sourceImage->width, 64);
  EXPECT_EQ(m.texturePath, named);
  EXPECT_TRUE(ui->texts().empty());
}

// ---------------------------------------------------------------------------------------
// Icons: told by their bytes too, and decoded by gdk-pixbuf only when their directory holds.

std::string IconOf(int side) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, side, side);
  guchar* p = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      guchar* q = p + y * stride + 3 * x;
      q[0] = static_cast<guchar>(x * 16), q[1] = static_cast<guchar>(y * 16), q[2] = 99;
    }
  gchar* buffer = nullptr;
  gsize size = 0;
  std::string out;
  if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "ico", nullptr, nullptr)) out.assign(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return out;
}

TEST(IconDecode, DecodedWhenTheDirectoryHoldsWhatItAnnounces) {
  TempFolder folder("tv-icons-");
  const std::string icon = IconOf(16);
  ASSERT_GT(icon.size(), 22u);
  std::string pastTheEnd = icon;
  pastTheEnd[21] = '\x7F';  // the image's offset far past the file
  std::string larger = icon;
  larger[6 + 16 + 4] = '\x01', larger[6 + 16 + 5] = '\x10';  // its header says 4097 pixels wide
  const struct {
    const char* what;
    std::string bytes;
    ImageDecodeStatus status;
  } cases[] = {
      {"an icon named .png", icon, ImageDecodeStatus::Decoded},
      {"an image past the end of the file", pastTheEnd, ImageDecodeStatus::NotDecodable},
      {"an image wider than an icon", larger, ImageDecodeStatus::NotDecodable},
      // Eight images at offsets gigabytes out: gdk-pixbuf would ask for 1.8 GB to reach them.
      {"a directory announcing gigabytes", std::string(
      "\x00\x00\x01\x00\x08\x00\x01\x00\x00\x00\x3e\xc9\xef\x11\x3c\xfc\x7f\x00\x00\x00\x00\x00\x04\x00"
      "\x00\x00\x01\x00\x08\x00\x00\x00\x01\x00\x14\x14\x14\x14\xda\x00\x0c\x03\x01\x00\x02\x10\x03\x10"
      "\x00\x00\x01\xce\x8c\x6b\x2b\x8e\x36\xc9\xef\x11\x3c\xfc\x7f\x00\x00\x00\x00\x00\x04\x00\x00\x00"
      "\x01\x00\x08\x00\x00\x00\x01\x00\x14\x14\x14\x14\xda\x00\x0c\x03\x01\x00\x02\x10\x03\x10\x00\x00"
      "\x01\xce\x8c\x6b\x2b\x8e\x36\xb1\xa0\x27\xab\x1b\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14"
      "\x14\x14\x14\x14\xff\xc2\x02\x11\x08\x00\x40\x00\x40\x03\x01\x22\xb1\xa0\x27\xab\x1b\x14\x14\x14"
      "\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\xff\xc2\x02\x11\x08\x00\x40\x00\x40\x03\x01"
      "\x22\x00\x02\x03\x01\x11\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4"
      "\x11\x01\x59\x0b\x21\x64\x2c\x01\x85\xff\x01\x00\x00\x90\x00\x00\x08\xb2\x16\x42", 212), ImageDecodeStatus::NotDecodable},
  };
  for (const auto& c : cases) {
    const ImageDecodeResult r = DecodeImageFile(WritePictureFile(folder.path() / "icon.png", c.bytes));
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.status == ImageDecodeStatus::Decoded) {
      EXPECT_EQ(r.image.pixels, PixbufDecode(c.bytes).pixels) << c.what;
      EXPECT_EQ(r.image.width, 16) << c.what;
    }
  }
}

// ---------------------------------------------------------------------------------------
// PNG: chunks other than the header, the palette and the rows are passed over.

TEST(PngDecode, TextChunksArePassedOverUninflated) {
  TempFolder folder("tv-png-text-");
  const struct {
    const char* what;
    int chunks;
    std::int64_t inflated;
  } cases[] = {
      {"one text", 1, 4 << 10},
      {"more texts than libpng keeps", 200, 64 << 10},
      {"texts each inflating to 7 MB", 3, 7 << 20},
  };
  for (const auto& c : cases) {
    const ImageDecodeResult r = DecodeImageFile(WritePictureFile(folder.path() / "t.png", tvtest::PngWithCompressedTexts(c.chunks, c.inflated)));
    ASSERT_EQ(r.status, ImageDecodeStatus::Decoded) << c.what;
    EXPECT_EQ(r.image.pixels, std::vector<unsigned char>({10, 20, 30})) << c.what;
  }
}

// ---------------------------------------------------------------------------------------
// JPEG: the scans of a progressive picture are bounded by the blocks they go through, weighed
// from their headers.

TEST(JpegDecode, RepeatedScansAreBoundedByTheBlocksTheyPassOver) {
  TempFolder folder("tv-jpeg-scans-");
  const std::string progressive = tvtest::SmallPatternJpeg(true);
  const ImageDecodeResult plain = DecodeImageFile(WritePictureFile(folder.path() / "p.jpg", progressive));
  ASSERT_EQ(plain.status, ImageDecodeStatus::Decoded);
  const struct {
    const char* what;
    int repeats;
    ImageDecodeStatus status;
  } cases[] = {
      // Ten scans as libjpeg writes them, and a first scan of AC coefficients repeated: each
      // repeat gives the same coefficients again.
      {"as written", 0, ImageDecodeStatus::Decoded},
      {"a scan repeated 20 times", 20, ImageDecodeStatus::Decoded},
      {"a scan repeated 5000 times", 5000, ImageDecodeStatus::TooLarge},
  };
  for (const auto& c : cases) {
    const std::string bytes = tvtest::JpegRepeatingAScan(progressive, c.repeats);
    if (c.repeats > 0) {
      ASSERT_GT(bytes.size(), progressive.size()) << c.what;
    }
    const ImageDecodeResult r = DecodeImageFile(WritePictureFile(folder.path() / "r.jpg", bytes));
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.status == ImageDecodeStatus::Decoded) {
      EXPECT_EQ(r.image.pixels, plain.image.pixels) << c.what;
    } else {
      EXPECT_TRUE(r.image.pixels.empty()) << c.what;
      EXPECT_EQ(r.rowsDecoded, 0) << c.what;  // refused from the scans' headers
    }
  }
}

// ---------------------------------------------------------------------------------------
// TIFF: a picture in strips too large to hold is read a row (or a group of subsampled rows) at
// a time, with the colours of libtiff's own reader.

// A TIFF of 8-bit YCbCr subsampled h x v in one deflated strip (rows per strip 0) or strips of
// `rowsPerStrip` rows, its samples a pattern: Y by pixel, Cb and Cr by block.
std::string SubsampledTiff(const std::filesystem::path& p, int w, int h, int hs, int vs, int rowsPerStrip) {
  TIFF* t = TIFFOpen(p.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
  TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, hs, vs);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  const int stripRows = rowsPerStrip > 0 ? rowsPerStrip : h;
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, stripRows);
  const int blocksAcross = (w + hs - 1) / hs;
  for (int top = 0, strip = 0; top < h; top += stripRows, ++strip) {
    std::string data;
    const int rows = std::min(stripRows, h - top);
    for (int by = top; by < top + rows; by += vs)
      for (int bx = 0; bx < blocksAcross; ++bx) {
        for (int j = 0; j < vs; ++j)
          for (int i = 0; i < hs; ++i) data += static_cast<char>(16 + ((bx * hs + i) * 9 + (by + j) * 5) % 220);
        data += static_cast<char>(128 + (bx * 13 + by) % 90 - 45);
        data += static_cast<char>(128 + (bx * 7 + by * 3) % 80 - 40);
      }
    TIFFWriteEncodedStrip(t, strip, data.data(), static_cast<tmsize_t>(data.size()));
  }
  TIFFClose(t);
  return ReadWholeFile(p);
}

TEST(TiffDecode, StripsTooLargeToHoldAreReadByRowsWithTheReadersColours) {
  TempFolder folder("tv-tiff-rows-");
  const struct {
    const char* what;
    int w, h, hs, vs, rowsPerStrip;
    bool byRows;
  } cases[] = {
      {"2 x 2 in one strip", 40, 24, 2, 2, 0, true},
      {"2 x 2, odd sides, one strip", 37, 23, 2, 2, 0, true},
      {"2 x 2, odd sides, strips of 4 rows", 37, 23, 2, 2, 4, true},
      {"2 x 1, odd height", 30, 17, 2, 1, 0, true},
      {"4 x 4, height one past the blocks", 37, 17, 4, 4, 0, true},
      {"1 x 1", 9, 7, 1, 1, 0, true},
      // Nine blocks of 18 samples a group of four rows: libtiff cannot give them as four equal
      // rows, so the picture is read by its strip, and a reduced one needing more than that is
      // refused.
      {"4 x 4, an odd number of blocks across", 33, 17, 4, 4, 0, false},
  };
  for (const auto& c : cases) {
    const std::filesystem::path p = folder.path() / "ycbcr.tif";
    const std::string bytes = SubsampledTiff(p, c.w, c.h, c.hs, c.vs, c.rowsPerStrip);
    const RGBImage expected = PixbufDecode(bytes);
    ASSERT_EQ(expected.width, c.w) << c.what;
    const std::wstring path = Utf8ToWide(p.string());
    // Band by band, as an ordinary picture is read.
    const ImageDecodeResult bands = DecodeImageFile(path);
    ASSERT_EQ(bands.status, ImageDecodeStatus::Decoded) << c.what;
    EXPECT_EQ(bands.image.pixels, expected.pixels) << c.what;
    // Row by row, as a picture whose strip is too large to hold.
    ImageSizeLimits tight;
    tight.maxWorkBytes = 1000;  // more than a group of rows, less than a strip and its colours
    const ImageDecodeResult rows = DecodeImageFile(path, tight);
    ASSERT_EQ(rows.status, ImageDecodeStatus::Decoded) << c.what;
    EXPECT_EQ(rows.image.pixels, expected.pixels) << c.what;
    // Reduced by rows: the rows kept, from the same colours.
    tight.maxPixels = c.w * c.h / 3;
    const ImageDecodeResult reduced = DecodeImageFile(path, tight);
    if (!c.byRows) {
      EXPECT_EQ(reduced.status, ImageDecodeStatus::TooLarge) << c.what;
      continue;
    }
    ASSERT_EQ(reduced.status, ImageDecodeStatus::Decoded) << c.what;
    EXPECT_EQ(reduced.image.pixels, tvtest::KeptPixels(expected, reduced.keptWidth, reduced.keptHeight).pixels) << c.what;
  }
}

// ---------------------------------------------------------------------------------------
// GIF: the rows of a frame that reach the screen are decoded, and weighed, not the screen.

TEST(GifDecode, FrameLargerThanItsScreenCostsTheRowsThatReachIt) {
  TempFolder folder("tv-gif-frame-");
  const struct {
    const char* what;
    int screen, frame;
    bool interlaced;
    std::int64_t rowsDecoded;
  } cases[] = {
      {"frame of the screen's size", 16, 16, false, 16},
      {"3000 x 3000 frame on a 16 x 16 screen", 16, 3000, false, 16},
      // Stored by passes: the rows of the first three passes over the whole frame come before
      // the last pass reaches row 15 (1,500 rows, then rows 1 to 15 of the fourth pass).
      {"interlaced 3000 x 3000 frame on a 16 x 16 screen", 16, 3000, true, 1508},
  };
  for (const auto& c : cases) {
    const std::string bytes = tvtest::OneIndexGif(c.screen, c.screen, c.frame, c.frame, c.interlaced);
    const std::wstring path = WritePictureFile(folder.path() / "f.gif", bytes);
    const ImageDecodeResult r = DecodeImageFile(path);
    ASSERT_EQ(r.status, ImageDecodeStatus::Decoded) << c.what;
    EXPECT_EQ(r.image.width, c.screen) << c.what;
    EXPECT_EQ(r.image.pixels, std::vector<unsigned char>(static_cast<std::size_t>(c.screen) * c.screen * 3, 0)) << c.what;
    EXPECT_EQ(r.rowsDecoded, c.rowsDecoded) << c.what;
    EXPECT_EQ(r.plan.sourceBytes, static_cast<std::uint64_t>(c.rowsDecoded) * (c.frame + kRowCostBytes)) << c.what;
    // The same weighed against a bound below it is refused before anything is decoded.
    ImageSizeLimits tight;
    tight.maxSourceBytes = r.plan.sourceBytes - 1;
    const ImageDecodeResult refused = DecodeImageFile(path, tight);
    EXPECT_EQ(refused.status, ImageDecodeStatus::TooLarge) << c.what;
    EXPECT_EQ(refused.rowsDecoded, 0) << c.what;
  }
}

// The frames of one index that the benchmarks make by the million decode as gdk-pixbuf decodes
// them, through a table that fills.
TEST(GifDecode, FramesOfOneIndexAsGdkPixbufDecodesThem) {
  TempFolder folder("tv-gif-one-");
  for (int side : {1, 2, 7, 300, 3000}) {
    const std::string bytes = tvtest::OneIndexGif(side, side, side, side);
    const RGBImage expected = PixbufDecode(bytes);
    ASSERT_EQ(expected.width, side);
    const ImageDecodeResult r = DecodeImageFile(WritePictureFile(folder.path() / "o.gif", bytes));
    ASSERT_EQ(r.status, ImageDecodeStatus::Decoded) << side;
    EXPECT_EQ(r.image.pixels, expected.pixels) << side;
  }
}

// ---------------------------------------------------------------------------------------
// Rows of one pixel: each row costs its own reading, weighed in the plan from the header.

// `tiff` (OneColourDeflateTiff) with its height and rows per strip replaced.
std::string TiffAnnouncingRows(std::string tiff, std::uint32_t rows) {
  for (std::size_t at : {30, 102}) {  // the values of the image length and the rows per strip
    for (int i = 0; i < 4; ++i) tiff[at + i] = static_cast<char>((rows >> (8 * i)) & 0xFF);
  }
  return tiff;
}

TEST(PictureCost, RowsOfOnePixelAreWeighedFromTheHeader) {
  TempFolder folder("tv-rows-");
  const std::string pixel = std::string("\0\x10\x20\x30", 4);
  const struct {
    const char* what;
    std::string bytes;
    ImageDecodeStatus status;
  } cases[] = {
      {"1 x 134,217,728 PNG", tvtest::RepeatedRowPng(1, 134217728, 8, 2, pixel, 1000), ImageDecodeStatus::TooLarge},
      {"1 x 134,217,728 TIFF", TiffAnnouncingRows(tvtest::OneColourDeflateTiff(1, 1000, 16, 32, 48), 134217728),
       ImageDecodeStatus::TooLarge},
      {"1 x 50,000 PNG, kept whole", tvtest::RepeatedRowPng(1, 50000, 8, 2, pixel, 50000), ImageDecodeStatus::Decoded},
      {"1 x 50,000 TIFF, kept whole", tvtest::OneColourDeflateTiff(1, 50000, 16, 32, 48), ImageDecodeStatus::Decoded},
  };
  for (const auto& c : cases) {
    const ImageDecodeResult r = DecodeImageFile(WritePictureFile(folder.path() / "rows", c.bytes));
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.status == ImageDecodeStatus::TooLarge) {
      EXPECT_EQ(r.rowsDecoded, 0) << c.what;
      EXPECT_GT(r.plan.sourceBytes, kMaxDecodedSourceBytes) << c.what;
    } else {
      EXPECT_EQ(r.image.height, 50000) << c.what;
      EXPECT_EQ(r.image.width, 1) << c.what;
    }
  }
}

}  // namespace

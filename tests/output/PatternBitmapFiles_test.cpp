// Names and types of the pattern bitmap files: the save dialog's image filter, the extension a
// typed name gets from the chosen type, the page and tile file names, the tile plan, and a
// rendered bitmap written and read back.

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>

#include "output/BitmapSize.h"
#include "output/PatternBitmapFiles.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "platform/gdi/Bitmap.h"

namespace {

// Each type name becomes a choice of two fields: a description built from the name, the label word
// and the pattern, then the pattern itself with the name in lower case. Choices are joined by '|'
// and the list ends with one extra '|'. An empty list leaves only that closing '|'.
TEST(PatternBitmapFiles, ImageSaveFilter) {
  EXPECT_EQ(BuildImageSaveFilter({L"BMP", L"JPEG"}, L"ファイル"),
            L"BMP ファイル (*.bmp)|*.bmp|JPEG ファイル (*.jpeg)|*.jpeg||");
  EXPECT_EQ(BuildImageSaveFilter({}, L"ファイル"), L"|");
  // The filter's choices give back the extensions they were made from.
  const std::vector<std::wstring> expected = {L"bmp", L"png", L"jpeg", L"tiff"};
  // FilterExtensions reads the pattern fields back in choice order, so building and reading
  // together give the lower-cased names back.
  EXPECT_EQ(FilterExtensions(BuildImageSaveFilter({L"BMP", L"PNG", L"JPEG", L"TIFF"}, L"ファイル")), expected);
}

TEST(PatternBitmapFiles, FilterExtensionsOfOtherFilters) {
  struct Case {
    const wchar_t* filter;
    std::vector<std::wstring> extensions;
  };
  // A choice with several patterns yields only its first extension. "*.*", "*" and a description
  // with no pattern each yield an empty extension. An empty filter or a lone '|' has no choices.
  const Case cases[] = {
      {L"PDF ファイル(*.pdf)|*.pdf||", {L"pdf"}},
      {L"Images|*.png;*.bmp|All|*.*||", {L"png", L""}},
      {L"Any|*||", {L""}},
      {L"", {}},
      {L"|", {}},
      {L"Broken|", {L""}},
  };
  for (const Case& c : cases) EXPECT_EQ(FilterExtensions(c.filter), c.extensions) << c.filter;
}

// The index is zero-based over the filter's choices. An index past the last choice or below zero
// leaves the name as typed, as do a name ending in a folder separator and an empty name.
TEST(PatternBitmapFiles, TypedNameGetsTheChosenTypesExtension) {
  const std::wstring filter = BuildImageSaveFilter({L"BMP", L"PNG", L"JPEG"}, L"ファイル");
  struct Case {
    const wchar_t* typed;
    int index;
    const wchar_t* result;
  };
  const Case cases[] = {
      {L"/tmp/pattern", 0, L"/tmp/pattern.bmp"},
      {L"/tmp/pattern", 1, L"/tmp/pattern.png"},
      {L"/tmp/pattern", 2, L"/tmp/pattern.jpeg"},
      {L"/tmp/pattern.", 1, L"/tmp/pattern.png"},         // a trailing dot is not doubled
      {L"/tmp/pattern.PNG", 0, L"/tmp/pattern.PNG"},      // an own extension is kept, whatever type
      {L"/tmp/pattern.jpg", 1, L"/tmp/pattern.jpg"},
      {L"/tmp/v1.2/pattern", 1, L"/tmp/v1.2/pattern.png"},  // a dot in a folder is no extension
      {L"/tmp/pattern", 3, L"/tmp/pattern"},              // no such choice
      {L"/tmp/pattern", -1, L"/tmp/pattern"},
      {L"/tmp/", 0, L"/tmp/"},
      {L"", 0, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(AddFilterExtension(c.typed, filter, c.index), c.result) << c.typed;
  // A choice whose pattern has no extension adds nothing.
  EXPECT_EQ(AddFilterExtension(L"/tmp/x", L"All|*.*||", 0), L"/tmp/x");
}

// The suffix goes before the chosen extension, and the extension comes out lower-cased. Page
// numbers are padded to three digits and grow past them (1234 stays whole). Tile numbers are
// padded to two digits each. A dot in a folder name is not an extension, and backslash paths split
// the same way.
TEST(PatternBitmapFiles, PageAndTileFileNames) {
  struct Case {
    const wchar_t* chosen;
    std::wstring suffix;
    const wchar_t* path;
  };
  const Case cases[] = {
      {L"/a/Pattern.BMP", PageBitmapSuffix(1), L"/a/Pattern_001.bmp"},
      {L"/a/Pattern.png", PageBitmapSuffix(12), L"/a/Pattern_012.png"},
      {L"/a/Pattern.png", PageBitmapSuffix(1234), L"/a/Pattern_1234.png"},
      {L"/a/My Model.Tiff", TileBitmapSuffix(0, 0), L"/a/My Model_(00_00).tiff"},
      {L"/a/My Model.Tiff", TileBitmapSuffix(2, 1), L"/a/My Model_(02_01).tiff"},
      {L"/a/b.c/name.JPEG", TileBitmapSuffix(10, 3), L"/a/b.c/name_(10_03).jpeg"},
      {L"/a/noext", PageBitmapSuffix(3), L"/a/noext_003"},
      {L"C:\\x\\Cut.PNG", PageBitmapSuffix(2), L"C:\\x\\Cut_002.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(BitmapExportPath(c.chosen, c.suffix), c.path) << c.chosen;
}

TEST(PatternBitmapFiles, TilePlans) {
  struct Case {
    int width, height;
    int columns, rows;
    int lastWidth, lastHeight;
  };
  // Worked case: 12000 x 7000 with tiles of 5000 gives ceil(12000/5000) = 3 columns and 2 rows.
  // The last tile is 12000 - 2·5000 = 2000 wide and 7000 - 5000 = 2000 high.
  const Case cases[] = {
      {12000, 7000, 3, 2, 2000, 2000},
      {5000, 5000, 1, 1, 5000, 5000},
      {5001, 10, 2, 1, 1, 10},
      {10000, 15000, 2, 3, 5000, 5000},
      {1, 1, 1, 1, 1, 1},
      {50000, 49999, 10, 10, 5000, 4999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::vector<BitmapTile> tiles = PlanBitmapTiles(c.width, c.height, 5000);
    ASSERT_EQ(tiles.size(), std::size_t(c.columns * c.rows));
    EXPECT_EQ(tiles.back().column, c.columns - 1);
    EXPECT_EQ(tiles.back().row, c.rows - 1);
    EXPECT_EQ(tiles.back().width, c.lastWidth);
    EXPECT_EQ(tiles.back().height, c.lastHeight);
    // Rows outer, columns inner; together the tiles cover the bitmap exactly once.
    long long area = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      const BitmapTile& t = tiles[i];
      EXPECT_EQ(t.row, int(i) / c.columns);
      EXPECT_EQ(t.column, int(i) % c.columns);
      EXPECT_EQ(t.x, t.column * 5000);
      EXPECT_EQ(t.y, t.row * 5000);
      EXPECT_LE(t.x + t.width, c.width);
      EXPECT_LE(t.y + t.height, c.height);
      // Each tile lies inside the bitmap and starts on the 5000 grid, so a summed area equal to
      // width·height shows that no pixel is covered twice or missed.
      area += static_cast<long long>(t.width) * t.height;
    }
    EXPECT_EQ(area, static_cast<long long>(c.width) * c.height);
  }
  // A zero height or a zero tile size gives no tiles rather than dividing by zero.
  EXPECT_TRUE(PlanBitmapTiles(10, 0, 5000).empty());
  EXPECT_TRUE(PlanBitmapTiles(10, 10, 0).empty());
}

// Every tile of the largest file bitmap is one the drawing layer makes.
TEST(PatternBitmapFiles, TilesOfTheLargestBitmapAreAccepted) {
  // A 50000-pixel square is refused while a 5000-pixel one is made, which is why the plans above
  // cut at 5000.
  EXPECT_FALSE(gdi::Bitmap::Create(50000, 50000).has_value());
  EXPECT_TRUE(gdi::Bitmap::Create(5000, 5000).has_value());
}

// Releases the pixbuf reference when the test leaves scope, including through a failed ASSERT.
struct Pixbuf {
  GdkPixbuf* p = nullptr;
  ~Pixbuf() {
    if (p) g_object_unref(p);
  }
};

TEST(PatternBitmapFiles, WrittenBitmapReadsBackWithItsPixels) {
  TempFolder dir("bitmap_files");
  for (const char* name : {"out.png", "out.BMP"}) {
    SCOPED_TRACE(name);
    std::optional<gdi::Bitmap> bitmap = gdi::Bitmap::Create(7, 5);
    ASSERT_TRUE(bitmap);
    {
      gdi::BitmapLock lock(*bitmap);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
          // A locked row holds 4 bytes a pixel, stored blue, green, red.
          std::uint8_t* px = lock.Row(y) + 4 * x;
          px[0] = std::uint8_t(10 * x);  // blue
          px[1] = std::uint8_t(20 * y);  // green
          px[2] = 200;                   // red
        }
    }
    const std::filesystem::path path = dir.path() / name;
    ASSERT_TRUE(SaveBitmapByExtension(*bitmap, Utf8ToWide(path.string())));
    Pixbuf read{gdk_pixbuf_new_from_file(path.c_str(), nullptr)};
    ASSERT_TRUE(read.p);
    EXPECT_EQ(gdk_pixbuf_get_width(read.p), 7);
    EXPECT_EQ(gdk_pixbuf_get_height(read.p), 5);
    const int stride = gdk_pixbuf_get_rowstride(read.p), channels = gdk_pixbuf_get_n_channels(read.p);
    // Reads the pixel at x = 6, y = 4. GdkPixbuf stores red first, so the expected values are 200
    // red, 20·4 = 80 green and 10·6 = 60 blue.
    const guchar* px = gdk_pixbuf_get_pixels(read.p) + 4 * stride + 6 * channels;
    EXPECT_EQ(px[0], 200);  // red
    EXPECT_EQ(px[1], 80);   // green
    EXPECT_EQ(px[2], 60);   // blue
  }
  std::optional<gdi::Bitmap> bitmap = gdi::Bitmap::Create(4, 4);
  ASSERT_TRUE(bitmap);
  // No encoder for the extension, or none at all: nothing written.
  EXPECT_FALSE(SaveBitmapByExtension(*bitmap, Utf8ToWide((dir.path() / "out.gif").string())));
  EXPECT_FALSE(SaveBitmapByExtension(*bitmap, Utf8ToWide((dir.path() / "out").string())));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.gif"));
  EXPECT_FALSE(SaveBitmapByExtension(*bitmap, Utf8ToWide((dir.path() / "missing" / "out.png").string())));
}

}  // namespace

/*
 * Tests PlacePictureFromFile, which reads an image file and adds it to the sheet as a TKimage on a
 * new texture. WriteTga writes test images into a temporary folder. PictureDoc supplies a document
 * with one laid-out strip and a recorded layout undo step. The tests check that the picture is
 * sized at 72 dpi, capped at the printable width, and centred on the given point. They also check
 * that unreadable files add nothing, push no undo step and never call the modified callback.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "platform/TempFolder.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/PatternElementEdits.h"

namespace {

// An uncompressed 24-bit TGA of the given size, all grey.
void WriteTga(const std::filesystem::path& path, int w, int h) {
  // An 18-byte TGA header. It is all zero except the image type, the width and height as
  // little-endian 16-bit values in bytes 12 to 15, and the bits per pixel in byte 16.
  std::vector<std::uint8_t> bytes(18, 0);
  bytes[2] = 2;  // true colour, uncompressed
  bytes[12] = w & 0xFF;
  bytes[13] = (w >> 8) & 0xFF;
  bytes[14] = h & 0xFF;
  bytes[15] = (h >> 8) & 0xFF;
  bytes[16] = 24;
  // Appends w × h × 3 bytes of 0x80 after the header: the grey BGR pixels.
  bytes.resize(18 + static_cast<std::size_t>(w) * h * 3, 0x80);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Counts calls of the modified callback in modified; the folder is removed with the object.
struct PictureDoc {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};
  TempFolder folder{"tv_picture_test"};
  int modified = 0;
  PictureDoc() {
    PMobject* o = tvtest::AddOpenStrip(*doc->model, 1);
    tvtest::LayOutObject(*doc, o, {0});
    doc->PushLayoutUndo(0);
  }
};

TEST(PlacePicture, SizedAtSeventyTwoDotsPerInchAndCentred) {
  PictureDoc p;
  ASSERT_TRUE(p.folder.ok());
  const auto path = p.folder.path() / "wide.tga";
  WriteTga(path, 600, 300);
  struct Case {
    int paperWidthMargin;  // side margin, mm (A4 portrait is 210 wide)
    double width;
  } cases[] = {{5, 200.0}, {15, 180.0}};
  for (const Case& c : cases) {
    p.doc->paper.marginSide = c.paperWidthMargin;
    TKimage* placed = nullptr;
    ASSERT_EQ(PlacePictureFromFile(*p.doc, path.wstring(), 100, 50, [&] { ++p.modified; }, &placed),
              PicturePlacement::kPlaced);
    ASSERT_NE(placed, nullptr);
    EXPECT_NEAR(placed->width, c.width, 1e-9);
    EXPECT_NEAR(placed->height, c.width / 2, 1e-9);
    // The given point (100, 50) is the picture's centre, not its corner.
    EXPECT_NEAR(placed->x + placed->width / 2, 100, 1e-9);
    EXPECT_NEAR(placed->y + placed->height / 2, 50, 1e-9);
    EXPECT_EQ(placed->texture, p.doc->sheet->textures.back());
  }
  // Within a wide enough printable width the 72 dpi size stands: 600 px = 211.67 mm.
  p.doc->paper.marginSide = -100;  // a printable width of 410 mm
  TKimage* placed = nullptr;
  PlacePictureFromFile(*p.doc, path.wstring(), 0, 0, {}, &placed);
  ASSERT_NE(placed, nullptr);
  EXPECT_NEAR(placed->width, 211.67, 0.005);
}

TEST(PlacePicture, AFileThatIsNotAnImageAddsNothing) {
  PictureDoc p;
  const auto text = p.folder.path() / "notes.png";
  std::ofstream(text) << "this is not a picture\n";
  const auto truncated = p.folder.path() / "cut.tga";
  WriteTga(truncated, 64, 64);
  // Cuts the file to 30 bytes: the header is intact but the pixels are not.
  std::filesystem::resize_file(truncated, 30);
  const std::size_t undo = p.doc->layoutUndo.size();
  // A text file with an image extension, the truncated TGA and a file that does not exist must
  // each be refused the same way.
  for (const auto& path : {text, truncated, p.folder.path() / "missing.png"}) {
    EXPECT_EQ(PlacePictureFromFile(*p.doc, path.wstring(), 0, 0, [&] { ++p.modified; }),
              PicturePlacement::kNotAnImage)
        << path;
  }
  EXPECT_TRUE(p.doc->sheet->textures.empty());
  EXPECT_TRUE(p.doc->sheet->imagesAbove.empty());
  EXPECT_EQ(p.doc->layoutUndo.size(), undo);
  EXPECT_EQ(p.modified, 0);
}

}  // namespace

// The TGA reader, fed with files built byte by byte here.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/material/PMmaterial.h"
#include "core/material/TgaImage.h"
#include "platform/codepage.h"

namespace {

using Bytes = std::vector<unsigned char>;

// An uncompressed true-colour header for w x h at `bits` per pixel.
Bytes TgaHeader(int w, int h, int bits, unsigned char descriptor = 0, unsigned char type = 2) {
  // Tests TgaImage's decoder and PMmaterial's TGA loading on files assembled byte by byte.
  // TgaHeader writes the 18-byte header, Put appends pixels in file order, and TempFolder writes
  // the bytes into a fresh temporary directory when a path is needed. The expectations are: rows
  // come out top-down in red-green-blue(-alpha) order, the descriptor's origin bits flip rows or
  // columns, and a material drops alpha. Every refused input leaves the image empty, and only
  // regular files are opened. In the header, the ID length and colour-map type are zero, the image
  // type follows, and the colour-map fields and x/y origin are all zero.
  Bytes b = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Width and height are little-endian 16-bit values. For example, 300 (0x12C) is written as 44
  // then 1.
  b.push_back(static_cast<unsigned char>(w & 0xFF));
  b.push_back(static_cast<unsigned char>(w >> 8));
  b.push_back(static_cast<unsigned char>(h & 0xFF));
  b.push_back(static_cast<unsigned char>(h >> 8));
  b.push_back(static_cast<unsigned char>(bits));
  // The descriptor is header byte 17, which tests overwrite directly.
  b.push_back(descriptor);
  return b;
}

// Pixel bytes in file order (blue, green, red[, alpha]).
void Put(Bytes& b, unsigned char blue, unsigned char green, unsigned char red) {
  b.insert(b.end(), {blue, green, red});
}

// Owns a fresh temporary directory and removes it with everything in it when destroyed.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tv-tga-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself. On failure path_ stays empty.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::wstring Write(const std::string& name, const Bytes& bytes) const {
    const std::filesystem::path p = path_ / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
    // Returns the path as a wide string because the loaders take wide paths.
    return Utf8ToWide(p.string());
  }
  std::filesystem::path path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// 2 x 2, stored bottom-up: the first pixel in the file is the bottom-left one (blue).
Bytes BottomUp2x2() {
  // 18 header bytes plus four 3-byte pixels: 30 bytes.
  Bytes b = TgaHeader(2, 2, 24);
  Put(b, 255, 0, 0);  // bottom-left: blue
  Put(b, 0, 255, 0);  // bottom-right: green
  Put(b, 0, 0, 255);  // top-left: red
  Put(b, 9, 8, 7);    // top-right
  return b;
}

TEST(TgaImage, BottomUpFileGivesTopDownRedGreenBlueRows) {
  const Bytes bytes = BottomUp2x2();
  TgaImage tga;
  ASSERT_TRUE(tga.LoadFromBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(tga.channels, 3);
  ASSERT_EQ(tga.width, 2);
  ASSERT_EQ(tga.height, 2);
  // The rows are reversed to top-down, and each pixel's blue and red bytes are swapped.
  const Bytes expected = {255, 0, 0, 7, 8, 9,    // top row: red, then (7, 8, 9)
                          0, 0, 255, 0, 255, 0}; // bottom row: blue at the bottom-left, green
  EXPECT_EQ(tga.pixels, expected);
}

TEST(TgaImage, DescriptorOriginBitsAreHonoured) {
  const struct { unsigned char descriptor; Bytes expected; } cases[] = {
      // top-left origin: rows already top-down
      {0x20, {0, 0, 255, 0, 255, 0, 255, 0, 0, 7, 8, 9}},
      // bottom-right origin: rows bottom-up and pixels right to left
      {0x10, {7, 8, 9, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    Bytes bytes = BottomUp2x2();
    // Bit 0x20 marks a top origin and bit 0x10 a right origin, as defined by TGA.
    bytes[17] = c.descriptor;
    TgaImage tga;
    ASSERT_TRUE(tga.LoadFromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(tga.pixels, c.expected) << int(c.descriptor);
  }
}

TEST(TgaImage, ThirtyTwoBitPixelsKeepTheirColours) {
  // Descriptor 8 declares eight alpha bits per pixel.
  Bytes bytes = TgaHeader(2, 1, 32, 8);
  bytes.insert(bytes.end(), {10, 20, 30, 40, 50, 60, 70, 80});  // BGRA, BGRA
  TgaImage tga;
  ASSERT_TRUE(tga.LoadFromBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(tga.channels, 4);
  // Blue and red swap places within each pixel, and alpha stays fourth.
  const Bytes expected = {30, 20, 10, 40, 70, 60, 50, 80};
  EXPECT_EQ(tga.pixels, expected);

  // Through the material the alpha is dropped and the colours stay right.
  TempFolder folder;
  PMmaterial m;
  // Loaded through a file, so the material's path-based loader strips the alpha.
  m.LoadTga(folder.Write("alpha.tga", bytes));
  ASSERT_NE(m.sourceImage, nullptr);
  const Bytes rgb = {30, 20, 10, 70, 60, 50};
  EXPECT_EQ(m.sourceImage->pixels, rgb);
  EXPECT_TRUE(m.texturePath.empty());
}

TEST(TgaImage, RefusedInputs) {
  Bytes truncated = BottomUp2x2();
  truncated.pop_back();
  Bytes huge = TgaHeader(65535, 65535, 32);  // 17 GB announced, nothing there
  Put(huge, 1, 2, 3);
  Bytes rle = BottomUp2x2();
  // Type 10 is run-length-encoded true colour.
  rle[2] = 10;
  Bytes sixteenBit = TgaHeader(2, 1, 16);
  sixteenBit.insert(sixteenBit.end(), {1, 2, 3, 4});
  Bytes eightBit = TgaHeader(2, 1, 8);
  eightBit.insert(eightBit.end(), {1, 2});
  Bytes withId = BottomUp2x2();
  // An identification field of 4 bytes, which no test file carries.
  withId[0] = 4;
  Bytes colourMap = BottomUp2x2();
  // Colour-map type 1.
  colourMap[1] = 1;
  Bytes origin = BottomUp2x2();
  // Byte 8 is the low byte of the x origin.
  origin[8] = 1;
  const Bytes whole = BottomUp2x2();
  // Ten bytes, shorter than the 18-byte header.
  const Bytes headerOnlyPart(whole.begin(), whole.begin() + 10);
  const struct { const char* what; Bytes bytes; } cases[] = {
      {"truncated pixel data", truncated}, {"huge announced size", huge},
      {"run-length encoded", rle},         {"16 bits per pixel", sixteenBit},
      {"8 bits per pixel", eightBit},      {"identification field", withId},
      {"colour map", colourMap},           {"nonzero origin", origin},
      {"short header", headerOnlyPart},    {"empty", {}},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    TgaImage tga;
    // Each input is refused both from memory and from disk. Both paths leave pixels empty, and the
    // in-memory path also leaves width 0.
    EXPECT_FALSE(tga.LoadFromBytes(c.bytes.data(), c.bytes.size())) << c.what;
    EXPECT_TRUE(tga.pixels.empty()) << c.what;
    EXPECT_EQ(tga.width, 0) << c.what;
    EXPECT_FALSE(tga.Load(folder.Write("refused.tga", c.bytes))) << c.what;
    EXPECT_TRUE(tga.pixels.empty()) << c.what;
  }
}

TEST(TgaImage, ExtraBytesAfterThePixelsAreIgnored) {
  Bytes bytes = BottomUp2x2();
  // Twenty-six zero bytes after the 12 pixel bytes stand for a trailer that the reader must skip.
  bytes.insert(bytes.end(), 26, 0);  // a footer
  TempFolder folder;
  TgaImage tga;
  ASSERT_TRUE(tga.Load(folder.Write("footer.tga", bytes)));
  // 2 x 2 pixels at three bytes each.
  EXPECT_EQ(tga.pixels.size(), 12u);
}

TEST(TgaImage, OnlyRegularFilesAreRead) {
  TempFolder folder;
  TgaImage tga;
  // A directory, a missing file and an empty path are each refused.
  EXPECT_FALSE(tga.Load(Utf8ToWide(folder.path().string())));
  EXPECT_FALSE(tga.Load(Utf8ToWide((folder.path() / "missing.tga").string())));
  EXPECT_FALSE(tga.Load(L""));
  const std::filesystem::path fifo = folder.path() / "pipe.tga";
  // A named pipe exists as a path but is not a regular file.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(tga.Load(Utf8ToWide(fifo.string())));  // must not block waiting for a writer
  PMmaterial m;
  m.LoadTextureFile(Utf8ToWide(fifo.string()));
  // The material's loader refuses the pipe too and holds no image.
  EXPECT_EQ(m.sourceImage, nullptr);
}

TEST(TgaImage, CapitalExtensionGoesThroughTheTgaReader) {
  TempFolder folder;
  PMmaterial m;
  m.LoadTextureFile(folder.Write("PICTURE.TGA", BottomUp2x2()));
  ASSERT_NE(m.sourceImage, nullptr);
  EXPECT_EQ(m.sourceImage->width, 2);
  // The bottom-left pixel is the blue one.
  const unsigned char* bottomLeft = m.sourceImage->pixels.data() + 6;
  EXPECT_EQ(bottomLeft[0], 0);
  EXPECT_EQ(bottomLeft[1], 0);
  EXPECT_EQ(bottomLeft[2], 255);
  EXPECT_TRUE(m.texturePath.empty());  // only decoded files record their path
  ASSERT_NE(m.glImage, nullptr);
  EXPECT_EQ(m.glImage->width, 2);
}

TEST(TgaImage, RefusedFileLeavesTheMaterialCleared) {
  TempFolder folder;
  PMmaterial m;
  m.LoadTextureFile(folder.Write("good.tga", BottomUp2x2()));
  ASSERT_NE(m.sourceImage, nullptr);
  Bytes rle = BottomUp2x2();
  rle[2] = 10;
  m.LoadTextureFile(folder.Write("rle.tga", rle));
  // The refused file also clears the image kept from the earlier good load.
  EXPECT_EQ(m.sourceImage, nullptr);
  EXPECT_EQ(m.glImage, nullptr);
}

}  // namespace

// Texture files decoded by their extension, and pictures saved by extension.

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/material/ImageDecode.h"
#include "core/material/ImageSave.h"
#include "core/material/PMmaterial.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"

namespace {

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory, so writing through
    // pattern.data() leaves the unique name in pattern; on failure path_ stays empty and the
    // destructor removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "tv-img-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    // The error_code overload of remove_all reports failure in ec instead of throwing, so a
    // destructor run during test failure cannot throw.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The save, decode and material calls take wide paths, so each filesystem path is turned into
// UTF-8 text and then widened.
std::wstring W(const std::filesystem::path& p) { return Utf8ToWide(p.string()); }

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Reads bytes until end of file; a file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Each byte is i * 37 + 11 truncated to 8 bits, so neighbouring bytes differ and a swap or shift
// shows up. For example, bytes 0 to 2 are 11, 48 and 85, and byte 7 is 270, which is stored as 14.
RGBImage Pattern(int w, int h) {
  RGBImage image(w, h);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<unsigned char>(i * 37 + 11);
  return image;
}

// Records the messages shown; answers OK.
class MessageRecorder : public UiServices {
 public:
  // InstallUiServices returns the services it replaces, and the destructor puts them back, so
  // messages are recorded only while the recorder is in scope.
  MessageRecorder() : previous_(InstallUiServices(this)) {}
  ~MessageRecorder() override { InstallUiServices(previous_); }
  // Answers OK to every box so that no load waits on a choice.
  int MessageBox(const std::wstring& text, unsigned) override {
    messages.push_back(text);
    return IDOK;
  }
  int MessageBoxWithCheckBox(const std::wstring&, bool, bool&) override { return IDOK; }
  std::unique_ptr<IProgressWindow> CreateProgress(const std::wstring&, bool) override { return nullptr; }
  std::wstring ChooseFile(const FileChooserRequest&) override { return {}; }
  void Refresh(UiRefresh) override {}

  std::vector<std::wstring> messages;

 private:
  UiServices* previous_;
};

// Saves through one material and loads through another. The pixels must survive PNG exactly, and
// the texture path must be kept. The 7 x 5 picture gives an 8-pixel-wide GL image because both
// sides round up to 8, and no message may be shown.
TEST(MaterialFile, PngRoundTripThroughTheMaterial) {
  TempFolder folder;
  MessageRecorder ui;
  PMmaterial source;
  source.SetImage(new RGBImage(Pattern(7, 5)));
  const std::wstring path = W(folder / "texture.png");
  source.SaveImage(path);

  PMmaterial loaded;
  loaded.LoadTextureFile(path);
  ASSERT_NE(loaded.sourceImage, nullptr);
  EXPECT_EQ(loaded.sourceImage->width, 7);
  EXPECT_EQ(loaded.sourceImage->height, 5);
  EXPECT_EQ(loaded.sourceImage->pixels, source.sourceImage->pixels);
  EXPECT_EQ(loaded.texturePath, path);
  ASSERT_NE(loaded.glImage, nullptr);
  EXPECT_EQ(loaded.glImage->width, 8);
  EXPECT_TRUE(ui.messages.empty());
}

TEST(MaterialFile, AlphaChannelIsDroppedAndColoursKept) {
  TempFolder folder;
  // A 2 x 1 PNG with an alpha channel, written by gdk-pixbuf itself.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 1);
  ASSERT_NE(pixbuf, nullptr);
  guchar* p = gdk_pixbuf_get_pixels(pixbuf);
  // The second pixel is fully transparent, yet its colours 10, 20, 30 must come through unchanged
  // once alpha is dropped.
  const guchar rgba[8] = {200, 100, 50, 255, 10, 20, 30, 0};
  std::copy(rgba, rgba + 8, p);
  const std::string file = (folder / "alpha.png").string();
  // The first nullptr is the GError out-parameter, and the second ends gdk_pixbuf_save's list of
  // option pairs.
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);

  PMmaterial m;
  m.LoadTextureFile(Utf8ToWide(file));
  ASSERT_NE(m.sourceImage, nullptr);
  const std::vector<unsigned char> rgb = {200, 100, 50, 10, 20, 30};
  EXPECT_EQ(m.sourceImage->pixels, rgb);
}

TEST(ImageSave, ExtensionsChooseTheEncoder) {
  TempFolder folder;
  const RGBImage image = Pattern(4, 3);
  // Extensions are matched in any letter case. GIF, TGA, text and extensionless names are refused,
  // and a refused save must leave no file. The last name has no extension on its final part and
  // sits in a folder that does not exist.
  const struct { const char* name; bool written; const char* magic; } cases[] = {
      {"a.png", true, "\x89PNG"}, {"b.PNG", true, "\x89PNG"}, {"c.Png", true, "\x89PNG"},
      {"d.bmp", true, "BM"},      {"e.BMP", true, "BM"},
      {"f.jpeg", true, "\xFF\xD8\xFF"}, {"g.JPG", true, "\xFF\xD8\xFF"}, {"h.jpg", true, "\xFF\xD8\xFF"},
      {"i.tiff", true, "II*"},    {"j.TIF", true, "II*"},
      {"k.gif", false, nullptr},  {"l.GIF", false, nullptr},
      {"noextension", false, nullptr}, {"m.txt", false, nullptr}, {"n.tga", false, nullptr},
      {"dir.png/file", false, nullptr},
  };
  for (const auto& c : cases) {
    const std::filesystem::path p = folder / c.name;
    EXPECT_EQ(SaveImageByExtension(image, W(p)), c.written) << c.name;
    if (c.written) {
      const std::string bytes = ReadAll(p);
      // rfind with position 0 tests only whether the file starts with the signature; the TIFF
      // encoder is expected to write little-endian ("II*").
      EXPECT_EQ(bytes.rfind(c.magic, 0), 0u) << c.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(p)) << c.name;
    }
  }
}

TEST(ImageSave, LosslessFormatsReadBackExactly) {
  TempFolder folder;
  const RGBImage image = Pattern(5, 4);  // odd width: rows are not a multiple of four bytes
  for (const char* name : {"x.png", "x.bmp", "x.tiff"}) {
    ASSERT_TRUE(SaveImageByExtension(image, W(folder / name))) << name;
    // The decoder must return tightly packed rows, 15 bytes each, whatever padding the BMP format
    // puts on disk.
    const ImageDecodeResult r = DecodeImageFile(W(folder / name));
    ASSERT_EQ(r.status, ImageDecodeStatus::Decoded) << name;
    EXPECT_EQ(r.image.width, 5);
    EXPECT_EQ(r.image.pixels, image.pixels) << name;
  }
}

// A refused save, whether of this image or for an unsupported extension, must leave the old bytes
// untouched. A successful save replaces them.
TEST(ImageSave, ExistingFileIsReplacedOnlyBySuccess) {
  TempFolder folder;
  const std::filesystem::path p = folder / "old.png";
  WriteAll(p, "old contents");
  RGBImage empty;
  EXPECT_FALSE(SaveImageByExtension(empty, W(p)));
  EXPECT_EQ(ReadAll(p), "old contents");
  ASSERT_TRUE(SaveImageByExtension(Pattern(2, 2), W(p)));
  EXPECT_EQ(ReadAll(p).rfind("\x89PNG", 0), 0u);

  const std::filesystem::path gif = folder / "old.gif";
  WriteAll(gif, "keep me");
  EXPECT_FALSE(SaveImageByExtension(Pattern(2, 2), W(gif)));
  EXPECT_EQ(ReadAll(gif), "keep me");
}

TEST(ImageSave, RowsWithPaddingAreSavedWithoutIt) {
  TempFolder folder;
  // Two rows of 2 pixels, 8 bytes apart (2 bytes of padding each).
  const unsigned char rows[16] = {1, 2, 3, 4, 5, 6, 99, 99, 7, 8, 9, 10, 11, 12, 99, 99};
  // This overload takes a row stride: each row uses 2 * 3 = 6 of its 8 bytes, and the two 99 bytes
  // per row must not reach the file.
  ASSERT_TRUE(SaveImageByExtension(rows, 2, 2, 8, W(folder / "p.png")));
  const ImageDecodeResult r = DecodeImageFile(W(folder / "p.png"));
  ASSERT_EQ(r.status, ImageDecodeStatus::Decoded);
  const std::vector<unsigned char> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(r.image.pixels, expected);
  // Width 3 needs 9 bytes per row, more than the 8-byte stride, so the save is refused.
  EXPECT_FALSE(SaveImageByExtension(rows, 3, 2, 8, W(folder / "q.png")));  // rows too short
}

TEST(MaterialFile, UndecodableFilesLeaveAnEmptySourceImage) {
  TempFolder folder;
  MessageRecorder ui;
  // Garbage under a known extension, and bytes of no picture under an extension no decoder
  // serves. (A picture under another kind's name decodes: its bytes say what it is.)
  ASSERT_TRUE(SaveImageByExtension(Pattern(2, 2), W(folder / "real.jpeg")));
  // The JPEG bytes under a .png name still decode to width 2, because the bytes decide the
  // decoder.
  std::filesystem::copy_file(folder / "real.jpeg", folder / "fake.png");
  WriteAll(folder / "garbage.png", "this is not a picture");
  WriteAll(folder / "picture.xyz", "whatever");
  PMmaterial named;
  named.LoadTextureFile(W(folder / "fake.png"));
  ASSERT_NE(named.sourceImage, nullptr);
  EXPECT_EQ(named.sourceImage->width, 2);
  for (const char* name : {"garbage.png", "picture.xyz"}) {
    PMmaterial m;
    const std::wstring path = W(folder / name);
    m.LoadTextureFile(path);
    ASSERT_NE(m.sourceImage, nullptr) << name;
    // A failed decode still gives an image, but one of width 0, with a 1 x 1 GL image. The path is
    // recorded and no message box appears.
    EXPECT_EQ(m.sourceImage->width, 0) << name;
    ASSERT_NE(m.glImage, nullptr) << name;
    EXPECT_EQ(m.glImage->width, 1) << name;
    EXPECT_EQ(m.glImage->height, 1) << name;
    EXPECT_EQ(m.texturePath, path) << name;
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST(MaterialFile, MissingFileChangesNothing) {
  TempFolder folder;
  PMmaterial m;
  m.SetImage(new RGBImage(Pattern(2, 2)));
  m.texturePath = L"kept";
  // Loading a missing file, or a directory, must leave the earlier image and path as they were.
  m.LoadTextureFile(W(folder / "missing.png"));
  // Appending an empty name yields the folder path with a trailing separator.
  m.LoadTextureFile(W(folder / ""));  // the folder itself
  ASSERT_NE(m.sourceImage, nullptr);
  EXPECT_EQ(m.sourceImage->width, 2);
  EXPECT_EQ(m.texturePath, L"kept");
}

// Both sides are scaled by one factor so that the longer side becomes 50000, truncating toward
// zero. For 50001 x 7 this gives 7 * 50000 / 50001, which is 6.9998, stored as 6. For 100000 x 1
// the 0.5 is raised to 1. A picture within the bound reports false and keeps its size.
TEST(ImageDecode, ReducedSizeTable) {
  const struct { int w, h, newW, newH; bool reduced; } cases[] = {
      {60000, 30000, 50000, 25000, true}, {30000, 60000, 25000, 50000, true},
      {60000, 60000, 50000, 50000, true}, {50000, 50000, 50000, 50000, false},
      {50001, 7, 50000, 6, true},         {100000, 1, 50000, 1, true},  // never a zero side
      {640, 480, 640, 480, false},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(ReducedDecodeSize(c.w, c.h, kMaxDecodedImageSide, w, h), c.reduced) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.newW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.newH) << c.w << "x" << c.h;
  }
}

// 60000 x 2 is reduced while decoding to 50000 x 1, since 2 * 50000 / 60000 is 1.67, truncated to
// 1. Exactly one message tells of the downsampling.
TEST(MaterialFile, OversizedPictureIsReducedWhileDecodedWithTheMessage) {
  TempFolder folder;
  const std::filesystem::path p = folder / "wide.png";
  ASSERT_TRUE(SaveImageByExtension(Pattern(60000, 2), W(p)));
  MessageRecorder ui;
  PMmaterial m;
  m.LoadTextureFile(W(p));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0], L"画像が大きすぎます。\n50000ピクセル四方に収まるようにダウンサンプリングします。");
  ASSERT_NE(m.sourceImage, nullptr);
  EXPECT_EQ(m.sourceImage->width, 50000);
  EXPECT_EQ(m.sourceImage->height, 1);
  // After reduction, the width, height and pixel buffer must still agree, as checked by
  // IsConsistent.
  EXPECT_TRUE(m.sourceImage->IsConsistent());
  EXPECT_EQ(m.glImage->width, 1024);
}

}  // namespace

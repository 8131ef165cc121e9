// One decode per picture file within a load: the materials that name one file share its
// pixels, hear its messages once, and none of them can change what the others show, whatever
// is done to one of them afterwards. Run under the sanitizers, these tests also prove that the
// shared pixels are freed once, by their last holder.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/PMdoc.h"
#include "core/material/GLImageForms.h"
#include "core/material/ImageDecode.h"
#include "core/material/ImageSave.h"
#include "core/material/PMmaterial.h"
#include "core/material/TextureLoadScope.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "docformat/OpenTvdFile.h"
#include "material_test_pictures.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/UiRecorder.h"

namespace {

std::wstring W(const std::filesystem::path& p) { return Utf8ToWide(p.string()); }

RGBImage Pattern(int w, int h, int seed = 0) {
  RGBImage image(w, h);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<unsigned char>(i * 37 + 11 + seed);
  return image;
}

std::string TgaOf(const RGBImage& image) {
  std::string b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  b += {static_cast<char>(image.width), 0, static_cast<char>(image.height), 0, 24, 0x20};
  for (std::size_t i = 0; i < image.pixels.size(); i += 3)
    b += {static_cast<char>(image.pixels[i + 2]), static_cast<char>(image.pixels[i + 1]), static_cast<char>(image.pixels[i])};
  return b;
}

// A picture file of `image` in the kind its name's extension says.
std::wstring WritePicture(const std::filesystem::path& p, const RGBImage& image) {
  if (p.extension() == ".tga") {
    std::ofstream(p, std::ios::binary) << TgaOf(image);
  } else if (p.extension() == ".gif") {
    tvtest::GifFrame frame;
    frame.width = image.width, frame.height = image.height, frame.minimum = 2;
    for (int i = 0; i < image.width * image.height; ++i) frame.indices.push_back(static_cast<unsigned char>(i % 3));
    std::ofstream(p, std::ios::binary) << tvtest::GifFile(image.width, image.height, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}, frame);
  } else {
    EXPECT_TRUE(SaveImageByExtension(image, W(p))) << p;
  }
  return W(p);
}

class TextureLoadScopeTest : public ::testing::Test {
 protected:
  void TearDown() override { g_maxTextureSize = savedTextureSize_; }
  TempFolder folder_{"tv-scope-"};
  int savedTextureSize_ = g_maxTextureSize;
};

TEST_F(TextureLoadScopeTest, MaterialsNamingOneFileDecodeItOnce) {
  const RGBImage picture = Pattern(24, 20);
  for (const char* name : {"sheet.png", "sheet.jpg", "sheet.bmp", "sheet.gif", "sheet.tif", "sheet.tga"}) {
    const std::filesystem::path file = folder_.path() / name;
    const std::wstring path = WritePicture(file, picture);
    // The same file by another spelling and through a link.
    std::filesystem::create_directories(folder_.path() / "sub");
    const std::wstring roundabout = W(folder_.path() / "sub" / ".." / name);
    const std::filesystem::path link = folder_.path() / (std::string("link-") + name);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(file, link);
    const bool tga = std::string(name).ends_with(".tga");

    ScopedUiRecorder ui;
    std::vector<std::unique_ptr<PMmaterial>> materials;
    const std::uint64_t before = PictureFilesDecoded();
    {
      TextureLoadScope scope;
      for (const std::wstring& p : {path, roundabout, W(link), path}) {
        materials.push_back(std::make_unique<PMmaterial>());
        materials.back()->LoadTextureFile(p);
        EXPECT_EQ(materials.back()->texturePath, tga ? L"" : p) << name;
      }
      EXPECT_EQ(scope.filesDecoded(), 1) << name;
    }
    EXPECT_EQ(PictureFilesDecoded() - before, 1u) << name;
    const PMmaterial& first = *materials[0];
    ASSERT_NE(first.sourceImage, nullptr) << name;
    EXPECT_EQ(first.sourceImage->width, 24) << name;
    for (const auto& m : materials) {
      EXPECT_EQ(m->sourceImage, first.sourceImage) << name;
      EXPECT_EQ(m->glImage, first.glImage) << name;
      EXPECT_EQ(m->pixelCopy, first.pixelCopy) << name;
    }

    // Outside a scope every load decodes its file: equal pixels, each material its own.
    PMmaterial a, b;
    a.LoadTextureFile(path);
    b.LoadTextureFile(path);
    EXPECT_EQ(PictureFilesDecoded() - before, 3u) << name;
    ASSERT_NE(a.sourceImage, nullptr);
    ASSERT_NE(b.sourceImage, nullptr);
    EXPECT_NE(a.sourceImage, b.sourceImage) << name;
    EXPECT_EQ(a.sourceImage->pixels, first.sourceImage->pixels) << name;
    EXPECT_TRUE(ui->texts().empty()) << name;

    // The materials alone hold what they share, the scope nothing once it ended: the last of
    // them keeps the pixels and their forms whole when the others go, and when it goes they go.
    const std::weak_ptr<const GLImageForms> forms = first.glImage.forms();
    const std::vector<unsigned char> pixels = a.sourceImage->pixels;
    materials.erase(materials.begin(), materials.begin() + 3);
    EXPECT_EQ(materials[0]->sourceImage->pixels, pixels) << name;
    EXPECT_EQ(materials[0]->glImage->width, 32) << name;  // made from the pixels now, when first asked for
    EXPECT_FALSE(forms.expired()) << name;
    materials.clear();
    EXPECT_TRUE(forms.expired()) << name;
  }
}

// What the user is told about a file (reduced, refused, not enough memory) is told once per
// file within a load, however many materials name it; outside a load, once per material.
TEST_F(TextureLoadScopeTest, MessagesOncePerFile) {
  const std::wstring wide = W(folder_.path() / "wide.png");
  std::ofstream(folder_.path() / "wide.png", std::ios::binary) << tvtest::OneColourPng(60000, 2, 1, 2, 3);
  const std::wstring reduced = L"画像が大きすぎます。\n50000ピクセル四方に収まるようにダウンサンプリングします。";
  {
    ScopedUiRecorder ui;
    TextureLoadScope scope;
    PMmaterial a, b, c;
    for (PMmaterial* m : {&a, &b, &c}) m->LoadTextureFile(wide);
    EXPECT_EQ(ui->texts(), std::vector<std::wstring>{reduced});
    EXPECT_EQ(c.sourceImage->width, 50000);
  }
  {
    ScopedUiRecorder ui;
    PMmaterial a, b;
    a.LoadTextureFile(wide);
    b.LoadTextureFile(wide);
    EXPECT_EQ(ui->texts(), (std::vector<std::wstring>{reduced, reduced}));
  }
}

// A picture the load's approval refuses is not decoded: its materials are left as for a
// picture that cannot be decoded, after one message, and the approval is asked once.
TEST_F(TextureLoadScopeTest, ApprovalRefusesOncePerFileBeforeDecoding) {
  const std::wstring png = WritePicture(folder_.path() / "a.png", Pattern(40, 30));
  const std::wstring tga = WritePicture(folder_.path() / "a.tga", Pattern(40, 30));
  ScopedUiRecorder ui;
  std::vector<std::int64_t> asked;
  TextureLoadScope scope;
  scope.approve = [&](const PicturePlan& plan) {
    asked.push_back(plan.KeptPixels());
    return false;
  };
  PMmaterial a, b, t;
  a.LoadTextureFile(png);
  b.LoadTextureFile(png);
  t.LoadTextureFile(tga);
  EXPECT_EQ(asked, (std::vector<std::int64_t>{40 * 30, 40 * 30}));
  EXPECT_EQ(ui->texts(), (std::vector<std::wstring>{kMsgPictureRefused, kMsgPictureRefused}));
  for (PMmaterial* m : {&a, &b}) {
    ASSERT_NE(m->sourceImage, nullptr);
    EXPECT_EQ(m->sourceImage->width, 0);
    ASSERT_NE(m->glImage, nullptr);
    EXPECT_EQ(m->glImage->width, 1);
    EXPECT_EQ(m->texturePath, png);
  }
  EXPECT_EQ(t.sourceImage, nullptr);
  EXPECT_TRUE(t.texturePath.empty());

  // A budget that approves what fits.
  std::int64_t left = 40 * 30 + 10;
  TextureLoadScope inner;
  inner.refusalMessage = L"over budget";
  inner.approve = [&](const PicturePlan& plan) {
    const std::int64_t pixels = plan.KeptPixels();
    if (pixels > left) return false;
    left -= pixels;
    return true;
  };
  PMmaterial c, d;
  c.LoadTextureFile(WritePicture(folder_.path() / "b.png", Pattern(40, 30)));
  d.LoadTextureFile(WritePicture(folder_.path() / "c.png", Pattern(4, 3)));
  EXPECT_EQ(c.sourceImage->width, 40);
  EXPECT_EQ(d.sourceImage->width, 0);
  EXPECT_EQ(ui->texts().back(), L"over budget");
}

TEST_F(TextureLoadScopeTest, ChangedFileIsDecodedAgain) {
  const std::filesystem::path file = folder_.path() / "t.png";
  WritePicture(file, Pattern(8, 8));
  TextureLoadScope scope;
  PMmaterial a, b, c;
  a.LoadTextureFile(W(file));
  WritePicture(file, Pattern(16, 8));  // rewritten, another size
  b.LoadTextureFile(W(file));
  // Rewritten with the same size and bytes, only its time moved on.
  const auto when = std::filesystem::last_write_time(file);
  std::filesystem::last_write_time(file, when + std::chrono::seconds(5));
  c.LoadTextureFile(W(file));
  EXPECT_EQ(scope.filesDecoded(), 3);
  EXPECT_EQ(a.sourceImage->width, 8);
  EXPECT_EQ(b.sourceImage->width, 16);
  EXPECT_NE(b.sourceImage, c.sourceImage);
  EXPECT_EQ(b.sourceImage->pixels, c.sourceImage->pixels);
  // A second link of the file under another extension is the same picture: its bytes, not its
  // name, say what it is.
  std::filesystem::create_hard_link(file, folder_.path() / "t.jpg");
  PMmaterial d;
  d.LoadTextureFile(W(folder_.path() / "t.jpg"));
  EXPECT_EQ(scope.filesDecoded(), 3);
  EXPECT_EQ(d.sourceImage, c.sourceImage);
  EXPECT_EQ(d.texturePath, W(folder_.path() / "t.jpg"));
}

// A planned load reads its picture's header only, and the approval is asked for every picture
// before any of them is decoded; DecodePlanned then decodes each file once, in the order the
// files were first named, and gives the materials what LoadTextureFile gives them.
TEST_F(TextureLoadScopeTest, PlannedLoadsAreWeighedBeforeAnyIsDecoded) {
  const std::wstring png = WritePicture(folder_.path() / "a.png", Pattern(40, 30));
  const std::wstring jpg = WritePicture(folder_.path() / "b.jpg", Pattern(24, 16));
  const std::wstring tga = WritePicture(folder_.path() / "c.tga", Pattern(8, 6));
  const std::wstring refused = WritePicture(folder_.path() / "d.bmp", Pattern(50, 50));
  ScopedUiRecorder ui;
  std::vector<std::int64_t> asked;
  const std::uint64_t before = PictureFilesDecoded();
  TextureLoadScope scope(TextureLoadScope::Mode::Planned);
  scope.refusalMessage = L"refused";
  scope.approve = [&](const PicturePlan& plan) {
    asked.push_back(plan.KeptPixels());
    return plan.KeptPixels() < 50 * 50;
  };
  auto gone = std::make_unique<PMmaterial>();
  PMmaterial a, b, c, d, again, given, twice;
  a.LoadTextureFile(png);
  b.LoadTextureFile(jpg);
  gone->LoadTextureFile(jpg);
  c.LoadTextureFile(tga);
  d.LoadTextureFile(refused);
  again.LoadTextureFile(png);
  given.LoadTextureFile(png);
  twice.LoadTextureFile(png);
  twice.LoadTextureFile(jpg);
  EXPECT_EQ(asked, (std::vector<std::int64_t>{40 * 30, 24 * 16, 8 * 6, 50 * 50}));
  EXPECT_EQ(PictureFilesDecoded(), before);  // headers only, so far
  EXPECT_EQ(scope.filesDecoded(), 0);
  EXPECT_EQ(a.sourceImage, nullptr);
  EXPECT_TRUE(ui->texts().empty());
  // A material that goes, or gets other pixels, before the decoding is left out of it.
  gone.reset();
  given.SetImage(new RGBImage(Pattern(2, 2, 7)));
  EXPECT_EQ(scope.loadsPlanned(), 6u);

  scope.DecodePlanned();
  EXPECT_EQ(PictureFilesDecoded() - before, 3u);
  EXPECT_EQ(scope.filesDecoded(), 3);
  EXPECT_EQ(scope.loadsPlanned(), 0u);
  ASSERT_NE(a.sourceImage, nullptr);
  EXPECT_EQ(a.sourceImage->pixels, Pattern(40, 30).pixels);
  EXPECT_EQ(a.texturePath, png);
  EXPECT_EQ(again.sourceImage, a.sourceImage);
  EXPECT_EQ(again.glImage, a.glImage);
  ASSERT_NE(b.sourceImage, nullptr);
  EXPECT_EQ(b.sourceImage->width, 24);
  EXPECT_EQ(twice.sourceImage, b.sourceImage);
  EXPECT_EQ(twice.texturePath, jpg);
  ASSERT_NE(c.sourceImage, nullptr);  // TGA: the picture, no path
  EXPECT_EQ(c.sourceImage->pixels, Pattern(8, 6).pixels);
  EXPECT_TRUE(c.texturePath.empty());
  ASSERT_NE(d.sourceImage, nullptr);  // refused: as a picture that cannot be decoded
  EXPECT_EQ(d.sourceImage->width, 0);
  EXPECT_EQ(d.texturePath, refused);
  EXPECT_EQ(given.sourceImage->width, 2);
  EXPECT_TRUE(given.texturePath.empty());
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{L"refused"});
}

// Planned pictures are read from the files their headers came from, even when the files are
// gone by the time they are decoded (a folder unpacked from an archive and removed); a file that
// changed in between is weighed again.
TEST_F(TextureLoadScopeTest, PlannedPicturesAreReadFromTheFilesWeighed) {
  const std::filesystem::path file = folder_.path() / "p.png";
  const std::wstring path = WritePicture(file, Pattern(12, 10));
  TextureLoadScope scope(TextureLoadScope::Mode::Planned);
  std::int64_t approved = 0;
  scope.approve = [&](const PicturePlan& plan) {
    approved += plan.KeptPixels();
    return true;
  };
  PMmaterial a;
  a.LoadTextureFile(path);
  std::filesystem::remove(file);
  scope.DecodePlanned();
  ASSERT_NE(a.sourceImage, nullptr);
  EXPECT_EQ(a.sourceImage->pixels, Pattern(12, 10).pixels);
  EXPECT_EQ(approved, 12 * 10);
}

TEST_F(TextureLoadScopeTest, ScopesNest) {
  const std::wstring path = WritePicture(folder_.path() / "n.png", Pattern(4, 4));
  TextureLoadScope outer;
  PMmaterial a, b, c;
  a.LoadTextureFile(path);
  {
    TextureLoadScope inner;
    EXPECT_EQ(TextureLoadScope::Current(), &inner);
    b.LoadTextureFile(path);
    EXPECT_EQ(inner.filesDecoded(), 1);
  }
  EXPECT_EQ(TextureLoadScope::Current(), &outer);
  c.LoadTextureFile(path);
  EXPECT_EQ(outer.filesDecoded(), 1);
  EXPECT_EQ(a.sourceImage, c.sourceImage);
  EXPECT_NE(a.sourceImage, b.sourceImage);
}

// Everything that later frees or changes one material's image leaves the others as they were.
TEST_F(TextureLoadScopeTest, SharedPicturesSurviveEveryChangeOfOneMaterial) {
  const RGBImage picture = Pattern(300, 200);
  const std::wstring path = WritePicture(folder_.path() / "s.png", picture);
  g_maxTextureSize = 1024;
  auto a = std::make_unique<PMmaterial>();
  auto b = std::make_unique<PMmaterial>();
  auto c = std::make_unique<PMmaterial>();
  auto d = std::make_unique<PMmaterial>();
  {
    auto scope = std::make_unique<TextureLoadScope>();
    for (PMmaterial* m : {a.get(), b.get(), c.get(), d.get()}) m->LoadTextureFile(path);
    ASSERT_EQ(scope->filesDecoded(), 1);
    ASSERT_EQ(d->glImage->width, 512);
  }  // the load ends before the materials do
  const RGBImage* shared = d->sourceImage.get();
  const RGBImage* sharedGL = d->glImage.get();
  const std::vector<unsigned char> sharedCopy = *d->pixelCopy;
  auto unchanged = [&](const PMmaterial& m, const char* after) {
    ASSERT_EQ(m.sourceImage.get(), shared) << after;
    EXPECT_EQ(m.sourceImage->pixels, picture.pixels) << after;
    ASSERT_EQ(m.glImage.get(), sharedGL) << after;
    EXPECT_EQ(m.glImage->width, 512) << after;
    EXPECT_EQ(*m.pixelCopy, sharedCopy) << after;
  };

  a->ClearImage();
  EXPECT_EQ(a->sourceImage, nullptr);
  unchanged(*d, "another material's ClearImage");

  b->SetImage(new RGBImage(Pattern(2, 2, 5)));
  EXPECT_EQ(b->sourceImage->width, 2);
  unchanged(*d, "another material's SetImage");

  // The texture size changes (the 3D view's set-up): one material rebuilds its GL forms alone.
  g_maxTextureSize = 64;
  c->PrepareGLImage();
  EXPECT_EQ(c->glImage->width, 64);
  EXPECT_EQ(c->sourceImage.get(), shared);
  unchanged(*d, "another material's PrepareGLImage");

  c->BuildMipmaps();
  d->BuildMipmaps();
  ASSERT_NE(c->mipmaps[0], nullptr);
  EXPECT_NE(c->mipmaps[0], d->mipmaps[0]);
  EXPECT_EQ(c->mipmaps[0]->pixels, d->mipmaps[0]->pixels);
  c->FreeMipmaps();
  EXPECT_EQ(d->mipmaps[0]->width, 512);
  unchanged(*d, "mipmaps built and freed");

  c->SaveImage(W(folder_.path() / "saved.png"));
  PMmaterial readBack;
  readBack.LoadTextureFile(W(folder_.path() / "saved.png"));
  EXPECT_EQ(readBack.sourceImage->pixels, picture.pixels);

  // A deep copy is the material's own; a material given the shared image keeps it when the
  // one it came from is cleared.
  PMmaterial copy, given;
  copy.CopyFrom(*d);
  EXPECT_NE(copy.sourceImage.get(), shared);
  EXPECT_EQ(copy.sourceImage->pixels, picture.pixels);
  given.SetImage(c->sourceImage);
  c->ClearImage();
  EXPECT_EQ(given.sourceImage.get(), shared);
  given.SetImage(given.sourceImage);  // its own image again
  EXPECT_EQ(given.sourceImage.get(), shared);

  // Loading another picture into a sharing material, and freeing them in any order.
  d->LoadTextureFile(WritePicture(folder_.path() / "other.bmp", Pattern(3, 3)));
  EXPECT_EQ(d->sourceImage->width, 3);
  EXPECT_EQ(given.sourceImage->pixels, picture.pixels);
  c.reset();
  a.reset();
  d.reset();
  EXPECT_EQ(given.sourceImage->pixels, picture.pixels);
  EXPECT_EQ(copy.sourceImage->pixels, picture.pixels);
  b.reset();
}

// A document whose materials share one picture: undo copies and the writer, which stores each
// material's image block, see every material's picture; read back, each has its own.
TEST_F(TextureLoadScopeTest, DocumentOfSharedMaterialsIsWrittenAndUndone) {
  const RGBImage picture = Pattern(32, 16);
  const std::wstring path = WritePicture(folder_.path() / "d.png", picture);
  auto doc = tvtest::MakeDocument();
  PMobject* cube = tvtest::AddCube(*doc->model);
  {
    TextureLoadScope scope;
    for (int i = 0; i < 3; ++i) {
      const int index = tvtest::AddMaterial(*doc->model, L"m" + std::to_wstring(i));
      doc->model->materials[static_cast<std::size_t>(index)]->LoadTextureFile(path);
    }
    EXPECT_EQ(scope.filesDecoded(), 1);
  }
  for (std::size_t f = 0; f < cube->faces.size(); ++f) cube->faces[f]->material = static_cast<int>(f % 3);
  tvtest::FinishModel(*doc->model);
  doc->PushModelUndo();
  doc->PushModelUndo();
  doc->UndoModel();
  const std::wstring saved = W(folder_.path() / "shared.tvd");
  ASSERT_EQ(SaveWorkInfoV4(saved, doc.get()), 0);
  doc.reset();

  auto read = tvtest::MakeDocument();
  int kind = 0;
  ASSERT_EQ(OpenTvdFile(saved, read.get(), false, kind), 0);
  ASSERT_EQ(read->model->materials.size(), 3u);
  for (PMmaterial* m : read->model->materials) {
    ASSERT_NE(m->sourceImage, nullptr);
    EXPECT_EQ(m->sourceImage->pixels, picture.pixels);
  }
  EXPECT_NE(read->model->materials[0]->sourceImage, read->model->materials[1]->sourceImage);
}

}  // namespace

// A material loaded again from its own texture path (the material list's reload does this) keeps
// the path and gets the file's current pixels, whether the picture is decoded at once or planned.
TEST_F(TextureLoadScopeTest, MaterialReloadsFromItsOwnTexturePath) {
  const std::filesystem::path file = folder_.path() / "own.png";
  for (bool planned : {false, true}) {
    const std::wstring path = WritePicture(file, Pattern(6, 4));
    PMmaterial m;
    m.LoadTextureFile(path);
    ASSERT_EQ(m.texturePath, path) << planned;
    WritePicture(file, Pattern(5, 3, 9));
    std::optional<TextureLoadScope> scope;
    if (planned) scope.emplace(TextureLoadScope::Mode::Planned).approve = [](const PicturePlan&) { return true; };
    m.LoadTextureFile(m.texturePath);
    if (planned) scope->DecodePlanned();
    EXPECT_EQ(m.texturePath, path) << planned;
    ASSERT_NE(m.sourceImage, nullptr) << planned;
    EXPECT_EQ(m.sourceImage->pixels, Pattern(5, 3, 9).pixels) << planned;
  }
}

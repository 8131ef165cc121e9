// An import decodes each picture file its model names once: materials cut from one texture
// sheet share its pixels.

#include <gtest/gtest.h>

#include <cstring>

#include "ImportTestSupport.h"
#include "core/material_test_pictures.h"
#include "core/material/ImageDecode.h"
#include "core/material/ImageSave.h"
#include "core/material/PMmaterial.h"
#include "core/material/TextureLoadScope.h"
#include "importers/LoaderOBJ.h"

using namespace imptest;

namespace {

class ImportTextureSharing : public ImportTest {};

RGBImage Pattern(int w, int h, int seed) {
  RGBImage image(w, h);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<unsigned char>(i * 13 + seed);
  return image;
}

TEST_F(ImportTextureSharing, MaterialsNamingOnePictureShareOneDecode) {
  ASSERT_TRUE(SaveImageByExtension(Pattern(64, 32, 1), W(folder_.path() / "sheet.png")));
  ASSERT_TRUE(SaveImageByExtension(Pattern(8, 8, 2), W(folder_.path() / "other.png")));
  Write("model.mtl",
        "newmtl a\nmap_Kd sheet.png\nnewmtl b\nmap_Kd sheet.png\nnewmtl c\nmap_Kd ./sheet.png\n"
        "newmtl d\nmap_Kd other.png\n");
  const std::filesystem::path obj = Write(
      "model.obj",
      "mtllib model.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\n"
      "usemtl a\nf 1/1 2/2 3/3\nusemtl b\nf 1/1 3/3 4/2\nusemtl c\nf 1/1 5/2 2/3\nusemtl d\nf 2/1 5/2 3/3\n");
  const std::uint64_t before = PictureFilesDecoded();
  ModelReadResult read = ReadModelFile(W(obj));
  ASSERT_NE(read.doc, nullptr) << WideToUtf8(read.message);
  EXPECT_EQ(PictureFilesDecoded() - before, 2u);
  EXPECT_EQ(TextureLoadScope::Current(), nullptr);  // the import's scope ended with it
  const auto& materials = read.doc->model->materials;
  ASSERT_EQ(materials.size(), 4u);
  for (PMmaterial* m : materials) ASSERT_NE(m->sourceImage, nullptr) << WideToUtf8(m->name);
  EXPECT_EQ(materials[0]->sourceImage->width, 64);
  EXPECT_EQ(materials[1]->sourceImage, materials[0]->sourceImage);
  EXPECT_EQ(materials[2]->sourceImage, materials[0]->sourceImage);
  EXPECT_EQ(materials[2]->glImage, materials[0]->glImage);
  EXPECT_NE(materials[3]->sourceImage, materials[0]->sourceImage);
  EXPECT_EQ(materials[3]->sourceImage->width, 8);

  // The import's document goes; a material of it kept aside still shows its picture.
  PMmaterial kept;
  kept.SetImage(materials[1]->sourceImage);
  read.doc.reset();
  EXPECT_EQ(kept.sourceImage->pixels, Pattern(64, 32, 1).pixels);
}

// A square OBJ model whose faces each have a material naming one of `pictures`, in order.
std::string ModelNaming(const std::vector<std::string>& pictures, std::string& mtl) {
  std::string obj = "mtllib model.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n";
  mtl.clear();
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    mtl += "newmtl m" + std::to_string(i) + "\nmap_Kd " + pictures[i] + "\n";
    obj += "usemtl m" + std::to_string(i) + "\nf 1/1 2/2 3/3\n";
  }
  return obj;
}

// True when every row of `image` is `row` (the pixels of a PNG of repeated rows).
bool EveryRowIs(const RGBImage& image, const std::string& row) {
  if (image.RowBytes() != row.size() || !image.IsConsistent()) return false;
  for (int y = 0; y < image.height; ++y) {
    if (std::memcmp(image.pixels.data() + static_cast<std::size_t>(y) * row.size(), row.data(), row.size()) != 0) return false;
  }
  return true;
}

// The road's sizes with the texture pixels any machine takes, whatever this one's memory.
ImportBudgetSizes AnyMachine() {
  ImportBudgetSizes sizes = kImportBudgetSizes;
  sizes.texturePixelsPerMemoryByte = 0;
  return sizes;
}

// The import's budget of texture pixels is charged with each picture's kept pixels before the
// picture is decoded: four pictures are kept whole, and charged exactly their pixels (the budget
// holds four of 8192 x 8192, a model's largest ordinary textures, which the benchmark imports);
// pictures past the budget's pixels refuse the import, naming the count, before any is decoded.
TEST_F(ImportTextureSharing, TexturePixelsAreChargedToTheImportBudgetBeforeDecoding) {
  constexpr int kLargest = 8192;
  EXPECT_GE(kImportBudgetSizes.texturePixels, 4u * kLargest * kLargest);
  constexpr int kSide = 1024;
  std::vector<std::string> rows;
  std::vector<std::string> sheets;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(40 * i + 10);
    Write("sheet" + std::to_string(i) + ".png", tvtest::OneColourPng(kSide, kSide, c, static_cast<unsigned char>(c + 1), 200));
    rows.push_back(std::string());
    for (int x = 0; x < kSide; ++x) rows.back() += {static_cast<char>(c), static_cast<char>(c + 1), static_cast<char>(200)};
    sheets.push_back("sheet" + std::to_string(i) + ".png");
  }
  Write("dot.png", tvtest::OneColourPng(1, 1, 1, 2, 3));
  std::string mtl;
  const std::filesystem::path four = Write("four.obj", ModelNaming(sheets, mtl));
  Write("model.mtl", mtl);
  {
    ImportBudget budget;  // the road's own sizes
    ImportBudgetScope open(budget);
    ModelReadResult read = ReadModelFile(W(four));
    ASSERT_NE(read.doc, nullptr) << WideToUtf8(read.message);
    EXPECT_EQ(budget.used(ImportCount::TexturePixels), 4u * kSide * kSide);
    EXPECT_FALSE(budget.exhausted());
    const auto& materials = read.doc->model->materials;
    ASSERT_EQ(materials.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      ASSERT_NE(materials[i]->sourceImage, nullptr);
      EXPECT_EQ(materials[i]->sourceImage->width, kSide);
      EXPECT_EQ(materials[i]->sourceImage->height, kSide);
      EXPECT_TRUE(EveryRowIs(*materials[i]->sourceImage, rows[i])) << i;
    }
  }
  EXPECT_TRUE(ui_->texts().empty());

  // A one-pixel picture, then as many files announcing 8192 x 8192 pixels (data stopping after
  // a row) as fill the budget: each is charged from its header, every header before any picture
  // is decoded, and the last one goes past the budget: none is decoded.
  const std::size_t announced = kImportBudgetSizes.texturePixels / (std::uint64_t{kLargest} * kLargest);
  ASSERT_GE(announced, 4u);
  std::vector<std::string> named = {"dot.png"};
  const std::string largestRow = std::string(1, '\0') + std::string(3 * std::size_t{kLargest}, '\x40');
  for (std::size_t i = 0; i < announced; ++i) {
    named.push_back("announced" + std::to_string(i) + ".png");
    Write(named.back(), tvtest::RepeatedRowPng(kLargest, kLargest, 8, 2, largestRow, 1));
  }
  const std::filesystem::path five = Write("five.obj", ModelNaming(named, mtl));
  Write("model.mtl", mtl);
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  std::wstring message;
  std::optional<ImportCount> exhausted;
  const std::uint64_t before = PictureFilesDecoded();
  // (The pixels any machine takes: the road's own bound follows this machine's memory.)
  ImportBudget anyMachine(AnyMachine());
  ImportBudgetScope open(anyMachine);
  EXPECT_EQ(RunImportLoader(ImportOBJ, W(five), &doc, false, message, &exhausted), -1);
  EXPECT_EQ(PictureFilesDecoded(), before);
  ASSERT_EQ(exhausted, ImportCount::TexturePixels);
  EXPECT_EQ(message, ImportRefusalMessage(ImportCount::TexturePixels, kImportBudgetSizes.texturePixels));
  const auto& materials = doc.model->materials;
  ASSERT_EQ(materials.size(), announced + 1);
  for (std::size_t i = 0; i <= announced; ++i) EXPECT_EQ(materials[i]->sourceImage, nullptr) << i;
  // The refused picture says nothing of its own (the import's refusal says why).
  EXPECT_TRUE(ui_->texts().empty());
}

// Pictures of a few bytes each that announce the largest size kept whole: a model naming more of
// them than the budget's pixels is refused from their headers, before one is decoded.
TEST_F(ImportTextureSharing, SmallFilesAnnouncingLargePicturesAreWeighedTogether) {
  const std::string runLength = tvtest::BmpFile(16384, 8192, 8, 1, {{0, 0, 0}, {9, 9, 9}}, std::string("\0\x01", 2));
  ASSERT_LT(runLength.size(), 100u);
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) {
    names.push_back("rle" + std::to_string(i) + ".bmp");
    Write(names.back(), runLength);
  }
  std::string mtl;
  const std::filesystem::path obj = Write("five.obj", ModelNaming(names, mtl));
  Write("model.mtl", mtl);
  {
    ImportBudgetSizes sizes = AnyMachine();
    sizes.texturePixels = 4u * 16384 * 8192;
    ImportBudget budget(sizes);
    ImportBudgetScope open(budget);
    const std::uint64_t before = PictureFilesDecoded();
    ModelReadResult read = ReadModelFile(W(obj));
    EXPECT_EQ(read.doc, nullptr);
    EXPECT_EQ(read.exhausted, ImportCount::TexturePixels);
    EXPECT_EQ(PictureFilesDecoded(), before);
    EXPECT_EQ(budget.used(ImportCount::TexturePixels), 4u * 16384 * 8192);  // the fifth did not fit
  }
}
}  // namespace

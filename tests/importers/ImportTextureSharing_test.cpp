// An import decodes each picture file its model names once: materials cut from one texture
// sheet share its pixels.

#include <gtest/gtest.h>

#include "ImportTestSupport.h"
#include "core/material/ImageDecode.h"
#include "core/material/ImageSave.h"
#include "core/material/PMmaterial.h"
#include "core/material/TextureLoadScope.h"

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

}  // namespace

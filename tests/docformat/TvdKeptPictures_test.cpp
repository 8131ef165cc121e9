// A picture a material keeps is written into a document and read back whole, up to the largest
// one kept: 16384 x 8192 pixels kept whole, and 11585 x 11585, the size a 20000 x 20000 picture
// is kept at. Pictures of a pattern that repeats along the rows, so that the documents stay small
// and quick to make.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/material/ImageReduction.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMmodel.h"
#include "docformat/CSaverWorkInfoV3.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "docformat/OpenTvdFile.h"
#include "docformat/TvdLayout.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/UiRecorder.h"

namespace {

// Row y of the pattern: (x * 7, x * 13, x * 3) at every pixel x, but the first pixel, which
// is (y, y / 256, 5).
void PatternRow(int w, int y, unsigned char* row) {
  for (int x = 0; x < w; ++x) {
    row[3 * x] = static_cast<unsigned char>(x * 7);
    row[3 * x + 1] = static_cast<unsigned char>(x * 13);
    row[3 * x + 2] = static_cast<unsigned char>(x * 3);
  }
  row[0] = static_cast<unsigned char>(y);
  row[1] = static_cast<unsigned char>(y / 256);
  row[2] = 5;
}

RGBImage* Picture(int w, int h) {
  auto* image = new RGBImage(w, h);
  std::vector<unsigned char> row(image->RowBytes());
  PatternRow(w, 0, row.data());
  for (int y = 0; y < h; ++y) {
    row[0] = static_cast<unsigned char>(y);
    row[1] = static_cast<unsigned char>(y / 256);
    std::memcpy(image->pixels.data() + static_cast<std::size_t>(y) * row.size(), row.data(), row.size());
  }
  return image;
}

// The first row that differs from the pattern, or -1.
int FirstWrongRow(const RGBImage& image) {
  std::vector<unsigned char> row(image.RowBytes());
  PatternRow(image.width, 0, row.data());
  for (int y = 0; y < image.height; ++y) {
    row[0] = static_cast<unsigned char>(y);
    row[1] = static_cast<unsigned char>(y / 256);
    if (std::memcmp(image.pixels.data() + static_cast<std::size_t>(y) * row.size(), row.data(), row.size()) != 0) return y;
  }
  return -1;
}

TEST(TvdKeptPictures, LargestPicturesKeptAreWrittenAndReadBack) {
  // The largest picture kept whole, and the size the largest reduced one is kept at.
  int reducedW = 0, reducedH = 0;
  ASSERT_TRUE(KeptImageSize(20000, 20000, ImageSizeLimits{}, reducedW, reducedH));
  ASSERT_EQ(reducedW, 11585);
  const struct {
    int w, h;
    int subVersion;
  } cases[] = {{16384, 8192, 6}, {reducedW, reducedH, 5}};
  ScopedUiRecorder ui;
  TempFolder folder("tv-kept-pictures-");
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h) + ", sub-version " + std::to_string(c.subVersion);
    ASSERT_LE(RGBImage::ByteCount(c.w, c.h), tvd::kMaxImageBytes) << what;
    const std::wstring path = Utf8ToWide((folder.path() / "kept.tvd").string());
    {
      auto doc = tvtest::MakeDocument();
      tvtest::AddCube(*doc->model);
      const int index = tvtest::AddMaterial(*doc->model, L"sheet");
      doc->model->materials[static_cast<std::size_t>(index)]->SetImage(Picture(c.w, c.h));
      tvtest::FinishModel(*doc->model);
      ASSERT_EQ(c.subVersion == 6 ? SaveWorkInfoV4(path, doc.get()) : SaveWorkInfoV3(path, doc.get(), c.subVersion), 0) << what;
    }  // the picture written goes before the document is read back
    auto read = tvtest::MakeDocument();
    int kind = 0;
    ASSERT_EQ(OpenTvdFile(path, read.get(), false, kind), 0) << what;
    ASSERT_EQ(read->model->materials.size(), 1u) << what;
    const PMmaterial& m = *read->model->materials[0];
    ASSERT_NE(m.sourceImage, nullptr) << what;
    ASSERT_EQ(m.sourceImage->width, c.w) << what;
    ASSERT_EQ(m.sourceImage->height, c.h) << what;
    ASSERT_TRUE(m.sourceImage->IsConsistent()) << what;
    EXPECT_EQ(FirstWrongRow(*m.sourceImage), -1) << what;
    EXPECT_NE(m.glImage, nullptr) << what;
  }
  EXPECT_TRUE(ui->texts().empty());
}

// The bounds of the image blocks are those of the pictures kept: any picture a material can
// keep is one a document can hold.
TEST(TvdKeptPictures, ImageBlockBoundsAreThoseOfThePicturesKept) {
  EXPECT_EQ(tvd::kMaxImageBytes, static_cast<std::uint64_t>(kMaxDecodedImagePixels) * 3);
  EXPECT_GE(tvd::kMaxImageSide, kMaxDecodedImageSide);
  EXPECT_GE(tvd::kMaxImageSide, 65535);  // a TGA picture's sides, which the side rule leaves
}

}  // namespace

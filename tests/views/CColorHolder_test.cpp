/*
 * Tests CColorHolder's static colour table and its tie to the global document: setting the
 * no-material-face entry also recolours the model's default material when a model exists, and
 * resetting restores every entry. Each test installs its own PMdoc as g_pmdoc.
 */
#include <gtest/gtest.h>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "views/CColorHolder.h"

namespace {

class ColorHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_pmdoc;
    doc_ = new PMdoc;
    g_pmdoc = doc_;
  }
  // ResetColors runs before the delete because it also writes into the model's default material;
  // it is needed because the static table would carry one test's colours into the next.
  void TearDown() override {
    CColorHolder::ResetColors();
    delete doc_;
    g_pmdoc = saved_;
  }
  PMdoc* doc_ = nullptr;
  PMdoc* saved_ = nullptr;
};

TEST_F(ColorHolderTest, ColourZeroRecoloursTheModelsDefaultMaterialAtOnce) {
  CColorHolder::SetColor(kColorNoMaterialFace, RGB(255, 0, 51));  // no model: only the table
  EXPECT_EQ(CColorHolder::GetColor(kColorNoMaterialFace), RGB(255, 0, 51));

  doc_->model = new PMmodel(doc_);
  const float alpha = doc_->model->defaultMaterial.diffuse[3];
  CColorHolder::SetColor(kColorNoMaterialFace, RGB(0, 255, 51));
  const PMmaterial& m = doc_->model->defaultMaterial;
  EXPECT_FLOAT_EQ(m.diffuse[0], 0.0f);
  EXPECT_FLOAT_EQ(m.diffuse[1], 1.0f);
  // Each channel is its byte over 255: 51 gives 0.2 and 255 gives 1.0, and ambient and baseColor
  // take the same values.
  EXPECT_FLOAT_EQ(m.diffuse[2], 0.2f);
  EXPECT_FLOAT_EQ(m.ambient[1], 1.0f);
  EXPECT_FLOAT_EQ(m.baseColor[2], 0.2f);
  EXPECT_FLOAT_EQ(m.diffuse[3], alpha);
  // Other entries leave the material alone.
  CColorHolder::SetColor(kColorEdgeNumber, RGB(9, 9, 9));
  EXPECT_FLOAT_EQ(m.diffuse[1], 1.0f);
}

TEST_F(ColorHolderTest, ResetRestoresEveryEntryIncludingTheUnshownOnes) {
  for (int i = 0; i < kColorCount; ++i) CColorHolder::SetColor(i, RGB(1, 2, 3));
  doc_->model = new PMmodel(doc_);
  CColorHolder::ResetColors();
  for (int i = 0; i < kColorCount; ++i) {
    EXPECT_EQ(CColorHolder::GetColor(i), CColorHolder::GetDefaultColor(i)) << i;
    EXPECT_EQ(CColorHolder::GetColor(i), kDefaultColorTable[i]) << i;
  }
  EXPECT_FLOAT_EQ(doc_->model->defaultMaterial.diffuse[0], 1.0f);  // entry 0 reached the model too
}

}  // namespace

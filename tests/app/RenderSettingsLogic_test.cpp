// The drawing-settings panel's values: radios, the separation slider only with a pattern,
// the field of view's perspective parameter, and the reset.

#include <gtest/gtest.h>

#include "app/RenderSettingsLogic.h"
#include "core/Settings.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

// Copies the globals the test changes when the fixture is built and writes them back in the
// destructor.
struct RenderSettingsTest : ::testing::Test {
  int face = g_faceDisplayMode, sep = iPartsSeparateIndex, fov = iModelViewParsSlide;
  bool light = g_lighting, edge = bUseEdgeColor;
  ~RenderSettingsTest() override {
    g_faceDisplayMode = face, iPartsSeparateIndex = sep, iModelViewParsSlide = fov;
    g_lighting = light, bUseEdgeColor = edge;
  }
};

TEST_F(RenderSettingsTest, RadiosSlidersAndReset) {
  RenderSettingsValues v;
  v.faceMode = 2;
  v.edgeMode = 1;
  v.lighting = 1;
  // Edge mode 1 clears bUseEdgeColor and lighting 1 turns g_lighting off; reading the settings
  // back gives lighting 1 again.
  ApplyRenderRadios(v);
  EXPECT_EQ(g_faceDisplayMode, 2);
  EXPECT_FALSE(bUseEdgeColor);
  EXPECT_FALSE(g_lighting);
  EXPECT_EQ(CurrentRenderSettings().lighting, 1);

  auto doc = tvtest::MakeDocument();
  PMobject* strip = tvtest::AddOpenStrip(*doc->model, 2);
  iPartsSeparateIndex = 1;
  // Without a pattern the call returns false and leaves the separation index as it was.
  EXPECT_FALSE(ApplySeparation(doc.get(), 7));  // no pattern yet
  EXPECT_EQ(iPartsSeparateIndex, 1);
  tvtest::LayOutObject(*doc, strip, {0, 1});
  EXPECT_TRUE(ApplySeparation(doc.get(), 12));
  EXPECT_EQ(iPartsSeparateIndex, 9);

  std::vector<double> p;
  auto set = [&](double x) { p.push_back(x); };
  // Each call stores the slider value and hands the perspective parameter to the callback: 0 gives
  // 1.0 and 100 gives 3.0.
  ApplyFieldOfView(0, set);
  ApplyFieldOfView(100, set);
  EXPECT_EQ(iModelViewParsSlide, 100);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_DOUBLE_EQ(p[0], 1.0);
  EXPECT_DOUBLE_EQ(p[1], 3.0);

  const RenderSettingsValues r = ResetRenderSettings(doc.get(), set);
  EXPECT_DOUBLE_EQ(p.back(), 1.5);
  EXPECT_EQ(iModelViewParsSlide, 25);
  EXPECT_EQ(iPartsSeparateIndex, 3);
  EXPECT_EQ(r.separation, 3);
  EXPECT_TRUE(g_lighting);
  EXPECT_TRUE(bUseEdgeColor);
  EXPECT_EQ(g_faceDisplayMode, 0);
}

}  // namespace

#include "views/GLOutlineFont.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "support/EglTestContext.h"
#include "views/GlOffscreenTarget.h"

namespace {

class GLOutlineFontTest : public EglTest {};

// Outline text is centred on the origin, one em high, filled, and each glyph is compiled only
// when it is first drawn.
TEST_F(GLOutlineFontTest, GlyphsAreBuiltOnFirstUseAndTheTextIsCentred) {
  GlOffscreenTarget target;
  ASSERT_TRUE(target.Resize(200, 100));
  target.Bind();
  const int base = BuildGLOutlineFont(L"Arial");
  ASSERT_GT(base, 0);
  EXPECT_FALSE(GLOutlineGlyphBuilt(base, 'H'));

  const float one = GLOutlineTextAdvance(L"H", base);
  EXPECT_TRUE(GLOutlineGlyphBuilt(base, 'H'));
  EXPECT_FALSE(GLOutlineGlyphBuilt(base, 'Q'));
  EXPECT_GT(one, 0.3f);
  EXPECT_LT(one, 1.5f);
  // Repeated characters add up; a character beyond 254 has no glyph and no advance.
  EXPECT_FLOAT_EQ(GLOutlineTextAdvance(L"HH", base), 2 * one);
  EXPECT_FLOAT_EQ(GLOutlineTextAdvance(std::wstring(L"H") + wchar_t(0x3042), base), one);
  EXPECT_FLOAT_EQ(GLOutlineTextAdvance(L" ", base) > 0 ? 1.0f : 0.0f, 1.0f);

  glViewport(0, 0, 200, 100);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 2, -0.5, 1.5, -10, 10);  // 50 pixels per em
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 1, 1);
  DrawGLOutlineText(L"HH", base);
  glFinish();
  std::vector<unsigned char> px(200 * 100 * 4);
  glReadPixels(0, 0, 200, 100, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  int left = 200, right = -1, filled = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      if (px[(y * 200 + x) * 4] > 128) {
        ++filled;
        if (x < left) left = x;
        if (x > right) right = x;
      }
  EXPECT_GT(filled, 500);  // filled outlines, not just an edge
  // Centred on x = 100: the ink reaches about as far to each side.
  EXPECT_NEAR((left + right) / 2.0, 100.0, 4.0);
  // The modelview matrix comes back unchanged.
  GLdouble mv[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  EXPECT_DOUBLE_EQ(mv[12], 0.0);
  DeleteGLOutlineFont(base);
  EXPECT_FALSE(GLOutlineGlyphBuilt(base, 'H'));
  target.Release();
}

}  // namespace

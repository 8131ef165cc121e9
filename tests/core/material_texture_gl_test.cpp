// Material textures in EGL contexts: creation, sharing between contexts, deletion from another
// context, and the lighting parameters.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "support/EglTestContext.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"

namespace {

// Tests PMmaterial's texture handling inside the EGL contexts that the EglTest fixture provides.
// Images from MakeImage go through SetImage, CreateTexture uploads them into the current context,
// and ReadTexture reads them back for comparison with glImage. Several tests switch between the
// primary context and a shared second one. They check that a texture made in either context serves
// both, and that DeleteTexture, SetImage, ClearImage or destruction removes it without changing
// which context is current. Further tests cover mipmapped textures, the maximum-size cap, Apply's
// colour and material state, and the desktop-GL profile.
RGBImage* MakeImage(int w, int h) {
  auto* image = new RGBImage(w, h);
  // The cast keeps i * 29 + 3 modulo 256, and 29 is odd, so the pattern only repeats every 256
  // bytes. For example, i = 9 gives 264, stored as 8. A shifted row or a swapped channel therefore
  // fails the comparison.
  for (std::size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = static_cast<unsigned char>(i * 29 + 3);
  return image;
}

// The pixels of level 0 of texture `name` in the current context.
std::vector<unsigned char> ReadTexture(GLuint name, int w, int h) {
  // Sized for tightly packed rows of three bytes per pixel with no row padding, which is what the
  // pack alignment of 1 below produces.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
  glBindTexture(GL_TEXTURE_2D, name);
  GLint alignment = 4;
  // Saves the caller's pack alignment so that reading back leaves the context's state as it found
  // it.
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  // With the default alignment of 4, a 2 x 2 RGB texture would be written with its 6-byte first
  // row padded to 8. That is 14 bytes in total, more than the 12-byte buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  return pixels;
}

// Fixture that restores the global smoothing flag and maximum texture size, which tests may
// change.
class MaterialTextureTest : public EglTest {
 protected:
  // Restores the globals before the base fixture tears down its contexts.
  void TearDown() override {
    bTextureSmooth = savedSmooth_;
    g_maxTextureSize = savedMax_;
    EglTest::TearDown();
  }
  // The initializers run when the fixture is built, so they capture the values from before the
  // test body changes them.
  bool savedSmooth_ = bTextureSmooth;
  int savedMax_ = g_maxTextureSize;
};

TEST_F(MaterialTextureTest, TextureHoldsTheGLImage) {
  // 256 x 64 is already power-of-two sized. 300 x 200 is not, so it takes the resampling branch
  // below, and with smoothing off it expects nearest filtering. The 1 x 1 and 2 x 2 cases are the
  // smallest images.
  const struct { int w, h; bool smooth; GLint filter; } cases[] = {
      {256, 64, true, GL_LINEAR}, {300, 200, false, GL_NEAREST}, {1, 1, true, GL_LINEAR}, {2, 2, true, GL_LINEAR},
  };
  for (const auto& c : cases) {
    bTextureSmooth = c.smooth;
    PMmaterial m;
    m.SetImage(MakeImage(c.w, c.h));
    // The GL image is made when the texture is: the picture itself when it fits, else the
    // picture stretched to a power-of-two square.
    EXPECT_FALSE(m.glImage.made());
    // The source copy is the expected GL image when both sides already equal their NextPowerOfTwo.
    // Otherwise it is replaced by a square whose side is the larger of the two powers.
    RGBImage expected = *m.sourceImage;
    if (c.w != NextPowerOfTwo(c.w) || c.h != NextPowerOfTwo(c.h))
      PMmaterial::ResampleImage(*m.sourceImage, expected, std::max(NextPowerOfTwo(c.w), NextPowerOfTwo(c.h)));
    // A caller that left the usual 4-byte alignment must still get the packed rows right.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    m.CreateTexture();
    // -1 is the value textureId holds when no texture exists, so the cast to GLuint below is only
    // meaningful after this check.
    ASSERT_NE(m.textureId, -1);
    EXPECT_TRUE(m.glImage.made());
    const GLuint name = static_cast<GLuint>(m.textureId);
    EXPECT_TRUE(glIsTexture(name));
    GLint alignment = 0;
    // CreateTexture must hand back the unpack alignment the caller set, here 4.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
    GLint width = 0, height = 0, minFilter = 0, magFilter = 0, wrap = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    // The level-0 size matches glImage, not the source picture, because the upload uses the
    // possibly resampled image.
    EXPECT_EQ(width, m.glImage->width);
    EXPECT_EQ(height, m.glImage->height);
    EXPECT_EQ(minFilter, c.filter);
    EXPECT_EQ(magFilter, c.filter);
    EXPECT_EQ(wrap, GL_REPEAT);
    // This readback and the check that follows tie the texture to glImage, and glImage to the
    // expected image.
    EXPECT_EQ(ReadTexture(name, width, height), m.glImage->pixels) << c.w << "x" << c.h;
    EXPECT_EQ(m.glImage->pixels, expected.pixels) << c.w << "x" << c.h;
    // textureContext records the context that was current when CreateTexture ran.
    EXPECT_EQ(m.textureContext, primary_->context());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(MaterialTextureTest, TextureMadeInASharedSecondContextServesTheFirst) {
  // The second context shares object names with the primary, so a name made in one is valid in the
  // other.
  auto second = CreateSharedContext();
  ASSERT_NE(second, nullptr);
  PMmaterial m;
  m.SetImage(MakeImage(16, 8));
  ASSERT_TRUE(second->MakeCurrent());
  m.CreateTexture();
  ASSERT_NE(m.textureId, -1);
  EXPECT_EQ(m.textureContext, second->context());
  const GLuint name = static_cast<GLuint>(m.textureId);

  // The texture was made in the second context but is read here, through name sharing.
  ASSERT_TRUE(primary_->MakeCurrent());
  ASSERT_TRUE(glIsTexture(name));
  EXPECT_EQ(ReadTexture(name, 16, 8), m.glImage->pixels);

  // Deleting while the first context is current deletes it in the second and leaves the first
  // context current.
  m.DeleteTexture();
  EXPECT_EQ(m.textureId, -1);
  EXPECT_TRUE(primary_->IsCurrent());
  EXPECT_FALSE(glIsTexture(name));
}

// Covers each way an existing texture is removed: a new image, a repeated CreateTexture, and the
// material leaving scope.
TEST_F(MaterialTextureTest, NewImageOrDestructionDeletesTheTexture) {
  GLuint name = 0;
  {
    PMmaterial m;
    m.SetImage(MakeImage(4, 4));
    m.CreateTexture();
    name = static_cast<GLuint>(m.textureId);
    ASSERT_TRUE(glIsTexture(name));
    m.SetImage(MakeImage(8, 8));
    EXPECT_EQ(m.textureId, -1);
    EXPECT_FALSE(glIsTexture(name));

    m.CreateTexture();
    name = static_cast<GLuint>(m.textureId);
    ASSERT_TRUE(glIsTexture(name));
    m.CreateTexture();  // again: the old one goes first
    EXPECT_FALSE(glIsTexture(name));
    name = static_cast<GLuint>(m.textureId);
    ASSERT_TRUE(glIsTexture(name));
  }
  // The material's destructor, at the end of the block, removed the last texture.
  EXPECT_FALSE(glIsTexture(name));
}

TEST_F(MaterialTextureTest, DeletionWithNoContextCurrentLeavesNoneCurrent) {
  PMmaterial m;
  m.SetImage(MakeImage(4, 4));
  m.CreateTexture();
  const GLuint name = static_cast<GLuint>(m.textureId);
  // With no context current, the deletion inside ClearImage has to find its own context and then
  // release it again.
  EglContext::ReleaseCurrent();
  m.ClearImage();
  EXPECT_EQ(m.textureId, -1);
  EXPECT_FALSE(primary_->IsCurrent());
  // A context is made current again only because glIsTexture needs one to answer.
  ASSERT_TRUE(primary_->MakeCurrent());
  EXPECT_FALSE(glIsTexture(name));
}

TEST_F(MaterialTextureTest, DeletionAfterTheContextIsGoneIsHarmless) {
  auto second = CreateSharedContext();
  ASSERT_NE(second, nullptr);
  PMmaterial m;
  m.SetImage(MakeImage(4, 4));
  ASSERT_TRUE(second->MakeCurrent());
  m.CreateTexture();
  ASSERT_TRUE(primary_->MakeCurrent());
  // Destroys the context the texture was made in before deleting it. DeleteTexture must still
  // reset textureId and keep the primary context current.
  second.reset();
  m.DeleteTexture();
  EXPECT_EQ(m.textureId, -1);
  EXPECT_TRUE(primary_->IsCurrent());
}

TEST_F(MaterialTextureTest, NoTextureWithoutImageOrContext) {
  // A material without an image gets no texture, and neither does one with an image when no
  // context is current.
  PMmaterial none;
  none.CreateTexture();
  EXPECT_EQ(none.textureId, -1);
  PMmaterial m;
  m.SetImage(MakeImage(4, 4));
  EglContext::ReleaseCurrent();
  m.CreateTexture();
  EXPECT_EQ(m.textureId, -1);
}

TEST_F(MaterialTextureTest, MaximumTextureSizeOfTheContextIsCapped) {
  GLint reported = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &reported);
  // The global becomes the smaller of the context's reported size and kMaxTextureSizeCap.
  UpdateMaxTextureSizeFromContext();
  EXPECT_EQ(g_maxTextureSize, std::min(static_cast<int>(reported), kMaxTextureSizeCap));
  EXPECT_LE(g_maxTextureSize, 4096);
}

TEST_F(MaterialTextureTest, MipmappedTexture) {
  PMmaterial m;
  m.SetImage(MakeImage(8, 4));
  // A return value of 0 is the success result here. The name goes into mipmappedTextureId,
  // separate from textureId, which stays -1.
  EXPECT_EQ(m.CreateMipmappedTexture(), 0);
  ASSERT_NE(m.mipmappedTextureId, -1);
  EXPECT_TRUE(glIsTexture(static_cast<GLuint>(m.mipmappedTextureId)));
  EXPECT_EQ(m.textureId, -1);
  GLuint name = static_cast<GLuint>(m.mipmappedTextureId);
  // The test deletes the name itself, while its context is still current.
  glDeleteTextures(1, &name);
}

TEST_F(MaterialTextureTest, ApplySetsColourAndFrontMaterial) {
  PMmaterial m;
  // Expectations compare against the material's own members, so they do not depend on how the
  // seventeen arguments map onto the fields. The last argument, 20, is the shininess checked
  // below.
  m.SetColors(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.05f, 0.06f, 0.07f, 0.08f, 0.9f, 0.8f, 0.7f, 0.6f, 20);
  m.Apply();
  GLfloat colour[4], ambient[4], diffuse[4], specular[4], emission[4], shininess = 0;
  glGetFloatv(GL_CURRENT_COLOR, colour);
  glGetMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glGetMaterialfv(GL_FRONT, GL_EMISSION, emission);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  // Only the first three components of the current colour are compared with baseColor.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(colour[i], m.baseColor[i]);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(ambient[i], m.ambient[i]);
    EXPECT_FLOAT_EQ(diffuse[i], m.diffuse[i]);
    EXPECT_FLOAT_EQ(specular[i], m.specular[i]);
    EXPECT_FLOAT_EQ(emission[i], m.emission[i]);
  }
  EXPECT_FLOAT_EQ(shininess, 20);
}

TEST_F(MaterialTextureTest, ContextIsDesktopGLWithFixedFunction) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  // The fixed-function calls below are only valid in desktop GL, so an OpenGL ES version string
  // fails the test.
  EXPECT_EQ(std::string(version).find("OpenGL ES"), std::string::npos);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

// The OpenGL side of the materials: lighting parameters and the textures made from GL images.
// Kept apart from PMmaterial.cpp so that programs without OpenGL can use the data and images.

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/material/PMmaterialTexture.h"

std::uint64_t g_materialTexturesMade = 0;

namespace {

// Deletes the texture in the context it was made in, then puts the caller's context back.
void DeleteTextureInItsContext(PMmaterial& material) {
  if (material.textureId == -1) return;
  const GLuint name = static_cast<GLuint>(material.textureId);
  material.textureId = -1;

  EGLDisplay ownDisplay = static_cast<EGLDisplay>(material.textureDisplay);
  EGLContext ownContext = static_cast<EGLContext>(material.textureContext);
  EGLSurface ownDraw = static_cast<EGLSurface>(material.textureDrawSurface);
  EGLSurface ownRead = static_cast<EGLSurface>(material.textureReadSurface);

  const EGLContext currentContext = eglGetCurrentContext();
  if (ownContext == EGL_NO_CONTEXT || ownDisplay == EGL_NO_DISPLAY) return;
  if (currentContext == ownContext) {
    glDeleteTextures(1, &name);
    return;
  }
  const EGLDisplay currentDisplay = eglGetCurrentDisplay();
  const EGLSurface currentDraw = eglGetCurrentSurface(EGL_DRAW);
  const EGLSurface currentRead = eglGetCurrentSurface(EGL_READ);
  // When the texture's context is gone, its textures went with it: nothing is left to delete.
  if (eglMakeCurrent(ownDisplay, ownDraw, ownRead, ownContext) != EGL_TRUE) return;
  glDeleteTextures(1, &name);
  if (currentContext != EGL_NO_CONTEXT) {
    eglMakeCurrent(currentDisplay, currentDraw, currentRead, currentContext);
  } else {
    eglMakeCurrent(ownDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
}

void InstallTextureDeletion() { material_detail::g_deleteTexture = &DeleteTextureInItsContext; }

// Loads the GL image as level 0 of the bound texture. Rows of the GL image are packed; the
// unpack alignment is set to 1 for the upload and then put back, so that narrow images are
// never read past their buffer.
void UploadLevel0(const RGBImage& image) {
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, image.width, image.height, 0, GL_RGB, GL_UNSIGNED_BYTE, image.pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

bool Uploadable(const RGBImage* image) {
  return image && image->IsConsistent() && image->width > 0 && image->height > 0;
}

}  // namespace

void UpdateMaxTextureSizeFromContext() {
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) return;
  GLint maximum = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maximum);
  SetMaxTextureSize(maximum);
}

void PMmaterial::Apply() const {
  glColor3f(baseColor[0], baseColor[1], baseColor[2]);
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT, GL_EMISSION, emission);
  glMaterialf(GL_FRONT, GL_SHININESS, shininess);
}

void PMmaterial::CreateTexture() {
  if (textureId != -1) DeleteTexture();
  if (!Uploadable(glImage) || eglGetCurrentContext() == EGL_NO_CONTEXT) return;
  InstallTextureDeletion();
  GLuint name = 0;
  glGenTextures(1, &name);
  textureId = static_cast<int>(name);
  ++g_materialTexturesMade;
  glBindTexture(GL_TEXTURE_2D, name);
  UploadLevel0(*glImage);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  const GLint filter = bTextureSmooth ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  textureDisplay = eglGetCurrentDisplay();
  textureContext = eglGetCurrentContext();
  textureDrawSurface = eglGetCurrentSurface(EGL_DRAW);
  textureReadSurface = eglGetCurrentSurface(EGL_READ);
}

int PMmaterial::CreateMipmappedTexture() {
  if (!Uploadable(glImage) || eglGetCurrentContext() == EGL_NO_CONTEXT) return -1;
  GLuint name = 0;
  glGenTextures(1, &name);
  mipmappedTextureId = static_cast<int>(name);
  glBindTexture(GL_TEXTURE_2D, name);
  UploadLevel0(*glImage);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const int result = gluBuild2DMipmaps(GL_TEXTURE_2D, 3, glImage->width, glImage->height, GL_RGB, GL_UNSIGNED_BYTE,
                                       glImage->pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  return result;
}

#include "core/material/PMmaterial.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "core/material/PMmaterialTexture.h"

int g_maxTextureSize = 1024;

void SetMaxTextureSize(int driverMaximum) {
  if (driverMaximum <= 0) return;
  g_maxTextureSize = std::clamp(driverMaximum, 64, kMaxTextureSizeCap);
}

bool RGBImage::Allocate(int w, int h) {
  width = 0;
  height = 0;
  pixels.clear();
  if (w < 0 || h < 0) return false;
  try {
    pixels.assign(static_cast<std::size_t>(ByteCount(w, h)), 0);
  } catch (const std::bad_alloc&) {
    pixels = {};
    return false;
  } catch (const std::length_error&) {
    pixels = {};
    return false;
  }
  width = w;
  height = h;
  return true;
}

PMmaterial::PMmaterial() = default;

PMmaterial::~PMmaterial() {
  DeleteTexture();
  delete glImage;
  delete sourceImage;
  for (RGBImage*& level : mipmaps) {
    delete level;
    level = nullptr;
  }
}

void PMmaterial::SetColors(float ar, float ag, float ab, float aa, float dr, float dg, float db,
                           float da, float er, float eg, float eb, float ea, float sr, float sg,
                           float sb, float sa, float shine) {
  ambient[0] = ar; ambient[1] = ag; ambient[2] = ab; ambient[3] = aa;
  diffuse[0] = dr; diffuse[1] = dg; diffuse[2] = db; diffuse[3] = da;
  emission[0] = er; emission[1] = eg; emission[2] = eb; emission[3] = ea;
  specular[0] = sr; specular[1] = sg; specular[2] = sb; specular[3] = sa;
  shininess = shine;
  baseColor[0] = dr;
  baseColor[1] = dg;
  baseColor[2] = db;
}

void PMmaterial::SetColor(float r, float g, float b) {
  ambient[0] = diffuse[0] = baseColor[0] = r;
  ambient[1] = diffuse[1] = baseColor[1] = g;
  ambient[2] = diffuse[2] = baseColor[2] = b;
}

void PMmaterial::CopyColors(const PMmaterial& other) {
  std::copy(std::begin(other.ambient), std::end(other.ambient), ambient);
  std::copy(std::begin(other.diffuse), std::end(other.diffuse), diffuse);
  std::copy(std::begin(other.emission), std::end(other.emission), emission);
  std::copy(std::begin(other.specular), std::end(other.specular), specular);
  shininess = other.shininess;
  std::copy(std::begin(other.baseColor), std::end(other.baseColor), baseColor);
}

void PMmaterial::ClearImage() {
  delete glImage;
  glImage = nullptr;
  delete sourceImage;
  sourceImage = nullptr;
  for (RGBImage*& level : mipmaps) {
    delete level;
    level = nullptr;
  }
  pixelCopy = {};
  texturePath.clear();
  if (textureId != -1) DeleteTexture();
}

void PMmaterial::FreeMipmaps() {
  for (RGBImage*& level : mipmaps) {
    delete level;
    level = nullptr;
  }
}

void PMmaterial::SetImage(RGBImage* image) {
  ClearImage();
  sourceImage = image;
  if (sourceImage) PrepareGLImage();
}

int NextPowerOfTwo(int n) {
  int value = 1;
  for (int i = 0; i < 30 && value < n; ++i) value *= 2;
  return value;
}

namespace material_detail {
DeleteTextureFn g_deleteTexture = nullptr;
}

void PMmaterial::DeleteTexture() {
  if (textureId == -1) return;
  if (material_detail::g_deleteTexture) {
    material_detail::g_deleteTexture(*this);
  } else {
    textureId = -1;
  }
}

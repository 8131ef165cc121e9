#pragma once
// The one material record: fixed-function lighting colours, a base colour and, optionally, a
// texture image in several forms (the source as loaded, the power-of-two GL image, its
// blue-green-red pixel copy, mipmap levels for the bitmap renderer) plus the OpenGL texture made
// from the GL image. The GL image and the pixel copy are made when first read (GLImageForms.h):
// the GL image is the source itself when that fits OpenGL. The data and image code
// (PMmaterial.cpp) links without OpenGL; the texture code lives in PMmaterialGL.cpp.

#include <cstdint>
#include <string>
#include <vector>

#include "core/material/GLImageForms.h"
#include "core/material/RGBImage.h"

// The largest side in pixels of an image handed to OpenGL. 1024 until the 3D view's OpenGL
// set-up replaces it (through SetMaxTextureSize) with what the context allows.
extern int g_maxTextureSize;
// No GL image side ever exceeds this here, whatever the driver reports.
constexpr int kMaxTextureSizeCap = 4096;
// Stores the driver's maximum texture size in g_maxTextureSize, kept within [64, 4096].
void SetMaxTextureSize(int driverMaximum);
// Reads GL_MAX_TEXTURE_SIZE of the current context into g_maxTextureSize (through
// SetMaxTextureSize). Needs a current OpenGL context; does nothing without one.
void UpdateMaxTextureSizeFromContext();

constexpr int kMipmapLevels = 8;

// Counts the OpenGL textures made for materials in this process. A texture may be made again
// under the name of one just deleted, from an image at the address of the old one: a view that
// keeps a picture drawn with textures tells a changed texture by this count.
extern std::uint64_t g_materialTexturesMade;

class PMmaterial {
 public:
  PMmaterial();
  ~PMmaterial();
  PMmaterial(const PMmaterial&) = delete;
  PMmaterial& operator=(const PMmaterial&) = delete;

  // ambient, diffuse, emission, specular (each red, green, blue, alpha), shininess. The base
  // colour becomes the diffuse red, green and blue.
  void SetColors(float ar, float ag, float ab, float aa, float dr, float dg, float db, float da,
                 float er, float eg, float eb, float ea, float sr, float sg, float sb, float sa,
                 float shine);
  // Red, green and blue of ambient, diffuse and the base colour; alphas and the others stay.
  void SetColor(float r, float g, float b);
  // The four colours, the shininess and the base colour.
  void CopyColors(const PMmaterial& other);
  // Colours, name and a deep copy of the other's source image (then PrepareGLImage). The texture
  // path, the OpenGL texture and the mipmap levels are not copied. Meant for a fresh material.
  void CopyFrom(const PMmaterial& other);

  // glColor3f with the base colour, then the front-face material parameters. Needs a current
  // OpenGL context.
  void Apply() const;

  // Clears the image and takes ownership of `image` as the source image, then PrepareGLImage.
  // Null leaves the material without image.
  void SetImage(RGBImage* image);
  // The same with a source image that other holders may share.
  void SetImage(const SharedRGBImage& image);
  // Loads an image file: ".tga" through the TGA reader, everything else through the decoder
  // that its first bytes call for. A missing or non-regular file changes nothing. A picture
  // larger than the size kept (ImageReduction.h) is reduced while it is decoded, with a message.
  // Within a TextureLoadScope a file loaded before is not decoded again: its pixels are shared;
  // within a planned one the picture comes when the scope decodes what it planned. The path is
  // taken by value: loading empties the texture path, which may be the very string passed.
  void LoadTextureFile(std::wstring path);
  // Reads a TGA file and, on success, makes it the source image (reduced like any picture
  // beyond the pixels kept).
  void LoadTga(const std::wstring& path);
  // Gives the GL image and the pixel copy anew from the source image, for the texture size of
  // now; they are made when first read. Requires a source image.
  void PrepareGLImage();
  // The source resampled (nearest neighbour) to a side x side square in target; the target's
  // old buffer is replaced.
  static void ResampleImage(const RGBImage& source, RGBImage& target, int side);

  void BuildMipmaps();
  void FreeMipmaps();
  // Frees every image form and the pixel copy, empties the texture path and deletes the texture.
  // The name, the colours and the mipmap level count stay.
  void ClearImage();

  // Texture of the GL image in the current context (1-byte unpack alignment expected).
  void CreateTexture();
  // Returns gluBuild2DMipmaps' result; -1 when there is no GL image.
  int CreateMipmappedTexture();
  // Deletes the texture in the context it was made in and leaves the caller's context current.
  void DeleteTexture();

  // Writes the source image to `path` in the format its extension names. Nothing is reported.
  void SaveImage(const std::wstring& path) const;
  // Called once per material by the animated-model OBJ export before writing it; does nothing.
  void ExportHook() {}

  bool HasSourceImage() const { return sourceImage != nullptr; }
  bool HasGLImage() const { return glImage != nullptr; }
  bool HasTexture() const { return textureId != -1; }

  // Fields, in the order of the record, with the values of a new material.
  float ambient[4] = {1.0f, 1.0f, 1.0f, 0.8f};
  float diffuse[4] = {1.0f, 1.0f, 1.0f, 0.8f};
  float emission[4] = {0.0f, 0.0f, 0.0f, 0.8f};
  float specular[4] = {0.0f, 0.0f, 0.0f, 0.8f};
  float shininess = 0.0f;
  // The image forms a picture file gives may be shared by the materials that name that file
  // (TextureLoadScope.h); they are never changed, only replaced.
  SharedRGBImage sourceImage;              // the image as loaded or decoded
  GLImageField glImage;                    // power-of-two sides, none above g_maxTextureSize
  RGBImage* mipmaps[kMipmapLevels] = {};   // owned: levels 0 to 7, built by BuildMipmaps
  std::wstring name;
  std::wstring texturePath;                // the file LoadTextureFile decoded (not TGA files)
  float baseColor[3] = {1.0f, 1.0f, 1.0f}; // drawn without texture and by Apply
  int textureId = -1;                      // OpenGL texture name, -1 = none
  int mipmappedTextureId = -1;             // set only by CreateMipmappedTexture
  PixelCopyField pixelCopy;                // GL image in blue-green-red order; null = none
  // The EGL display, context and draw/read surfaces current when the texture was made;
  // meaningful only while textureId is not -1.
  void* textureDisplay = nullptr;
  void* textureContext = nullptr;
  void* textureDrawSurface = nullptr;
  void* textureReadSurface = nullptr;
  int mipmapLevelCount = 0;                // index of the last mipmap level built
};

// The largest GL image side now: g_maxTextureSize within [1, kMaxTextureSizeCap].
int GLImageLimit();
// The GL image of `source` for the largest side `limit` (the source itself when both sides are
// powers of two within it, else the source stretched to a square) and its blue-green-red copy,
// each made when first asked for.
SharedGLForms MakeGLForms(const SharedRGBImage& source, int limit);

// 1, doubled while below n, at most 30 times: 0 and 1 give 1, 3 gives 4, above 2^30 gives 2^30.
int NextPowerOfTwo(int n);
// target = source with halved sides (integer division), each pixel the truncated mean of the
// 2 x 2 source block; when a halved side is 0 the target has no buffer.
void HalveRGBImage(const RGBImage& source, RGBImage& target);

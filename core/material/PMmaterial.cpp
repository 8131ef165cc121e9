#include "core/material/PMmaterial.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <stdexcept>

#include <sys/mman.h>

#include "core/material/ImageDecode.h"
#include "core/material/ImageReduction.h"
#include "core/material/ImageSave.h"
#include "core/material/PMmaterialTexture.h"
#include "core/material/RegularFile.h"
#include "core/material/TextureLoadScope.h"

int g_maxTextureSize = 1024;

void SetMaxTextureSize(int driverMaximum) {
  if (driverMaximum <= 0) return;
  g_maxTextureSize = std::clamp(driverMaximum, 64, kMaxTextureSizeCap);
}

namespace {

// Pictures are held in huge pages where the system gives them to a program that asks (the
// whole 2 MB pages inside the buffer): touching the memory 4 KB at a time costs more than
// decoding it, for one picture of hundreds of megabytes as for hundreds of pictures of a few.
void AskForHugePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (bytes < kHugePage) return;
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHugePage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace

bool RGBImage::Allocate(int w, int h) {
  width = 0;
  height = 0;
  std::vector<unsigned char>().swap(pixels);  // the old buffer goes before a new one is made
  if (w < 0 || h < 0) return false;
  try {
    const auto bytes = static_cast<std::size_t>(ByteCount(w, h));
    pixels.reserve(bytes);
    AskForHugePages(pixels.data(), bytes);
    pixels.assign(bytes, 0);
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
  TextureLoadScope::ForgetPlannedLoad(this);
  DeleteTexture();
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
  TextureLoadScope::ForgetPlannedLoad(this);
  glImage = nullptr;
  sourceImage = nullptr;
  for (RGBImage*& level : mipmaps) {
    delete level;
    level = nullptr;
  }
  pixelCopy = nullptr;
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

void PMmaterial::SetImage(const SharedRGBImage& image) {
  // Kept before clearing: the image may be this material's own.
  const SharedRGBImage kept = image;
  ClearImage();
  sourceImage = kept;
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

void PMmaterial::CopyFrom(const PMmaterial& other) {
  CopyColors(other);
  name = other.name;
  if (other.sourceImage) {
    sourceImage = new RGBImage(*other.sourceImage);
    PrepareGLImage();
  }
}

void PMmaterial::LoadTextureFile(std::wstring path) {
  if (!RegularFile::IsRegularFile(path)) return;
  ClearImage();
  const bool tga = IsTgaPath(path);
  if (PlanTextureLoad(*this, path, tga)) return;
  GiveTexturePicture(*this, LoadTexturePicture(path, tga), path);
}

void PMmaterial::LoadTga(const std::wstring& path) {
  const TexturePicture picture = LoadTexturePicture(path, true);
  if (picture.outcome != TexturePictureOutcome::Image) return;
  // As SetImage: no texture path, no texture.
  GiveTexturePicture(*this, picture, path);
}

namespace {

// Nearest-neighbour scaling of source into a dw x dh target, drawn as if the target were the
// middle of a (dw + 2) x (dh + 2) picture: the outermost source rows and columns fall outside.
// A source whose buffer does not match its sides gives black.
void ScaleNearest(const RGBImage& source, RGBImage& target, int dw, int dh) {
  if (!target.Allocate(dw, dh) || dw == 0 || dh == 0) return;
  const std::int64_t sw = source.width, sh = source.height;
  if (!source.IsConsistent() || sw <= 0 || sh <= 0) return;
  std::vector<std::size_t> columns(static_cast<std::size_t>(dw));
  for (int x = 0; x < dw; ++x)
    columns[static_cast<std::size_t>(x)] = static_cast<std::size_t>(NearestSourceIndex(x, dw, static_cast<int>(sw))) * 3u;
  for (int y = 0; y < dh; ++y) {
    const int sy = NearestSourceIndex(y, dh, static_cast<int>(sh));
    const unsigned char* row = source.pixels.data() + static_cast<std::size_t>(sy) * source.RowBytes();
    unsigned char* out = target.pixels.data() + static_cast<std::size_t>(y) * target.RowBytes();
    for (int x = 0; x < dw; ++x, out += 3) {
      const unsigned char* p = row + columns[static_cast<std::size_t>(x)];
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
    }
  }
}

bool IsPowerOfTwoSide(int n) { return n >= 1 && NextPowerOfTwo(n) == n; }

}  // namespace

void PMmaterial::ResampleImage(const RGBImage& source, RGBImage& target, int side) {
  if (side < 0) side = 0;
  ScaleNearest(source, target, side, side);
}

int GLImageLimit() { return std::clamp(g_maxTextureSize, 1, kMaxTextureSizeCap); }

SharedGLForms MakeGLForms(const SharedRGBImage& source, int limit) { return std::make_shared<const GLImageForms>(source, limit); }

void PMmaterial::PrepareGLImage() {
  if (!sourceImage) return;
  // New forms, never the old ones rewritten: other materials may share them.
  const SharedGLForms forms = MakeGLForms(sourceImage, GLImageLimit());
  glImage.SetForms(forms);
  pixelCopy.SetForms(forms);
}

void HalveRGBImage(const RGBImage& source, RGBImage& target) {
  if (&source == &target) {
    const RGBImage copy = source;
    HalveRGBImage(copy, target);
    return;
  }
  const int w = source.width / 2, h = source.height / 2;
  if (w <= 0 || h <= 0) {
    target.pixels = {};
    target.width = std::max(w, 0);
    target.height = std::max(h, 0);
    return;
  }
  if (!target.Allocate(w, h)) return;  // no memory: an empty 0 x 0 level
  if (!source.IsConsistent()) return;  // a source without its pixels halves to black
  const std::size_t inRow = source.RowBytes();
  for (int y = 0; y < h; ++y) {
    const unsigned char* a = source.pixels.data() + static_cast<std::size_t>(2 * y) * inRow;
    const unsigned char* b = a + inRow;
    unsigned char* out = target.pixels.data() + static_cast<std::size_t>(y) * target.RowBytes();
    for (int x = 0; x < w; ++x, a += 6, b += 6, out += 3) {
      for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<unsigned char>((a[c] + a[c + 3] + b[c] + b[c + 3]) >> 2);
      }
    }
  }
}

void PMmaterial::BuildMipmaps() {
  FreeMipmaps();
  // The count always describes the levels just built, never those of an earlier image.
  mipmapLevelCount = 0;
  for (RGBImage*& level : mipmaps) level = new RGBImage();
  if (!sourceImage) return;
  const RGBImage& source = *sourceImage;
  // Each side of level 0 is the power of two its source side needs, no larger than the GL
  // texture cap. A square of the longer side made a long narrow strip (9000 x 8) into hundreds
  // of megabytes while printing.
  const int halfW = source.width / 2, halfH = source.height / 2;
  if (IsPowerOfTwoSide(source.width) && IsPowerOfTwoSide(source.height) && halfW <= kMaxTextureSizeCap &&
      halfH <= kMaxTextureSizeCap) {
    HalveRGBImage(source, *mipmaps[0]);
  } else if (IsPowerOfTwoSide(source.width) && IsPowerOfTwoSide(source.height)) {
    ScaleNearest(source, *mipmaps[0], std::min(halfW, kMaxTextureSizeCap), std::min(halfH, kMaxTextureSizeCap));
  } else {
    ScaleNearest(source, *mipmaps[0], std::min(NextPowerOfTwo(source.width), kMaxTextureSizeCap),
                 std::min(NextPowerOfTwo(source.height), kMaxTextureSizeCap));
  }
  for (int i = 1; i < kMipmapLevels; ++i) {
    const RGBImage& previous = *mipmaps[i - 1];
    if (previous.width < 2 || previous.height < 2) break;
    mipmapLevelCount = i;
    HalveRGBImage(previous, *mipmaps[i]);
  }
}

void PMmaterial::SaveImage(const std::wstring& path) const {
  if (!sourceImage) return;
  SaveImageByExtension(*sourceImage, path);
}

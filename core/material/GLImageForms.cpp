#include "core/material/GLImageForms.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/material/PMmaterial.h"

const SharedRGBImage& GLImageForms::Image() const {
  if (imageMade_) return image_;
  static const RGBImage kNone;
  const RGBImage& source = source_ ? *source_ : kNone;
  const int w = source.width, h = source.height;
  const int bigW = NextPowerOfTwo(w), bigH = NextPowerOfTwo(h);
  if (source_ && w == bigW && h == bigH && w <= limit_ && h <= limit_ && source.IsConsistent()) {
    // Already fit for OpenGL: the picture itself, not a copy.
    image_ = source_;
  } else {
    auto square = std::make_unique<RGBImage>();
    PMmaterial::ResampleImage(source, *square, std::min(limit_, std::max(bigW, bigH)));
    image_ = SharedRGBImage(square.release());
  }
  imageMade_ = true;
  return image_;
}

const SharedBytes& GLImageForms::PixelCopy() const {
  if (copyMade_) return copy_;
  const RGBImage& gl = *Image();
  std::vector<unsigned char> copy;
  try {
    copy = gl.pixels;
  } catch (const std::bad_alloc&) {
    copy.clear();
  }
  for (std::size_t i = 0; i + 2 < copy.size(); i += 3) std::swap(copy[i], copy[i + 2]);
  copy_ = SharedBytes(std::move(copy));
  copyMade_ = true;
  return copy_;
}

/*
 * Makes each form on its first request and keeps it: call_once builds it, and the flag stored with
 * release only after the member is set lets later calls skip the once flag with an acquire load.
 * PixelCopy reads Image, so asking for the copy makes the GL image first.
 */
#include "core/material/GLImageForms.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/material/PMmaterial.h"

const SharedRGBImage& GLImageForms::Image() const {
  if (imageMade_.load(std::memory_order_acquire)) return image_;
  std::call_once(imageOnce_, [this] {
    static const RGBImage kNone;
    const RGBImage& source = source_ ? *source_ : kNone;
    const int w = source.width, h = source.height;
    const int bigW = NextPowerOfTwo(w), bigH = NextPowerOfTwo(h);
    // A source whose sides already fit is shared as it is; otherwise the square's side is the
    // larger rounded side, capped at limit_.
    if (source_ && w == bigW && h == bigH && w <= limit_ && h <= limit_ && source.IsConsistent()) {
      // Already fit for OpenGL: the picture itself, not a copy.
      image_ = source_;
    } else {
      auto square = std::make_unique<RGBImage>();
      PMmaterial::ResampleImage(source, *square, std::min(limit_, std::max(bigW, bigH)));
      image_ = SharedRGBImage(square.release());
    }
    imageMade_.store(true, std::memory_order_release);
  });
  return image_;
}

const SharedBytes& GLImageForms::PixelCopy() const {
  if (copyMade_.load(std::memory_order_acquire)) return copy_;
  std::call_once(copyOnce_, [this] {
    const RGBImage& gl = *Image();
    std::vector<unsigned char> copy;
    try {
      copy = gl.pixels;
    } catch (const std::bad_alloc&) {
      // Without memory the copy is left empty rather than null.
      copy.clear();
    }
    // The `i + 2 < size` test stops before any trailing partial pixel.
    for (std::size_t i = 0; i + 2 < copy.size(); i += 3) std::swap(copy[i], copy[i + 2]);
    copy_ = SharedBytes(std::move(copy));
    copyMade_.store(true, std::memory_order_release);
  });
  return copy_;
}

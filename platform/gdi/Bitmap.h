#pragma once
// A raster image to draw into: a Cairo RGB24 image surface, 4 bytes per pixel. On the
// little-endian machines we build for, each pixel's bytes are blue, green, red and one byte
// that is ignored (the image is always opaque), rows `Stride()` bytes apart, top row first.
// Software rasterisers write the pixels directly through a `BitmapLock`; everything else
// draws through a `CairoDrawContext` made on the bitmap.

#include <cstdint>
#include <optional>

#include "platform/gdi/Color.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gdi {

class Bitmap {
 public:
  // Cairo cannot address image sides above this.
  static constexpr int kMaxSide = 32767;
  // Bitmaps above this many bytes are refused rather than allocated: callers that need
  // more render in tiles (one tile bitmap reused), as the print and export loops do.
  static constexpr std::int64_t kMaxBytes = std::int64_t(1) << 30;

  // A new bitmap, all pixels black. Empty when a side is below 1 or above kMaxSide, when
  // the pixels would need more than kMaxBytes, or when memory runs out; nothing is drawn
  // then and no large allocation is attempted.
  static std::optional<Bitmap> Create(int width, int height);

  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  ~Bitmap();

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }

  // The colour of one pixel as 0x00BBGGRR; black outside the bitmap.
  GdiColor GetPixel(int x, int y) const;

  // The Cairo surface, for code that hands the image on (saving, blitting to a window).
  // Flush it (cairo_surface_flush) before reading its data directly.
  cairo_surface_t* Surface() const { return surface_; }

 private:
  Bitmap(cairo_surface_t* surface, int width, int height, int stride);
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
};

// Direct access to a bitmap's pixels for the life of the lock. Drawing done through Cairo
// before the lock is visible in the data; what is written here is visible to Cairo drawing
// after the lock ends. Do not draw through a context on the same bitmap while locked.
class BitmapLock {
 public:
  explicit BitmapLock(Bitmap& bitmap);
  ~BitmapLock();
  BitmapLock(const BitmapLock&) = delete;
  BitmapLock& operator=(const BitmapLock&) = delete;

  std::uint8_t* Data() const { return data_; }
  int Stride() const { return bitmap_.Stride(); }
  int Width() const { return bitmap_.Width(); }
  int Height() const { return bitmap_.Height(); }
  // The first byte of row y (0 <= y < Height()).
  std::uint8_t* Row(int y) const { return data_ + std::ptrdiff_t(y) * bitmap_.Stride(); }

 private:
  Bitmap& bitmap_;
  std::uint8_t* data_ = nullptr;
};

}  // namespace gdi

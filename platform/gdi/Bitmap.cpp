#include "platform/gdi/Bitmap.h"

#include <cairo.h>
#include <sys/mman.h>

#include <bit>
#include <cstddef>
#include <utility>

namespace gdi {

static_assert(std::endian::native == std::endian::little,
              "pixel byte order blue, green, red assumes a little-endian machine");

namespace {

// Page-sized bitmaps (a printed page at 600 dpi is 140 MB) take their pixels from a mapping
// with huge pages asked for: filling fresh memory costs one fault per 4 KB page otherwise,
// which was a third of the time of printing such a page.
constexpr std::size_t kMappedPixelBytes = std::size_t{8} << 20;

struct MappedPixels {
  void* data;
  std::size_t bytes;
};

const cairo_user_data_key_t kMappedPixelsKey{};

void UnmapPixels(void* p) {
  auto* mapped = static_cast<MappedPixels*>(p);
  munmap(mapped->data, mapped->bytes);
  delete mapped;
}

// A zeroed RGB24 surface over its own mapping, unmapped when the surface is destroyed; null
// when the mapping cannot be made (the caller falls back to Cairo's own buffer).
cairo_surface_t* CreateMappedSurface(int width, int height, int stride, std::size_t bytes) {
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(data, bytes, MADV_HUGEPAGE);
#endif
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(static_cast<unsigned char*>(data), CAIRO_FORMAT_RGB24, width, height, stride);
  auto* mapped = new MappedPixels{data, bytes};
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &kMappedPixelsKey, mapped, UnmapPixels) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    UnmapPixels(mapped);
    return nullptr;
  }
  return surface;
}

}  // namespace

std::optional<Bitmap> Bitmap::Create(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  if (stride <= 0 || std::int64_t(stride) * height > kMaxBytes) return std::nullopt;
  cairo_surface_t* surface = nullptr;
  const std::size_t bytes = std::size_t(stride) * std::size_t(height);
  if (bytes >= kMappedPixelBytes) surface = CreateMappedSurface(width, height, stride, bytes);
  if (!surface) surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  return Bitmap(surface, width, height, cairo_image_surface_get_stride(surface));
}

Bitmap::Bitmap(cairo_surface_t* surface, int width, int height, int stride)
    : surface_(surface), width_(width), height_(height), stride_(stride) {}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      stride_(std::exchange(other.stride_, 0)) {}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    stride_ = std::exchange(other.stride_, 0);
  }
  return *this;
}

Bitmap::~Bitmap() {
  if (surface_) cairo_surface_destroy(surface_);
}

GdiColor Bitmap::GetPixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return kBlack;
  cairo_surface_flush(surface_);
  const std::uint8_t* p = cairo_image_surface_get_data(surface_) + std::ptrdiff_t(y) * stride_ + x * 4;
  return Rgb(p[2], p[1], p[0]);
}

BitmapLock::BitmapLock(Bitmap& bitmap) : bitmap_(bitmap) {
  if (bitmap_.Surface()) {
    cairo_surface_flush(bitmap_.Surface());
    data_ = cairo_image_surface_get_data(bitmap_.Surface());
  }
}

BitmapLock::~BitmapLock() {
  if (bitmap_.Surface()) cairo_surface_mark_dirty(bitmap_.Surface());
}

}  // namespace gdi

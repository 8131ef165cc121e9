#include "core/material/ImageDecode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/material/ImageFileTypes.h"
#include "core/material/PictureDecoders.h"
#include "core/material/RegularFile.h"

namespace {

std::uint64_t g_picturesDecoded = 0;

std::int64_t Pixels(int w, int h) { return static_cast<std::int64_t>(w) * static_cast<std::int64_t>(h); }

struct GObjectUnref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, GObjectUnref>;

// The decoding of an icon, whose size its loader tells before it decodes anything.
struct IconPlan {
  const ImageDecodeOptions* options = nullptr;
  ImageDecodeResult* result = nullptr;
  bool known = false;
  bool refused = false;
};

void OnIconSizePrepared(GdkPixbufLoader*, gint width, gint height, gpointer data) {
  auto* plan = static_cast<IconPlan*>(data);
  if (plan->known) return;
  plan->known = true;
  // The loader decodes the icon whole, four bytes a pixel, before anything is kept of it.
  const std::uint64_t whole = static_cast<std::uint64_t>(std::max<std::int64_t>(Pixels(width, height), 0)) * 4u;
  plan->refused = !PlanDecodedSize(width, height, whole, whole, *plan->options, *plan->result);
}

// Icons (never larger than 256 x 256 pixels as they are meant) through gdk-pixbuf, decoded
// whole and then written into the size kept.
ImageDecodeResult DecodeIconPicture(RegularFile& file, const ImageDecodeOptions& options) {
  ImageDecodeResult result;
  LoaderPtr loader(gdk_pixbuf_loader_new_with_type("ico", nullptr));
  if (!loader) return result;
  IconPlan plan;
  plan.options = &options;
  plan.result = &result;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(OnIconSizePrepared), &plan);

  bool ok = true;
  std::vector<unsigned char> chunk(1 << 16);
  for (;;) {
    const long n = file.Read(chunk.data(), chunk.size());
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), chunk.data(), static_cast<gsize>(n), &error);
    if (error) g_error_free(error);
    if (!written || plan.refused) {
      ok = false;
      break;
    }
  }
  // The loader must always be closed; its own verdict only counts when the writes went well.
  GError* error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
  const bool outOfMemory = error && error->domain == GDK_PIXBUF_ERROR && error->code == GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
  if (error) g_error_free(error);
  if (plan.refused) return result;  // status set by PlanDecodedSize
  result.status = ImageDecodeStatus::NotDecodable;
  if (!ok || !closed) {
    if (ok && outOfMemory) result.status = ImageDecodeStatus::OutOfMemory;
    return result;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf || !plan.known || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    return result;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  if (width != result.originalWidth || height != result.originalHeight || (channels != 3 && channels != 4) ||
      rowstride < width * channels)
    return result;
  ReducingRowSink sink;
  if (!sink.Begin(width, height, result.keptWidth, result.keptHeight)) {
    result.status = ImageDecodeStatus::NoPixelMemory;
    return result;
  }
  const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y)
    sink.Row(y, source + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowstride), 0, 1, width, channels);
  result.rowsDecoded = height;
  result.status = ImageDecodeStatus::Decoded;
  result.image = std::move(sink.image());
  return result;
}

}  // namespace

PictureKind PictureKindOfPath(const std::wstring& path) {
  struct Entry {
    const wchar_t* extension;
    PictureKind kind;
  };
  static constexpr Entry kKinds[] = {
      {L".PNG", PictureKind::Png},  {L".JPG", PictureKind::Jpeg}, {L".JPEG", PictureKind::Jpeg},
      {L".JPE", PictureKind::Jpeg}, {L".TIF", PictureKind::Tiff}, {L".TIFF", PictureKind::Tiff},
      {L".BMP", PictureKind::Bmp},  {L".GIF", PictureKind::Gif},  {L".TGA", PictureKind::Tga},
      {L".ICO", PictureKind::Ico},  {L".CUR", PictureKind::Ico},
  };
  const std::wstring extension = UpperExtension(path);
  for (const Entry& entry : kKinds) {
    if (extension == entry.extension) return entry.kind;
  }
  return PictureKind::None;
}

bool PlanDecodedSize(int width, int height, std::uint64_t sourceBytes, std::uint64_t workBytes,
                     const ImageDecodeOptions& options, ImageDecodeResult& result, bool sideRule) {
  result.originalWidth = width;
  result.originalHeight = height;
  result.keptWidth = result.keptHeight = 0;
  result.reduced = false;
  if (width <= 0 || height <= 0) {
    result.status = ImageDecodeStatus::NotDecodable;
    return false;
  }
  ImageSizeLimits limits = options.limits;
  if (!sideRule) limits.maxSide = INT_MAX;
  result.reduced = KeptImageSize(width, height, limits, result.keptWidth, result.keptHeight);
  // Pictures within the pixel bound are kept whatever their decoding costs; only larger ones,
  // which no ordinary texture is, are refused for it.
  if (Pixels(width, height) > limits.maxPixels && (sourceBytes > limits.maxSourceBytes || workBytes > limits.maxWorkBytes)) {
    result.status = ImageDecodeStatus::TooLarge;
    return false;
  }
  if (options.approve && !options.approve(Pixels(result.keptWidth, result.keptHeight))) {
    result.status = ImageDecodeStatus::Refused;
    return false;
  }
  return true;
}

std::uint64_t PictureFilesDecoded() { return g_picturesDecoded; }

ImageDecodeResult DecodePictureFile(RegularFile& file, PictureKind kind, const ImageDecodeOptions& options) {
  if (kind == PictureKind::None) return {};
  ++g_picturesDecoded;
  switch (kind) {
    case PictureKind::Png: return DecodePngPicture(file, options);
    case PictureKind::Jpeg: return DecodeJpegPicture(file, options);
    case PictureKind::Tiff: return DecodeTiffPicture(file, options);
    case PictureKind::Bmp: return DecodeBmpPicture(file, options);
    case PictureKind::Gif: return DecodeGifPicture(file, options);
    case PictureKind::Tga: return DecodeTgaPicture(file, options);
    case PictureKind::Ico: return DecodeIconPicture(file, options);
    case PictureKind::None: break;
  }
  return {};
}

ImageDecodeResult DecodeImageFile(const std::wstring& path, const ImageSizeLimits& limits) {
  RegularFile file;
  if (!file.Open(path)) return {};
  ImageDecodeOptions options;
  options.limits = limits;
  return DecodePictureFile(file, PictureKindOfPath(path), options);
}

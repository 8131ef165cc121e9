#include "core/material/ImageDecode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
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

// The largest side of an icon's image.
constexpr std::uint32_t kMaxIconSide = 256;

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

// True when every image the icon's directory lists lies inside the file and is an icon's size:
// the loader holds everything up to the image it takes, and the image whole, as they announce.
bool IconDirectoryHolds(RegularFile& file) {
  unsigned char header[6];
  if (!file.ReadExactlyAt(0, header, sizeof header)) return false;
  const std::uint64_t count = header[4] | header[5] << 8;
  const std::uint64_t size = file.size();
  const std::uint64_t images = 6 + 16 * count;
  if (count == 0 || images > size) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    unsigned char entry[16];
    if (!file.ReadExactlyAt(6 + 16 * i, entry, sizeof entry)) return false;
    const std::uint64_t bytes = Le32(entry + 8), at = Le32(entry + 12);
    if (at < images || bytes < 16 || at > size || bytes > size - at) return false;
    // A bitmap image's header (its height counts the mask too); an embedded PNG's.
    unsigned char image[24];
    if (!file.ReadExactlyAt(at, image, std::min<std::uint64_t>(sizeof image, bytes))) return false;
    const bool png = bytes >= 24 && std::memcmp(image, "\x89PNG", 4) == 0;
    const std::uint64_t w = png ? (std::uint64_t{image[16]} << 24 | image[17] << 16 | image[18] << 8 | image[19]) : Le32(image + 4);
    const std::uint64_t h = png ? (std::uint64_t{image[20]} << 24 | image[21] << 16 | image[22] << 8 | image[23])
                                : Le32(image + 8) / 2;
    if (w > kMaxIconSide || h > kMaxIconSide) return false;
  }
  return true;
}

// Icons (never larger than 256 x 256 pixels as they are meant) through gdk-pixbuf, decoded
// whole and then written into the size kept. An icon whose directory announces more than the
// file holds, or images larger than icons are, is not decodable.
ImageDecodeResult DecodeIconPicture(RegularFile& file, const ImageDecodeOptions& options) {
  ImageDecodeResult result;
  if (!IconDirectoryHolds(file)) return result;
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

bool IsTgaPath(const std::wstring& path) { return UpperExtension(path) == L".TGA"; }

PictureKind PictureKindOfBytes(const unsigned char* b, std::size_t n) {
  auto starts = [&](const char* signature, std::size_t length) {
    return n >= length && std::memcmp(b, signature, length) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return PictureKind::Png;
  if (starts("\xFF\xD8\xFF", 3)) return PictureKind::Jpeg;
  // Classic and big TIFF, in either byte order.
  if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) return PictureKind::Tiff;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return PictureKind::Gif;
  if (starts("BM", 2)) return PictureKind::Bmp;
  // Icons and cursors: a reserved zero, the type 1 or 2, and at least one image.
  if (n >= 6 && b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2) && b[3] == 0 && (b[4] != 0 || b[5] != 0))
    return PictureKind::Ico;
  return PictureKind::None;
}

PictureKind PictureKindOfFile(const std::wstring& path, RegularFile& file) {
  if (IsTgaPath(path)) return PictureKind::Tga;
  unsigned char start[kPictureSignatureBytes] = {};
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), sizeof start));
  if (n == 0 || !file.ReadExactlyAt(0, start, n)) return PictureKind::None;
  return PictureKindOfBytes(start, n);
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
  result.plan = {width, height, result.keptWidth, result.keptHeight, sourceBytes, workBytes};
  // What a decoding goes through is bounded for every picture: the largest kept whole (16384 x
  // 8192 of eight bytes a pixel, at most 50,000 rows) stays well within it. The memory held
  // besides the picture only counts for pictures of more pixels than are kept, which no
  // ordinary texture is (a progressive JPEG of the largest size kept holds its coefficients).
  if (sourceBytes > limits.maxSourceBytes || (Pixels(width, height) > limits.maxPixels && workBytes > limits.maxWorkBytes)) {
    result.status = ImageDecodeStatus::TooLarge;
    return false;
  }
  if (options.approve && !options.approve(result.plan)) {
    result.status = ImageDecodeStatus::Refused;
    return false;
  }
  return true;
}

std::uint64_t PictureFilesDecoded() { return g_picturesDecoded; }

namespace {

ImageDecodeResult DecodeByKind(RegularFile& file, PictureKind kind, const ImageDecodeOptions& options) {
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

}  // namespace

ImageDecodeResult DecodePictureFile(RegularFile& file, PictureKind kind, const ImageDecodeOptions& options) {
  if (kind == PictureKind::None) return {};
  ++g_picturesDecoded;
  return DecodeByKind(file, kind, options);
}

ImageDecodeResult PlanPictureFile(RegularFile& file, PictureKind kind, const ImageSizeLimits& limits) {
  ImageDecodeOptions options;
  options.limits = limits;
  options.approve = [](const PicturePlan&) { return false; };
  ImageDecodeResult result = DecodeByKind(file, kind, options);
  file.Seek(0, SEEK_SET);
  return result;
}

ImageDecodeResult DecodeImageFile(const std::wstring& path, const ImageSizeLimits& limits) {
  RegularFile file;
  if (!file.Open(path)) return {};
  ImageDecodeOptions options;
  options.limits = limits;
  return DecodePictureFile(file, PictureKindOfFile(path, file), options);
}

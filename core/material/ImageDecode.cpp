#include "core/material/ImageDecode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/material/ImageFileTypes.h"
#include "core/material/PngDecode.h"
#include "core/material/RegularFile.h"
#include "platform/codepage.h"

namespace {

struct GObjectUnref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, GObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Only the picture kinds that texture files are made in are decoded; the other loaders that a
// system may have installed (vector formats, icons of desktop themes...) are never reached.
constexpr const char* kDecodableFormats[] = {"png", "jpeg", "bmp", "gif", "tiff", "ico"};

bool IsAllowedFormat(const char* name) {
  for (const char* allowed : kDecodableFormats) {
    if (std::strcmp(name, allowed) == 0) return true;
  }
  return false;
}

// The name of the gdk-pixbuf format whose extensions include `extension` (no dot, upper case).
std::string FormatForExtension(const std::wstring& upperExtension) {
  if (upperExtension.size() < 2) return {};
  std::string wanted = WideToUtf8(upperExtension.substr(1));
  std::string found;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* item = formats; item && found.empty(); item = item->next) {
    auto* format = static_cast<GdkPixbufFormat*>(item->data);
    if (gdk_pixbuf_format_is_disabled(format)) continue;
    gchar* name = gdk_pixbuf_format_get_name(format);
    if (name && IsAllowedFormat(name)) {
      gchar** extensions = gdk_pixbuf_format_get_extensions(format);
      for (gchar** e = extensions; e && *e; ++e) {
        if (g_ascii_strcasecmp(*e, wanted.c_str()) == 0) {
          found = name;
          break;
        }
      }
      g_strfreev(extensions);
    }
    g_free(name);
  }
  g_slist_free(formats);
  return found;
}

// What the picture's size, once the decoder knows it, makes of the decoding.
struct SizePlan {
  ImageSizeLimits limits;
  bool jpeg = false;
  bool known = false;
  bool tooLarge = false;    // a whole decode would hold more than limits.maxWholeDecodePixels
  int originalWidth = 0;
  int originalHeight = 0;
  int decodeWidth = 0;      // the size the decoder is asked for
  int decodeHeight = 0;
  int keptWidth = 0;
  int keptHeight = 0;
};

int CeilDiv(int n, int d) { return static_cast<int>((static_cast<std::int64_t>(n) + d - 1) / d); }
std::int64_t Pixels(int w, int h) { return static_cast<std::int64_t>(w) * static_cast<std::int64_t>(h); }

void PlanSizes(SizePlan& plan, int width, int height) {
  plan.known = true;
  plan.originalWidth = width;
  plan.originalHeight = height;
  KeptImageSize(width, height, plan.limits, plan.keptWidth, plan.keptHeight);
  plan.decodeWidth = width;
  plan.decodeHeight = height;
  if (!plan.jpeg) {
    plan.tooLarge = Pixels(width, height) > plan.limits.maxWholeDecodePixels;
    return;
  }
  // The JPEG decoder decodes straight at a half, quarter or eighth of the size (sides rounded
  // up) when asked for exactly that size; any other size it decodes whole and scales after.
  // The largest such step that still gives at least the kept size is taken; where that would
  // be too large to hold, the next step's size is kept instead.
  int step = 1;
  while (step < 8 && CeilDiv(width, step * 2) >= plan.keptWidth && CeilDiv(height, step * 2) >= plan.keptHeight)
    step *= 2;
  while (step < 8 && Pixels(CeilDiv(width, step), CeilDiv(height, step)) > plan.limits.maxWholeDecodePixels) {
    step *= 2;
    plan.keptWidth = CeilDiv(width, step);
    plan.keptHeight = CeilDiv(height, step);
  }
  plan.decodeWidth = CeilDiv(width, step);
  plan.decodeHeight = CeilDiv(height, step);
}

void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* plan = static_cast<SizePlan*>(data);
  PlanSizes(*plan, width, height);
  if (plan->decodeWidth != width || plan->decodeHeight != height)
    gdk_pixbuf_loader_set_size(loader, plan->decodeWidth, plan->decodeHeight);
}

bool IsOutOfMemory(const GError* error) {
  return error && error->domain == GDK_PIXBUF_ERROR && error->code == GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
}

// Every kind but PNG: the loader decodes the picture (whole, or for JPEG at a fraction of its
// size), and its rows are written into the size kept.
ImageDecodeResult DecodeWithPixbufLoader(RegularFile& file, const std::string& format, const ImageSizeLimits& limits) {
  ImageDecodeResult result;
  GError* rawError = nullptr;
  LoaderPtr loader(gdk_pixbuf_loader_new_with_type(format.c_str(), &rawError));
  ErrorPtr error(rawError);
  if (!loader) return result;
  SizePlan plan;
  plan.limits = limits;
  plan.jpeg = format == "jpeg";
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(OnSizePrepared), &plan);

  bool ok = true;
  std::vector<unsigned char> chunk(1 << 16);
  for (;;) {
    const long n = file.Read(chunk.data(), chunk.size());
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    rawError = nullptr;
    if (!gdk_pixbuf_loader_write(loader.get(), chunk.data(), static_cast<gsize>(n), &rawError)) {
      error.reset(rawError);
      ok = false;
      break;
    }
    // A picture too large to decode whole is left as soon as its size is known.
    if (plan.tooLarge) {
      ok = false;
      break;
    }
  }
  // The loader must always be closed; its own error only counts when the writes went well.
  rawError = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &rawError);
  if (ok && !closed) {
    error.reset(rawError);
    ok = false;
  } else if (rawError) {
    g_error_free(rawError);
  }
  if (plan.tooLarge) {
    result.status = ImageDecodeStatus::TooLarge;
    return result;
  }
  if (!ok) {
    if (IsOutOfMemory(error.get())) result.status = ImageDecodeStatus::OutOfMemory;
    return result;
  }

  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf || !plan.known || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return result;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) || rowstride < width * channels) return result;
  result.originalWidth = plan.originalWidth;
  result.originalHeight = plan.originalHeight;
  result.keptWidth = plan.keptWidth;
  result.keptHeight = plan.keptHeight;
  result.reduced = plan.keptWidth != plan.originalWidth || plan.keptHeight != plan.originalHeight;
  ReducingRowSink sink;
  if (!sink.Begin(width, height, plan.keptWidth, plan.keptHeight)) {
    result.status = ImageDecodeStatus::NoPixelMemory;
    return result;
  }
  const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y)
    sink.Row(y, source + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowstride), 0, 1, width, channels);
  result.status = ImageDecodeStatus::Decoded;
  result.image = std::move(sink.image());
  return result;
}

}  // namespace

ImageDecodeResult DecodeImageFile(const std::wstring& path, const ImageSizeLimits& limits) {
  RegularFile file;
  if (!file.Open(path)) return {};
  const std::string format = FormatForExtension(UpperExtension(path));
  if (format.empty()) return {};
  if (format == "png") return DecodePngFile(file, limits);
  return DecodeWithPixbufLoader(file, format, limits);
}

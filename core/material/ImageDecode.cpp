#include "core/material/ImageDecode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/material/ImageFileTypes.h"
#include "core/material/PMmaterial.h"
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

struct SizeRequest {
  bool reduced = false;
  int originalWidth = 0;
  int originalHeight = 0;
};

void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* request = static_cast<SizeRequest*>(data);
  request->originalWidth = width;
  request->originalHeight = height;
  int newWidth = width, newHeight = height;
  if (ReducedDecodeSize(width, height, kMaxDecodedImageSide, newWidth, newHeight)) {
    request->reduced = true;
    gdk_pixbuf_loader_set_size(loader, newWidth, newHeight);
  }
}

bool IsOutOfMemory(const GError* error) {
  return error && error->domain == GDK_PIXBUF_ERROR && error->code == GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
}

}  // namespace

bool ReducedDecodeSize(int width, int height, int limit, int& newWidth, int& newHeight) {
  newWidth = width;
  newHeight = height;
  if (limit <= 0 || (width <= limit && height <= limit)) return false;
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t h = static_cast<std::uint64_t>(height);
  const std::uint64_t l = static_cast<std::uint64_t>(limit);
  if (width > height) {
    newWidth = limit;
    newHeight = static_cast<int>(h * l / w);
  } else {
    newHeight = limit;
    newWidth = static_cast<int>(w * l / h);
  }
  // A very thin picture keeps at least one row and one column.
  if (newWidth < 1) newWidth = 1;
  if (newHeight < 1) newHeight = 1;
  return true;
}

ImageDecodeResult DecodeImageFile(const std::wstring& path) {
  ImageDecodeResult result;
  RegularFile file;
  if (!file.Open(path)) return result;
  const std::string format = FormatForExtension(UpperExtension(path));
  if (format.empty()) return result;

  GError* rawError = nullptr;
  LoaderPtr loader(gdk_pixbuf_loader_new_with_type(format.c_str(), &rawError));
  ErrorPtr error(rawError);
  if (!loader) return result;
  SizeRequest request;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(OnSizePrepared), &request);

  bool ok = true;
  unsigned char chunk[1 << 16];
  for (;;) {
    const long n = file.Read(chunk, sizeof chunk);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    rawError = nullptr;
    if (!gdk_pixbuf_loader_write(loader.get(), chunk, static_cast<gsize>(n), &rawError)) {
      error.reset(rawError);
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
  if (!ok) {
    if (IsOutOfMemory(error.get())) result.status = ImageDecodeStatus::OutOfMemory;
    return result;
  }

  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return result;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) || rowstride < width * channels) return result;
  if (!result.image.Allocate(width, height)) {
    result.status = ImageDecodeStatus::NoPixelMemory;
    result.reduced = request.reduced;
    return result;
  }
  const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    const guchar* in = source + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowstride);
    unsigned char* out = result.image.pixels.data() + static_cast<std::size_t>(y) * result.image.RowBytes();
    for (int x = 0; x < width; ++x, in += channels, out += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
  result.status = ImageDecodeStatus::Decoded;
  result.reduced = request.reduced;
  result.originalWidth = request.originalWidth;
  result.originalHeight = request.originalHeight;
  return result;
}

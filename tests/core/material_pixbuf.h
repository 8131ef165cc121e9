// What gdk-pixbuf, the toolkit's own picture reader, makes of a picture's bytes: the reference the
// decoders are compared with.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/material/ImageDecode.h"

namespace tvtest {

// The picture gdk-pixbuf decodes from `bytes`, alpha dropped: told by their content, or by
// `type` (a gdk-pixbuf format name) when one is given. 0 x 0 when it fails.
inline RGBImage PixbufDecode(const std::string& bytes, const char* type = nullptr) {
  RGBImage out;
  GdkPixbufLoader* loader = type ? gdk_pixbuf_loader_new_with_type(type, nullptr) : gdk_pixbuf_loader_new();
  if (!loader) return out;
  const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (written && closed && pixbuf) {
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int n = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* p = gdk_pixbuf_read_pixels(pixbuf);
    out.Allocate(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        std::copy(p + y * stride + x * n, p + y * stride + x * n + 3, out.pixels.data() + (static_cast<std::size_t>(y) * w + x) * 3);
  }
  g_object_unref(loader);
  return out;
}

}  // namespace tvtest

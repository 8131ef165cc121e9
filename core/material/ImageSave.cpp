/*
 * Saves 24-bit RGB rows to a file in the format that the path's extension selects. The extension
 * is mapped to a gdk-pixbuf format name, which must also be registered, enabled and writable at
 * run time. The rows are wrapped in a pixbuf, encoded into a memory buffer and then written
 * atomically. The RGBImage overload checks the image and passes its rows to the row overload.
 */
#include "core/material/ImageSave.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "core/material/ImageFileTypes.h"
#include "platform/AtomicFile.h"
#include "platform/codepage.h"

namespace {

// The gdk-pixbuf format that writes files with this extension (upper case, with the dot); null
// when there is none. GIF is missing on purpose: gdk-pixbuf cannot write it.
const char* EncoderForExtension(const std::wstring& extension) {
  struct Entry {
    const wchar_t* extension;
    const char* format;
  };
  static constexpr Entry kEncoders[] = {
      {L".BMP", "bmp"},   {L".PNG", "png"},   {L".JPEG", "jpeg"},
      {L".JPG", "jpeg"},  {L".TIFF", "tiff"}, {L".TIF", "tiff"},
  };
  for (const Entry& entry : kEncoders) {
    if (extension == entry.extension) return entry.format;
  }
  return nullptr;
}

bool IsWritableFormat(const char* wanted) {
  bool writable = false;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* item = formats; item; item = item->next) {
    auto* format = static_cast<GdkPixbufFormat*>(item->data);
    gchar* name = gdk_pixbuf_format_get_name(format);
    // A format that is present but disabled counts as not writable.
    if (name && std::strcmp(name, wanted) == 0 && !gdk_pixbuf_format_is_disabled(format) &&
        gdk_pixbuf_format_is_writable(format)) {
      writable = true;
    }
    g_free(name);
  }
  g_slist_free(formats);
  return writable;
}

// Lets unique_ptr drop the pixbuf reference on every return path.
struct GObjectUnref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};

}  // namespace

bool SaveImageByExtension(const unsigned char* rgb, int width, int height, std::size_t rowBytes,
                          const std::wstring& path) {
  if (!rgb || width <= 0 || height <= 0 || path.empty()) return false;
  // Each row must hold width x 3 bytes: width 100 needs rowBytes of at least 300. The stride is
  // passed to gdk-pixbuf as an int, so it must also fit G_MAXINT.
  if (rowBytes < static_cast<std::size_t>(width) * 3u || rowBytes > static_cast<std::size_t>(G_MAXINT)) return false;
  const char* format = EncoderForExtension(UpperExtension(path));
  if (!format || !IsWritableFormat(format)) return false;

  // The pixbuf only borrows the rows; nothing writes to them.
  std::unique_ptr<GdkPixbuf, GObjectUnref> pixbuf(
      gdk_pixbuf_new_from_data(rgb, GDK_COLORSPACE_RGB, FALSE, 8, width, height, static_cast<int>(rowBytes),
                               nullptr, nullptr));
  if (!pixbuf) return false;
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // Encoding into memory first means a failed encode never touches the file at the path.
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, &error, nullptr)) {
    if (error) g_error_free(error);
    g_free(buffer);
    return false;
  }
  const bool written = WriteFileAtomically(std::filesystem::path(WideToUtf8(path)), std::string_view(buffer, size));
  g_free(buffer);
  return written;
}

bool SaveImageByExtension(const RGBImage& image, const std::wstring& path) {
  // The pixels must match the stated sides before their data pointer and stride are handed on.
  if (!image.IsConsistent() || image.width <= 0 || image.height <= 0) return false;
  return SaveImageByExtension(image.pixels.data(), image.width, image.height, image.RowBytes(), path);
}

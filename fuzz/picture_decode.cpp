// Fuzz target of the picture decoders: the first byte picks the kind, the rest is the file. Any
// bytes either decode to a consistent picture of the size kept, no larger than the limits, or are
// refused.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/material/ImageDecode.h"
#include "core/material/RegularFile.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const PictureKind kKinds[] = {PictureKind::Png, PictureKind::Jpeg, PictureKind::Tiff,
                                       PictureKind::Bmp, PictureKind::Gif,  PictureKind::Tga};
  const PictureKind kind = kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])];
  const int fd = memfd_create("picture", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 1 && write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
    close(fd);
    return 0;
  }
  RegularFile file;
  const bool opened = file.Open(Utf8ToWide("/proc/self/fd/" + std::to_string(fd)));
  close(fd);
  if (!opened) return 0;
  // Small limits keep every input quick; the rules are the program's.
  ImageDecodeOptions options;
  options.limits.maxSide = 2048;
  options.limits.maxPixels = 1 << 20;
  options.limits.maxSourceBytes = 64u << 20;
  options.limits.maxWorkBytes = 16u << 20;
  const ImageDecodeResult r = DecodePictureFile(file, kind, options);
  if (r.status == ImageDecodeStatus::Decoded) {
    const RGBImage& image = r.image;
    if (!image.IsConsistent()) std::abort();
    if (image.width != 0 && (image.width != r.keptWidth || image.height != r.keptHeight)) std::abort();
    if (static_cast<std::int64_t>(image.width) * image.height > options.limits.maxPixels) std::abort();
  } else if (!r.image.pixels.empty()) {
    std::abort();
  }
  return 0;
}

// Fuzz target of the picture decoders: the first byte says whether the file goes to the TGA
// reader (as a file named ".tga" does) or to the decoder its first bytes call for, as any other
// file; the rest is the file. Its header is planned first, as an import plans it. Any bytes
// either decode to a consistent picture of the size kept and planned, no larger than the limits,
// or are refused.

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
  const bool tga = (data[0] & 1) != 0;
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
  const PictureKind kind = PictureKindOfFile(tga ? L"picture.tga" : L"picture", file);
  // Small limits keep every input quick; the rules are the program's.
  ImageDecodeOptions options;
  options.limits.maxSide = 2048;
  options.limits.maxPixels = 1 << 20;
  options.limits.maxSourceBytes = 64u << 20;
  options.limits.maxWorkBytes = 16u << 20;
  const ImageDecodeResult planned = PlanPictureFile(file, kind, options.limits);
  const ImageDecodeResult r = DecodePictureFile(file, kind, options);
  if (planned.status == ImageDecodeStatus::Refused) {
    // The plan is the decode's, made from the same header.
    if (r.plan.keptWidth != planned.plan.keptWidth || r.plan.keptHeight != planned.plan.keptHeight ||
        r.plan.sourceBytes != planned.plan.sourceBytes)
      std::abort();
    if (r.plan.sourceBytes > options.limits.maxSourceBytes) std::abort();
  } else if (r.status != planned.status && !(planned.status == ImageDecodeStatus::Decoded && r.image.width == 0)) {
    std::abort();
  }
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

// Fuzz target of the TGA reader: any bytes either load into a consistent image or are refused.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/material/TgaImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TgaImage tga;
  if (tga.LoadFromBytes(data, size)) {
    const std::size_t expected =
        static_cast<std::size_t>(tga.width) * static_cast<std::size_t>(tga.height) * static_cast<std::size_t>(tga.channels);
    if (tga.pixels.size() != expected || (tga.channels != 3 && tga.channels != 4)) std::abort();
  } else if (!tga.pixels.empty() || tga.width != 0 || tga.height != 0) {
    std::abort();
  }
  return 0;
}

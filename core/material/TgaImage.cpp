#include "core/material/TgaImage.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/material/RegularFile.h"

namespace {

constexpr std::size_t kHeaderSize = 18;

// No identification field, no colour map, image type 2 (uncompressed true colour), an empty
// colour-map fields and origin (0, 0).
constexpr unsigned char kExpectedStart[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};

struct TgaHeader {
  int width = 0;
  int height = 0;
  int bytesPerPixel = 0;
  bool topDown = false;     // descriptor bit 5: first row in the file is the top row
  bool rightToLeft = false; // descriptor bit 4: first pixel of a row is the rightmost one
  std::uint64_t dataBytes = 0;
};

bool ParseHeader(const unsigned char* h, TgaHeader& header) {
  if (std::memcmp(h, kExpectedStart, sizeof kExpectedStart) != 0) return false;
  header.width = h[12] | (h[13] << 8);
  header.height = h[14] | (h[15] << 8);
  const int bits = h[16];
  if (bits != 24 && bits != 32) return false;
  header.bytesPerPixel = bits / 8;
  header.topDown = (h[17] & 0x20) != 0;
  header.rightToLeft = (h[17] & 0x10) != 0;
  header.dataBytes = static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height) *
                     static_cast<std::uint64_t>(header.bytesPerPixel);
  return true;
}

// Rows of blue-green-red(-alpha) pixels in file order become red-green-blue(-alpha) rows from
// top to bottom, left to right.
bool Decode(const TgaHeader& header, const unsigned char* data, TgaImage& image) {
  const int bpp = header.bytesPerPixel;
  try {
    image.pixels.assign(static_cast<std::size_t>(header.dataBytes), 0);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(header.width) * bpp;
  for (int row = 0; row < header.height; ++row) {
    const int targetRow = header.topDown ? row : header.height - 1 - row;
    const unsigned char* in = data + static_cast<std::size_t>(row) * rowBytes;
    unsigned char* out = image.pixels.data() + static_cast<std::size_t>(targetRow) * rowBytes;
    for (int x = 0; x < header.width; ++x) {
      const int targetX = header.rightToLeft ? header.width - 1 - x : x;
      const unsigned char* p = in + static_cast<std::size_t>(x) * bpp;
      unsigned char* q = out + static_cast<std::size_t>(targetX) * bpp;
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      if (bpp == 4) q[3] = p[3];
    }
  }
  image.width = header.width;
  image.height = header.height;
  image.channels = bpp == 3 ? 3 : 4;
  return true;
}

}  // namespace

void TgaImage::Free() {
  pixels = {};
  channels = 0;
  width = 0;
  height = 0;
}

bool TgaImage::LoadFromBytes(const unsigned char* data, std::size_t size) {
  Free();
  if (!data || size < kHeaderSize) return false;
  TgaHeader header;
  if (!ParseHeader(data, header)) return false;
  if (header.dataBytes > size - kHeaderSize) return false;
  if (!Decode(header, data + kHeaderSize, *this)) {
    Free();
    return false;
  }
  return true;
}

bool TgaImage::Load(const std::wstring& path) {
  Free();
  RegularFile file;
  if (!file.Open(path)) return false;
  unsigned char headerBytes[kHeaderSize];
  if (!file.ReadExactly(headerBytes, kHeaderSize)) return false;
  TgaHeader header;
  if (!ParseHeader(headerBytes, header)) return false;
  // The size is checked against the file before anything is allocated for it.
  if (header.dataBytes > file.size() - kHeaderSize) return false;
  std::vector<unsigned char> data;
  try {
    data.resize(static_cast<std::size_t>(header.dataBytes));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  if (!file.ReadExactly(data.data(), data.size())) return false;
  if (!Decode(header, data.data(), *this)) {
    Free();
    return false;
  }
  return true;
}

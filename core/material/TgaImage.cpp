#include "core/material/TgaImage.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/material/PictureDecoders.h"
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

// The image row and the first column of file row `fileRow`, and the step along the row.
struct RowPlace {
  int row;
  int firstColumn;
  int step;
};
RowPlace PlaceOf(const TgaHeader& header, int fileRow) {
  return {header.topDown ? fileRow : header.height - 1 - fileRow, header.rightToLeft ? header.width - 1 : 0,
          header.rightToLeft ? -1 : 1};
}

std::size_t FileRowBytes(const TgaHeader& header) {
  return static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.bytesPerPixel);
}

// A row of blue-green-red(-alpha) pixels in file order into its red-green-blue(-alpha) place.
void PlaceRow(const TgaHeader& header, int fileRow, const unsigned char* in, TgaImage& image) {
  const int bpp = header.bytesPerPixel;
  const RowPlace place = PlaceOf(header, fileRow);
  unsigned char* out = image.pixels.data() + static_cast<std::size_t>(place.row) * FileRowBytes(header);
  for (int x = 0; x < header.width; ++x) {
    const int targetX = place.firstColumn + x * place.step;
    const unsigned char* p = in + static_cast<std::size_t>(x) * bpp;
    unsigned char* q = out + static_cast<std::size_t>(targetX) * bpp;
    q[0] = p[2];
    q[1] = p[1];
    q[2] = p[0];
    if (bpp == 4) q[3] = p[3];
  }
}

bool AllocatePixels(const TgaHeader& header, TgaImage& image) {
  try {
    image.pixels.assign(static_cast<std::size_t>(header.dataBytes), 0);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  image.width = header.width;
  image.height = header.height;
  image.channels = header.bytesPerPixel == 3 ? 3 : 4;
  return true;
}

// Reads the header of the open file; false when it is not a TGA file this reader takes or is
// shorter than its header announces.
bool ReadTgaHeader(RegularFile& file, TgaHeader& header) {
  unsigned char headerBytes[kHeaderSize];
  if (!file.ReadExactly(headerBytes, kHeaderSize)) return false;
  if (!ParseHeader(headerBytes, header)) return false;
  // The size is checked against the file before anything is allocated for it.
  return header.dataBytes <= file.size() - kHeaderSize;
}

// Reads the pixel rows one at a time, in file order, into `row(fileRow, bytes)`.
template <typename RowFn>
bool ReadRows(RegularFile& file, const TgaHeader& header, RowFn row) {
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(FileRowBytes(header));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int r = 0; r < header.height; ++r) {
    if (!file.ReadExactly(buffer.data(), buffer.size())) return false;
    row(r, buffer.data());
  }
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
  if (!AllocatePixels(header, *this)) {
    Free();
    return false;
  }
  for (int r = 0; r < header.height; ++r) PlaceRow(header, r, data + kHeaderSize + r * FileRowBytes(header), *this);
  return true;
}

bool TgaImage::Load(const std::wstring& path) {
  Free();
  RegularFile file;
  TgaHeader header;
  if (!file.Open(path) || !ReadTgaHeader(file, header)) return false;
  // Rows go straight into place: the file's pixels are never held a second time.
  if (!AllocatePixels(header, *this) ||
      !ReadRows(file, header, [&](int r, const unsigned char* in) { PlaceRow(header, r, in, *this); })) {
    Free();
    return false;
  }
  return true;
}

ImageDecodeResult DecodeTgaPicture(RegularFile& file, const ImageDecodeOptions& options) {
  ImageDecodeResult result;
  TgaHeader header;
  if (!ReadTgaHeader(file, header)) return result;
  if (header.width == 0 || header.height == 0) {
    result.status = ImageDecodeStatus::Decoded;  // an empty picture
    return result;
  }
  // Every row is read, whatever is kept of it.
  const std::uint64_t cost = header.dataBytes + kRowCostBytes * static_cast<std::uint64_t>(header.height);
  if (!PlanDecodedSize(header.width, header.height, cost, FileRowBytes(header), options, result, false)) return result;
  result.status = ImageDecodeStatus::NotDecodable;
  ReducingRowSink sink;
  if (!sink.Begin(header.width, header.height, result.keptWidth, result.keptHeight)) {
    result.status = ImageDecodeStatus::NoPixelMemory;
    return result;
  }
  const bool read = ReadRows(file, header, [&](int r, const unsigned char* in) {
    const RowPlace place = PlaceOf(header, r);
    sink.Row(place.row, in, place.firstColumn, place.step, header.width, header.bytesPerPixel, 2, 1, 0);
    ++result.rowsDecoded;
  });
  if (!read) return result;
  result.status = ImageDecodeStatus::Decoded;
  result.image = std::move(sink.image());
  return result;
}

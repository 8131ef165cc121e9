// BMP pictures read here, straight into the size they are kept at: uncompressed pictures of 1,
// 4, 8, 16, 24 and 32 bits a pixel (16 and 32 also with colour masks) and the run-length kinds
// of 4 and 8 bits. The colours are those gdk-pixbuf gives: 5- and 6-bit channels widened by bit
// replication, the fourth byte of 32-bit pixels ignored, palette indices past the palette black,
// and the pixels a run-length picture skips black.
//
// An uncompressed picture is read by the rows the size kept takes (each row is read from its
// place in the file), a run-length one once through its runs, painting only what is kept. A
// file shorter than its uncompressed rows is not decodable; the runs of a run-length picture
// may end anywhere (the rest stays black).

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "core/material/PictureDecoders.h"
#include "core/material/RegularFile.h"

namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// One channel of a masked pixel widened (or narrowed) to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(std::uint32_t m = 0) : mask(m) {
    if (!mask) return;
    while (!((mask >> shift) & 1u)) ++shift;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1u)) ++bits;
  }
  unsigned char operator()(std::uint32_t pixel) const {
    if (!bits) return 0;
    unsigned value = (pixel & mask) >> shift;
    int n = bits;
    if (n > 8) {
      value >>= n - 8;
      n = 8;
    }
    unsigned out = value << (8 - n);
    for (int s = n; s < 8; s += n) out |= (value << (8 - n)) >> s;
    return static_cast<unsigned char>(out & 0xFFu);
  }
};

struct BmpHeader {
  std::uint32_t dataOffset = 0;
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bits = 0;
  std::uint32_t compression = kRgb;
  Channel red, green, blue;
  std::vector<unsigned char> palette = std::vector<unsigned char>(256 * 3, 0);  // red, green, blue
};

bool ReadHeader(RegularFile& file, BmpHeader& header) {
  unsigned char start[18];
  if (!file.ReadExactlyAt(0, start, sizeof start) || start[0] != 'B' || start[1] != 'M') return false;
  header.dataOffset = Le32(start + 10);
  const std::uint32_t infoSize = Le32(start + 14);
  std::uint32_t paletteEntries = 0;
  int entryBytes = 4;
  std::uint64_t paletteAt = 14 + static_cast<std::uint64_t>(infoSize);
  if (infoSize == 12) {  // the oldest header: 16-bit sides, 3-byte palette entries
    unsigned char core[8];
    if (!file.ReadExactlyAt(18, core, sizeof core)) return false;
    header.width = Le16(core);
    header.height = Le16(core + 2);
    header.bits = Le16(core + 6);
    entryBytes = 3;
    if (header.bits <= 8) paletteEntries = 1u << header.bits;
  } else if (infoSize >= 40) {
    unsigned char info[52] = {};
    const std::size_t wanted = infoSize >= 52 ? 52 : 40;
    if (!file.ReadExactlyAt(18, info, wanted - 4)) return false;
    const auto width = static_cast<std::int32_t>(Le32(info));
    const auto height = static_cast<std::int32_t>(Le32(info + 4));
    if (width <= 0 || height == 0 || height == INT_MIN) return false;
    header.width = width;
    header.topDown = height < 0;
    header.height = height < 0 ? -height : height;
    header.bits = Le16(info + 10);
    header.compression = Le32(info + 12);
    const std::uint32_t used = Le32(info + 28);
    if (header.bits <= 8) paletteEntries = used ? std::min<std::uint32_t>(used, 256) : 1u << header.bits;
    if (header.compression == kBitFields) {
      unsigned char masks[12];
      if (infoSize >= 52) {
        std::memcpy(masks, info + 36, 12);
      } else {
        // After a 40-byte header the masks follow it, before the palette.
        if (!file.ReadExactlyAt(14 + 40, masks, sizeof masks)) return false;
        paletteAt += 12;
      }
      header.red = Channel(Le32(masks));
      header.green = Channel(Le32(masks + 4));
      header.blue = Channel(Le32(masks + 8));
    }
  } else {
    return false;
  }
  if (header.width <= 0 || header.height <= 0) return false;
  switch (header.compression) {
    case kRgb:
      if (header.bits != 1 && header.bits != 4 && header.bits != 8 && header.bits != 16 && header.bits != 24 && header.bits != 32)
        return false;
      if (header.bits == 16) header.red = Channel(0x7C00), header.green = Channel(0x03E0), header.blue = Channel(0x001F);
      break;
    case kRle8:
      if (header.bits != 8 || header.topDown) return false;
      break;
    case kRle4:
      if (header.bits != 4 || header.topDown) return false;
      break;
    case kBitFields:
      if (header.bits != 16 && header.bits != 32) return false;
      break;
    default:
      return false;
  }
  // The palette entries the file holds (blue, green, red[, unused]); the others stay black.
  std::vector<unsigned char> entries(static_cast<std::size_t>(paletteEntries) * entryBytes);
  const std::uint64_t available = paletteAt < file.size() ? file.size() - paletteAt : 0;
  const std::size_t count = std::min<std::size_t>(paletteEntries, static_cast<std::size_t>(available / entryBytes));
  if (count > 0 && !file.ReadExactlyAt(paletteAt, entries.data(), count * entryBytes)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    header.palette[3 * i] = entries[i * entryBytes + 2];
    header.palette[3 * i + 1] = entries[i * entryBytes + 1];
    header.palette[3 * i + 2] = entries[i * entryBytes];
  }
  return true;
}

// Red, green and blue of pixel i of an uncompressed row.
struct RowColours {
  const BmpHeader* header = nullptr;
  const unsigned char* row = nullptr;

  void operator()(std::size_t i, unsigned char* out) const {
    const BmpHeader& h = *header;
    switch (h.bits) {
      case 1:
      case 4:
      case 8: {
        const std::size_t bit = i * static_cast<std::size_t>(h.bits);
        const unsigned index = (row[bit / 8] >> (8 - h.bits - static_cast<int>(bit % 8))) & ((1u << h.bits) - 1u);
        std::copy(h.palette.data() + 3 * index, h.palette.data() + 3 * index + 3, out);
        return;
      }
      case 16: {
        const std::uint32_t p = Le16(row + 2 * i);
        out[0] = h.red(p), out[1] = h.green(p), out[2] = h.blue(p);
        return;
      }
      case 24:
        out[0] = row[3 * i + 2], out[1] = row[3 * i + 1], out[2] = row[3 * i];
        return;
      default:  // 32
        if (h.compression == kBitFields) {
          const std::uint32_t p = Le32(row + 4 * i);
          out[0] = h.red(p), out[1] = h.green(p), out[2] = h.blue(p);
        } else {
          out[0] = row[4 * i + 2], out[1] = row[4 * i + 1], out[2] = row[4 * i];
        }
        return;
    }
  }
};

bool DecodeUncompressed(RegularFile& file, const BmpHeader& header, ReducingRowSink& sink, ImageDecodeResult& result) {
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(header.width) * header.bits + 31u) / 32u * 4u;
  std::vector<unsigned char> row;
  try {
    row.resize(static_cast<std::size_t>(rowBytes));
  } catch (const std::bad_alloc&) {
    result.status = ImageDecodeStatus::NoPixelMemory;
    return false;
  }
  RowColours colours{&header, row.data()};
  int previous = -1;
  for (const int y : sink.WantedRows()) {
    if (y == previous) continue;
    previous = y;
    const std::uint64_t fileRow = header.topDown ? static_cast<std::uint64_t>(y) : static_cast<std::uint64_t>(header.height - 1 - y);
    if (!file.ReadExactlyAt(header.dataOffset + fileRow * rowBytes, row.data(), row.size())) return false;
    sink.RowWith(y, 0, 1, header.width, colours);
    ++result.rowsDecoded;
  }
  return true;
}

// The run-length data, read forward in pieces.
class Bytes {
 public:
  Bytes(RegularFile& file, std::uint64_t at) : file_(file), at_(at) {}
  // False at the end of the file.
  bool Next(unsigned char& byte) {
    if (next_ == buffer_.size()) {
      buffer_.resize(1 << 16);
      const std::uint64_t left = at_ < file_.size() ? file_.size() - at_ : 0;
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size()));
      if (n == 0 || !file_.ReadExactlyAt(at_, buffer_.data(), n)) return false;
      buffer_.resize(n);
      at_ += n;
      next_ = 0;
    }
    byte = buffer_[next_++];
    return true;
  }

 private:
  RegularFile& file_;
  std::uint64_t at_;
  std::vector<unsigned char> buffer_;
  std::size_t next_ = 0;
};

void DecodeRunLength(RegularFile& file, const BmpHeader& header, ReducingRowSink& sink, ImageDecodeResult& result) {
  Bytes data(file, header.dataOffset);
  const bool four = header.compression == kRle4;
  const unsigned char* palette = header.palette.data();
  std::int64_t x = 0, fileRow = 0;
  std::vector<unsigned char> absolute(128);
  // Pixels that fall past the end of a row are dropped.
  auto clipped = [&](std::int64_t count) { return static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(count, header.width - x))); };
  auto imageRow = [&] { return static_cast<int>(header.height - 1 - fileRow); };
  unsigned char count = 0, value = 0;
  while (fileRow < header.height && data.Next(count) && data.Next(value)) {
    if (count > 0) {
      // A run: one colour, or two alternating for 4 bits.
      const unsigned char* first = palette + 3 * (four ? value >> 4 : value);
      const unsigned char* second = palette + 3 * (four ? value & 0x0F : value);
      sink.RowWith(imageRow(), static_cast<int>(std::min<std::int64_t>(x, INT_MAX)), 1, clipped(count),
                   [&](std::size_t i, unsigned char* out) { std::copy_n(i % 2 ? second : first, 3, out); });
      x += count;
      continue;
    }
    if (value == 0) {  // end of the row
      x = 0;
      ++fileRow;
      ++result.rowsDecoded;
    } else if (value == 1) {  // end of the picture
      break;
    } else if (value == 2) {  // move right and up
      unsigned char dx = 0, dy = 0;
      if (!data.Next(dx) || !data.Next(dy)) break;
      x += dx;
      fileRow += dy;
    } else {  // `value` pixels as they are, padded to a whole number of 16-bit words
      const std::size_t bytes = four ? (value + 1u) / 2u : value;
      const std::size_t padded = (bytes + 1u) / 2u * 2u;
      absolute.resize(padded);
      bool complete = true;
      for (std::size_t i = 0; i < padded && complete; ++i) complete = data.Next(absolute[i]);
      if (!complete) break;
      sink.RowWith(imageRow(), static_cast<int>(std::min<std::int64_t>(x, INT_MAX)), 1, clipped(value),
                   [&](std::size_t i, unsigned char* out) {
                     const unsigned index = four ? (i % 2 ? absolute[i / 2] & 0x0F : absolute[i / 2] >> 4) : absolute[i];
                     std::copy_n(palette + 3 * index, 3, out);
                   });
      x += value;
    }
  }
}

}  // namespace

ImageDecodeResult DecodeBmpPicture(RegularFile& file, const ImageDecodeOptions& options) {
  ImageDecodeResult result;
  BmpHeader header;
  if (!ReadHeader(file, header)) return result;
  const bool runLength = header.compression == kRle8 || header.compression == kRle4;
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(header.width) * header.bits + 31u) / 32u * 4u;
  // Uncompressed rows must all be in the file: a shorter one is cut off.
  if (!runLength && (header.dataOffset > file.size() || rowBytes * header.height > file.size() - header.dataOffset))
    return result;
  // Run-length data is gone through once; uncompressed rows only where they are kept.
  int keptWidth = 0, keptHeight = 0;
  KeptImageSize(header.width, header.height, options.limits, keptWidth, keptHeight);
  const std::uint64_t cost = runLength ? file.size() : (rowBytes + kRowCostBytes) * static_cast<std::uint64_t>(keptHeight);
  if (!PlanDecodedSize(header.width, header.height, cost, runLength ? 0 : rowBytes, options, result)) return result;
  result.status = ImageDecodeStatus::NotDecodable;
  ReducingRowSink sink;
  if (!sink.Begin(header.width, header.height, result.keptWidth, result.keptHeight)) {
    result.status = ImageDecodeStatus::NoPixelMemory;
    return result;
  }
  if (runLength) {
    DecodeRunLength(file, header, sink, result);
  } else if (!DecodeUncompressed(file, header, sink, result)) {
    return result;
  }
  result.status = ImageDecodeStatus::Decoded;
  result.image = std::move(sink.image());
  return result;
}

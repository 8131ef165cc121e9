#pragma once
// Picture files made in code for the texture tests and benchmarks: PNG, BMP, GIF, TIFF and
// JPEG headers and bodies written byte by byte, some of them announcing sizes their few bytes
// do not hold.
//
// Large one-colour pictures are written without compressing all their bytes: the deflate data
// of a run of identical rows is made once, flushed so that it refers to nothing before it, and
// repeated; the stream's check value is combined from the rows' own. A 20,000 x 20,000 PNG
// comes out in milliseconds and about a megabyte.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "core/material/ImageReduction.h"
#include "core/material/RGBImage.h"
#include "platform/codepage.h"

namespace tvtest {

// Writes `bytes` to `p`; the path as the decoders take it.
inline std::wstring WritePictureFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
  return Utf8ToWide(p.string());
}

inline std::string ReadWholeFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A picture in which every pixel differs from its neighbours.
inline RGBImage PatternPicture(int w, int h) {
  RGBImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = image.pixels.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      p[0] = static_cast<unsigned char>(x * 7 + y);
      p[1] = static_cast<unsigned char>(y * 13 + x * 3);
      p[2] = static_cast<unsigned char>((x ^ y) * 5);
    }
  return image;
}

// What a picture kept at kw x kh takes from `source`: nearest neighbour on a reduced side, one
// to one on a side that keeps its length.
inline RGBImage KeptPixels(const RGBImage& source, int kw, int kh) {
  RGBImage out(kw, kh);
  for (int y = 0; y < kh; ++y) {
    const int sy = kh == source.height ? y : NearestSourceIndex(y, kh, source.height);
    for (int x = 0; x < kw; ++x) {
      const int sx = kw == source.width ? x : NearestSourceIndex(x, kw, source.width);
      const unsigned char* p = source.pixels.data() + (static_cast<std::size_t>(sy) * source.width + sx) * 3;
      std::copy(p, p + 3, out.pixels.data() + (static_cast<std::size_t>(y) * kw + x) * 3);
    }
  }
  return out;
}

// Limits small enough for pictures of a few hundred pixels to be reduced.
inline ImageSizeLimits SmallLimits(int maxSide, std::int64_t maxPixels) {
  ImageSizeLimits limits;
  limits.maxSide = maxSide;
  limits.maxPixels = maxPixels;
  return limits;
}

inline void AppendBigEndian32(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

inline void AppendPngChunk(std::string& out, const char* type, const std::string& data) {
  AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.append(type, 4);
  out += data;
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
  AppendBigEndian32(out, static_cast<std::uint32_t>(crc));
}

// Raw deflate data of `bytes` that ends byte-aligned and refers to nothing before it, so that
// it can be repeated any number of times inside one stream.
inline std::string SelfContainedDeflate(const std::string& bytes) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FULL_FLUSH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

// A zlib stream of `row` repeated `count` times.
inline std::string RepeatedRowsZlib(const std::string& row, std::int64_t count) {
  const std::int64_t perPiece = std::max<std::int64_t>(1, (1 << 20) / static_cast<std::int64_t>(row.size()));
  std::string piece;
  for (std::int64_t i = 0; i < std::min(perPiece, count); ++i) piece += row;
  const std::string pieceData = SelfContainedDeflate(piece);
  std::string rest;
  for (std::int64_t i = 0; i < count % perPiece; ++i) rest += row;
  std::string out = "\x78\x01";  // deflate, 32 KiB window, no dictionary
  for (std::int64_t i = 0; i < count / perPiece; ++i) out += pieceData;
  if (!rest.empty()) out += SelfContainedDeflate(rest);
  out += std::string("\x03\x00", 2);  // an empty final block
  const uLong rowAdler = adler32(1L, reinterpret_cast<const Bytef*>(row.data()), static_cast<uInt>(row.size()));
  uLong adler = 1L;
  for (std::int64_t i = 0; i < count; ++i) adler = adler32_combine(adler, rowAdler, static_cast<z_off_t>(row.size()));
  AppendBigEndian32(out, static_cast<std::uint32_t>(adler));
  return out;
}

// A PNG with the given header fields whose every row is `row` (filter byte included).
inline std::string RepeatedRowPng(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType,
                                  const std::string& row, std::int64_t rows) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  AppendBigEndian32(header, width);
  AppendBigEndian32(header, height);
  header += static_cast<char>(bitDepth);
  header += static_cast<char>(colourType);
  header += std::string("\x00\x00\x00", 3);  // deflate, no filter method, no interlace
  AppendPngChunk(out, "IHDR", header);
  AppendPngChunk(out, "IDAT", RepeatedRowsZlib(row, rows));
  AppendPngChunk(out, "IEND", "");
  return out;
}

// A non-interlaced 8-bit RGB PNG of width x height pixels, all of one colour.
inline std::string OneColourPng(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  std::string row(1 + 3 * static_cast<std::size_t>(width), '\0');  // filter byte 0, then pixels
  for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
    row[1 + 3 * x] = static_cast<char>(r);
    row[2 + 3 * x] = static_cast<char>(g);
    row[3 + 3 * x] = static_cast<char>(b);
  }
  return RepeatedRowPng(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 8, 2, row, height);
}

// An 8-bit RGB PNG whose rows are all the same, with pixel x of every row
// (x * 7, x * 13, x * 31) modulo 256.
inline std::string ColumnPatternPng(int width, int height) {
  std::string row(1 + 3 * static_cast<std::size_t>(width), '\0');
  for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
    row[1 + 3 * x] = static_cast<char>(x * 7);
    row[2 + 3 * x] = static_cast<char>(x * 13);
    row[3 + 3 * x] = static_cast<char>(x * 31);
  }
  return RepeatedRowPng(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 8, 2, row, height);
}

inline void AppendLittleEndian16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void AppendLittleEndian32(std::string& out, std::uint32_t v) {
  AppendLittleEndian16(out, v & 0xFFFF);
  AppendLittleEndian16(out, v >> 16);
}

using Rgb = std::array<unsigned char, 3>;

// A BMP file with a 40-byte header: `palette` (red, green, blue entries), the colour masks of
// compression 3 after the header when given, then `data` as the pixels. A negative height
// stores the rows top-down.
inline std::string BmpFile(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression,
                           const std::vector<Rgb>& palette, const std::string& data,
                           const std::vector<std::uint32_t>& masks = {}) {
  const std::uint32_t offset = static_cast<std::uint32_t>(14 + 40 + 4 * masks.size() + 4 * palette.size());
  std::string b = "BM";
  AppendLittleEndian32(b, offset + static_cast<std::uint32_t>(data.size()));
  AppendLittleEndian32(b, 0);
  AppendLittleEndian32(b, offset);
  AppendLittleEndian32(b, 40);
  AppendLittleEndian32(b, static_cast<std::uint32_t>(width));
  AppendLittleEndian32(b, static_cast<std::uint32_t>(height));
  AppendLittleEndian16(b, 1);
  AppendLittleEndian16(b, static_cast<std::uint32_t>(bits));
  AppendLittleEndian32(b, compression);
  AppendLittleEndian32(b, static_cast<std::uint32_t>(data.size()));
  AppendLittleEndian32(b, 2835);
  AppendLittleEndian32(b, 2835);
  AppendLittleEndian32(b, static_cast<std::uint32_t>(palette.size()));
  AppendLittleEndian32(b, 0);
  for (std::uint32_t m : masks) AppendLittleEndian32(b, m);
  for (const Rgb& c : palette) b += {static_cast<char>(c[2]), static_cast<char>(c[1]), static_cast<char>(c[0]), '\0'};
  return b + data;
}

// Run-length data of an 8-bit BMP that paints `runs` pixels of palette entry 1 at the start of
// every `every`-th row of `rows` rows (the others left to the end-of-row code), then ends.
inline std::string SparseRle8(int rows, int every, int runs) {
  std::string data;
  for (int r = 0; r < rows; ++r) {
    if (r % every == 0) {
      for (int i = 0; i < runs; ++i) data += {static_cast<char>(255), '\x01'};
    }
    data += std::string("\x00\x00", 2);  // end of the row
  }
  return data + std::string("\x00\x01", 2);  // end of the picture
}

// GIF code stream of `indices` with codes of at least minimum + 1 bits: a plain encoder that
// grows its table up to 4096 codes and then goes on without adding (no clear code needed).
inline std::string GifCodes(const std::vector<unsigned char>& indices, int minimum) {
  const unsigned clear = 1u << minimum, end = clear + 1;
  std::map<std::pair<int, unsigned char>, int> table;
  unsigned next = end + 1;
  int width = minimum + 1;
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  auto put = [&](unsigned code) {
    bits |= code << count;
    count += width;
    while (count >= 8) {
      out += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  };
  put(clear);
  int current = -1;
  for (unsigned char index : indices) {
    if (current < 0) {
      current = index;
      continue;
    }
    const auto found = table.find({current, index});
    if (found != table.end()) {
      current = found->second;
      continue;
    }
    put(static_cast<unsigned>(current));
    if (next < 4096) {
      table[{current, index}] = static_cast<int>(next++);
      // The decoder widens its codes once the code it would make next needs more bits.
      if (next - 1 == (1u << width) && width < 12) ++width;
    }
    current = index;
  }
  if (current >= 0) {
    put(static_cast<unsigned>(current));
    // Reading that last code, the decoder makes one more code (unless it was the only one), and
    // widens for the end code as it would for any other.
    if (indices.size() > 1 && next == (1u << width) && width < 12) ++width;
  }
  put(end);
  if (count > 0) out += static_cast<char>(bits & 0xFF);
  return out;
}

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int transparent = -1;
  std::vector<Rgb> localColours;       // empty: the global table
  std::vector<unsigned char> indices;  // in the order they are stored (interlaced: pass order)
  int minimum = 8;
};

// A GIF89a file: logical screen, global colour table (padded to a power of two), one frame.
inline std::string GifFile(int screenWidth, int screenHeight, const std::vector<Rgb>& colours, const GifFrame& frame,
                           bool trailer = true) {
  auto table = [](const std::vector<Rgb>& c, std::string& out) {
    int bits = 1;
    while ((1u << bits) < c.size()) ++bits;
    for (std::size_t i = 0; i < (std::size_t{1} << bits); ++i) {
      const Rgb e = i < c.size() ? c[i] : Rgb{0, 0, 0};
      out += {static_cast<char>(e[0]), static_cast<char>(e[1]), static_cast<char>(e[2])};
    }
    return bits - 1;
  };
  std::string b = "GIF89a";
  AppendLittleEndian16(b, static_cast<std::uint32_t>(screenWidth));
  AppendLittleEndian16(b, static_cast<std::uint32_t>(screenHeight));
  std::string global;
  const int globalBits = colours.empty() ? 0 : table(colours, global);
  b += static_cast<char>(colours.empty() ? 0 : 0x80 | globalBits);
  b += std::string("\x00\x00", 2);
  b += global;
  if (frame.transparent >= 0) b += {'\x21', '\xF9', '\x04', '\x01', '\x00', '\x00', static_cast<char>(frame.transparent), '\x00'};
  b += '\x2C';
  AppendLittleEndian16(b, static_cast<std::uint32_t>(frame.left));
  AppendLittleEndian16(b, static_cast<std::uint32_t>(frame.top));
  AppendLittleEndian16(b, static_cast<std::uint32_t>(frame.width));
  AppendLittleEndian16(b, static_cast<std::uint32_t>(frame.height));
  std::string local;
  const int localBits = frame.localColours.empty() ? 0 : table(frame.localColours, local);
  b += static_cast<char>((frame.interlaced ? 0x40 : 0) | (frame.localColours.empty() ? 0 : 0x80 | localBits));
  b += local;
  b += static_cast<char>(frame.minimum);
  const std::string codes = GifCodes(frame.indices, frame.minimum);
  for (std::size_t i = 0; i < codes.size(); i += 255) {
    const std::string piece = codes.substr(i, 255);
    b += static_cast<char>(piece.size());
    b += piece;
  }
  b += '\0';
  if (trailer) b += ';';
  return b;
}

// A little-endian TIFF of one deflate-compressed strip of three 8-bit samples a pixel, stored
// together, whose colours are told by `photometric` (2 red, green, blue; 6 YCbCr); the entries of
// `more` (tags above 284, in order) follow the usual ones.
inline std::string OneStripTiff(std::uint32_t width, std::uint32_t height, std::uint32_t photometric, const std::string& strip,
                                const std::vector<std::array<std::uint32_t, 4>>& more = {}) {
  const std::uint32_t entries = 10 + static_cast<std::uint32_t>(more.size());
  const std::uint32_t ifd = 8, bitsAt = ifd + 2 + entries * 12 + 4, stripAt = bitsAt + 6;
  std::string t = "II*";
  t += '\0';
  AppendLittleEndian32(t, ifd);
  AppendLittleEndian16(t, entries);
  auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
    AppendLittleEndian16(t, tag);
    AppendLittleEndian16(t, type);
    AppendLittleEndian32(t, count);
    AppendLittleEndian32(t, value);
  };
  entry(256, 4, 1, width);                                       // image width
  entry(257, 4, 1, height);                                      // image length
  entry(258, 3, 3, bitsAt);                                      // 8, 8, 8 bits
  entry(259, 3, 1, 8);                                           // deflate
  entry(262, 3, 1, photometric);                                 // the colours
  entry(273, 4, 1, stripAt);                                     // the strip
  entry(277, 3, 1, 3);                                           // 3 samples
  entry(278, 4, 1, height);                                      // one strip
  entry(279, 4, 1, static_cast<std::uint32_t>(strip.size()));    // its bytes
  entry(284, 3, 1, 1);                                           // samples together
  for (const auto& e : more) entry(e[0], e[1], e[2], e[3]);
  AppendLittleEndian32(t, 0);
  for (int i = 0; i < 3; ++i) AppendLittleEndian16(t, 8);
  return t + strip;
}

// A little-endian TIFF of one deflate-compressed strip of 8-bit RGB rows, all of one colour.
inline std::string OneColourDeflateTiff(std::uint32_t width, std::uint32_t height, unsigned char r, unsigned char g,
                                        unsigned char b) {
  std::string row(3 * static_cast<std::size_t>(width), '\0');
  for (std::size_t x = 0; x < width; ++x) {
    row[3 * x] = static_cast<char>(r);
    row[3 * x + 1] = static_cast<char>(g);
    row[3 * x + 2] = static_cast<char>(b);
  }
  return OneStripTiff(width, height, 2, RepeatedRowsZlib(row, height));
}

// A little-endian TIFF of one deflate-compressed strip of 8-bit YCbCr samples subsampled 2 x 2
// (each block of four pixels stored as its four Y samples, then Cb and Cr), all of one colour.
inline std::string OneColourYCbCrTiff(std::uint32_t width, std::uint32_t height, unsigned char y, unsigned char cb,
                                      unsigned char cr) {
  const std::uint32_t blocksAcross = (width + 1) / 2, blockRows = (height + 1) / 2;
  std::string blockRow;
  for (std::uint32_t x = 0; x < blocksAcross; ++x)
    blockRow += {static_cast<char>(y), static_cast<char>(y), static_cast<char>(y), static_cast<char>(y), static_cast<char>(cb),
                 static_cast<char>(cr)};
  return OneStripTiff(width, height, 6, RepeatedRowsZlib(blockRow, blockRows), {{530, 3, 2, 2 | (2u << 16)}});  // subsampled 2 x 2
}

// The GIF code stream of `count` pixels of index 0, as GifCodes would write it, made in time
// that grows with the codes rather than the pixels: each code stands for one pixel more than the
// one before until the table is full, then the longest one repeats.
inline std::string OneIndexGifCodes(std::uint64_t count, int minimum) {
  const unsigned clear = 1u << minimum, end = clear + 1;
  unsigned next = end + 1;
  int width = minimum + 1;
  std::string out;
  std::uint32_t bits = 0;
  int used = 0;
  auto put = [&](unsigned code) {
    bits |= code << used;
    used += width;
    while (used >= 8) {
      out += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      used -= 8;
    }
  };
  put(clear);
  // The code of a run of n pixels: the literal 0 for one, end + n - 1 for more.
  auto codeOf = [&](std::uint64_t n) { return n == 1 ? 0u : static_cast<unsigned>(end + n - 1); };
  std::uint64_t longest = 1;  // the longest run that has a code
  std::uint64_t left = count;
  while (left > 0) {
    const std::uint64_t n = std::min(left, longest);
    left -= n;
    put(codeOf(n));
    if (left > 0 && next < 4096) {
      ++next;  // the run one longer than this code now has a code
      longest = n + 1;
      if (next - 1 == (1u << width) && width < 12) ++width;
    }
  }
  if (count > 1 && next < 4096 && next == (1u << width) && width < 12) ++width;
  put(end);
  if (used > 0) out += static_cast<char>(bits & 0xFF);
  return out;
}

// A GIF89a file of a screen of screenWidth x screenHeight, black and white, whose one frame of
// frameWidth x frameHeight at (0, 0) is all black.
inline std::string OneIndexGif(int screenWidth, int screenHeight, int frameWidth, int frameHeight, bool interlaced = false) {
  std::string b = "GIF89a";
  AppendLittleEndian16(b, static_cast<std::uint32_t>(screenWidth));
  AppendLittleEndian16(b, static_cast<std::uint32_t>(screenHeight));
  b += {'\x80', '\0', '\0', '\0', '\0', '\0', '\xFF', '\xFF', '\xFF'};  // two colours
  b += '\x2C';
  AppendLittleEndian32(b, 0);
  AppendLittleEndian16(b, static_cast<std::uint32_t>(frameWidth));
  AppendLittleEndian16(b, static_cast<std::uint32_t>(frameHeight));
  b += static_cast<char>(interlaced ? 0x40 : 0);
  b += '\x02';
  const std::string codes =
      OneIndexGifCodes(static_cast<std::uint64_t>(frameWidth) * static_cast<std::uint64_t>(frameHeight), 2);
  for (std::size_t i = 0; i < codes.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, codes.size() - i);
    b += static_cast<char>(n);
    b.append(codes, i, n);
  }
  b += '\0';
  b += ';';
  return b;
}

// A PNG of a one-pixel picture followed by `chunks` zTXt chunks, each a keyword and a zlib
// stream of `inflated` zero bytes: a few kilobytes each that would inflate to megabytes.
inline std::string PngWithCompressedTexts(int chunks, std::int64_t inflated) {
  const std::string png = OneColourPng(1, 1, 10, 20, 30);
  const std::size_t idat = png.find("IDAT") - 4;
  std::string text = std::string("Comment") + '\0' + '\0';
  text += RepeatedRowsZlib(std::string(1024, '\0'), inflated / 1024);
  std::string chunk;
  AppendPngChunk(chunk, "zTXt", text);
  std::string out = png.substr(0, idat);
  for (int i = 0; i < chunks; ++i) out += chunk;
  return out + png.substr(idat);
}

// `jpeg` (progressive) with its first scan of AC coefficients repeated so that it holds
// `repeats` more scans: each repeat goes through every block of its component again.
inline std::string JpegRepeatingAScan(const std::string& jpeg, int repeats) {
  std::size_t at = 2;
  while (at + 4 < jpeg.size()) {
    if (static_cast<unsigned char>(jpeg[at]) != 0xFF) return jpeg;
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    const std::size_t length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
    if (marker != 0xDA) {
      at += 2 + length;
      continue;
    }
    // A scan: its header, then its data up to the next marker that is not a stuffed byte or a
    // restart.
    std::size_t dataEnd = at + 2 + length;
    while (dataEnd + 1 < jpeg.size()) {
      const auto b = static_cast<unsigned char>(jpeg[dataEnd + 1]);
      if (static_cast<unsigned char>(jpeg[dataEnd]) == 0xFF && b != 0 && (b < 0xD0 || b > 0xD7)) break;
      ++dataEnd;
    }
    const auto spectralStart = static_cast<unsigned char>(jpeg[at + 2 + length - 3]);
    if (spectralStart == 0) {  // a scan of DC coefficients: the next one
      at = dataEnd;
      continue;
    }
    const std::string scan = jpeg.substr(at, dataEnd - at);
    std::string out = jpeg.substr(0, dataEnd);
    for (int i = 0; i < repeats; ++i) out += scan;
    return out + jpeg.substr(dataEnd);
  }
  return jpeg;
}

// A JPEG written by libjpeg row by row: fill(y, row) gives row y (red, green, blue; grey, or
// the four colours of `space`). Sampling 2 stores colour at half the resolution both ways, 1 at
// full resolution.
inline std::string EncodeJpegRows(int width, int height, bool progressive, int sampling,
                                  const std::function<void(int, unsigned char*)>& fill, J_COLOR_SPACE space = JCS_RGB) {
  jpeg_compress_struct c{};
  jpeg_error_mgr error{};
  c.err = jpeg_std_error(&error);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  if (space == JCS_RGB) {
    c.comp_info[0].h_samp_factor = sampling;
    c.comp_info[0].v_samp_factor = sampling;
  }
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * c.input_components);
  while (c.next_scanline < c.image_height) {
    fill(static_cast<int>(c.next_scanline), row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

// A 64 x 64 JPEG of a pattern, whose header the hostile pictures rewrite (JpegAnnouncing).
inline std::string SmallPatternJpeg(bool progressive) {
  return EncodeJpegRows(64, 64, progressive, 2, [](int y, unsigned char* row) {
    for (int x = 0; x < 64; ++x) {
      row[3 * x] = static_cast<unsigned char>(x * 4);
      row[3 * x + 1] = static_cast<unsigned char>(y * 4);
      row[3 * x + 2] = 99;
    }
  });
}

// `jpeg` with application segments of `bytes` filler bytes in all after its start marker: a
// file long enough for the size it announces.
inline std::string JpegPadded(const std::string& jpeg, std::size_t bytes) {
  std::string padding;
  while (bytes > 0) {
    const std::size_t n = std::min<std::size_t>(bytes, 65000);
    padding += {'\xFF', '\xEF', static_cast<char>((n + 2) >> 8), static_cast<char>((n + 2) & 0xFF)};
    padding += std::string(n, '\x55');
    bytes -= n;
  }
  return jpeg.substr(0, 2) + padding + jpeg.substr(2);
}

// A TGA header (uncompressed, 24 bits a pixel, bottom-up) announcing width x height, followed by
// `bytes` of pixels.
inline std::string TgaAnnouncing(int width, int height, std::size_t bytes) {
  std::string b(18, '\0');
  b[2] = 2;
  b[12] = static_cast<char>(width & 0xFF);
  b[13] = static_cast<char>(width >> 8);
  b[14] = static_cast<char>(height & 0xFF);
  b[15] = static_cast<char>(height >> 8);
  b[16] = 24;
  return b + std::string(bytes, '\x40');
}

// `jpeg` with the size in its frame header replaced: the few bytes of a small picture that
// announce a large one.
inline std::string JpegAnnouncing(std::string jpeg, std::uint16_t width, std::uint16_t height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && marker >= 0xC0 && marker <= 0xC2) {
      jpeg[i + 5] = static_cast<char>(height >> 8);
      jpeg[i + 6] = static_cast<char>(height & 0xFF);
      jpeg[i + 7] = static_cast<char>(width >> 8);
      jpeg[i + 8] = static_cast<char>(width & 0xFF);
      break;
    }
  }
  return jpeg;
}

}  // namespace tvtest

#pragma once
// Picture files made in code for the texture tests and benchmarks.
//
// Large one-colour pictures are written without compressing all their bytes: the deflate data
// of a run of identical rows is made once, flushed so that it refers to nothing before it, and
// repeated; the stream's check value is combined from the rows' own. A 20,000 x 20,000 PNG
// comes out in milliseconds and about a megabyte.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace tvtest {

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

// A non-interlaced 8-bit RGB PNG of width x height pixels, all of one colour.
inline std::string OneColourPng(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  AppendBigEndian32(header, static_cast<std::uint32_t>(width));
  AppendBigEndian32(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  AppendPngChunk(out, "IHDR", header);
  std::string row(1 + 3 * static_cast<std::size_t>(width), '\0');  // filter byte 0, then pixels
  for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
    row[1 + 3 * x] = static_cast<char>(r);
    row[2 + 3 * x] = static_cast<char>(g);
    row[3 + 3 * x] = static_cast<char>(b);
  }
  AppendPngChunk(out, "IDAT", RepeatedRowsZlib(row, height));
  AppendPngChunk(out, "IEND", "");
  return out;
}

}  // namespace tvtest

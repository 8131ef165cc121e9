#pragma once
// The size a texture picture is kept at, and the writing of a picture's rows, as they are
// decoded, straight into an image of that size. Pictures are never held whole at a size larger
// than the one kept when their decoder hands them over row by row.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/material/RGBImage.h"

// Decoded pictures larger than this on a side are reduced while they are decoded, the
// proportions kept.
constexpr int kMaxDecodedImageSide = 50000;
// Decoded pictures of more pixels than this are reduced proportionally while they are decoded.
// It is the largest ordinary texture (an 8K sheet of 16384 x 8192; 8192 x 8192 and a 600 dpi
// A3 sheet of 69.6 million pixels are well within it), which is kept whole, pixel for pixel.
constexpr std::int64_t kMaxDecodedImagePixels = 16384 * 8192;
// A picture is refused before any of it is decoded when its decoder would have to go through
// more bytes than this (its rows as stored, inflated, the rows it drops included, or the frame
// of a GIF that its screen clips): that work takes seconds whatever size the picture is kept at.
// The largest picture kept whole, 16384 x 8192 at eight bytes a pixel, is well within it.
constexpr std::uint64_t kMaxDecodedSourceBytes = 1280ull << 20;
// Each row a decoder goes through counts as at least this many bytes of that work: reading a
// row has its own cost, however few bytes it holds.
constexpr std::uint64_t kRowCostBytes = 256;
// Likewise the working memory a decoder would hold besides the picture it keeps (a progressive
// JPEG holds every coefficient of the picture while it is decoded).
constexpr std::uint64_t kMaxDecodeWorkBytes = 300ull << 20;

// What any picture a material keeps may measure, wherever it came from (a decoded file, a
// document's image block): no more than kMaxDecodedImagePixels, and no side above what a TGA
// file can state (the side rule does not apply to TGA pictures; every other decoder keeps
// kMaxDecodedImageSide at most). Documents hold and read back image blocks up to these.
constexpr int kMaxKeptImageSide = 65535;
constexpr std::uint64_t kMaxKeptImageBytes = static_cast<std::uint64_t>(kMaxDecodedImagePixels) * 3u;

// The bounds a picture is kept within, as the decoders apply them (tests give smaller ones).
struct ImageSizeLimits {
  int maxSide = kMaxDecodedImageSide;
  std::int64_t maxPixels = kMaxDecodedImagePixels;
  std::uint64_t maxSourceBytes = kMaxDecodedSourceBytes;
  std::uint64_t maxWorkBytes = kMaxDecodeWorkBytes;
};

// The size that a width x height picture is decoded at: unchanged when neither side exceeds
// `limit`, else the proportions kept with the longer side `limit` (a side never below 1).
// Returns true when the size changes.
bool ReducedDecodeSize(int width, int height, int limit, int& newWidth, int& newHeight);

// The size a width x height picture is kept at: first no side above limits.maxSide, then no
// more than limits.maxPixels pixels, the proportions kept (a side never below 1). Returns true
// when the size changes.
bool KeptImageSize(int width, int height, const ImageSizeLimits& limits, int& keptWidth, int& keptHeight);

// The source column (or row) that target column (row) `t` of a picture scaled from `sourceSide`
// to `targetSide` takes: nearest neighbour, the picture drawn as if the target were the middle of
// one two pixels larger, so the outermost source rows and columns fall outside. Sides above 0.
int NearestSourceIndex(int t, int targetSide, int sourceSide);

// Receives the rows of a source picture in any order (each row once, or in pieces of every
// n-th pixel as interlaced pictures come, or in runs) and keeps the pixels that the reduced
// picture takes (NearestSourceIndex); a side that is not reduced is kept one to one. Its own
// memory grows with the size kept, never with the size announced.
class ReducingRowSink {
 public:
  // A target of targetWidth x targetHeight for a sourceWidth x sourceHeight picture. False
  // when its memory cannot be had.
  bool Begin(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);
  // True when the target takes pixels of source row `sourceRow`.
  bool Wants(int sourceRow) const;
  // The first and the last source row the target takes.
  int FirstWantedRow() const { return sourceRow_.empty() ? 0 : sourceRow_.front(); }
  int LastWantedRow() const { return sourceRow_.empty() ? -1 : sourceRow_.back(); }
  // The source rows the target takes, one per target row, in increasing order (a source row
  // that several target rows take appears as often).
  const std::vector<int>& WantedRows() const { return sourceRow_; }
  // Pixels of source row `sourceRow` at columns firstColumn, firstColumn + step, ... (count of
  // them, step may be negative), each `stride` bytes apart, with red, green and blue at the byte
  // offsets red, green, blue.
  void Row(int sourceRow, const unsigned char* pixels, int firstColumn, int step, int count, int stride,
           int red = 0, int green = 1, int blue = 2) {
    RowWith(sourceRow, firstColumn, step, count, [&](std::size_t i, unsigned char* out) {
      const unsigned char* p = pixels + i * static_cast<std::size_t>(stride);
      out[0] = p[red];
      out[1] = p[green];
      out[2] = p[blue];
    });
  }
  // The same with the pixels fetched one by one: fetch(i, out) writes red, green and blue of
  // the i-th pixel of the piece (0 <= i < count) to out[0..2]. Only the pixels kept are fetched.
  template <typename Fetch>
  void RowWith(int sourceRow, int firstColumn, int step, int count, Fetch fetch);
  // `count` pixels of one colour from source column `firstColumn` on in row `sourceRow`.
  void Run(int sourceRow, int firstColumn, int count, const unsigned char rgb[3]);
  // Direct access to a target row when the picture is not reduced: the decoder may decode
  // straight into it (3 bytes a pixel, red, green, blue).
  unsigned char* TargetRowIfUnreduced(int sourceRow);

  RGBImage& image() { return image_; }

 private:
  // The target rows that take source row r: [first, last).
  void TargetRows(int sourceRow, std::size_t& first, std::size_t& last) const;
  // The target columns whose source column lies in [low, high]: [from, to).
  void TargetColumns(std::int64_t low, std::int64_t high, std::size_t& from, std::size_t& to) const;
  // Copies columns [from, to) of target row `row` to the target rows after it up to `last`
  // (the rows that take the same source row).
  void CopyRow(std::size_t row, std::size_t last, std::size_t from, std::size_t to);

  RGBImage image_;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  std::vector<int> sourceColumn_;  // per target column, increasing
  std::vector<int> sourceRow_;     // per target row, increasing
};

template <typename Fetch>
void ReducingRowSink::RowWith(int sourceRow, int firstColumn, int step, int count, Fetch fetch) {
  if (count <= 0 || step == 0) return;
  std::size_t first = 0, last = 0;
  TargetRows(sourceRow, first, last);
  if (first == last) return;
  // Only the target columns whose source column the piece can hold are visited.
  const std::int64_t end = static_cast<std::int64_t>(firstColumn) + static_cast<std::int64_t>(count - 1) * step;
  std::size_t from = 0, to = 0;
  TargetColumns(std::min<std::int64_t>(firstColumn, end), std::max<std::int64_t>(firstColumn, end), from, to);
  unsigned char* row = image_.pixels.data() + first * image_.RowBytes();
  for (std::size_t x = from; x < to; ++x) {
    const std::int64_t offset = static_cast<std::int64_t>(sourceColumn_[x]) - firstColumn;
    if (offset % step != 0) continue;
    fetch(static_cast<std::size_t>(offset / step), row + 3 * x);
  }
  CopyRow(first, last, from, to);
}

#pragma once
// The size a texture picture is kept at, and the writing of a picture's rows, as they are
// decoded, straight into an image of that size. Pictures are never held whole at a size larger
// than the one kept when their decoder hands them over row by row.

#include <cstdint>
#include <vector>

#include "core/material/RGBImage.h"

// Decoded pictures larger than this on a side are reduced while they are decoded.
constexpr int kMaxDecodedImageSide = 50000;
// Decoded pictures of more pixels than this (more than a 600 dpi A3 sheet needs) are reduced
// proportionally while they are decoded.
constexpr std::int64_t kMaxDecodedImagePixels = 64'000'000;

// The bounds a picture is kept within, as the decoders apply them (tests give smaller ones).
struct ImageSizeLimits {
  int maxSide = kMaxDecodedImageSide;
  std::int64_t maxPixels = kMaxDecodedImagePixels;
  // Pictures that a decoder can only hand over whole (every kind but PNG, JPEG and TGA) are
  // decoded up to this many pixels; JPEG pictures are decoded at a half, quarter or eighth of
  // their size to stay within it.
  std::int64_t maxWholeDecodePixels = 2 * kMaxDecodedImagePixels;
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
// n-th pixel as interlaced pictures come) and keeps the pixels that the reduced picture takes
// (NearestSourceIndex); a side that is not reduced is kept one to one.
class ReducingRowSink {
 public:
  // A target of targetWidth x targetHeight for a sourceWidth x sourceHeight picture. False
  // when its memory cannot be had.
  bool Begin(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);
  // True when the target takes pixels of source row `sourceRow`.
  bool Wants(int sourceRow) const;
  // Pixels of source row `sourceRow` at columns firstColumn, firstColumn + step, ... (count of
  // them, step may be negative), each `stride` bytes apart, with red, green and blue at the byte
  // offsets red, green, blue.
  void Row(int sourceRow, const unsigned char* pixels, int firstColumn, int step, int count, int stride,
           int red = 0, int green = 1, int blue = 2);
  // Direct access to a target row when the picture is not reduced: the decoder may decode
  // straight into it (3 bytes a pixel, red, green, blue).
  unsigned char* TargetRowIfUnreduced(int sourceRow);

  RGBImage& image() { return image_; }

 private:
  RGBImage image_;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  std::vector<int> sourceColumn_;       // per target column
  std::vector<std::uint32_t> firstRow_; // per source row, the first target row taking it; size sourceHeight + 1
};

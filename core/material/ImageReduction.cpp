/*
 * Works out the size a picture is kept at, the longer side capped before the pixel count, and
 * writes decoded source rows into an image of that size. Begin allocates the target and records,
 * for each target column and row, the nearest source index; both tables never decrease, so RowWith
 * finds by binary search the target rows and columns a source piece feeds, writes the first such
 * row and copies it to the others.
 */
#include "core/material/ImageReduction.h"

#include <algorithm>
#include <cmath>
#include <new>

bool ReducedDecodeSize(int width, int height, int limit, int& newWidth, int& newHeight) {
  newWidth = width;
  newHeight = height;
  // A limit of 0 or less turns the side rule off.
  if (limit <= 0 || (width <= limit && height <= limit)) return false;
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t h = static_cast<std::uint64_t>(height);
  const std::uint64_t l = static_cast<std::uint64_t>(limit);
  // For 60000 x 30000 under limit 50000: 30000 * 50000 / 60000 gives 50000 x 25000; the 64-bit
  // math keeps the product from overflowing.
  if (width > height) {
    newWidth = limit;
    newHeight = static_cast<int>(h * l / w);
  } else {
    newHeight = limit;
    newWidth = static_cast<int>(w * l / h);
  }
  // A very thin picture keeps at least one row and one column.
  if (newWidth < 1) newWidth = 1;
  if (newHeight < 1) newHeight = 1;
  return true;
}

bool KeptImageSize(int width, int height, const ImageSizeLimits& limits, int& keptWidth, int& keptHeight) {
  const bool reduced = ReducedDecodeSize(width, height, limits.maxSide, keptWidth, keptHeight);
  const auto pixels = [](int w, int h) { return static_cast<std::int64_t>(w) * static_cast<std::int64_t>(h); };
  const std::int64_t maxPixels = std::max<std::int64_t>(limits.maxPixels, 1);
  if (keptWidth <= 0 || keptHeight <= 0 || pixels(keptWidth, keptHeight) <= maxPixels) return reduced;
  // The longer side the pixel count allows, then brought down while rounding would still
  // leave the proportional picture one pixel too many.
  const int w = keptWidth, h = keptHeight;
  // For 20000 x 10000 within 100,000,000 pixels: scale sqrt(0.5) gives longer 14142, and 14142 x
  // 7071 = 99,998,082 pixels, so the loop stops on its first pass.
  const double scale = std::sqrt(static_cast<double>(maxPixels) / static_cast<double>(pixels(w, h)));
  int longer = static_cast<int>(std::floor(static_cast<double>(std::max(w, h)) * scale + 1e-6));
  // Always at least one below the current longer side, so the size shrinks, and never below 1.
  longer = std::clamp(longer, 1, std::max(w, h) - 1);
  for (;;) {
    ReducedDecodeSize(w, h, longer, keptWidth, keptHeight);
    if (pixels(keptWidth, keptHeight) <= maxPixels || longer <= 1) break;
    --longer;
  }
  return true;
}

int NearestSourceIndex(int t, int targetSide, int sourceSide) {
  // For a source side of 10 kept at 4, t = 0..3 take 30/12, 50/12, 70/12 and 90/12, that is 2, 4,
  // 5 and 7, never 0 or 9.
  const std::int64_t s = ((2 * static_cast<std::int64_t>(t) + 3) * sourceSide) / (2 * (static_cast<std::int64_t>(targetSide) + 2));
  return static_cast<int>(std::min<std::int64_t>(s, sourceSide - 1));
}

namespace {
// Sides that are not reduced map one to one.
int KeptSourceIndex(int t, int targetSide, int sourceSide) {
  return targetSide == sourceSide ? t : NearestSourceIndex(t, targetSide, sourceSide);
}
}  // namespace

bool ReducingRowSink::Begin(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight) {
  // The tables are cleared before any check, so after a failed Begin no source row is wanted.
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  sourceColumn_.clear();
  sourceRow_.clear();
  if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return false;
  if (targetWidth > sourceWidth || targetHeight > sourceHeight) return false;
  if (!image_.Allocate(targetWidth, targetHeight)) return false;
  try {
    sourceColumn_.resize(static_cast<std::size_t>(targetWidth));
    for (int x = 0; x < targetWidth; ++x) sourceColumn_[static_cast<std::size_t>(x)] = KeptSourceIndex(x, targetWidth, sourceWidth);
    sourceRow_.resize(static_cast<std::size_t>(targetHeight));
    for (int y = 0; y < targetHeight; ++y) sourceRow_[static_cast<std::size_t>(y)] = KeptSourceIndex(y, targetHeight, sourceHeight);
  } catch (const std::bad_alloc&) {
    image_ = RGBImage();
    return false;
  }
  return true;
}

void ReducingRowSink::TargetRows(int sourceRow, std::size_t& first, std::size_t& last) const {
  // The target rows come out contiguous because sourceRow_ never decreases. For a source of 10
  // rows kept at 9, target rows 4 and 5 both take source row 5 (110/22 and 130/22).
  const auto range = std::equal_range(sourceRow_.begin(), sourceRow_.end(), sourceRow);
  first = static_cast<std::size_t>(range.first - sourceRow_.begin());
  last = static_cast<std::size_t>(range.second - sourceRow_.begin());
}

bool ReducingRowSink::Wants(int sourceRow) const {
  std::size_t first = 0, last = 0;
  TargetRows(sourceRow, first, last);
  return first != last;
}

unsigned char* ReducingRowSink::TargetRowIfUnreduced(int sourceRow) {
  // Only when neither side is reduced; otherwise, or for a row outside the source, the result is
  // nullptr.
  if (image_.width != sourceWidth_ || image_.height != sourceHeight_ || sourceRow < 0 || sourceRow >= sourceHeight_)
    return nullptr;
  return image_.pixels.data() + static_cast<std::size_t>(sourceRow) * image_.RowBytes();
}

void ReducingRowSink::TargetColumns(std::int64_t low, std::int64_t high, std::size_t& from, std::size_t& to) const {
  const auto begin = std::lower_bound(sourceColumn_.begin(), sourceColumn_.end(), low,
                                      [](int column, std::int64_t bound) { return column < bound; });
  const auto end = std::upper_bound(begin, sourceColumn_.end(), high,
                                    [](std::int64_t bound, int column) { return bound < column; });
  from = static_cast<std::size_t>(begin - sourceColumn_.begin());
  to = static_cast<std::size_t>(end - sourceColumn_.begin());
}

void ReducingRowSink::CopyRow(std::size_t row, std::size_t last, std::size_t from, std::size_t to) {
  const std::size_t rowBytes = image_.RowBytes();
  const unsigned char* source = image_.pixels.data() + row * rowBytes;
  // Nothing is copied when only one target row takes the source row (last == row + 1).
  for (std::size_t y = row + 1; y < last; ++y)
    std::copy(source + 3 * from, source + 3 * to, image_.pixels.data() + y * rowBytes + 3 * from);
}

void ReducingRowSink::Run(int sourceRow, int firstColumn, int count, const unsigned char rgb[3]) {
  // Step 1 and a single colour, so the piece index passed to the lambda is ignored.
  RowWith(sourceRow, firstColumn, 1, count, [rgb](std::size_t, unsigned char* out) { std::copy(rgb, rgb + 3, out); });
}

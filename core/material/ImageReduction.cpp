#include "core/material/ImageReduction.h"

#include <algorithm>
#include <cmath>
#include <new>

bool ReducedDecodeSize(int width, int height, int limit, int& newWidth, int& newHeight) {
  newWidth = width;
  newHeight = height;
  if (limit <= 0 || (width <= limit && height <= limit)) return false;
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t h = static_cast<std::uint64_t>(height);
  const std::uint64_t l = static_cast<std::uint64_t>(limit);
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
  const double scale = std::sqrt(static_cast<double>(maxPixels) / static_cast<double>(pixels(w, h)));
  int longer = static_cast<int>(std::floor(static_cast<double>(std::max(w, h)) * scale + 1e-6));
  longer = std::clamp(longer, 1, std::max(w, h) - 1);
  for (;;) {
    ReducedDecodeSize(w, h, longer, keptWidth, keptHeight);
    if (pixels(keptWidth, keptHeight) <= maxPixels || longer <= 1) break;
    --longer;
  }
  return true;
}

int NearestSourceIndex(int t, int targetSide, int sourceSide) {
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
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  sourceColumn_.clear();
  firstRow_.clear();
  if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return false;
  if (!image_.Allocate(targetWidth, targetHeight)) return false;
  try {
    sourceColumn_.resize(static_cast<std::size_t>(targetWidth));
    for (int x = 0; x < targetWidth; ++x) sourceColumn_[static_cast<std::size_t>(x)] = KeptSourceIndex(x, targetWidth, sourceWidth);
    // Target rows take source rows in increasing order: count them per source row.
    firstRow_.assign(static_cast<std::size_t>(sourceHeight) + 1, 0);
    for (int y = 0; y < targetHeight; ++y) ++firstRow_[static_cast<std::size_t>(KeptSourceIndex(y, targetHeight, sourceHeight)) + 1];
    for (std::size_t i = 1; i < firstRow_.size(); ++i) firstRow_[i] += firstRow_[i - 1];
  } catch (const std::bad_alloc&) {
    image_ = RGBImage();
    return false;
  }
  return true;
}

bool ReducingRowSink::Wants(int sourceRow) const {
  if (sourceRow < 0 || sourceRow >= sourceHeight_) return false;
  const auto r = static_cast<std::size_t>(sourceRow);
  return firstRow_[r] != firstRow_[r + 1];
}

unsigned char* ReducingRowSink::TargetRowIfUnreduced(int sourceRow) {
  if (image_.width != sourceWidth_ || image_.height != sourceHeight_ || sourceRow < 0 || sourceRow >= sourceHeight_)
    return nullptr;
  return image_.pixels.data() + static_cast<std::size_t>(sourceRow) * image_.RowBytes();
}

void ReducingRowSink::Row(int sourceRow, const unsigned char* pixels, int firstColumn, int step, int count,
                          int stride, int red, int green, int blue) {
  if (!Wants(sourceRow) || count <= 0 || step == 0) return;
  const auto r = static_cast<std::size_t>(sourceRow);
  const std::size_t rowBytes = image_.RowBytes();
  unsigned char* first = image_.pixels.data() + firstRow_[r] * rowBytes;
  unsigned char* out = first;
  const bool plain = firstColumn == 0 && step == 1 && count >= sourceWidth_;
  for (std::size_t x = 0; x < sourceColumn_.size(); ++x, out += 3) {
    const int sx = sourceColumn_[x];
    std::int64_t i = sx;
    if (!plain) {
      const std::int64_t offset = static_cast<std::int64_t>(sx) - firstColumn;
      if (offset % step != 0) continue;
      i = offset / step;
      if (i < 0 || i >= count) continue;
    }
    const unsigned char* p = pixels + static_cast<std::size_t>(i) * static_cast<std::size_t>(stride);
    out[0] = p[red];
    out[1] = p[green];
    out[2] = p[blue];
  }
  // Further target rows that take the same source row are copies of the first.
  for (std::uint32_t y = firstRow_[r] + 1; y < firstRow_[r + 1]; ++y) {
    unsigned char* row = image_.pixels.data() + y * rowBytes;
    if (plain) {
      std::copy(first, first + rowBytes, row);
    } else {
      // Pieces of an interlaced row: only the columns this piece holds.
      for (std::size_t x = 0; x < sourceColumn_.size(); ++x) {
        const std::int64_t offset = static_cast<std::int64_t>(sourceColumn_[x]) - firstColumn;
        if (offset % step != 0 || offset / step < 0 || offset / step >= count) continue;
        std::copy(first + 3 * x, first + 3 * x + 3, row + 3 * x);
      }
    }
  }
}

/*
 * Owns one pixel block and replaces it only when the size changes. The byte count is checked
 * against INT_MAX before anything is allocated.
 */
#include "core/CMyPixelDataBuffer.h"

#include <climits>
#include <cstdint>
#include <new>

CMyPixelDataBuffer::~CMyPixelDataBuffer() { delete[] data; }

void CMyPixelDataBuffer::Resize(int newWidth, int newHeight) {
  if (newWidth < 0) newWidth = 0;
  if (newHeight < 0) newHeight = 0;
  if (newWidth == width && newHeight == height) return;
  std::int64_t bytes = std::int64_t(newWidth) * newHeight * 4;
  // 32768 x 16384 pixels need exactly 2^31 bytes, one more than INT_MAX, so that size throws.
  if (bytes > INT_MAX) throw std::bad_alloc();
  // Allocate first: a failure leaves the buffer as it was.
  unsigned char* block = new unsigned char[static_cast<std::size_t>(bytes)];
  delete[] data;
  data = block;
  width = newWidth;
  height = newHeight;
  byteSize = static_cast<int>(bytes);
}

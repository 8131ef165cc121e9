#pragma once
// The block of 32-bit pixels into which a view reads back its OpenGL image: rows of `width`
// pixels, 4 bytes each.

class CMyPixelDataBuffer {
 public:
  CMyPixelDataBuffer() = default;
  virtual ~CMyPixelDataBuffer();
  CMyPixelDataBuffer(const CMyPixelDataBuffer&) = delete;
  CMyPixelDataBuffer& operator=(const CMyPixelDataBuffer&) = delete;

  // Nothing happens when both sizes equal the current ones (the contents stay). Otherwise the
  // old block is freed and a new one of width x height x 4 bytes allocated; its contents are
  // undefined. Negative sizes count as 0. Throws std::bad_alloc when the block cannot be had
  // (including sizes whose byte count does not fit in an int).
  void Resize(int newWidth, int newHeight);

  int width = 0;
  int height = 0;
  unsigned char* data = nullptr;  // owned; null until a Resize to another size
  int byteSize = 0;               // width x height x 4
};

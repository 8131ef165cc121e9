#pragma once
// The plain pixel record shared by every image form of a material: rows from top to bottom,
// no row padding, three bytes (red, green, blue) per pixel.

#include <cstddef>
#include <cstdint>
#include <vector>

struct RGBImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // width x height x 3 bytes; empty when there is no buffer

  RGBImage() = default;
  RGBImage(int w, int h) { Allocate(w, h); }

  // The byte count of a w x h image, in 64 bits; 0 for a negative side.
  static std::uint64_t ByteCount(int w, int h) {
    if (w <= 0 || h <= 0) return 0;
    return static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 3u;
  }
  // Sets the sides and a zero-filled buffer of the matching size. Returns false (and leaves an
  // empty 0 x 0 image) when a side is negative or the memory cannot be had.
  bool Allocate(int w, int h);
  // True when the buffer holds exactly width x height x 3 bytes (a 0 x 0 image has none).
  bool IsConsistent() const { return width >= 0 && height >= 0 && pixels.size() == ByteCount(width, height); }
  std::size_t RowBytes() const { return width > 0 ? static_cast<std::size_t>(width) * 3u : 0u; }
};

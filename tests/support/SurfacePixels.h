#pragma once
// Comparing the pixels of two Cairo image surfaces (ARGB32 or RGB24), for the picture tests.

#include <cairo.h>

#include <algorithm>
#include <cstdlib>

namespace tvtest {

// How many pixels of two image surfaces of one size differ in any colour channel; -1 when the
// sizes differ. `level` (when given) receives the largest difference of a channel.
inline int DifferingPixels(cairo_surface_t* a, cairo_surface_t* b, int* level = nullptr) {
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return -1;
  const int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
  const unsigned char* pa = cairo_image_surface_get_data(a);
  const unsigned char* pb = cairo_image_surface_get_data(b);
  int differing = 0, largest = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = pa + y * sa + x * 4;
      const unsigned char* q = pb + y * sb + x * 4;
      differing += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
      for (int k = 0; k < 3; ++k) largest = std::max(largest, std::abs(p[k] - q[k]));
    }
  if (level) *level = largest;
  return differing;
}

}  // namespace tvtest

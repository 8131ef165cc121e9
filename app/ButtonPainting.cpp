/*
 * Computes, without drawing anything, the dash layout of the dash sample and the grey levels of
 * the colour button's frame rings.
 */
#include "app/ButtonPainting.h"

#include <cmath>
#include <cstdlib>

DotLinePattern MakeDotLinePattern(const double (&pattern)[6]) {
  DotLinePattern p;
  for (int i = 0; i < 6; ++i) p.pattern[i] = pattern[i];
  p.count = 6;
  p.sum = 0.0;
  // Stops at the first pair with a negative entry; a negative first dash leaves count at 0.
  for (int i = 0; i < 6; i += 2) {
    if (pattern[i] < 0.0 || pattern[i + 1] < 0.0) {
      p.count = i;
      break;
    }
    p.sum += pattern[i] + pattern[i + 1];
  }
  return p;
}

std::vector<std::pair<double, double>> DotLineDashes(const DotLinePattern& p, double width) {
  std::vector<std::pair<double, double>> dashes;
  if (p.count <= 0 || !(width > 0.0)) return dashes;
  const double span = 2.0 * p.sum + p.pattern[0];
  // A pattern of zero lengths (or not finite ones) has no scale: nothing to walk.
  if (!(span > 0.0) || !std::isfinite(span)) return dashes;
  const double s = width / span;
  double x = 0.0;
  // Example: a pattern of 2, 1 and then negatives gives count 2, sum 3 and span 8. A width of 80
  // makes s 10, and the five segments give dashes (0,20), (30,50) and (60,80).
  for (int i = 0; i < 2 * p.count + 1; ++i) {
    const double end = x + s * p.pattern[i % p.count];
    if (i % 2 == 0) dashes.emplace_back(x, end < width ? end : width);
    if (end > width) break;
    x = end;
  }
  return dashes;
}

FrameRingGreys FrameRingGreyLevels(int rings, int ring) {
  FrameRingGreys g;
  if (std::abs(rings) <= 1) return g;  // white and 0x808080
  // Example: ring 0 gives light 255 and dark 127; ring 1 gives 223 and 85.
  g.light = ((63 / (ring + 1) - 64) % 256 + 256) % 256;
  g.dark = 255 / (ring + 2);
  return g;
}

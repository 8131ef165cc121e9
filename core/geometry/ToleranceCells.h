// A uniform grid of cubic cells for finding points within a tolerance of each other, and the
// bit mix the grids' open-addressing tables hash with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/geometry/Point3.h"

// Spreads the bits of h over the whole word (the finaliser of a well-known 64-bit hash).
inline std::uint64_t MixBits(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

class ToleranceCells {
 public:
  // Cells `cell` wide for points `tolerance` apart.
  ToleranceCells(double cell, double tolerance) : cell_(cell), tolerance_(tolerance) {}

  // The cell of a point; false when a coordinate is not finite (its cell number is then 0).
  bool CellOf(double x, double y, double z, std::int64_t c[3]) const {
    const double p[3] = {x, y, z};
    bool finite = true;
    for (int i = 0; i < 3; ++i) {
      finite = finite && std::isfinite(p[i]);
      c[i] = std::isfinite(p[i]) ? Clamp(std::floor(p[i] / cell_)) : 0;
    }
    return finite;
  }

  // The cells that can hold points within the tolerance of p, at most three per axis: p -/+ 1.5
  // tolerances through the same rounding as the cells of the points, so rounding can never leave
  // out a point within the tolerance. False when a coordinate is not finite.
  bool Range(const Point3& p, std::int64_t lo[3], std::int64_t hi[3]) const {
    const double c[3] = {p.x, p.y, p.z};
    const double margin = 1.5 * tolerance_;
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(c[i])) return false;
      lo[i] = Clamp(std::floor((c[i] - margin) / cell_));
      hi[i] = std::min(Clamp(std::floor((c[i] + margin) / cell_)), lo[i] + 2);
    }
    return true;
  }

 private:
  // Far from the origin the cells are clamped: points there share cells, which only costs time,
  // never a match.
  static std::int64_t Clamp(double q) {
    constexpr double kLimit = 4.0e18;
    return static_cast<std::int64_t>(std::clamp(q, -kLimit, kLimit));
  }

  double cell_;
  double tolerance_;
};

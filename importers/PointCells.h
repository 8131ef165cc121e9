#pragma once
// Cells of a uniform grid for finding points closer than a small distance d: with cells of side
// 2d, two points closer than d always lie in the same or neighbouring cells, rounding included.
//
// Along one axis a coordinate below `exactBelow` in size lies in cell floor(c / side), a whole
// number well within the range where doubles count one by one, so the neighbours of a cell are
// its number plus and minus one. `exactBelow` is a power of two from which on neighbouring doubles
// lie more than d apart: two coordinates closer than d are equal there, and each coordinate is a
// cell of its own, named by its bits (far outside the range of the small cells). So no cell ever
// holds the points of a whole far-off model, and the neighbours still find every point within d.

#include <cmath>
#include <cstddef>
#include <cstring>

struct CellKey {
  long long x, y, z;
  bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct CellHash {
  std::size_t operator()(const CellKey& k) const {
    std::size_t h = static_cast<std::size_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::size_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::size_t>(k.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return h;
  }
};

inline long long GridCell(double c, double side, double exactBelow) {
  if (std::fabs(c) < exactBelow) return static_cast<long long>(std::floor(c / side));
  long long bits;
  std::memcpy(&bits, &c, sizeof bits);
  return bits;
}

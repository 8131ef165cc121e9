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
#include <cstdint>
#include <cstring>

#include "importers/KeyedHash.h"

struct CellKey {
  long long x, y, z;
  bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct CellHash {
  std::size_t operator()(const CellKey& k) const {
    const std::uint64_t words[3] = {static_cast<std::uint64_t>(k.x), static_cast<std::uint64_t>(k.y), static_cast<std::uint64_t>(k.z)};
    return KeyedHash(words, 3);
  }
};

inline long long GridCell(double c, double side, double exactBelow) {
  if (std::fabs(c) < exactBelow) return static_cast<long long>(std::floor(c / side));
  long long bits;
  std::memcpy(&bits, &c, sizeof bits);
  return bits;
}

// Whether points closer than `d` (at most half a cell) to the coordinate `c`, of cell `cell`, can
// lie in the cell below (-1) and in the cell above (+1): when the coordinate less or more than
// `d` lies there, with room for the rounding of that sum. Beside the cells of their own that
// coordinates from `exactBelow` on have, no other cell holds a point that close. So a point looks
// in the eight cells or so that its reach crosses, never fewer than hold such points.
struct CellReach {
  int below, above;
};
inline CellReach ReachOf(double c, long long cell, double d, double side, double exactBelow) {
  if (!(std::fabs(c) < exactBelow)) return {0, 0};
  const double margin = d + (d + std::fabs(c)) * 1e-15;
  return {GridCell(c - margin, side, exactBelow) < cell ? -1 : 0, GridCell(c + margin, side, exactBelow) > cell ? 1 : 0};
}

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

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>

#include "core/geometry/ToleranceCells.h"

struct CellKey {
  long long x, y, z;
  bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

// A hash of a few words, keyed afresh in every run of the program. Cells and points come from
// coordinates a file chooses, and a hash anyone can compute can be inverted: a file could then
// put every point in one bucket of a table and make each lookup walk all of them. With keys the
// file cannot know, what it chooses spreads over the buckets. (Which bucket a key lands in
// changes nothing but the time: every search looks a key up by its value.)
namespace keyed_hash {

inline const std::array<std::uint64_t, 2>& Keys() {
  static const std::array<std::uint64_t, 2> keys = [] {
    std::array<std::uint64_t, 2> k{};
    try {
      std::random_device device;
      for (std::uint64_t& v : k) v = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (...) {
      // No source of randomness: the clock and where the program was loaded still differ by run.
      std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           reinterpret_cast<std::uintptr_t>(&k);
      for (std::uint64_t& v : k) v = seed = MixBits(seed + 0x9E3779B97F4A7C15ull);
    }
    return k;
  }();
  return keys;
}

}  // namespace keyed_hash

// Each word is mixed in under the run's keys, so which words collide depends on keys the input
// never sees.
inline std::size_t KeyedHash(const std::uint64_t* words, std::size_t n) {
  const auto& k = keyed_hash::Keys();
  std::uint64_t h = k[0];
  for (std::size_t i = 0; i < n; ++i) h = MixBits((h ^ words[i]) + k[1]);
  return static_cast<std::size_t>(h);
}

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

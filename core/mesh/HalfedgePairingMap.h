#pragma once
// The working map of PMobject::BuildEdges: every corner entered so far, in order, and for each
// directed vertex pair (start, end) the first corner entered with it and how many there were.
// A pair of opposite corners is matched through the first corner of each direction only, so a
// third corner on the same two vertices stays unpaired (an open boundary of its own).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class PMhalfedge;
class PMvertex;

class HalfedgePairingMap {
 public:
  struct Entry {
    PMhalfedge* corner;
    bool consumed;
  };
  struct Slot {
    std::uint32_t first;  // index into entries
    std::uint32_t count;
  };
  struct Key {
    const PMvertex* from;
    const PMvertex* to;
    bool operator==(const Key& o) const { return from == o.from && to == o.to; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      const auto a = reinterpret_cast<std::uintptr_t>(k.from);
      const auto b = reinterpret_cast<std::uintptr_t>(k.to);
      std::uint64_t h = (static_cast<std::uint64_t>(a) * 0x9E3779B97F4A7C15ull) ^
                        (static_cast<std::uint64_t>(b) + 0x7F4A7C159E3779B9ull + (a << 6) + (a >> 2));
      h ^= h >> 29;
      return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull);
    }
  };

  void Reserve(std::size_t corners) {
    entries.reserve(corners);
    slots.reserve(corners);
  }

  std::vector<Entry> entries;
  std::unordered_map<Key, Slot, KeyHash> slots;
};

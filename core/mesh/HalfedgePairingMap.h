#pragma once
// The working map of PMobject::BuildEdges: every corner entered so far, in order, and for each
// directed vertex pair (start, end) the first corner entered with it and how many there were.
// A pair of opposite corners is matched through the first corner of each direction only, so a
// third corner on the same two vertices stays unpaired (an open boundary of its own).
//
// The pairs live in an open-addressing table: one probe sequence per lookup over a flat array,
// which keeps edge building of large meshes bound by the mesh itself, not by node allocation.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/mesh/RecordPool.h"

class PMhalfedge;
class PMvertex;

class HalfedgePairingMap {
 public:
  struct Entry {
    PMhalfedge* corner;
    bool consumed;
  };
  struct Slot {
    std::uint32_t first = 0;  // index into entries of the first corner with this pair
    std::uint32_t count = 0;  // corners entered with this pair
  };

  // Sizes the table for about `corners` entries (it grows when more come).
  void Reserve(std::size_t corners);
  // The slot of (from, to), created with `first` = entryIndex and count 0 when missing.
  Slot& FindOrInsert(const PMvertex* from, const PMvertex* to, std::uint32_t entryIndex);
  // The slot of (from, to), or null.
  Slot* Find(const PMvertex* from, const PMvertex* to);

  std::vector<Entry, LargeArrayAllocator<Entry>> entries;

 private:
  struct Cell {
    const PMvertex* from = nullptr;  // null: empty cell (pair keys never hold null)
    const PMvertex* to = nullptr;
    Slot slot;
  };
  std::size_t IndexOf(const PMvertex* from, const PMvertex* to) const;
  void Grow();
  void Rehash(std::size_t capacity);

  std::vector<Cell, LargeArrayAllocator<Cell>> cells_;
  std::size_t used_ = 0;
};

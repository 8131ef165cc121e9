#pragma once
// The working map of PMobject::BuildEdges: for every corner of an object, in face and corner
// order, the earlier corner it pairs with.
//
// Corners entered one by one into a map of directed vertex pairs pair with the first corner
// entered the other way between the same two vertices, unless that one is taken already. Taken
// that way round, the first corner of each direction between two vertices pair (when the later
// of the two is entered), and no other corner on those two vertices ever does: a third corner
// on the same two vertices stays unpaired (an open boundary of its own). So the map is decided
// for the whole object at once: its corners sorted by their two vertices and their order, each
// pair of vertices read once. That takes a few bytes a corner for the sort, where a table of
// every directed pair took several times more.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/mesh/RecordPool.h"

class PMface;
class PMhalfedge;

class HalfedgePairingMap {
 public:
  // Decides the pairs among the corners of `faces`, in face and corner order.
  explicit HalfedgePairingMap(const std::vector<PMface*>& faces);

  // What the next corner in that order does: pair with an earlier corner (null: none), and
  // whether more than one corner ran the other way on its two vertices before it.
  struct Step {
    PMhalfedge* partner;
    bool crowded;
  };
  Step Next();

  std::size_t size() const { return corners_.size(); }
  // The corner at place i of the order, and whether it was paired.
  PMhalfedge* corner(std::size_t i) const { return corners_[i]; }
  bool paired(std::size_t i) const { return (flags_[i] & kPaired) != 0; }

 private:
  static constexpr std::uint8_t kPaired = 1;   // one of a pair
  static constexpr std::uint8_t kCrowded = 2;  // the later of a pair, after several the other way
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  std::vector<PMhalfedge*, LargeArrayAllocator<PMhalfedge*>> corners_;
  std::vector<std::uint32_t, LargeArrayAllocator<std::uint32_t>> partner_;  // the earlier corner, for the later one
  std::vector<std::uint8_t, LargeArrayAllocator<std::uint8_t>> flags_;
  std::size_t next_ = 0;
};

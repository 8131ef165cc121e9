#include "core/mesh/HalfedgePairingMap.h"

#include <algorithm>
#include <functional>

#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"

namespace {

// A corner by its two vertices, the lower address first, and its place in the order with its
// direction in the top bit (set when it runs from the higher address to the lower).
struct Keyed {
  const PMvertex* lo;
  const PMvertex* hi;
  std::uint32_t place;
};
constexpr std::uint32_t kReversed = 0x80000000u;

}  // namespace

HalfedgePairingMap::HalfedgePairingMap(const std::vector<PMface*>& faces) {
  std::size_t count = 0;
  for (const PMface* f : faces) count += f->corners.size();
  corners_.reserve(count);
  std::vector<Keyed, LargeArrayAllocator<Keyed>> keyed;
  keyed.reserve(count);
  for (PMface* f : faces)
    for (PMhalfedge* c : f->corners) {
      const PMvertex* u = c->vertex;
      const PMvertex* v = c->next->vertex;
      const auto place = static_cast<std::uint32_t>(corners_.size());
      corners_.push_back(c);
      // A corner that starts and ends at the same vertex would find itself as its own opposite;
      // it is never paired.
      if (u == v || !u || !v) continue;
      keyed.push_back(std::less<>()(u, v) ? Keyed{u, v, place} : Keyed{v, u, place | kReversed});
    }
  partner_.assign(corners_.size(), kNone);
  flags_.assign(corners_.size(), 0);
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.lo != b.lo) return std::less<>()(a.lo, b.lo);
    if (a.hi != b.hi) return std::less<>()(a.hi, b.hi);
    return (a.place & ~kReversed) < (b.place & ~kReversed);
  });
  for (std::size_t i = 0; i < keyed.size();) {
    std::size_t end = i + 1;
    while (end < keyed.size() && keyed[end].lo == keyed[i].lo && keyed[end].hi == keyed[i].hi) ++end;
    // The first corner of each direction, and how many of each came before the later of them.
    std::uint32_t first[2] = {kNone, kNone};
    for (std::size_t k = i; k < end; ++k) {
      const int dir = (keyed[k].place & kReversed) ? 1 : 0;
      if (first[dir] == kNone) first[dir] = keyed[k].place & ~kReversed;
    }
    if (first[0] != kNone && first[1] != kNone) {
      const std::uint32_t later = std::max(first[0], first[1]), earlier = std::min(first[0], first[1]);
      const int earlierDir = first[0] == earlier ? 0 : 1;
      std::size_t before = 0;
      for (std::size_t k = i; k < end; ++k)
        if (((keyed[k].place & kReversed) ? 1 : 0) == earlierDir && (keyed[k].place & ~kReversed) < later) ++before;
      partner_[later] = earlier;
      flags_[later] = kPaired | (before > 1 ? kCrowded : 0);
      flags_[earlier] = kPaired;
    }
    i = end;
  }
}

HalfedgePairingMap::Step HalfedgePairingMap::Next() {
  const std::size_t i = next_++;
  if (i >= corners_.size() || partner_[i] == kNone) return {nullptr, false};
  return {corners_[partner_[i]], (flags_[i] & kCrowded) != 0};
}

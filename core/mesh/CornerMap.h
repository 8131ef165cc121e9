#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "core/mesh/PMhalfedge.h"

// Corner to corner, for the working pairs of an operation (a corner and its copy, a corner and
// the one it matched in another model), kept beside the corners instead of in every corner's
// record.
//
// Addressed directly by where the key corner lies: memory is cut into 2 MB regions (a record
// pool's blocks), each region touched gets a table of one entry per corner-sized step, and a
// corner's entry is its offset in its region divided by the size of a corner. Two corners never
// share an entry (they lie at least a corner's size apart), corners made one after the other
// sit side by side in the table as they do in memory, and a million pairs cost about 7 MB in a
// hundred allocations.
class CornerMap {
 public:
  CornerMap() = default;
  CornerMap(const CornerMap&) = delete;
  CornerMap& operator=(const CornerMap&) = delete;

  // Pairs `key` with `value`, replacing what `key` was paired with before.
  void Set(const PMhalfedge* key, PMhalfedge* value) {
    if (!key) return;
    PMhalfedge*& slot = Table(Region(key), true)[Step(key)];
    if (!slot && value)
      ++size_;
    else if (slot && !value)
      --size_;
    slot = value;
  }

  // What `key` is paired with; null when it is paired with nothing.
  PMhalfedge* Get(const PMhalfedge* key) const {
    if (!key) return nullptr;
    PMhalfedge* const* table = Table(Region(key), false);
    return table ? table[Step(key)] : nullptr;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Forgets every pair and gives the memory back.
  void Clear() {
    tables_.clear();
    lastRegion_ = kNoRegion;
    lastTable_ = nullptr;
    size_ = 0;
  }

 private:
  static constexpr int kRegionBits = 21;
  static constexpr std::uintptr_t kRegionMask = (std::uintptr_t{1} << kRegionBits) - 1;
  static constexpr std::size_t kSteps = (kRegionMask + 1) / sizeof(PMhalfedge) + 1;
  static constexpr std::uintptr_t kNoRegion = ~std::uintptr_t{0};

  static std::uintptr_t Region(const PMhalfedge* key) { return reinterpret_cast<std::uintptr_t>(key) >> kRegionBits; }
  static std::size_t Step(const PMhalfedge* key) {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) & kRegionMask) / sizeof(PMhalfedge));
  }

  // The table of `region`, made (all empty) when `make`; null when there is none. Remembers
  // the last one found: one map is used by one thread at a time.
  PMhalfedge** Table(std::uintptr_t region, bool make) const {
    if (region == lastRegion_) return lastTable_;
    auto it = tables_.find(region);
    if (it == tables_.end()) {
      if (!make) return nullptr;
      it = tables_.emplace(region, std::make_unique<PMhalfedge*[]>(kSteps)).first;
    }
    lastRegion_ = region;
    lastTable_ = it->second.get();
    return lastTable_;
  }

  mutable std::unordered_map<std::uintptr_t, std::unique_ptr<PMhalfedge*[]>> tables_;
  mutable std::uintptr_t lastRegion_ = kNoRegion;
  mutable PMhalfedge** lastTable_ = nullptr;
  std::size_t size_ = 0;
};

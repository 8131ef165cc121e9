#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class PMhalfedge;

// Corner to corner, for the working pairs of an operation (a corner and its copy, a corner and
// the one it matched in another model), kept beside the corners instead of in every corner's
// record. One flat table probed in line: a million pairs cost two allocations, not a million.
class CornerMap {
 public:
  // Room for `count` pairs without growing.
  void Reserve(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity * 3 < count * 4 + 4) capacity *= 2;
    if (capacity > slots_.size()) Rehash(capacity);
  }

  // Pairs `key` with `value`, replacing what `key` was paired with before.
  void Set(const PMhalfedge* key, PMhalfedge* value) {
    if (!key) return;
    if ((size_ + 1) * 4 > slots_.size() * 3) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    Slot& s = slots_[Find(key)];
    if (!s.key) {
      s.key = key;
      ++size_;
    }
    s.value = value;
  }

  // What `key` is paired with; null when it is paired with nothing.
  PMhalfedge* Get(const PMhalfedge* key) const {
    if (!key || slots_.empty()) return nullptr;
    return slots_[Find(key)].value;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Forgets every pair and gives the memory back.
  void Clear() {
    std::vector<Slot>().swap(slots_);
    size_ = 0;
    shift_ = 64;
  }

 private:
  struct Slot {
    const PMhalfedge* key = nullptr;
    PMhalfedge* value = nullptr;
  };

  // The slot holding `key`, or the empty one where it would go.
  std::size_t Find(const PMhalfedge* key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
    while (slots_[i].key && slots_[i].key != key) i = (i + 1) & mask;
    return i;
  }

  void Rehash(std::size_t capacity) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(capacity, Slot{});
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1) --shift_;
    for (const Slot& s : old)
      if (s.key) slots_[Find(s.key)] = s;
  }

  std::vector<Slot> slots_;  // a power of two of them, at most three quarters used
  std::size_t size_ = 0;
  int shift_ = 64;
};

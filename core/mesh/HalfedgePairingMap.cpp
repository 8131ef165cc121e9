#include "core/mesh/HalfedgePairingMap.h"

#include "core/geometry/ToleranceCells.h"

void HalfedgePairingMap::Reserve(std::size_t corners) {
  entries.reserve(corners);
  std::size_t capacity = 16;
  while (capacity < corners + corners / 2) capacity *= 2;
  if (capacity > cells_.size()) Rehash(capacity);
}

void HalfedgePairingMap::Rehash(std::size_t capacity) {
  std::vector<Cell, LargeArrayAllocator<Cell>> old;
  old.swap(cells_);
  cells_.assign(capacity, Cell());
  for (const Cell& c : old)
    if (c.from) cells_[IndexOf(c.from, c.to)] = c;
}

std::size_t HalfedgePairingMap::IndexOf(const PMvertex* from, const PMvertex* to) const {
  const std::size_t mask = cells_.size() - 1;
  const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(from));
  const auto b = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(to));
  std::size_t i = static_cast<std::size_t>(MixBits(a * 31 + MixBits(b))) & mask;
  while (cells_[i].from && (cells_[i].from != from || cells_[i].to != to)) i = (i + 1) & mask;
  return i;
}

void HalfedgePairingMap::Grow() { Rehash(cells_.empty() ? 16 : cells_.size() * 2); }

HalfedgePairingMap::Slot& HalfedgePairingMap::FindOrInsert(const PMvertex* from, const PMvertex* to,
                                                           std::uint32_t entryIndex) {
  // Keep the table at most two thirds full so that probe sequences stay short.
  if (cells_.empty() || (used_ + 1) * 3 > cells_.size() * 2) Grow();
  Cell& cell = cells_[IndexOf(from, to)];
  if (!cell.from) {
    cell.from = from;
    cell.to = to;
    cell.slot.first = entryIndex;
    cell.slot.count = 0;
    ++used_;
  }
  return cell.slot;
}

HalfedgePairingMap::Slot* HalfedgePairingMap::Find(const PMvertex* from, const PMvertex* to) {
  if (cells_.empty()) return nullptr;
  Cell& cell = cells_[IndexOf(from, to)];
  return cell.from ? &cell.slot : nullptr;
}

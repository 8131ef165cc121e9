#include "core/mesh/RecordPool.h"

#include <sys/mman.h>

#include <new>

struct RecordPool::Block {
  Block* prev;        // in the pool's list of blocks with a free slot
  Block* next;
  bool linked;        // in that list
  void* freeList;     // freed slots of this block, each holding the next one
  std::size_t bump;   // offset of the first never-used slot
  std::size_t live;   // slots handed out and not yet freed
};

namespace {
constexpr std::size_t kHeaderSize = 64;  // room for the block header, keeps slots 16-aligned
static_assert(sizeof(void*) * 6 <= kHeaderSize);
}  // namespace

RecordPool::Block* RecordPool::NewBlock() {
  if (spare_) {
    Block* b = spare_;
    spare_ = nullptr;
    return b;
  }
  // Twice the size, then the unaligned head and tail are given back.
  const std::size_t span = 2 * kBlockSize;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kBlockSize - 1) & ~(std::uintptr_t{kBlockSize} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = aligned + kBlockSize;
  if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
#ifdef MADV_HUGEPAGE
  // Huge pages: one fault per block instead of one per 4 KB page (the faults, not the records,
  // were most of the time of reading a large model).
  madvise(reinterpret_cast<void*>(aligned), kBlockSize, MADV_HUGEPAGE);
#endif
  auto* b = reinterpret_cast<Block*>(aligned);
  b->prev = b->next = nullptr;
  b->linked = false;
  b->freeList = nullptr;
  b->bump = kHeaderSize;
  b->live = 0;
  ++blocks_;
  return b;
}

void RecordPool::Link(Block* b) noexcept {
  b->prev = nullptr;
  b->next = partial_;
  if (partial_) partial_->prev = b;
  partial_ = b;
  b->linked = true;
}

void RecordPool::Unlink(Block* b) noexcept {
  if (b->prev) b->prev->next = b->next;
  else partial_ = b->next;
  if (b->next) b->next->prev = b->prev;
  b->prev = b->next = nullptr;
  b->linked = false;
}

void RecordPool::Release(Block* b) noexcept {
  if (b->linked) Unlink(b);
  b->freeList = nullptr;
  b->bump = kHeaderSize;
  if (!spare_) {
    spare_ = b;
    return;
  }
  munmap(b, kBlockSize);
  --blocks_;
}

void* RecordPool::Allocate() {
  Guard guard(lock_);
  Block* b = partial_;
  if (!b) {
    b = NewBlock();
    Link(b);
  }
  void* p;
  if (b->freeList) {
    p = b->freeList;
    b->freeList = *static_cast<void**>(p);
  } else {
    p = reinterpret_cast<char*>(b) + b->bump;
    b->bump += slotSize_;
  }
  ++b->live;
  ++live_;
  if (!b->freeList && b->bump + slotSize_ > kBlockSize) Unlink(b);
  return p;
}

void RecordPool::Free(void* p) noexcept {
  if (!p) return;
  Guard guard(lock_);
  auto* b = reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t{kBlockSize} - 1));
  *static_cast<void**>(p) = b->freeList;
  b->freeList = p;
  --b->live;
  --live_;
  if (b->live == 0) {
    Release(b);
    return;
  }
  if (!b->linked) Link(b);
}

namespace {
constexpr std::size_t kLargeArrayBytes = std::size_t{8} << 20;
}  // namespace

void* AllocateLargeArray(std::size_t bytes) {
  if (!UseRecordPools() || bytes < kLargeArrayBytes) return ::operator new(bytes);
  // Aligned to the large page, so that all of the array lies in large pages: a mapping of a
  // large page more, whose unaligned head and tail are given back.
  const std::size_t span = bytes + RecordPool::kBlockSize;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + RecordPool::kBlockSize - 1) & ~(std::uintptr_t{RecordPool::kBlockSize} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = aligned + ((bytes + 4095) & ~std::size_t{4095});
  if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void AdviseLargePages(const void* p, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  if (!UseRecordPools() || bytes < kLargeArrayBytes) return;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (start + RecordPool::kBlockSize - 1) & ~(std::uintptr_t{RecordPool::kBlockSize} - 1);
  const std::uintptr_t last = (start + bytes) & ~(std::uintptr_t{RecordPool::kBlockSize} - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

void FreeLargeArray(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (!UseRecordPools() || bytes < kLargeArrayBytes) {
    ::operator delete(p);
    return;
  }
  munmap(p, bytes);
}

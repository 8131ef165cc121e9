#include "core/mesh/RecordPool.h"

#include <sys/mman.h>

#include <chrono>
#include <new>
#include <system_error>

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

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it and the pages fault as written
#endif

// Asks for huge pages under the whole 2 MB pages of [p, p + bytes), then makes all its pages
// present and writable in one call, as the first writes would, without changing a byte. Each
// first touch of a small page costs a fault of several microseconds where the program runs in
// a virtual machine, and a fault per huge page still costs more than the kernel's own loop:
// together they were most of the time of reading a model of millions of records. Without
// either call (older kernels) the pages fault as they are written.
void PopulatePages(void* p, std::size_t bytes) noexcept {
  constexpr std::uintptr_t kPage = 4096;
  constexpr std::uintptr_t kHugePage = RecordPool::kBlockSize;
  const auto from = reinterpret_cast<std::uintptr_t>(p);
#ifdef MADV_HUGEPAGE
  const std::uintptr_t first = (from + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (from + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
  const std::uintptr_t start = from & ~(kPage - 1);
  const std::uintptr_t end = (from + bytes + kPage - 1) & ~(kPage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}
}  // namespace

void* RecordPool::MapBlock() {
  // Twice the size, then the unaligned head and tail are given back.
  const std::size_t span = 2 * kBlockSize;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kBlockSize - 1) & ~(std::uintptr_t{kBlockSize} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = aligned + kBlockSize;
  if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
  // The block's pages are made present in one call (see PopulatePages): a block is carved up
  // at once, and the faults, not the records, were most of the time of reading a large model.
  PopulatePages(reinterpret_cast<void*>(aligned), kBlockSize);
  return reinterpret_cast<void*>(aligned);
}

std::size_t RecordPool::blockCount() const {
  Guard guard(lock_);
  return blocks_;
}

std::size_t RecordPool::liveCount() const {
  Guard guard(lock_);
  return live_;
}

std::size_t RecordPool::readyCount() const {
  Guard guard(lock_);
  return readyCount_;
}

RecordPool::Block* RecordPool::TakeBlock() noexcept {
  void* raw = spare_;
  if (raw) {
    spare_ = nullptr;
  } else if (ready_) {
    raw = ready_;
    ready_ = *static_cast<void**>(raw);
    --readyCount_;
  } else {
    return nullptr;
  }
  return InitBlock(raw);
}

RecordPool::Block* RecordPool::InitBlock(void* raw) noexcept {
  auto* b = static_cast<Block*>(raw);
  b->prev = b->next = nullptr;
  b->linked = false;
  b->freeList = nullptr;
  b->bump = kHeaderSize;
  b->live = 0;
  return b;
}

std::size_t RecordPool::Order(std::size_t records) {
  Guard guard(lock_);
  const std::size_t perBlock = (kBlockSize - kHeaderSize) / slotSize_;
  std::size_t room = spare_ ? perBlock : 0;
  if (partial_ && !partial_->freeList) room += (kBlockSize - partial_->bump) / slotSize_;
  if (records <= room) return 0;
  const std::size_t blocks = (records - room + perBlock - 1) / perBlock;
  const std::size_t coming = ordered_ + making_ + readyCount_;
  if (blocks <= coming) return 0;
  ordered_ += blocks - coming;
  return blocks - coming;
}

bool RecordPool::TakeOrder(std::size_t mostAhead) {
  Guard guard(lock_);
  if (!ordered_ || readyCount_ + making_ >= mostAhead) return false;
  --ordered_;
  ++making_;
  return true;
}

bool RecordPool::HasOrders() {
  Guard guard(lock_);
  return ordered_ != 0;
}

void RecordPool::AddReady(void* block) {
  Guard guard(lock_);
  --making_;
  if (!block) return;
  *static_cast<void**>(block) = ready_;
  ready_ = block;
  ++readyCount_;
  ++blocks_;
}

void RecordPool::DropReady() noexcept {
  Guard guard(lock_);
  ordered_ = 0;
  while (ready_) {
    void* b = ready_;
    ready_ = *static_cast<void**>(b);
    munmap(b, kBlockSize);
    --readyCount_;
    --blocks_;
  }
}

namespace {
// Fewer blocks than this are made by the pool as records need them.
constexpr std::size_t kLeastOrder = 4;
// No pool is given more blocks than this ahead of its records: a damaged file's counts, which
// only the bytes left bound, cannot make the suppliers fill memory that no record will take.
constexpr std::size_t kMostAhead = 32;
}  // namespace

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
    b = TakeBlock();
    if (!b) {
      // Not ready in time: the block is made here, in place of one ordered, and without the
      // lock, so that a supplier handing in blocks meanwhile is not held up.
      if (ordered_) --ordered_;
      guard.Unlock();
      void* raw = MapBlock();  // on failure the lock is already free
      guard.Lock();
      ++blocks_;
      b = InitBlock(raw);
    }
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
  // From the heap, which keeps a large block once it is freed (platform/HeapTuning.h): the
  // arrays of one step of an open are freed as the next step's are made, and a mapping of their
  // own, given back when freed, had each step fault in fresh pages the last one had just let go.
  void* p = ::operator new(bytes);
  AdviseLargePages(p, bytes);
  return p;
}

void AdviseLargePages(const void* p, std::size_t bytes) noexcept {
  if (!UseRecordPools() || bytes < kLargeArrayBytes) return;
  PopulatePages(const_cast<void*>(p), bytes);
}

void FreeLargeArray(void* p, std::size_t) noexcept { ::operator delete(p); }

// ---------------------------------------------------------------------------------------
// BlockSupplier

BlockSupplier::BlockSupplier() = default;

BlockSupplier::~BlockSupplier() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  for (RecordPool* pool : pools_) pool->DropReady();
}

void BlockSupplier::Expect(RecordPool& pool, std::size_t records) {
  if (!UseRecordPools() || records < kLeastOrder * ((RecordPool::kBlockSize - kHeaderSize) / pool.slotSize())) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The threads start with the first order large enough: small documents need none. Without
    // a thread the pools make their blocks themselves, as they always could.
    try {
      while (threads_.size() < kThreads) threads_.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
      if (threads_.empty()) return;
    }
    bool known = false;
    for (RecordPool* p : pools_) known = known || p == &pool;
    if (!known) pools_.push_back(&pool);
    // The pool's lock is taken inside this one, never the other way round.
    pending_ += pool.Order(records);
    if (!pending_) return;
  }
  wake_.notify_all();
}

void BlockSupplier::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || pending_; });
    if (stop_) return;
    // One block for each pool in turn, so that records made side by side (faces and their
    // corners) find theirs ready alike.
    bool took = false;
    for (std::size_t i = 0; i < pools_.size(); ++i) {
      RecordPool* pool = pools_[i];
      if (!pool->TakeOrder(kMostAhead)) continue;
      took = true;
      if (pending_) --pending_;
      lock.unlock();
      void* block = nullptr;
      try {
        block = RecordPool::MapBlock();
      } catch (const std::bad_alloc&) {
        // Out of memory: the records' own allocations will say so.
      }
      pool->AddReady(block);
      lock.lock();
      if (stop_) return;
      if (!block) pending_ = 0;
    }
    if (took) continue;
    // Pools far enough ahead are looked at again shortly; orders the pools took back (they
    // made those blocks themselves) leave nothing to do.
    bool waiting = false;
    for (RecordPool* pool : pools_) waiting = waiting || pool->HasOrders();
    if (!waiting) {
      pending_ = 0;
      continue;
    }
    wake_.wait_for(lock, std::chrono::milliseconds(1));
    if (stop_) return;
  }
}

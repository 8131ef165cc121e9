#pragma once
// Storage for the many small mesh records (vertices, corners, faces, edges) of one class: fixed
// slots carved from large aligned blocks, so that building a model of a million records costs
// a pointer bump per record instead of a general-purpose allocation each, and the blocks are
// backed by huge pages where the system offers them.
//
// Freed slots go back to their own block and are reused first; a block whose last record is
// freed is returned to the system (one empty block is kept for the next model). Records are
// created and destroyed on the user-interface thread only, like the rest of the model; a small
// lock keeps the lists consistent for the records other threads make (the pattern lines an
// output's drawing threads collect).
//
// Under AddressSanitizer the records use the ordinary heap (see UseRecordPools) so that leak
// and use-after-free checks keep seeing each record.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <thread>

class RecordPool {
 public:
  // Blocks are this size and aligned to it, so a slot finds its block by masking its address.
  static constexpr std::size_t kBlockSize = std::size_t{2} << 20;

  // Slots of `recordSize` bytes rounded up to `alignment` (at most 64, a power of two), so that
  // records of a size that is a multiple of 8 and no more strictly aligned waste no bytes.
  explicit constexpr RecordPool(std::size_t recordSize, std::size_t alignment = 16)
      : recordSize_(recordSize), slotSize_(RoundUp(recordSize, alignment)) {}
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // A slot of at least the pool's slot size, aligned to the pool's alignment; throws
  // std::bad_alloc.
  void* Allocate();
  // Gives back a slot that Allocate of this pool returned.
  void Free(void* p) noexcept;

  std::size_t recordSize() const { return recordSize_; }
  std::size_t slotSize() const { return slotSize_; }
  // Blocks held from the system (used and spare); for tests and measurements.
  std::size_t blockCount() const { return blocks_; }
  std::size_t liveCount() const { return live_; }

 private:
  struct Block;
  static constexpr std::size_t RoundUp(std::size_t n, std::size_t alignment) {
    const std::size_t a = alignment < sizeof(void*) ? sizeof(void*) : alignment;  // a free slot holds a link
    return n < a ? a : (n + a - 1) & ~(a - 1);
  }
  Block* NewBlock();
  void Link(Block* b) noexcept;
  void Unlink(Block* b) noexcept;
  void Release(Block* b) noexcept;

  class Guard {
   public:
    explicit Guard(std::atomic_flag& f) : f_(f) {
      // A thread that finds it held gives up its turn, so that it never spins through the
      // time of a holder that the system put off (more threads than cores).
      while (f_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    ~Guard() { f_.clear(std::memory_order_release); }

   private:
    std::atomic_flag& f_;
  };

  std::size_t recordSize_;
  std::size_t slotSize_;
  Block* partial_ = nullptr;  // blocks with a free slot (free list or unused tail)
  Block* spare_ = nullptr;    // one empty block kept back
  std::size_t blocks_ = 0;
  std::size_t live_ = 0;
  std::atomic_flag lock_;
};

// True when the mesh records are placed in their pools (false under AddressSanitizer).
constexpr bool UseRecordPools() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

// The allocation functions of a pooled record class: records of exactly the pool's size
// come from the pool, anything else (and everything under AddressSanitizer) from the heap.
inline void* NewPooledRecord(RecordPool& pool, std::size_t size) {
  if (!UseRecordPools() || size != pool.recordSize()) return ::operator new(size);
  return pool.Allocate();
}

inline void DeletePooledRecord(RecordPool& pool, void* p, std::size_t size) noexcept {
  if (!UseRecordPools() || size != pool.recordSize()) {
    ::operator delete(p);
    return;
  }
  pool.Free(p);
}

// Working arrays of millions of elements (edge building, welding): from the ordinary heap when
// small, else mapped directly with huge pages asked for, like the record blocks.
void* AllocateLargeArray(std::size_t bytes);
void FreeLargeArray(void* p, std::size_t bytes) noexcept;
// Asks for large pages under an array of the ordinary heap that is not written yet (a vector
// just reserved for millions of records): its first writes then cost a fault per large page
// instead of one per small page. Nothing for small arrays.
void AdviseLargePages(const void* p, std::size_t bytes) noexcept;

template <class T>
struct LargeArrayAllocator {
  using value_type = T;
  LargeArrayAllocator() = default;
  template <class U>
  LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLargeArray(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreeLargeArray(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeArrayAllocator<U>&) const noexcept {
    return true;
  }
};

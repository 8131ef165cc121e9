#pragma once
// Storage for the many small mesh records (vertices, corners, faces, edges) of one class: fixed
// slots carved from large aligned blocks, so that building a model of a million records costs
// a pointer bump per record instead of a general-purpose allocation each, and each block lies in
// huge pages made present in one call instead of a fault per page.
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
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

class BlockSupplier;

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
  // Blocks held from the system (used and spare); for tests and measurements. Each count is
  // read under the pool's lock: a supplier's threads change them while records are made.
  std::size_t blockCount() const;
  std::size_t liveCount() const;
  // Blocks made ready by a supplier and not taken yet; for tests.
  std::size_t readyCount() const;

 private:
  friend class BlockSupplier;
  struct Block;
  // A block-aligned block of fresh memory, its pages present; throws std::bad_alloc.
  static void* MapBlock();
  // Blocks for `records` more records beyond the room of the block being filled, less those
  // ordered or ready already: how many more the supplier is to make.
  std::size_t Order(std::size_t records);
  // Takes one order (true) when there is one and fewer than `mostAhead` blocks are ready or
  // being made.
  bool TakeOrder(std::size_t mostAhead);
  bool HasOrders();
  // Hands in the block made for an order taken (null: it could not be made).
  void AddReady(void* block);
  // Cancels the orders and gives back the ready blocks.
  void DropReady() noexcept;
  static constexpr std::size_t RoundUp(std::size_t n, std::size_t alignment) {
    const std::size_t a = alignment < sizeof(void*) ? sizeof(void*) : alignment;  // a free slot holds a link
    return n < a ? a : (n + a - 1) & ~(a - 1);
  }
  // The spare block or a ready one, made empty; null when there is none.
  Block* TakeBlock() noexcept;
  static Block* InitBlock(void* raw) noexcept;
  void Link(Block* b) noexcept;
  void Unlink(Block* b) noexcept;
  void Release(Block* b) noexcept;

  class Guard {
   public:
    explicit Guard(std::atomic_flag& f) : f_(f) { Lock(); }
    ~Guard() {
      if (held_) f_.clear(std::memory_order_release);
    }
    void Lock() {
      // A thread that finds it held gives up its turn, so that it never spins through the
      // time of a holder that the system put off (more threads than cores).
      while (f_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
      held_ = true;
    }
    void Unlock() {
      held_ = false;
      f_.clear(std::memory_order_release);
    }

   private:
    std::atomic_flag& f_;
    bool held_ = false;
  };

  std::size_t recordSize_;
  std::size_t slotSize_;
  Block* partial_ = nullptr;  // blocks with a free slot (free list or unused tail)
  Block* spare_ = nullptr;    // one empty block kept back
  std::size_t blocks_ = 0;
  std::size_t live_ = 0;
  void* ready_ = nullptr;      // blocks a supplier made, each holding the next one first
  std::size_t readyCount_ = 0;
  std::size_t ordered_ = 0;    // blocks a supplier is still to make
  std::size_t making_ = 0;     // orders taken, blocks not handed in yet
  mutable std::atomic_flag lock_;
};

// Maps the blocks that records about to be made will take, and makes their pages present, on a
// thread of its own while the calling thread goes on making records: the pages of a model of a
// million faces (gigabytes) take seconds to come, time the reading of the records then hides.
// A block not ready when a record needs it is mapped by the pool as always, in place of one
// ordered. Blocks ordered and not taken when the supplier ends are given back.
class BlockSupplier {
 public:
  BlockSupplier();
  ~BlockSupplier();
  BlockSupplier(const BlockSupplier&) = delete;
  BlockSupplier& operator=(const BlockSupplier&) = delete;

  // `records` more records of `pool` are about to be made. Orders of fewer than a few blocks are
  // left to the pool.
  void Expect(RecordPool& pool, std::size_t records);

 private:
  void Run();

  // Making pages present is most of the cost, and one thread alone falls behind a reader.
  static constexpr std::size_t kThreads = 2;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<RecordPool*> pools_;  // every pool ordered from, in the order of their first order
  std::size_t pending_ = 0;         // orders not taken by a thread yet, about
  bool stop_ = false;
  std::vector<std::thread> threads_;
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

// Working arrays of millions of elements (edge building, welding): from the ordinary heap, a
// large one made present at once in huge pages, like the record blocks.
void* AllocateLargeArray(std::size_t bytes);
void FreeLargeArray(void* p, std::size_t bytes) noexcept;
// Makes present the pages under an array of the ordinary heap that is not written yet (a vector
// just reserved for millions of records), in huge pages where whole ones fit and in one call
// instead of a fault per page as it is filled. Nothing for small arrays.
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

#include "core/mesh/RecordPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// Slots per block for a pool of the given record size (the block header takes the first bytes).
std::size_t SlotsPerBlock(const RecordPool& pool) { return (RecordPool::kBlockSize - 64) / pool.slotSize(); }

TEST(RecordPool, SlotsAreDistinctAlignedAndSpanSeveralBlocks) {
  static RecordPool pool(288);
  EXPECT_EQ(pool.slotSize(), 288u);
  const std::size_t n = 2 * SlotsPerBlock(pool) + 5;  // three blocks
  std::vector<void*> slots;
  for (std::size_t i = 0; i < n; ++i) {
    void* p = pool.Allocate();
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    std::memset(p, static_cast<int>(i & 0xff), pool.slotSize());
    slots.push_back(p);
  }
  EXPECT_EQ(pool.blockCount(), 3u);
  EXPECT_EQ(pool.liveCount(), n);
  // No two slots overlap, and every slot still holds what was written into it.
  std::vector<void*> sorted = slots;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 1; i < sorted.size(); ++i)
    EXPECT_GE(static_cast<char*>(sorted[i]) - static_cast<char*>(sorted[i - 1]), static_cast<std::ptrdiff_t>(pool.slotSize()));
  for (std::size_t i = 0; i < n; ++i)
    ASSERT_EQ(static_cast<unsigned char*>(slots[i])[pool.slotSize() - 1], static_cast<unsigned char>(i & 0xff));

  // Emptied blocks go back to the system but one, which is kept for the next model.
  for (void* p : slots) pool.Free(p);
  EXPECT_EQ(pool.liveCount(), 0u);
  EXPECT_EQ(pool.blockCount(), 1u);
  void* again = pool.Allocate();
  EXPECT_EQ(pool.blockCount(), 1u);
  pool.Free(again);
}

TEST(RecordPool, FreedSlotsAreReusedBeforeNewBlocks) {
  static RecordPool pool(100);
  EXPECT_EQ(pool.slotSize(), 112u);  // rounded up to keep 16-byte alignment
  const std::size_t perBlock = SlotsPerBlock(pool);
  std::vector<void*> slots;
  for (std::size_t i = 0; i < perBlock; ++i) slots.push_back(pool.Allocate());
  EXPECT_EQ(pool.blockCount(), 1u);  // exactly full
  // A slot freed in the full block is the next one handed out; no second block is needed.
  void* middle = slots[perBlock / 2];
  pool.Free(middle);
  EXPECT_EQ(pool.Allocate(), middle);
  EXPECT_EQ(pool.blockCount(), 1u);
  // The next one opens a second block; freeing it leaves that block as the spare.
  void* extra = pool.Allocate();
  EXPECT_EQ(pool.blockCount(), 2u);
  pool.Free(extra);
  EXPECT_EQ(pool.blockCount(), 2u);
  // Freeing everything returns the full block too, except the one spare.
  for (void* p : slots) pool.Free(p);
  EXPECT_EQ(pool.blockCount(), 1u);
  EXPECT_EQ(pool.liveCount(), 0u);
  pool.Free(nullptr);  // harmless, like delete of a null pointer
  EXPECT_EQ(pool.liveCount(), 0u);
}

TEST(RecordPool, InterleavedUseKeepsEveryLiveSlotIntact) {
  static RecordPool pool(128);
  const std::size_t perBlock = SlotsPerBlock(pool);
  std::vector<std::uint64_t*> live;
  std::uint64_t stamp = 1;
  // Grow to several blocks while freeing every third record: freed slots are reused, live ones
  // are never handed out twice.
  for (std::size_t round = 0; round < 4 * perBlock; ++round) {
    auto* p = static_cast<std::uint64_t*>(pool.Allocate());
    *p = stamp++;
    live.push_back(p);
    if (round % 3 == 2) {
      pool.Free(live[live.size() - 2]);
      live.erase(live.end() - 2);
    }
  }
  std::set<std::uint64_t*> unique(live.begin(), live.end());
  EXPECT_EQ(unique.size(), live.size());
  EXPECT_EQ(pool.liveCount(), live.size());
  std::uint64_t previous = 0;
  for (std::uint64_t* p : live) {
    EXPECT_GT(*p, previous);
    previous = *p;
  }
  for (std::uint64_t* p : live) pool.Free(p);
  EXPECT_EQ(pool.blockCount(), 1u);
}

// Waits (a few seconds at most) until `pool` holds `ready` blocks made ahead.
bool WaitForReady(const RecordPool& pool, std::size_t ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pool.readyCount() < ready) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(BlockSupplier, RecordsTakeTheBlocksMadeAheadAndWhatIsLeftIsGivenBack) {
  if (!UseRecordPools()) GTEST_SKIP() << "records use the heap under AddressSanitizer";
  static RecordPool pool(256);
  const std::size_t perBlock = SlotsPerBlock(pool);
  std::vector<std::uint64_t*> live;
  {
    BlockSupplier supplier;
    // Six blocks' worth: all made ahead; a second order of the same size adds none.
    supplier.Expect(pool, 6 * perBlock);
    supplier.Expect(pool, 6 * perBlock);
    ASSERT_TRUE(WaitForReady(pool, 6));
    EXPECT_EQ(pool.blockCount(), 6u);
    // Four blocks' worth of records take four of them; every slot is distinct and keeps what is
    // written into it.
    for (std::size_t i = 0; i < 4 * perBlock; ++i) {
      auto* p = static_cast<std::uint64_t*>(pool.Allocate());
      std::memset(p, 0, pool.slotSize());
      *p = i;
      live.push_back(p);
    }
    EXPECT_EQ(pool.readyCount(), 2u);
    EXPECT_EQ(pool.blockCount(), 6u);
    // An order for fewer than a few blocks is the pool's own affair.
    supplier.Expect(pool, perBlock);
    EXPECT_EQ(pool.readyCount(), 2u);
  }
  // The two blocks never taken went back with the supplier.
  EXPECT_EQ(pool.readyCount(), 0u);
  EXPECT_EQ(pool.blockCount(), 4u);
  EXPECT_EQ(std::set<std::uint64_t*>(live.begin(), live.end()).size(), live.size());
  for (std::size_t i = 0; i < live.size(); ++i) ASSERT_EQ(*live[i], i);
  for (std::uint64_t* p : live) pool.Free(p);
  EXPECT_EQ(pool.liveCount(), 0u);
  EXPECT_EQ(pool.blockCount(), 1u);
}

TEST(BlockSupplier, KeepsAtMostThirtyTwoBlocksAheadOfTheRecords) {
  if (!UseRecordPools()) GTEST_SKIP() << "records use the heap under AddressSanitizer";
  static RecordPool pool(1024);
  const std::size_t perBlock = SlotsPerBlock(pool);
  std::vector<void*> live;
  {
    BlockSupplier supplier;
    // A count as a damaged file may give: far more than will ever be made.
    supplier.Expect(pool, 1000 * perBlock);
    ASSERT_TRUE(WaitForReady(pool, 32));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(pool.readyCount(), 32u);
    // As records take blocks, more are made, still no more than 32 ahead.
    for (std::size_t i = 0; i < 8 * perBlock; ++i) live.push_back(pool.Allocate());
    ASSERT_TRUE(WaitForReady(pool, 32));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(pool.readyCount(), 32u);
  }
  EXPECT_EQ(pool.readyCount(), 0u);
  EXPECT_EQ(pool.blockCount(), 8u);
  for (void* p : live) pool.Free(p);
  EXPECT_EQ(pool.blockCount(), 1u);
}

TEST(BlockSupplier, RecordsMadeFasterThanTheSupplierStillGetEveryBlock) {
  static RecordPool pool(512);
  const std::size_t perBlock = SlotsPerBlock(pool);
  const std::size_t n = 12 * perBlock;
  std::vector<void*> live;
  {
    BlockSupplier supplier;
    supplier.Expect(pool, n);
    // Records made at once: some blocks come from the supplier, the rest from the pool, in
    // place of those ordered; none is made twice over.
    for (std::size_t i = 0; i < n; ++i) live.push_back(pool.Allocate());
  }
  EXPECT_EQ(pool.readyCount(), 0u);
  EXPECT_EQ(pool.blockCount(), 12u);
  EXPECT_EQ(std::set<void*>(live.begin(), live.end()).size(), n);
  for (void* p : live) pool.Free(p);
  EXPECT_EQ(pool.blockCount(), 1u);
}

}  // namespace

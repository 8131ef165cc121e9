#include "platform/HeapTuning.h"

#include <gtest/gtest.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

TEST(HeapTuning, OurSettingsJoinTheUsersUnlessTheUserNamedOneOfThem) {
  struct Case {
    const char* current;  // null: unset
    const char* expected;  // empty: left as the user set it
  } cases[] = {
      {nullptr, "glibc.malloc.hugetlb=1:glibc.malloc.mmap_max=0"},
      {"", "glibc.malloc.hugetlb=1:glibc.malloc.mmap_max=0"},
      {"glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1:glibc.malloc.mmap_max=0"},
      // The user chose: nothing of ours is added, so the program is not started again.
      {"glibc.malloc.hugetlb=0", ""},
      {"glibc.malloc.check=3:glibc.malloc.mmap_max=4096", ""},
      // Names that only contain ours are other settings.
      {"xglibc.malloc.hugetlb=0", "xglibc.malloc.hugetlb=0:glibc.malloc.hugetlb=1:glibc.malloc.mmap_max=0"},
      {"glibc.malloc.hugetlbx=0", "glibc.malloc.hugetlbx=0:glibc.malloc.hugetlb=1:glibc.malloc.mmap_max=0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TunedHeapSettings(c.current), c.expected) << (c.current ? c.current : "(unset)");
}

TEST(HeapTuning, LargePagesAloneWhereLargeBlocksAreNotKept) {
  EXPECT_EQ(TunedHeapSettings(nullptr, false), "glibc.malloc.hugetlb=1");
  EXPECT_EQ(TunedHeapSettings("glibc.malloc.check=3", false), "glibc.malloc.check=3:glibc.malloc.hugetlb=1");
  // The user's choice of what is not ours to set here stays, and ours is added.
  EXPECT_EQ(TunedHeapSettings("glibc.malloc.mmap_max=4096", false), "glibc.malloc.mmap_max=4096:glibc.malloc.hugetlb=1");
  EXPECT_EQ(TunedHeapSettings("glibc.malloc.hugetlb=0", false), "");
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// The heap's size as glibc counts it (the main arena, from which this thread allocates).
std::size_t HeapBytes() { return mallinfo2().arena; }

// Makes a large block at the heap's top, writes it and frees it, with no other allocation in
// between; the heap's size with the block and after it was freed.
void* volatile g_block;
std::pair<std::size_t, std::size_t> GrowAndFree(std::size_t bytes) {
  g_block = std::malloc(bytes);
  if (!g_block) return {0, 0};
  std::memset(g_block, 1, bytes);
  const std::size_t grown = HeapBytes();
  std::free(g_block);
  return {grown, HeapBytes()};
}

TEST(HeapTuning, WhileTheTopIsKeptAFreedLargeBlockStaysInTheHeap) {
  // Large blocks from the heap itself, as in the viewer (no mapping of their own).
  mallopt(M_MMAP_MAX, 0);
  KeepHeapTop(kKeptHeapTop);
  constexpr std::size_t kLarge = std::size_t{96} << 20;
  std::pair<std::size_t, std::size_t> kept;
  {
    HeapTopKept hold;
    kept = GrowAndFree(kLarge);
  }
  // The ordinary rule again afterwards: the same block is given back as it is freed, down to
  // kKeptHeapTop.
  const std::pair<std::size_t, std::size_t> given = GrowAndFree(kLarge);
  mallopt(M_MMAP_MAX, 65536);
  ASSERT_GE(kept.first, kLarge);
  EXPECT_GE(kept.second, kept.first - (std::size_t{1} << 20));
  ASSERT_GE(given.first, kLarge);
  EXPECT_LE(given.second, given.first - kLarge + kKeptHeapTop);
}
#endif

}  // namespace


#include "platform/HeapTuning.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace

// Work cut into ranges on a few threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/mesh/WorkerThreads.h"

namespace {

struct Limit {
  Limit(unsigned threads, std::size_t least) { SetWorkerThreadLimit(threads, least); }
  ~Limit() { SetWorkerThreadLimit(0); }
};

// Every item is visited once, in contiguous ranges that follow one another, however the count
// divides among the threads (fewer items than threads, odd remainders, one item).
TEST(WorkerThreads, RangesCoverEveryItemOnceInOrder) {
  const struct {
    unsigned threads;
    std::size_t least;
    std::size_t count;
  } rows[] = {{4, 1, 1}, {4, 1, 3}, {4, 1, 4}, {4, 1, 7}, {3, 1, 1000003}, {4, 5, 19}, {2, 1, 2}, {1, 1, 50}, {4, 0, 10}};
  for (const auto& row : rows) {
    Limit limit(row.threads, row.least);
    std::vector<std::atomic<int>> seen(row.count);
    std::mutex m;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    ForEachRange(row.count, 1, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
      std::lock_guard<std::mutex> lock(m);
      ranges.emplace_back(begin, end);
    });
    for (std::size_t i = 0; i < row.count; ++i) ASSERT_EQ(seen[i].load(), 1) << row.count << " items, item " << i;
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges.size(), RangeCount(row.count, 1));
    EXPECT_LE(ranges.size(), std::min<std::size_t>(row.threads, 4));
    std::size_t at = 0;
    for (const auto& [begin, end] : ranges) {
      EXPECT_EQ(begin, at);
      EXPECT_LT(begin, end);
      at = end;
    }
    EXPECT_EQ(at, row.count);
  }
  ForEachRange(0, 1, [](std::size_t, std::size_t) { FAIL() << "no items, no work"; });
}

// Fewer items than a thread's least share stay on the calling thread, in one range.
TEST(WorkerThreads, SmallWorkStaysOnOneThread) {
  Limit limit(4, 0);
  EXPECT_EQ(RangeCount(999, 1000), 1u);
  EXPECT_EQ(RangeCount(2000, 1000), std::min(2u, WorkerThreadCount()));
  int calls = 0;
  ForEachRange(999, 1000, [&](std::size_t begin, std::size_t end) {
    ++calls;
    EXPECT_EQ(begin, 0u);
    EXPECT_EQ(end, 999u);
  });
  EXPECT_EQ(calls, 1);
}

// A range that throws does not end the program: the exception reaches the caller after every
// range has ended.
TEST(WorkerThreads, AnExceptionOfARangeReachesTheCaller) {
  Limit limit(4, 1);
  std::atomic<int> ended{0};
  EXPECT_THROW(ForEachRange(40, 1,
                            [&](std::size_t begin, std::size_t) {
                              if (begin != 0) {
                                ended.fetch_add(1);
                                throw std::runtime_error("range failed");
                              }
                              ended.fetch_add(1);
                            }),
               std::runtime_error);
  EXPECT_EQ(static_cast<std::size_t>(ended.load()), RangeCount(40, 1));
}

// Items taken in turn: every item once, on one thread or several, and none at all for none.
TEST(WorkerThreads, EveryItemIsTakenOnce) {
  Limit limit(4, 1);
  for (std::size_t count : {0, 1, 3, 5, 1001})
    for (bool threaded : {false, true}) {
      std::vector<std::atomic<int>> seen(count);
      ForEachItem(count, threaded, [&](std::size_t i) { seen[i].fetch_add(1); });
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i].load(), 1) << count << " items, item " << i;
    }
}

}  // namespace

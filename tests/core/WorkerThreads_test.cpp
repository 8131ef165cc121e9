#include "core/mesh/WorkerThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

// The work runs once on each thread asked for, the calling one among them, and all of it is
// done by the time the call returns.
TEST(RunOnThreads, RunsTheWorkOnceOnEachThreadTheCallerIncluded) {
  for (unsigned threads : {0u, 1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    std::mutex m;
    std::multiset<std::thread::id> ran;
    std::atomic<int> pieces{0};
    RunOnThreads(threads, [&] {
      for (int i = 0; i < 1000; ++i) pieces.fetch_add(1);
      std::lock_guard<std::mutex> lock(m);
      ran.insert(std::this_thread::get_id());
    });
    const unsigned expected = threads == 0 ? 1 : threads;
    EXPECT_EQ(ran.size(), expected);
    EXPECT_EQ(std::set<std::thread::id>(ran.begin(), ran.end()).size(), expected) << "each on a thread of its own";
    EXPECT_EQ(ran.count(std::this_thread::get_id()), 1u);
    EXPECT_EQ(pieces.load(), 1000 * static_cast<int>(expected));
  }
}

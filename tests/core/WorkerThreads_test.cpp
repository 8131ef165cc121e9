// Work shared by a few threads: the items it is cut into, the threads it runs on whatever the
// machine, and what becomes of a failure on any of them.

#include "core/mesh/WorkerThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/SharedWork.h"

namespace {

using Limit = tvtest::WorkSharedAs;
using Fault = tvtest::WorkerFaultScope;

// The message of the runtime error `failure` holds; empty when it holds another or none.
std::string MessageOf(const std::exception_ptr& failure) {
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const std::runtime_error& e) {
    return e.what();
  } catch (...) {
  }
  return {};
}

// Waits (a few seconds at most) until `flag` is set.
bool WaitFor(const std::atomic<bool>& flag) {
  for (int i = 0; i < 5000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return flag.load();
}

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
    EXPECT_EQ(ranges.size(), std::min<std::size_t>(row.threads, row.count / std::max<std::size_t>(row.least, 1)))
        << row.count << " items on " << row.threads << " threads";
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
  EXPECT_EQ(RangeCount(2000, 1000), 2u);
  EXPECT_EQ(ThreadsForWork(999, 1000), 1u);
  EXPECT_EQ(ThreadsForWork(1000, 1000), 4u);
  int calls = 0;
  const std::thread::id caller = std::this_thread::get_id();
  ForEachRange(999, 1000, [&](std::size_t begin, std::size_t end) {
    ++calls;
    EXPECT_EQ(begin, 0u);
    EXPECT_EQ(end, 999u);
    EXPECT_EQ(std::this_thread::get_id(), caller);
  });
  EXPECT_EQ(calls, 1);
}

// The threads follow the cores a test gives, above or below this machine's, never past what a
// work allows; without one they follow the machine's, asked once.
TEST(WorkerThreads, ThreadsFollowTheCoresGivenWhateverTheMachine) {
  {
    Limit limit(16, 0);
    EXPECT_EQ(WorkerThreadCount(), kMostWorkerThreads);
    EXPECT_EQ(WorkerThreadCount(8), 8u);
    EXPECT_EQ(WorkerThreadCount(32), 16u);
  }
  {
    Limit limit(1, 0);
    EXPECT_EQ(WorkerThreadCount(8), 1u);
  }
  const unsigned cores = MachineCores();
  EXPECT_GE(cores, 1u);
  EXPECT_EQ(MachineCores(), cores);
  EXPECT_EQ(WorkerThreadCount(64), std::min(64u, cores));
}

// Items taken in turn: every item once, and on as many threads as asked, the calling one among
// them, whatever the machine's cores.
TEST(WorkerThreads, EveryItemOnceOnEveryThreadAsked) {
  for (unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    std::mutex m;
    std::set<std::thread::id> ran;
    std::vector<std::atomic<int>> seen(1000);
    std::atomic<unsigned> arrived{0};
    ForEachIndex(seen.size(), threads, [&](std::size_t i) {
      seen[i].fetch_add(1);
      bool first;
      {
        std::lock_guard<std::mutex> lock(m);
        first = ran.insert(std::this_thread::get_id()).second;
      }
      // Each thread's first item waits for the others', so none can take every item alone.
      if (first) {
        arrived.fetch_add(1);
        for (int k = 0; k < 5000 && arrived.load() < threads; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].load(), 1) << "item " << i;
    EXPECT_EQ(ran.size(), threads);
    EXPECT_EQ(ran.count(std::this_thread::get_id()), 1u);
  }
  for (std::size_t count : {0, 1, 3, 5, 1001})
    for (bool threaded : {false, true}) {
      Limit limit(4, 0);
      std::vector<std::atomic<int>> seen(count);
      ForEachItem(count, threaded, [&](std::size_t i) { seen[i].fetch_add(1); });
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i].load(), 1) << count << " items, item " << i;
    }
}

// Each thread makes its own state before its first item and keeps it for the rest.
TEST(WorkerThreads, EachThreadMakesItsStateOnce) {
  std::atomic<int> made{0};
  std::vector<int> owner(500, -1);
  ForEachIndexWith(
      owner.size(), 4, [&made] { return made.fetch_add(1); }, [&](int& state, std::size_t i) { owner[i] = state; });
  EXPECT_GE(made.load(), 1);
  EXPECT_LE(made.load(), 4);
  for (int o : owner) EXPECT_TRUE(o >= 0 && o < made.load());
}

// Several items fail: the caller gets the failure of the lowest, every item below it ran, and the
// threads had all ended by then, however many there were.
TEST(WorkerThreads, TheLowestFailingItemsFailureReachesTheCallerAfterEveryThreadEnded) {
  static std::atomic<int> started{0}, ended{0};
  struct ThreadMark {
    ThreadMark() { started.fetch_add(1); }
    ~ThreadMark() { ended.fetch_add(1); }
  };
  const std::thread::id main = std::this_thread::get_id();
  for (unsigned threads : {1u, 2u, 3u, 4u}) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      std::vector<std::atomic<int>> ran(600);
      const int before = started.load() - ended.load();
      try {
        ForEachIndex(ran.size(), threads, [&](std::size_t i) {
          if (std::this_thread::get_id() != main) {
            thread_local ThreadMark mark;
            (void)mark;
          }
          ran[i].fetch_add(1);
          if (i == 37 || i == 90 || i == 401) throw std::runtime_error(std::to_string(i));
        });
        ADD_FAILURE() << "no failure reached the caller";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "37");
      }
      for (std::size_t i = 0; i <= 37; ++i) ASSERT_EQ(ran[i].load(), 1) << "item " << i;
      EXPECT_EQ(started.load() - ended.load(), before) << "a helper thread still runs";
    }
  }
}

// A std::bad_alloc thrown on a helper thread, or on the calling thread while helpers run, reaches
// the caller: ranges, items and a state made by each thread alike.
TEST(WorkerThreads, OutOfMemoryOnAnyThreadReachesTheCaller) {
  Limit limit(4, 1);
  for (bool onHelper : {true, false}) {
    SCOPED_TRACE(onHelper ? "on a helper thread" : "on the calling thread");
    // The failing thread waits until the other side is under way, so that both take part.
    std::atomic<bool> helperRan{false}, callerRan{false};
    Fault fault([&](bool helper) {
      (helper ? helperRan : callerRan) = true;
      if (helper != onHelper) {
        if (helper) WaitFor(callerRan);
        return;
      }
      WaitFor(helper ? callerRan : helperRan);
      throw std::bad_alloc();
    });
    auto fresh = [&] { helperRan = callerRan = false; };
    EXPECT_THROW(ForEachRange(4000, 100, [](std::size_t, std::size_t) {}), std::bad_alloc);
    EXPECT_TRUE(helperRan && callerRan);
    fresh();
    EXPECT_THROW(ForEachIndex(100, 4, [](std::size_t) {}), std::bad_alloc);
    EXPECT_TRUE(helperRan && callerRan);
    fresh();
    EXPECT_THROW(ForEachIndexWith(100, 4, [] { return std::vector<int>(10); }, [](std::vector<int>&, std::size_t) {}),
                 std::bad_alloc);
    EXPECT_TRUE(helperRan && callerRan);
  }
  // The fault gone, the same work runs.
  int calls = 0;
  ForEachIndex(10, 1, [&](std::size_t) { ++calls; });
  EXPECT_EQ(calls, 10);
}

// Two pieces of work side by side: the first always on the calling thread, the second once, on
// the helper or, when the helper comes too late, on the calling thread after the first; a failure
// of the first keeps the calling thread from starting the second.
TEST(WorkerThreads, TwoPiecesEachRunOnceTheFirstOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  for (bool helperLate : {false, true}) {
    SCOPED_TRACE(helperLate ? "the helper wakes after the first piece" : "the helper takes the second piece");
    std::atomic<bool> firstDone{false}, secondStarted{false};
    Fault fault([&](bool onHelper) {
      if (onHelper && helperLate) WaitFor(firstDone);
    });
    std::atomic<int> seconds{0};
    std::thread::id firstOn, secondOn;
    const std::exception_ptr failure = RunTwo(
        [&] {
          firstOn = std::this_thread::get_id();
          // Without a late helper, the second piece is under way elsewhere before the first ends.
          if (!helperLate) WaitFor(secondStarted);
          firstDone = true;
        },
        [&] {
          secondOn = std::this_thread::get_id();
          secondStarted = true;
          seconds.fetch_add(1);
        });
    EXPECT_FALSE(failure);
    EXPECT_EQ(firstOn, caller);
    EXPECT_EQ(seconds.load(), 1);
    EXPECT_EQ(secondOn == caller, helperLate);
  }
  // The first fails and the helper never gets going: the second is not started, and the failure
  // told is the first's.
  Fault fault([&](bool onHelper) {
    if (onHelper) throw std::runtime_error("helper");
  });
  std::atomic<int> seconds{0};
  const std::exception_ptr failure =
      RunTwo([&] { throw std::runtime_error("first"); }, [&] { seconds.fetch_add(1); });
  EXPECT_EQ(seconds.load(), 0);
  ASSERT_TRUE(failure);
  EXPECT_EQ(MessageOf(failure), "first");
}

// A team's threads are joined however they end, and a failure of one is told as it happens and
// kept for the caller.
TEST(WorkerThreads, ATeamKeepsTheFailureOfItsLowestThread) {
  std::atomic<int> told{0}, ran{0};
  worker_threads::ThreadTeam team;
  const unsigned started = team.Start(
      3,
      [&](unsigned t) {
        ran.fetch_add(1);
        if (t >= 1) throw std::runtime_error("thread " + std::to_string(t));
      },
      [&] { told.fetch_add(1); });
  ASSERT_EQ(started, 3u);
  const std::exception_ptr failure = team.Join();
  EXPECT_EQ(ran.load(), 3);
  EXPECT_EQ(told.load(), 2);
  ASSERT_TRUE(failure);
  EXPECT_EQ(MessageOf(failure), "thread 1");
}

}  // namespace

#include "core/mesh/WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace {
constexpr unsigned kMostWorkerThreads = 4;
std::atomic<unsigned> g_limit{0};
std::atomic<std::size_t> g_leastPerThread{0};
}  // namespace

unsigned WorkerThreadCount() {
  const unsigned limit = g_limit.load(std::memory_order_relaxed);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  unsigned n = std::min(kMostWorkerThreads, cores);
  if (limit != 0) n = std::min(n, limit);
  return n;
}

void SetWorkerThreadLimit(unsigned threads, std::size_t leastPerThread) {
  g_limit.store(threads, std::memory_order_relaxed);
  g_leastPerThread.store(leastPerThread, std::memory_order_relaxed);
}

std::size_t RangeCount(std::size_t count, std::size_t leastPerThread) {
  const std::size_t forced = g_leastPerThread.load(std::memory_order_relaxed);
  const std::size_t least = std::max<std::size_t>(forced ? forced : leastPerThread, 1);
  return std::clamp<std::size_t>(count / least, 1, WorkerThreadCount());
}

std::size_t RangeBegin(std::size_t count, std::size_t ranges, std::size_t t) {
  // Written so that count * t cannot overflow for any count a model holds.
  return count / ranges * t + count % ranges * t / ranges;
}

void ForEachRange(std::size_t count, std::size_t leastPerThread,
                  const std::function<void(std::size_t begin, std::size_t end)>& work) {
  if (count == 0) return;
  const std::size_t ranges = RangeCount(count, leastPerThread);
  if (ranges == 1) {
    work(0, count);
    return;
  }
  std::vector<std::exception_ptr> failures(ranges);
  auto run = [&](std::size_t t) {
    try {
      work(RangeBegin(count, ranges, t), RangeBegin(count, ranges, t + 1));
    } catch (...) {
      failures[t] = std::current_exception();
    }
  };
  // The ranges go to the threads in turn; a range writes only its own items, so which thread
  // ran it changes nothing.
  std::atomic<std::size_t> next{0};
  RunOnThreads(static_cast<unsigned>(ranges), [&] {
    for (std::size_t t; (t = next.fetch_add(1, std::memory_order_relaxed)) < ranges;) run(t);
  });
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

void ForEachItem(std::size_t count, bool threaded, const std::function<void(std::size_t item)>& work) {
  if (count == 0) return;
  const std::size_t threads = threaded ? std::min<std::size_t>(WorkerThreadCount(), count) : 1;
  std::atomic<std::size_t> next{0};
  ForEachRange(threads, 1, [&](std::size_t, std::size_t) {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) work(i);
  });
}

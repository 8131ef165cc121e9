#pragma once
// Work over the records of a large model cut into a few contiguous ranges, each on a thread of
// its own. Each range writes only what belongs to its own items, so the result is the same
// whatever the number of threads; a thread the system will not start leaves its range to the
// calling thread, and an exception thrown by any range reaches the caller once all have ended.

#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

// Threads this work uses at most (the calling thread counted): never more than 4, never more
// than the machine's cores.
unsigned WorkerThreadCount();
// Sets the most threads the work uses (1: everything on the calling thread; 0: the default) and,
// when `leastPerThread` is not 0, the items a range needs at least in place of each caller's own
// figure; for tests, which compare the results of one thread with several on small models.
void SetWorkerThreadLimit(unsigned threads, std::size_t leastPerThread = 0);

// Calls work(begin, end) over [0, count) cut into as many ranges as there are threads, with at
// least `leastPerThread` items to each range (fewer items: one range, on the calling thread).
// Ranges are contiguous and in order: range t starts where range t - 1 ends.
void ForEachRange(std::size_t count, std::size_t leastPerThread,
                  const std::function<void(std::size_t begin, std::size_t end)>& work);
// The ranges ForEachRange cuts [0, count) into: how many, and where range `t` of them begins.
std::size_t RangeCount(std::size_t count, std::size_t leastPerThread);
std::size_t RangeBegin(std::size_t count, std::size_t ranges, std::size_t t);

// Calls work(i) for every i in [0, count), the items taken in turn by as many threads as there
// are (on the calling thread alone when `threaded` is false): for items of very different sizes
// (the parts of a sheet). Each item must write only what belongs to it.
void ForEachItem(std::size_t count, bool threaded, const std::function<void(std::size_t item)>& work);

// Work shared by a few threads: the calling thread and up to `threads - 1` more run `work` at
// once, the work handing out its own pieces (each thread takes the next one not taken). A thread
// the system will not give leaves its share to those running: the work is done all the same.
template <class Work>
void RunOnThreads(unsigned threads, const Work& work) {
  std::vector<std::thread> helpers;
  if (threads > 1) helpers.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

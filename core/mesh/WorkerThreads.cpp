#include "core/mesh/WorkerThreads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::atomic<unsigned> g_cores{0};            // set by tests; 0: the machine's
std::atomic<std::size_t> g_leastPerThread{0};  // set by tests; 0: each work's own
std::atomic<bool> g_faultSet{false};
std::function<void(bool)> g_fault;           // written only while no work runs

unsigned AskTheSystem() {
  // The cores this process may run on: a process bound to some of the machine's gets those.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned Cores() {
  const unsigned set = g_cores.load(std::memory_order_relaxed);
  return set ? set : MachineCores();
}

}  // namespace

unsigned MachineCores() {
  // The system reads a file of its own for this each time it is asked; it is asked once.
  static const unsigned cores = AskTheSystem();
  return cores;
}

unsigned WorkerThreadCount(unsigned most) { return std::max(1u, std::min(std::max(most, 1u), Cores())); }

std::size_t LeastPerThread(std::size_t least) {
  const std::size_t set = g_leastPerThread.load(std::memory_order_relaxed);
  return set ? set : least;
}

unsigned ThreadsForWork(std::size_t work, std::size_t least, unsigned most) {
  return work < LeastPerThread(least) ? 1u : WorkerThreadCount(most);
}

void SetWorkerThreadLimit(unsigned cores, std::size_t leastPerThread) {
  g_cores.store(cores, std::memory_order_relaxed);
  g_leastPerThread.store(leastPerThread, std::memory_order_relaxed);
}

void SetWorkerFault(std::function<void(bool onHelper)> fault) {
  g_faultSet.store(static_cast<bool>(fault), std::memory_order_relaxed);
  g_fault = std::move(fault);
}

namespace worker_threads {

void Fault(bool onHelper) {
  if (g_faultSet.load(std::memory_order_relaxed) && g_fault) g_fault(onHelper);
}

ThreadTeam::~ThreadTeam() { Join(); }

unsigned ThreadTeam::Start(unsigned count, std::function<void(unsigned thread)> body, std::function<void()> failed) {
  try {
    body_ = std::move(body);
    failed_ = std::move(failed);
    failures_.resize(count);
    threads_.reserve(count);
  } catch (...) {
    // Not even the room to keep them: no thread; the calling thread does the work.
    return 0;
  }
  for (unsigned t = 0; t < count; ++t) {
    try {
      threads_.emplace_back([this, t] {
        try {
          Fault(true);
          body_(t);
        } catch (...) {
          failures_[t] = std::current_exception();
          if (failed_) failed_();
        }
      });
    } catch (...) {
      // The system gives no more threads (or no memory for one): those running do the work.
      break;
    }
  }
  return static_cast<unsigned>(threads_.size());
}

std::exception_ptr ThreadTeam::Join() noexcept {
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  for (const std::exception_ptr& failure : failures_)
    if (failure) return failure;
  return nullptr;
}

std::exception_ptr RunOnThreads(unsigned threads, const std::function<void(bool onHelper)>& body) {
  ThreadTeam helpers;
  if (threads > 1) helpers.Start(threads - 1, [&body](unsigned) { body(true); });
  std::exception_ptr mine;
  try {
    body(false);
  } catch (...) {
    mine = std::current_exception();
  }
  const std::exception_ptr theirs = helpers.Join();
  return mine ? mine : theirs;
}

std::size_t Share::Take() noexcept {
  if (stopped_.load(std::memory_order_relaxed)) return count_;
  const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
  return i < count_ ? i : count_;
}

void Share::Fail(std::size_t item, std::exception_ptr failure) noexcept {
  std::lock_guard<std::mutex> lock(lock_);
  stopped_.store(true, std::memory_order_relaxed);
  if (!failure_ || item < failedItem_) {
    failure_ = std::move(failure);
    failedItem_ = item;
  }
}

void Share::Rethrow() const {
  // Read once every thread has been joined.
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace worker_threads

std::exception_ptr RunTwo(const std::function<void()>& first, const std::function<void()>& second) {
  std::atomic<bool> taken{false};
  return worker_threads::RunOnThreads(2, [&](bool onHelper) {
    if (!onHelper) {
      try {
        first();
      } catch (...) {
        taken.store(true);
        throw;
      }
    }
    if (!taken.exchange(true)) second();
  });
}

std::size_t RangeCount(std::size_t count, std::size_t leastPerThread) {
  const std::size_t least = std::max<std::size_t>(LeastPerThread(leastPerThread), 1);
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
    worker_threads::Fault(false);
    work(0, count);
    return;
  }
  // The ranges go to the threads in turn; a range writes only its own items, so which thread
  // ran it changes nothing.
  ForEachIndex(ranges, static_cast<unsigned>(ranges),
               [&](std::size_t t) { work(RangeBegin(count, ranges, t), RangeBegin(count, ranges, t + 1)); });
}

void ForEachItem(std::size_t count, bool threaded, const std::function<void(std::size_t item)>& work) {
  ForEachIndex(count, threaded ? WorkerThreadCount() : 1u, work);
}

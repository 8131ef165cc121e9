#pragma once
// Work shared by a few threads: the one way the program runs anything on more than one thread.
//
// The rule for every use: the calling thread takes part; the items are handed out in order and
// each writes only what belongs to it, so the result is the same whatever the number of threads;
// every thread started is joined before the call returns, however it returns; once an item has
// failed no further item is started, and the failure of the lowest item that threw is thrown
// again on the calling thread once all threads have ended (items are taken in order, so every
// item below it was run: the same failure whatever the number of threads). A thread the system
// will not start leaves its share to those running, the calling thread at least.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

// The cores this process may run on, asked of the system once.
unsigned MachineCores();

// The threads a piece of work uses at most unless it says otherwise, the calling thread counted.
constexpr unsigned kMostWorkerThreads = 4;

// The threads a piece of work uses, the calling thread counted: the cores, never more than `most`.
unsigned WorkerThreadCount(unsigned most = kMostWorkerThreads);
// The threads for `work` units of work when threads pay only from `least` units on: one below
// that, else WorkerThreadCount(most).
unsigned ThreadsForWork(std::size_t work, std::size_t least, unsigned most = kMostWorkerThreads);
// `least` as the work takes it: the figure a test set in its place (SetWorkerThreadLimit), if any.
std::size_t LeastPerThread(std::size_t least);

// For tests, which compare the results of one thread with several on small models on any
// machine: the work is shared as on a machine of `cores` cores (0: this machine's), and each
// work takes `leastPerThread`, when not 0, in place of its own least share of a thread.
void SetWorkerThreadLimit(unsigned cores, std::size_t leastPerThread = 0);
// For tests: `fault` is called before every item on the thread about to run it, and as every
// helper thread starts (`onHelper` tells which); what it throws stands for a failure of the work
// on that thread. Set while no work runs; an empty function removes it.
void SetWorkerFault(std::function<void(bool onHelper)> fault);

namespace worker_threads {

// Calls the fault a test set, if any.
void Fault(bool onHelper);

// Threads started beside the calling thread, each running a body of its own; every one of them
// is joined by Join or, at the latest, by the destructor.
class ThreadTeam {
 public:
  ThreadTeam() = default;
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  // Starts up to `count` threads running body(t), t = 0, 1, ...; as many as the system gives.
  // `failed`, when given, is called on a thread whose body threw, once the failure is kept.
  // Returns how many run. Start once.
  unsigned Start(unsigned count, std::function<void(unsigned thread)> body,
                 std::function<void()> failed = nullptr);
  // Waits for every thread; the failure of the lowest-numbered thread whose body threw, or null.
  std::exception_ptr Join() noexcept;

 private:
  std::function<void(unsigned)> body_;
  std::function<void()> failed_;
  std::vector<std::exception_ptr> failures_;
  std::vector<std::thread> threads_;
};

// body(onHelper) on the calling thread and on up to `threads - 1` helpers at once; returns once
// all have ended, with the first failure that escaped a body (the calling thread's first), or null.
std::exception_ptr RunOnThreads(unsigned threads, const std::function<void(bool onHelper)>& body);

// The items of one run: handed out in order, and the failure of the lowest that threw.
class Share {
 public:
  explicit Share(std::size_t count) : count_(count) {}
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;
  // The next item, or count once all are taken or an item failed.
  std::size_t Take() noexcept;
  void Fail(std::size_t item, std::exception_ptr failure) noexcept;
  // Throws the kept failure, if any.
  void Rethrow() const;

 private:
  const std::size_t count_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::mutex lock_;
  std::size_t failedItem_ = 0;
  std::exception_ptr failure_;
};

// What a thread makes for itself before its first item, made in place.
template <class Make>
struct ThreadState {
  explicit ThreadState(const Make& make) : value(make()) {}
  std::invoke_result_t<const Make&> value;
};

}  // namespace worker_threads

// Runs `first` on the calling thread and `second` on a helper at once, or after `first` on the
// calling thread when no helper has started it by then; returns once both have ended, with the
// calling thread's failure, else the helper's, or null. Once `first` has failed, `second` is not
// started any more.
std::exception_ptr RunTwo(const std::function<void()>& first, const std::function<void()>& second);

// Calls work(state, i) for every i in [0, count) on up to `threads` threads, the calling one
// among them, each thread with a state of its own made by make() before its first item.
template <class Make, class Work>
void ForEachIndexWith(std::size_t count, unsigned threads, const Make& make, const Work& work) {
  if (count == 0) return;
  worker_threads::Share share(count);
  const unsigned n = static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1u), count));
  // The calling thread has the first item before the helpers are woken: the work starts at once
  // however slowly they wake, and the calling thread always takes part.
  const std::size_t first = share.Take();
  const std::exception_ptr threadFailure = worker_threads::RunOnThreads(n, [&](bool onHelper) {
    std::optional<worker_threads::ThreadState<Make>> state;
    for (std::size_t i = onHelper ? share.Take() : first; i < count; i = share.Take()) {
      try {
        worker_threads::Fault(onHelper);
        if (!state) state.emplace(make);
        work(state->value, i);
      } catch (...) {
        share.Fail(i, std::current_exception());
      }
    }
  });
  share.Rethrow();
  if (threadFailure) std::rethrow_exception(threadFailure);
}

// Calls work(i) for every i in [0, count) on up to `threads` threads, the calling one among them:
// for items of very different sizes (the parts of a sheet) or made a few at a time.
template <class Work>
void ForEachIndex(std::size_t count, unsigned threads, const Work& work) {
  ForEachIndexWith(count, threads, [] { return 0; }, [&work](int, std::size_t i) { work(i); });
}

// Calls work(begin, end) over [0, count) cut into as many ranges as there are threads, with at
// least `leastPerThread` items to each range (fewer items: one range, on the calling thread).
// Ranges are contiguous and in order: range t starts where range t - 1 ends.
void ForEachRange(std::size_t count, std::size_t leastPerThread,
                  const std::function<void(std::size_t begin, std::size_t end)>& work);
// The ranges ForEachRange cuts [0, count) into: how many, and where range `t` of them begins.
std::size_t RangeCount(std::size_t count, std::size_t leastPerThread);
std::size_t RangeBegin(std::size_t count, std::size_t ranges, std::size_t t);

// Calls work(i) for every i in [0, count), the items taken in turn by as many threads as there
// are (on the calling thread alone when `threaded` is false).
void ForEachItem(std::size_t count, bool threaded, const std::function<void(std::size_t item)>& work);

#pragma once
// Work shared by a few threads: the calling thread and up to `threads - 1` more run `work` at
// once, the work handing out its own pieces (each thread takes the next one not taken). A thread
// the system will not give leaves its share to those running: the work is done all the same.

#include <system_error>
#include <thread>
#include <vector>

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

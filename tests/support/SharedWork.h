#pragma once
// Tests that share work among threads: as on a machine of a given number of cores, whatever
// this one has, and with a failure thrown into the work.

#include <cstddef>
#include <functional>
#include <utility>

#include "core/mesh/WorkerThreads.h"

namespace tvtest {

// For the scope, work is shared as on a machine of `cores` cores, each work taking `least` (when
// not 0) as the least share of a thread in place of its own.
struct WorkSharedAs {
  explicit WorkSharedAs(unsigned cores, std::size_t least = 0) { SetWorkerThreadLimit(cores, least); }
  ~WorkSharedAs() { SetWorkerThreadLimit(0); }
  WorkSharedAs(const WorkSharedAs&) = delete;
  WorkSharedAs& operator=(const WorkSharedAs&) = delete;
};

// For the scope, `fault(onHelper)` runs before every item of shared work and as every helper
// thread starts; what it throws stands for a failure there.
struct WorkerFaultScope {
  explicit WorkerFaultScope(std::function<void(bool onHelper)> fault) { SetWorkerFault(std::move(fault)); }
  ~WorkerFaultScope() { SetWorkerFault(nullptr); }
  WorkerFaultScope(const WorkerFaultScope&) = delete;
  WorkerFaultScope& operator=(const WorkerFaultScope&) = delete;
};

}  // namespace tvtest

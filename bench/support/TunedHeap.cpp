// Every benchmark runs with the heap the viewer and tvdtool start with (platform/HeapTuning.h):
// timed on glibc's default heap, a large document's work would be mostly fresh pages faulted in,
// which the programs themselves no longer pay.
#include "platform/HeapTuning.h"

namespace {
// glibc calls the functions of the initialisation array with main's arguments.
__attribute__((constructor)) void StartBenchmarkWithTunedHeap(int, char** argv, char**) { StartWithTunedHeap(argv); }
}  // namespace

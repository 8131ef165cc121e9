#pragma once
// The heap of a program that holds documents of hundreds of megabytes.
//
// glibc takes each block over 32 MB from a mapping of its own, gives it back when it is freed and
// faults it in again, a 4 KB page at a time, the next time; a large document's opening makes and
// frees many such blocks (its arrays, the renderer's copies of them). The viewer's heap therefore
// keeps large blocks and lies in large pages. glibc reads those settings from the environment only
// as a program starts, so the program starts itself once more with them (same process, same
// arguments), and gives its own children the environment it was started with.

#include <cstddef>
#include <string>

// The glibc settings a restart runs under, given the ones in the environment now (null: none);
// empty when they should stay as the user set them (the user named a heap setting of ours).
// Large pages always; `keepLargeBlocks`: large blocks stay in the heap once freed.
std::string TunedHeapSettings(const char* current, bool keepLargeBlocks = true);

// Called first thing in main (the viewer, tvdtool): restarts the program under
// TunedHeapSettings, or, in the restarted program, puts back the environment it was first started
// with. Nothing happens where the restart cannot be made: the program goes on with the heap as it
// is.
void StartWithTunedHeap(char** argv, bool keepLargeBlocks = true);

// Free memory at the heap's top that the viewer keeps for its next frames rather than giving it
// back to the system as soon as it is free (the software renderer's frames take and give back
// large runs of the heap).
constexpr std::size_t kKeptHeapTop = std::size_t{64} << 20;

// Sets how much free memory at the heap's top is kept (glibc's trim threshold).
void KeepHeapTop(std::size_t bytes);

// While one lives, memory freed at the heap's top stays in the heap however much it is: a long
// job whose steps free large arrays as the next ones make theirs (opening a document) has each
// step take again what the last one freed, instead of the system taking it back and the next
// step faulting in fresh pages. Afterwards the top is kept up to kKeptHeapTop again.
class HeapTopKept {
 public:
  HeapTopKept();
  ~HeapTopKept();
  HeapTopKept(const HeapTopKept&) = delete;
  HeapTopKept& operator=(const HeapTopKept&) = delete;
};

// Gives the free memory the heap holds back to the system when it is at least `atLeast` bytes
// (true then): a job whose next step makes arrays of another kind than the last step freed
// would otherwise hold both at its peak.
bool GiveBackFreeHeap(std::size_t atLeast);

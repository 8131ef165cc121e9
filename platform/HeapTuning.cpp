#include "platform/HeapTuning.h"

#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <climits>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {
constexpr const char* kTunables = "GLIBC_TUNABLES";
// Set in the restarted program's environment: "-" where the variable was unset, else "=" and its
// value. Its presence also keeps a restart from being made twice.
constexpr const char* kStartedWith = "TAVELUND_STARTED_WITH_TUNABLES";
// Large pages for the heap (in the kernel's "madvise" mode of transparent huge pages they are only
// given where asked for), and no separate mapping for a large block: it stays in the heap when
// freed and is used again without faulting its pages in again.
constexpr const char* kOurs[] = {"glibc.malloc.hugetlb=1", "glibc.malloc.mmap_max=0"};

// The environment as the user started the program: `was` as kStartedWith holds it.
void PutBackTheUsersSettings(const std::string& was) {
  if (was.size() > 1 && was[0] == '=')
    setenv(kTunables, was.c_str() + 1, 1);
  else
    unsetenv(kTunables);
  unsetenv(kStartedWith);
}
}  // namespace

std::string TunedHeapSettings(const char* current, bool keepLargeBlocks) {
  std::string settings = current ? current : "";
  const std::size_t used = keepLargeBlocks ? std::size(kOurs) : 1;
  for (std::size_t i = 0; i < used; ++i) {
    const char* ours = kOurs[i];
    const std::string name(ours, std::strchr(ours, '='));
    // A setting of the user's is left as it is, and with it the rest.
    std::size_t at = 0;
    while ((at = settings.find(name, at)) != std::string::npos) {
      const bool starts = at == 0 || settings[at - 1] == ':';
      const std::size_t end = at + name.size();
      if (starts && end < settings.size() && settings[end] == '=') return {};
      at = end;
    }
  }
  for (std::size_t i = 0; i < used; ++i) {
    if (!settings.empty()) settings += ':';
    settings += kOurs[i];
  }
  return settings;
}

void StartWithTunedHeap(char** argv, bool keepLargeBlocks) {
#ifdef __GLIBC__
  if (const char* before = std::getenv(kStartedWith)) {
    // The restarted program: its children get the environment the user started it with.
    PutBackTheUsersSettings(before);
    return;
  }
  const char* current = std::getenv(kTunables);
  const std::string tuned = TunedHeapSettings(current, keepLargeBlocks);
  if (tuned.empty() || !argv || !argv[0]) return;
  const std::string was = current ? std::string("=") + current : std::string("-");
  if (setenv(kStartedWith, was.c_str(), 1) != 0) return;
  // The program's own file, by its name: started as /proc/self/exe the process would be listed
  // as "exe" (ps, top, the desktop's monitors) rather than by the program's name.
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof self - 1) {
    self[length] = '\0';
    if (setenv(kTunables, tuned.c_str(), 1) == 0) execv(self, argv);
  }
  // Not restarted (no /proc, or the file was replaced or removed since): on with the
  // environment as it was.
  PutBackTheUsersSettings(was);
#else
  (void)argv;
  (void)keepLargeBlocks;
#endif
}

void KeepHeapTop(std::size_t bytes) {
#ifdef __GLIBC__
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes < static_cast<std::size_t>(INT_MAX) ? bytes : INT_MAX));
#else
  (void)bytes;
#endif
}

HeapTopKept::HeapTopKept() { KeepHeapTop(static_cast<std::size_t>(INT_MAX)); }

HeapTopKept::~HeapTopKept() { KeepHeapTop(kKeptHeapTop); }

bool GiveBackFreeHeap(std::size_t atLeast) {
#ifdef __GLIBC__
  const struct mallinfo2 m = mallinfo2();
  if (m.fordblks < atLeast) return false;
  malloc_trim(0);
  return true;
#else
  (void)atLeast;
  return false;
#endif
}

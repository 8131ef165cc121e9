#pragma once
// The working lists a loader keeps while it reads (what it parsed and needs until the model is
// built), grown with their new room charged to the import budget's text held before it is made:
// a file read as a stream holds these in place of its text.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/ImportBudget.h"

// Makes room in `list` for one more element; the room a growth adds is charged to `held` first.
template <class T>
void MakeRoomForOne(std::vector<T>& list, HeldImportBytes& held) {
  if (list.size() < list.capacity()) return;
  const std::size_t grown = std::max<std::size_t>(64, list.capacity() * 2);
  held.Hold((grown - list.capacity()) * sizeof(T));
  list.reserve(grown);
}

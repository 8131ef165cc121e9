#pragma once
// The working lists a loader keeps while it reads (what it parsed and needs until the model is
// built), grown with their new room charged to the import budget's text held before it is made:
// a file read as a stream holds these in place of its text.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/ImportBudget.h"

// Makes room in `list` (a vector or a string) for `more` elements; the room a growth adds is
// charged to `held` first.
template <class List>
void MakeRoomFor(List& list, std::size_t more, HeldImportBytes& held) {
  if (list.capacity() - list.size() >= more) return;
  const std::size_t grown = std::max<std::size_t>({64, list.capacity() * 2, list.size() + more});
  held.Hold((grown - list.capacity()) * sizeof(typename List::value_type));
  list.reserve(grown);
}

// Makes room in `list` for one more element, as MakeRoomFor.
template <class T>
void MakeRoomForOne(std::vector<T>& list, HeldImportBytes& held) {
  MakeRoomFor(list, 1, held);
}

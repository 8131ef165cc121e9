#pragma once
#include <vector>

// Deletes every element of a vector of owning pointers, then frees its storage.
template <class T>
void DeletePointerVector(std::vector<T*>& items) {
  for (T* item : items) delete item;
  std::vector<T*>().swap(items);
}

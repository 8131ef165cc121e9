/*
 * Pairs an ordered selection list with an index from each element to its list positions, so
 * lookups and removals need no scan. The free functions keep each element's `selected` flag in
 * step with membership and can ask the shell to refresh the parts list. ViewStateNotice is a
 * scoped counter that can be queried globally.
 */
#include "core/Selection.h"

#include <iterator>

#include "core/PMdoc.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKelement.h"
#include "platform/UiServices.h"

namespace {
// The number of live ViewStateNotice objects. Nesting works because each one adds one while it
// lives, and Active is true while any exists.
int g_selectionOnlyNotices = 0;
}  // namespace

ViewStateNotice::ViewStateNotice() { ++g_selectionOnlyNotices; }
ViewStateNotice::~ViewStateNotice() { --g_selectionOnlyNotices; }
bool ViewStateNotice::Active() { return g_selectionOnlyNotices > 0; }

SelectionList& SelectionList::operator=(const SelectionList& other) {
  if (this != &other) assign(other.begin(), other.end());
  return *this;
}

SelectionList& SelectionList::operator=(std::initializer_list<TKelement*> elements) {
  assign(elements.begin(), elements.end());
  return *this;
}

SelectionList& SelectionList::operator=(const List& elements) {
  // Its own list given back (items()) would be emptied before it is read.
  if (&elements != &list_) assign(elements.begin(), elements.end());
  return *this;
}

void SelectionList::push_back(TKelement* element) {
  list_.push_back(element);
  // std::list iterators survive other insertions and erasures, so the stored position stays valid
  // until its own entry is erased.
  index_.emplace(element, std::prev(list_.end()));
}

void SelectionList::remove(const TKelement* element) {
  auto [first, last] = index_.equal_range(element);
  if (first == last) return;
  // Every entry of the element is removed, duplicates included.
  for (auto it = first; it != last; ++it) list_.erase(it->second);
  index_.erase(first, last);
}

SelectionList::const_iterator SelectionList::erase(const_iterator position) {
  auto [first, last] = index_.equal_range(*position);
  // Only the index entry for this exact position goes; other entries of the same element stay
  // indexed.
  for (auto it = first; it != last; ++it) {
    if (it->second == position) {
      index_.erase(it);
      break;
    }
  }
  return list_.erase(position);
}

void SelectionList::clear() {
  list_.clear();
  index_.clear();
}

void AddToSelection(SelectionList& selection, TKelement* element, bool notify) {
  if (!element) return;
  // A second entry would make every operation on the selection (moving, rotating, grouping)
  // act twice on the element.
  if (!selection.contains(element)) selection.push_back(element);
  element->selected = true;
  if (notify) Ui().Refresh(UiRefresh::PartsListSelection);
}

void ClearSelection(SelectionList& selection, bool notify) {
  // Flags are cleared before the list is emptied, and null entries are skipped.
  for (TKelement* e : selection)
    if (e) e->selected = false;
  selection.clear();
  if (notify) Ui().Refresh(UiRefresh::PartsListSelection);
}

void SelectOnly(SelectionList& selection, TKelement* element, bool notify) {
  // No refresh here, so a single one follows the add.
  ClearSelection(selection, false);
  AddToSelection(selection, element, notify);
}

void RemoveFromSelection(SelectionList& selection, TKelement* element, bool notify) {
  if (!element) return;
  selection.remove(element);
  // The flag is cleared even when the element was not in the list.
  element->selected = false;
  if (notify) Ui().Refresh(UiRefresh::PartsListSelection);
}

// Returns the topmost ancestor. For the chain a→b→c the fast walker steps to b, then c, which has
// no parent, so c is returned. If the parents loop, it returns the element where the walkers meet
// instead of looping forever.
TKelement* GetRootElement(TKelement* element) {
  if (!element) return nullptr;
  // Two walkers, one twice as fast: on a loop they meet, on a chain the fast one ends first.
  TKelement* slow = element;
  TKelement* fast = element;
  while (fast->parent) {
    fast = fast->parent;
    if (!fast->parent) break;
    fast = fast->parent;
    slow = slow->parent;
    if (slow == fast) return fast;
  }
  return fast;
}

void RefreshPartsList(PMdoc* doc) {
  // Parts are sorted and numbered first, so the refreshed list shows the new order.
  SortAndNumberParts(doc);
  Ui().Refresh(UiRefresh::PartsList);
}

void RefreshObjectList() { Ui().Refresh(UiRefresh::ObjectList); }

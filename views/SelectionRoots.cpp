/*
 * Keeps each selected element unless some element on its parent chain is also selected, and keeps
 * the selection's order.
 */
#include "views/SelectionRoots.h"

#include <unordered_set>

#include "core/pattern/TKelement.h"

std::vector<TKelement*> SelectedWithoutSelectedAncestor(const SelectionList& selection) {
  std::vector<TKelement*> out;
  std::unordered_set<const TKelement*> seen;
  for (TKelement* e : selection) {
    if (!e) continue;
    bool covered = false;
    // seen is cleared for each element and seeded with e itself, so a parent chain that loops back
    // to any visited element, e included, ends the walk.
    seen.clear();
    seen.insert(e);
    for (const TKelement* g = e->parent; g && seen.insert(g).second; g = g->parent)
      if (selection.contains(g)) {
        covered = true;
        break;
      }
    if (!covered) out.push_back(e);
  }
  return out;
}

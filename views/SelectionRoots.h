#pragma once
// What a move, rotation, alignment or deletion of the selection acts on. A click in the 3D view
// selects a part itself even when the part belongs to a group, so the group and one of its
// members can be selected together; acting on both would move the member twice (once with the
// group). These are the selected elements none of whose enclosing groups is selected too.

#include <vector>

#include "core/Selection.h"

class TKelement;

// The selected elements, in selection order, without those that have a selected group above
// them (at any level). A parent chain that loops (a damaged document) is followed only until
// it repeats.
std::vector<TKelement*> SelectedWithoutSelectedAncestor(const SelectionList& selection);

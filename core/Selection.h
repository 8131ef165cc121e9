#pragma once
// The document's selection list of sheet elements and the refreshes of the two list windows
// that follow the document. The list windows live above the core; they are reached through
// Ui().Refresh, and whatever reordering a refresh implies happens here, so the document ends
// up the same whether a window exists or not.

#include <list>

class PMdoc;
class TKelement;

// Appends the element to the selection list and sets its selected flag. An element already in
// the list is not added a second time (its flag is still set). With `notify` the parts list
// follows the selection (UiRefresh::PartsListSelection; the window ignores it unless the
// parts-list tool is active).
void AddToSelection(std::list<TKelement*>& selection, TKelement* element, bool notify);

// Clears the selected flag of every element of the list and empties it (the elements stay).
// With `notify` the parts list follows, as above.
void ClearSelection(std::list<TKelement*>& selection, bool notify);

// What the parts list does when it is rebuilt: sorts the sheet's parts by name and numbers
// their display names (this changes the order of the sheet's part list), then asks the window
// to show them again. `doc` null means the installed document.
void RefreshPartsList(PMdoc* doc = nullptr);

// Asks the object list to show the current model's objects again.
void RefreshObjectList();

#include "core/Selection.h"

#include <algorithm>

#include "core/PMdoc.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKelement.h"
#include "platform/UiServices.h"

void AddToSelection(std::list<TKelement*>& selection, TKelement* element, bool notify) {
  if (!element) return;
  // A second entry would make every operation on the selection (moving, rotating, grouping)
  // act twice on the element.
  if (std::find(selection.begin(), selection.end(), element) == selection.end())
    selection.push_back(element);
  element->selected = true;
  if (notify) Ui().Refresh(UiRefresh::PartsListSelection);
}

void ClearSelection(std::list<TKelement*>& selection, bool notify) {
  for (TKelement* e : selection)
    if (e) e->selected = false;
  selection.clear();
  if (notify) Ui().Refresh(UiRefresh::PartsListSelection);
}

void RefreshPartsList(PMdoc* doc) {
  SortAndNumberParts(doc);
  Ui().Refresh(UiRefresh::PartsList);
}

void RefreshObjectList() { Ui().Refresh(UiRefresh::ObjectList); }

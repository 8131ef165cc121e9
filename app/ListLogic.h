#pragma once
// What the object, parts and material lists show and do, without windows: the items with the
// element each stands for and whether it is selected, and what a click, "select all", "clear
// all", a rename proposal and the deletion of an object do to the document. The list windows
// fill their controls from these items and call these operations.

#include <functional>
#include <string>
#include <vector>

class PMdoc;
class PMmaterial;
class PMobject;
class TKpart;

template <class T>
struct ListItem {
  std::wstring text;
  T* data = nullptr;
  bool selected = false;
};

// --- Object list. Without a pattern it edits the objects' first visibility flag and lists
// every object; with a pattern it edits the second flag and lists the objects whose first flag
// is set.
std::vector<ListItem<PMobject>> ObjectListItems(const PMdoc* doc);
// After a click: every object's edited flag cleared, then set for each selected item.
void ApplyObjectSelection(PMdoc* doc, const std::vector<PMobject*>& selected);
// "全て選択" (true) and "全て解除" (false): every object of the model, listed or not.
void SetAllObjectsShown(PMdoc* doc, bool shown);

// --- Parts list (numbers the display names first).
std::vector<ListItem<TKpart>> PartsListItems(PMdoc* doc);
// After a click on the items: the selection list becomes the selected parts, in list order.
void ApplyPartSelection(PMdoc* doc, const std::vector<TKpart*>& selected);
// "全て選択" (true): every part selected in sheet order; "全て解除" (false): none.
void SetAllPartsSelected(PMdoc* doc, bool selected);
// The name proposed for renaming the selected parts: their common name, else empty. False when
// no part is selected.
bool ProposeSelectedPartsName(const PMdoc* doc, std::wstring& proposal);
void RenameSelectedParts(PMdoc* doc, const std::wstring& name);

// --- Material list: names, unnamed ones as "パターン-1", "パターン-2"... in model order.
std::vector<ListItem<PMmaterial>> MaterialListItems(const PMdoc* doc);

// Deletes `object` and every part showing it from the document. Every deleted part leaves the
// selection list first, grouped or not, so nothing keeps a pointer to it; groups left with
// fewer than two members are dissolved. With a pattern, `confirm` is asked first (false ends
// the command). True when the object was deleted.
bool DeleteObjectFromDocument(PMdoc* doc, PMobject* object, const std::function<bool()>& confirm);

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

// The question before an object is deleted together with its parts: "この操作はやりなおせません"
// with a "do not show again" box. A ticked box stops the question for the rest of the run,
// whatever the answer. True for OK (and when the question is no longer shown).
bool ConfirmIrreversibleDeletion();
// Set once the user has ticked the box of that question; never saved.
extern bool g_skipIrreversibleDeletionQuestion;

// --- Renaming.
constexpr unsigned kMsgDuplicateObjectName = 305;
enum class RenameResult { Unchanged, Renamed, Duplicate };
// A new name for an object of the document's model: Duplicate (nothing changes) when another
// object already has that name, Unchanged when it is the object's own name.
RenameResult RenameObject(PMdoc* doc, PMobject* object, const std::wstring& name);
// A new name for a part of the document's sheet; false when nothing changed.
bool RenamePart(PMdoc* doc, TKpart* part, const std::wstring& name);

// The name field of the rename dialog: at most 32 characters. A longer text is refused with
// the text of NameTooLongMessage() and the dialog stays open.
bool ObjectNameFits(const std::wstring& name);
std::wstring NameTooLongMessage();

// --- Merging the objects into the first one (then welding their touching open edges). Only a
// model of two or more objects and without a pattern: the pattern's parts point into the
// objects that merging replaces. A model undo entry follows. False when nothing was done.
bool CanMergeObjects(const PMdoc* doc);
bool MergeDocumentObjects(PMdoc* doc);

// --- The lists' context menus (a right click on an item makes it the context object or part).
constexpr unsigned kCmdDeleteObject = 32973;
constexpr unsigned kCmdRename = 32974;
constexpr unsigned kCmdMergeObjects = 1135;
constexpr unsigned kCmdRenameSelectedParts = 1197;
struct ContextCommand {
  unsigned command = 0;
  std::wstring text;
  bool enabled = false;
};
// Object list: rename and delete the context object, merge the objects.
std::vector<ContextCommand> ObjectListContextMenu(const PMdoc* doc, const PMobject* context);
// Parts list: rename the context part, rename the selected parts.
std::vector<ContextCommand> PartsListContextMenu(const PMdoc* doc, const TKpart* context);

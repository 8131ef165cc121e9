/*
 * Builds the items of the object, parts and material lists from the document and writes list
 * clicks, renames, deletions and merges back into it. Which object flag a list edits depends on
 * whether the document has a sheet: EditedFlag picks `shown` with one and `visible` without,
 * matching what ObjectListItems reports as selected. Part selection lives in two places, each
 * part's `selected` flag and `doc->selection`, and ClearSelection always resets both together.
 * Each operation first checks the document and its model or sheet, and then checks that pointers
 * taken from a list still belong to the document. Deletion and merging end with an undo entry
 * whose kind depends on whether a pattern exists.
 */
#include "app/ListLogic.h"

#include <algorithm>

#include "core/PMdoc.h"
#include "core/mesh/EdgeWelding.h"
#include "core/mesh/ModelEdits.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "views/ElementDialogLogic.h"

namespace {

constexpr unsigned kMsgIrreversible = 367;
// The toolkit's own message for a text field holding more characters than it takes.
constexpr unsigned kMsgTextTooLong = 61716;

// Returns a reference so callers assign through it; the same choice of flag is made in
// ObjectListItems, so the list and the edits agree.
bool& EditedFlag(PMdoc* doc, PMobject* o) { return doc->sheet ? o->shown : o->visible; }

// Clearing only the list would leave parts flagged as selected; clearing both keeps the flags and
// `doc->selection` in step.
void ClearSelection(PMdoc* doc) {
  for (TKelement* e : doc->selection) e->selected = false;
  doc->selection.clear();
}

}  // namespace

std::vector<ListItem<PMobject>> ObjectListItems(const PMdoc* doc) {
  std::vector<ListItem<PMobject>> items;
  if (!doc || !doc->model) return items;
  for (PMobject* o : doc->model->objects) {
    // With a pattern, objects whose `visible` flag is clear are not listed at all; the item's
    // selection then shows `shown`.
    if (doc->sheet && !o->visible) continue;
    items.push_back({o->name, o, doc->sheet ? o->shown : o->visible});
  }
  return items;
}

void ApplyObjectSelection(PMdoc* doc, const std::vector<PMobject*>& selected) {
  if (!doc || !doc->model) return;
  // Every object is cleared first, listed or not, so any object missing from `selected` ends up
  // unset. Pointers no longer in the model are skipped.
  for (PMobject* o : doc->model->objects) EditedFlag(doc, o) = false;
  for (PMobject* o : selected)
    if (std::find(doc->model->objects.begin(), doc->model->objects.end(), o) != doc->model->objects.end())
      EditedFlag(doc, o) = true;
}

void SetAllObjectsShown(PMdoc* doc, bool shown) {
  if (!doc || !doc->model) return;
  for (PMobject* o : doc->model->objects) EditedFlag(doc, o) = shown;
}

std::vector<ListItem<TKpart>> PartsListItems(PMdoc* doc) {
  std::vector<ListItem<TKpart>> items;
  if (!doc || !doc->sheet) return items;
  // Runs before the items are read, so each item carries the display name it sets.
  SortAndNumberParts(doc);
  items.reserve(doc->sheet->parts.size());
  for (TKpart* p : doc->sheet->parts) items.push_back({p->displayName, p, p->selected});
  return items;
}

void ApplyPartSelection(PMdoc* doc, const std::vector<TKpart*>& selected) {
  if (!doc || !doc->sheet) return;
  // The selection is rebuilt from scratch in the order of `selected`, skipping pointers not in the
  // sheet and repeats; for example, {B, A, B} gives the selection {B, A}.
  ClearSelection(doc);
  for (TKpart* p : selected) {
    if (std::find(doc->sheet->parts.begin(), doc->sheet->parts.end(), p) == doc->sheet->parts.end()) continue;
    if (doc->selection.contains(p)) continue;
    p->selected = true;
    doc->selection.push_back(p);
  }
}

void SetAllPartsSelected(PMdoc* doc, bool selected) {
  if (!doc || !doc->sheet) return;
  // Clearing first keeps parts that were already selected from being pushed a second time.
  ClearSelection(doc);
  if (!selected) return;
  for (TKpart* p : doc->sheet->parts) {
    p->selected = true;
    doc->selection.push_back(p);
  }
}

// For example, selected parts named "x" and "x" give "x" and true; "x" and "y" give empty and
// true; no selected part gives empty and false.
bool ProposeSelectedPartsName(const PMdoc* doc, std::wstring& proposal) {
  proposal.clear();
  if (!doc || !doc->sheet) return false;
  bool any = false, same = true;
  for (const TKpart* p : doc->sheet->parts) {
    if (!p->selected) continue;
    if (!any) {
      proposal = p->name;
      any = true;
    } else if (p->name != proposal) {
      same = false;
    }
  }
  if (!same) proposal.clear();
  return any;
}

void RenameSelectedParts(PMdoc* doc, const std::wstring& name) {
  if (!doc || !doc->sheet) return;
  for (TKpart* p : doc->sheet->parts)
    if (p->selected) p->name = name;
}

std::vector<ListItem<PMmaterial>> MaterialListItems(const PMdoc* doc) {
  std::vector<ListItem<PMmaterial>> items;
  if (!doc || !doc->model) return items;
  // The counter advances only for unnamed materials, so "A", "", "B", "" become A, string 145 +
  // "-1", B, string 145 + "-2".
  int unnamed = 0;
  for (PMmaterial* m : doc->model->materials) {
    std::wstring text = m->name;
    if (text.empty()) text = LoadResString(145) + L"-" + std::to_wstring(++unnamed);
    items.push_back({text, m, false});
  }
  return items;
}

bool DeleteObjectFromDocument(PMdoc* doc, PMobject* object, const std::function<bool()>& confirm) {
  if (!doc || !doc->model || !object) return false;
  auto& objects = doc->model->objects;
  // A stale pointer returns false before any question is asked.
  if (std::find(objects.begin(), objects.end(), object) == objects.end()) return false;
  // Without a pattern there is no confirmation: the object goes at once, followed by a model undo
  // entry.
  if (!doc->sheet) {
    DeleteObject(*doc->model, object);
    doc->PushModelUndo();
    return true;
  }
  // An empty `confirm` asks nothing; the layout undo history is cleared only after the user
  // agrees.
  if (confirm && !confirm()) return false;
  doc->ClearLayoutUndo();
  TKsheet& sheet = *doc->sheet;
  // The parts are collected first and erased in a second loop, because erasing from `sheet.parts`
  // while iterating it would break the iteration.
  std::vector<TKpart*> doomed;
  for (TKpart* p : sheet.parts)
    if (p->sourceObject == object) doomed.push_back(p);
  bool grouped = false;
  for (TKpart* p : doomed) {
    // Out of the selection whether grouped or not: a deleted part must not stay selected.
    doc->selection.remove(p);
    if (TKgroup* g = p->parent) {
      grouped = true;
      // The part is unlinked from its group on both sides before it is deleted, so the group keeps
      // no pointer to it.
      std::erase(g->children, static_cast<TKelement*>(p));
      p->parent = nullptr;
    }
    std::erase(sheet.parts, p);
    delete p;
  }
  // Only when some part was grouped: the whole selection is cleared, small groups are dissolved
  // and the bounds are recomputed.
  if (grouped) {
    ClearSelection(doc);
    sheet.DissolveSmallGroups();
    sheet.UpdateBounds(true);
  }
  // The object is deleted after every part that pointed at it, and a single layout undo entry
  // covers the whole command.
  DeleteObject(*doc->model, object);
  doc->PushLayoutUndo(0);
  return true;
}

bool g_skipIrreversibleDeletionQuestion = false;

bool ConfirmIrreversibleDeletion() {
  if (g_skipIrreversibleDeletionQuestion) return true;
  bool checked = false;
  const int answer = Ui().MessageBoxWithCheckBox(LoadResString(kMsgIrreversible), true, checked);
  // A ticked box sticks whatever the answer, so a Cancel with the box ticked still returns false
  // this time.
  if (checked) g_skipIrreversibleDeletionQuestion = true;
  return answer == IDOK;
}

RenameResult RenameObject(PMdoc* doc, PMobject* object, const std::wstring& name) {
  if (!doc || !doc->model || !object) return RenameResult::Unchanged;
  const auto& objects = doc->model->objects;
  if (std::find(objects.begin(), objects.end(), object) == objects.end()) return RenameResult::Unchanged;
  // A rename to the object's own name returns Unchanged before the duplicate scan, so it is never
  // reported as Duplicate.
  if (name == object->name) return RenameResult::Unchanged;
  for (const PMobject* o : objects)
    if (o != object && o->name == name) return RenameResult::Duplicate;
  object->name = name;
  return RenameResult::Renamed;
}

bool RenamePart(PMdoc* doc, TKpart* part, const std::wstring& name) {
  if (!doc || !doc->sheet || !part) return false;
  const auto& parts = doc->sheet->parts;
  if (std::find(parts.begin(), parts.end(), part) == parts.end()) return false;
  if (part->name == name) return false;
  part->name = name;
  return true;
}

bool ObjectNameFits(const std::wstring& name) { return name.size() <= kObjectNameMax; }

std::wstring NameTooLongMessage() {
  std::wstring text = LoadResString(kMsgTextTooLong);
  // Only the first "%1" is replaced; text without one is returned as loaded.
  if (const auto at = text.find(L"%1"); at != std::wstring::npos)
    text.replace(at, 2, std::to_wstring(kObjectNameMax));
  return text;
}

bool CanMergeObjects(const PMdoc* doc) {
  return doc && doc->model && !doc->sheet && doc->model->objects.size() >= 2;
}

bool MergeDocumentObjects(PMdoc* doc) {
  if (!CanMergeObjects(doc)) return false;
  MergeObjects(*doc->model);
  // Open edges that touch are welded after the merge, before the undo entry is pushed.
  JoinIsolatedEdges(doc->model, false);
  doc->PushModelUndo();
  return true;
}

std::vector<ContextCommand> ObjectListContextMenu(const PMdoc* doc, const PMobject* context) {
  bool listed = false;
  // Rename and delete are enabled only when the context object is still in the model; merge is
  // enabled independently of the context.
  if (doc && doc->model && context)
    listed = std::find(doc->model->objects.begin(), doc->model->objects.end(), context) != doc->model->objects.end();
  return {
      {kCmdRename, L"名前の変更", listed},
      {kCmdDeleteObject, L"削除", listed},
      {kCmdMergeObjects, L"オブジェクトの結合", CanMergeObjects(doc)},
  };
}

std::vector<ContextCommand> PartsListContextMenu(const PMdoc* doc, const TKpart* context) {
  bool listed = false, anySelected = false;
  if (doc && doc->sheet) {
    // One pass finds both answers; a context part not in the sheet leaves rename disabled.
    for (const TKpart* p : doc->sheet->parts) {
      listed = listed || p == context;
      anySelected = anySelected || p->selected;
    }
  }
  return {
      {kCmdRename, L"名前の変更", listed},
      {kCmdRenameSelectedParts, L"選択パーツの名前変更", anySelected},
  };
}

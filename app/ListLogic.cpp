#include "app/ListLogic.h"

#include <algorithm>

#include "core/PMdoc.h"
#include "core/mesh/ModelEdits.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "platform/StringTable.h"

namespace {

bool& EditedFlag(PMdoc* doc, PMobject* o) { return doc->sheet ? o->shown : o->visible; }

void ClearSelection(PMdoc* doc) {
  for (TKelement* e : doc->selection) e->selected = false;
  doc->selection.clear();
}

}  // namespace

std::vector<ListItem<PMobject>> ObjectListItems(const PMdoc* doc) {
  std::vector<ListItem<PMobject>> items;
  if (!doc || !doc->model) return items;
  for (PMobject* o : doc->model->objects) {
    if (doc->sheet && !o->visible) continue;
    items.push_back({o->name, o, doc->sheet ? o->shown : o->visible});
  }
  return items;
}

void ApplyObjectSelection(PMdoc* doc, const std::vector<PMobject*>& selected) {
  if (!doc || !doc->model) return;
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
  SortAndNumberParts(doc);
  items.reserve(doc->sheet->parts.size());
  for (TKpart* p : doc->sheet->parts) items.push_back({p->displayName, p, p->selected});
  return items;
}

void ApplyPartSelection(PMdoc* doc, const std::vector<TKpart*>& selected) {
  if (!doc || !doc->sheet) return;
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
  ClearSelection(doc);
  if (!selected) return;
  for (TKpart* p : doc->sheet->parts) {
    p->selected = true;
    doc->selection.push_back(p);
  }
}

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
  if (std::find(objects.begin(), objects.end(), object) == objects.end()) return false;
  if (!doc->sheet) {
    DeleteObject(*doc->model, object);
    doc->PushModelUndo();
    return true;
  }
  if (confirm && !confirm()) return false;
  doc->ClearLayoutUndo();
  TKsheet& sheet = *doc->sheet;
  std::vector<TKpart*> doomed;
  for (TKpart* p : sheet.parts)
    if (p->sourceObject == object) doomed.push_back(p);
  bool grouped = false;
  for (TKpart* p : doomed) {
    // Out of the selection whether grouped or not: a deleted part must not stay selected.
    doc->selection.remove(p);
    if (TKgroup* g = p->parent) {
      grouped = true;
      std::erase(g->children, static_cast<TKelement*>(p));
      p->parent = nullptr;
    }
    std::erase(sheet.parts, p);
    delete p;
  }
  if (grouped) {
    ClearSelection(doc);
    sheet.DissolveSmallGroups();
    sheet.UpdateBounds(true);
  }
  DeleteObject(*doc->model, object);
  doc->PushLayoutUndo(0);
  return true;
}

#include "app/ListPanels.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include <unordered_set>

#include "app/ListLogic.h"
#include "app/NameDialogs.h"
#include "res/xrc/XrcResources.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "platform/StringTable.h"
#include "views/UpdateHints.h"

namespace {
CPartsListDialog* g_partsList = nullptr;

std::function<void(UiRefresh)>& Receiver() {
  static std::function<void(UiRefresh)> receiver;
  return receiver;
}

// The list item under a context-menu click (screen position), or for the keyboard's menu key
// (no position) the first selected item; -1 when there is none.
int ContextIndex(wxListBox* list, const wxPoint& screen) {
  if (!list) return -1;
  if (screen == wxDefaultPosition) {
    wxArrayInt selected;
    return list->GetSelections(selected) > 0 ? selected[0] : -1;
  }
  return list->HitTest(list->ScreenToClient(screen));
}

// Shows `entries` as a popup menu over `window` and returns the command chosen (0: none).
unsigned PopupCommand(wxWindow* window, const std::vector<ContextCommand>& entries) {
  wxMenu menu;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Menu ids of our own, 1..n: the popup's choice is read back here, never routed.
    wxMenuItem* item = menu.Append(static_cast<int>(i) + 1, wxString(entries[i].text));
    item->Enable(entries[i].enabled);
  }
  const int chosen = window->GetPopupMenuSelectionFromUser(menu);
  if (chosen < 1 || chosen > static_cast<int>(entries.size())) return 0;
  return entries[chosen - 1].enabled ? entries[chosen - 1].command : 0;
}

void BindSelectButtons(wxDialog* dlg, std::function<void(bool)> all) {
  if (auto* b = XRCCTRL(*dlg, "1131", wxButton)) b->Bind(wxEVT_BUTTON, [all](wxCommandEvent&) { all(true); });
  if (auto* b = XRCCTRL(*dlg, "1133", wxButton)) b->Bind(wxEVT_BUTTON, [all](wxCommandEvent&) { all(false); });
  // OK and close hide the panel; it lives as long as the main frame.
  dlg->Bind(wxEVT_BUTTON, [dlg](wxCommandEvent&) { dlg->Hide(); }, wxID_OK);
  dlg->Bind(wxEVT_CLOSE_WINDOW, [dlg](wxCloseEvent&) { dlg->Hide(); });
}
}  // namespace

bool IsPartsListShown() { return g_partsList && g_partsList->IsShown(); }

void SetUiRefreshReceiver(std::function<void(UiRefresh)> receiver) { Receiver() = std::move(receiver); }

void DispatchUiRefresh(UiRefresh what) {
  if (Receiver()) Receiver()(what);
}

// --- Object list.

CObjectListDialog::CObjectListDialog(wxWindow* parent, std::function<void(int)> updateAllViews,
                                     std::function<void()> setModified)
    : updateAllViews_(std::move(updateAllViews)), setModified_(std::move(setModified)) {
  LoadDialogLayout(*this, parent, "CObjectListDialog");
  list_ = XRCCTRL(*this, "1080", wxListBox);
  wxCHECK_RET(list_, "the object list's layout has no list");
  BindSelectButtons(this, [this](bool all) {
    SetAllObjectsShown(g_pmdoc, all);
    for (unsigned i = 0; i < list_->GetCount(); ++i) all ? list_->SetSelection(i) : list_->Deselect(i);
    if (updateAllViews_) updateAllViews_(kHintRedraw);
  });
  // The document follows the mouse: once the list has taken a press (or its release, on which
  // the list changes an item that was already selected), the objects shown become the items
  // selected. The keyboard only moves the list's cursor and selection.
  auto afterMouse = [this](wxMouseEvent& e) {
    if (!g_pmdoc || !g_pmdoc->model) return;  // swallowed
    e.Skip();
    CallAfter([this] { ApplyClicks(); });
  };
  list_->Bind(wxEVT_LEFT_DOWN, afterMouse);
  list_->Bind(wxEVT_LEFT_UP, afterMouse);
  // Double clicks do nothing.
  list_->Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent&) {});
  list_->Bind(wxEVT_LISTBOX_DCLICK, [](wxCommandEvent&) {});
  list_->Bind(wxEVT_CONTEXT_MENU, &CObjectListDialog::OnContextMenu, this);
  RefreshList();
}

void CObjectListDialog::RefreshList() {
  context_ = nullptr;
  if (!list_) return;
  list_->Clear();
  for (const auto& item : ObjectListItems(g_pmdoc)) {
    const int at = list_->Append(wxString(item.text), static_cast<void*>(item.data));
    if (item.selected) list_->SetSelection(at);
  }
}

void CObjectListDialog::ApplyClicks() {
  if (!g_pmdoc || !g_pmdoc->model) return;
  std::vector<PMobject*> selected;
  for (unsigned i = 0; i < list_->GetCount(); ++i)
    if (list_->IsSelected(i)) selected.push_back(static_cast<PMobject*>(list_->GetClientData(i)));
  ApplyObjectSelection(g_pmdoc, selected);
  if (updateAllViews_) updateAllViews_(kHintRedraw);
}

void CObjectListDialog::SetContextItem(int index) {
  context_ = nullptr;
  if (list_ && index >= 0 && index < static_cast<int>(list_->GetCount()))
    context_ = static_cast<PMobject*>(list_->GetClientData(index));
}

void CObjectListDialog::OnContextMenu(wxContextMenuEvent& event) {
  if (!g_pmdoc || !g_pmdoc->model) return;
  SetContextItem(ContextIndex(list_, event.GetPosition()));
  RunCommand(PopupCommand(this, ObjectListContextMenu(g_pmdoc, context_)));
}

void CObjectListDialog::RunCommand(unsigned command) {
  // Each command checks the context object against the model again: the menu only offers it.
  switch (command) {
    case kCmdRename: OnRename(); break;
    case kCmdDeleteObject: OnDelete(); break;
    case kCmdMergeObjects: OnMergeObjects(); break;
    default: break;
  }
}

void CObjectListDialog::OnRename() {
  PMobject* object = context_;
  if (!ObjectListContextMenu(g_pmdoc, object)[0].enabled) return;
  std::wstring name = object->name;
  if (!AskObjectName(this, name)) return;
  if (RenameObject(g_pmdoc, object, name) == RenameResult::Duplicate) {
    ShowMessage(kMsgDuplicateObjectName, MB_OK | MB_ICONWARNING);
    return;
  }
  // The object's item shows the current name and keeps its selection.
  for (unsigned i = 0; i < list_->GetCount(); ++i) {
    if (list_->GetClientData(i) != object) continue;
    const bool selected = list_->IsSelected(i);
    list_->SetString(i, wxString(object->name));
    selected ? list_->SetSelection(i) : list_->Deselect(i);
  }
}

void CObjectListDialog::OnDelete() {
  PMobject* object = context_;
  if (!ObjectListContextMenu(g_pmdoc, object)[1].enabled) return;
  const bool withPattern = g_pmdoc->sheet != nullptr;
  if (!DeleteObjectFromDocument(g_pmdoc, object, ConfirmIrreversibleDeletion)) return;
  RefreshList();
  // The parts list may still carry the deleted parts: it is refilled before anything else.
  if (withPattern) DispatchUiRefresh(UiRefresh::PartsList);
  if (updateAllViews_) updateAllViews_(kHintObjectsChanged);
  if (setModified_) setModified_();
}

void CObjectListDialog::OnMergeObjects() {
  if (!MergeDocumentObjects(g_pmdoc)) return;
  RefreshList();
  // The merged objects' faces, edges and vertices are new: the views forget what they pointed
  // at (hovered corners, picked vertices) before they draw again.
  if (updateAllViews_) updateAllViews_(kHintObjectsChanged);
  if (setModified_) setModified_();
}

// --- Parts list.

CPartsListDialog::CPartsListDialog(wxWindow* parent, std::function<void(int)> updateAllViews)
    : updateAllViews_(std::move(updateAllViews)) {
  LoadDialogLayout(*this, parent, "CPartsListDialog");
  list_ = XRCCTRL(*this, "1194", wxListBox);
  names_ = XRCCTRL(*this, "1203", wxCheckBox);
  wxCHECK_RET(list_ && names_, "the parts list's layout is incomplete");
  names_->SetValue(bDispPartsName);
  BindSelectButtons(this, [this](bool all) {
    SetAllPartsSelected(g_pmdoc, all);
    SyncSelection();
    if (updateAllViews_) updateAllViews_(kHintRedraw);
  });
  if (auto* b = XRCCTRL(*this, "1197", wxButton))
    b->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRenameSelected(); });
  // As in the object list, the selection follows the mouse only; a press below the last item
  // changes nothing.
  list_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    pressOnItem_ = false;
    if (!g_pmdoc || !g_pmdoc->sheet) return;  // swallowed
    e.Skip();
    pressOnItem_ = list_->HitTest(e.GetPosition()) != wxNOT_FOUND;
    if (pressOnItem_) CallAfter([this] { ApplyClicks(); });
  });
  list_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    e.Skip();
    if (!pressOnItem_) return;
    pressOnItem_ = false;
    CallAfter([this] { ApplyClicks(); });
  });
  list_->Bind(wxEVT_CONTEXT_MENU, &CPartsListDialog::OnContextMenu, this);
  names_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    bDispPartsName = names_->GetValue();
    if (updateAllViews_) updateAllViews_(kHintRedraw);
  });
  RefreshList();
  g_partsList = this;
}

CPartsListDialog::~CPartsListDialog() {
  if (g_partsList == this) g_partsList = nullptr;
}

void CPartsListDialog::RefreshList() {
  context_ = nullptr;
  if (!list_) return;
  list_->Clear();
  for (const auto& item : PartsListItems(g_pmdoc)) {
    const int at = list_->Append(wxString(item.text), static_cast<void*>(item.data));
    if (item.selected) list_->SetSelection(at);
  }
}

bool CPartsListDialog::ItemsAreCurrent() const {
  const std::vector<TKpart*>* parts = g_pmdoc && g_pmdoc->sheet ? &g_pmdoc->sheet->parts : nullptr;
  if (!parts) return list_->GetCount() == 0;
  const std::unordered_set<const void*> current(parts->begin(), parts->end());
  for (unsigned i = 0; i < list_->GetCount(); ++i)
    if (!current.count(list_->GetClientData(i))) return false;
  return true;
}

void CPartsListDialog::SyncSelection() {
  if (!list_) return;
  // Items of parts the sheet no longer holds are never read: the list is refilled instead.
  if (!ItemsAreCurrent()) {
    RefreshList();
    return;
  }
  for (unsigned i = 0; i < list_->GetCount(); ++i) {
    auto* part = static_cast<TKpart*>(list_->GetClientData(i));
    if (part && part->selected)
      list_->SetSelection(i);
    else
      list_->Deselect(i);
  }
}

void CPartsListDialog::ApplyClicks() {
  if (!g_pmdoc || !g_pmdoc->sheet) return;
  if (!ItemsAreCurrent()) {
    RefreshList();
    return;
  }
  std::vector<TKpart*> selected;
  for (unsigned i = 0; i < list_->GetCount(); ++i)
    if (list_->IsSelected(i)) selected.push_back(static_cast<TKpart*>(list_->GetClientData(i)));
  ApplyPartSelection(g_pmdoc, selected);
  if (updateAllViews_) updateAllViews_(kHintRedraw);
}

void CPartsListDialog::SetContextItem(int index) {
  context_ = nullptr;
  if (list_ && index >= 0 && index < static_cast<int>(list_->GetCount()))
    context_ = static_cast<TKpart*>(list_->GetClientData(index));
}

void CPartsListDialog::OnContextMenu(wxContextMenuEvent& event) {
  if (!g_pmdoc || !g_pmdoc->sheet) return;
  SetContextItem(ContextIndex(list_, event.GetPosition()));
  RunCommand(PopupCommand(this, PartsListContextMenu(g_pmdoc, context_)));
}

void CPartsListDialog::RunCommand(unsigned command) {
  switch (command) {
    case kCmdRename: OnRename(); break;
    case kCmdRenameSelectedParts: OnRenameSelected(); break;
    default: break;
  }
}

void CPartsListDialog::OnRename() {
  TKpart* part = context_;
  if (!PartsListContextMenu(g_pmdoc, part)[0].enabled) return;
  std::wstring name = part->name;
  if (!AskObjectName(this, name)) return;
  if (!RenamePart(g_pmdoc, part, name)) return;
  RefreshList();
  if (updateAllViews_) updateAllViews_(kHintRedraw);  // the pattern view may show part names
}

void CPartsListDialog::OnRenameSelected() {
  std::wstring name;
  if (!ProposeSelectedPartsName(g_pmdoc, name)) return;
  if (!AskPartsName(this, name)) return;
  RenameSelectedParts(g_pmdoc, name);
  RefreshList();
  if (updateAllViews_) updateAllViews_(kHintRedraw);
}

#include "app/ListPanels.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include "app/ListLogic.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"

namespace {
CPartsListDialog* g_partsList = nullptr;

std::function<void(UiRefresh)>& Receiver() {
  static std::function<void(UiRefresh)> receiver;
  return receiver;
}

// A column of buttons under a list: "全て選択", "全て解除" and the closing button.
wxBoxSizer* Buttons(wxDialog* dlg, const wchar_t* closeText, std::function<void(bool)> all) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* selectAll = new wxButton(dlg, wxID_ANY, wxString(L"全て選択"));
  auto* clearAll = new wxButton(dlg, wxID_ANY, wxString(L"全て解除"));
  auto* close = new wxButton(dlg, wxID_OK, wxString(closeText));
  selectAll->Bind(wxEVT_BUTTON, [all](wxCommandEvent&) { all(true); });
  clearAll->Bind(wxEVT_BUTTON, [all](wxCommandEvent&) { all(false); });
  close->Bind(wxEVT_BUTTON, [dlg](wxCommandEvent&) { dlg->Hide(); });
  row->Add(selectAll, 0, wxALL, 4);
  row->Add(clearAll, 0, wxALL, 4);
  row->AddStretchSpacer();
  row->Add(close, 0, wxALL, 4);
  return row;
}
}  // namespace

bool IsPartsListShown() { return g_partsList && g_partsList->IsShown(); }

void SetUiRefreshReceiver(std::function<void(UiRefresh)> receiver) { Receiver() = std::move(receiver); }

void DispatchUiRefresh(UiRefresh what) {
  if (Receiver()) Receiver()(what);
}

CObjectListDialog::CObjectListDialog(wxWindow* parent, std::function<void(int)> updateAllViews)
    : wxDialog(parent, wxID_ANY, wxString(L"表示オブジェクトリスト"), wxDefaultPosition, wxSize(260, 320),
               wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER),
      updateAllViews_(std::move(updateAllViews)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(240, 240), 0, nullptr, wxLB_MULTIPLE);
  top->Add(list_, 1, wxEXPAND | wxALL, 4);
  top->Add(Buttons(this, L"OK",
                   [this](bool all) {
                     SetAllObjectsShown(g_pmdoc, all);
                     for (unsigned i = 0; i < list_->GetCount(); ++i) all ? list_->SetSelection(i) : list_->Deselect(i);
                     if (updateAllViews_) updateAllViews_(0);
                   }),
           0, wxEXPAND);
  SetSizer(top);
  list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ApplyClicks(); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });
  RefreshList();
}

void CObjectListDialog::RefreshList() {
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
  if (updateAllViews_) updateAllViews_(0);
}

CPartsListDialog::CPartsListDialog(wxWindow* parent, std::function<void(int)> updateAllViews)
    : wxDialog(parent, wxID_ANY, wxString(L"パーツ一覧"), wxDefaultPosition, wxSize(260, 360),
               wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER),
      updateAllViews_(std::move(updateAllViews)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(240, 240), 0, nullptr, wxLB_MULTIPLE);
  top->Add(list_, 1, wxEXPAND | wxALL, 4);
  names_ = new wxCheckBox(this, wxID_ANY, wxString(L"パーツ名を画面に表示"));
  names_->SetValue(bDispPartsName);
  top->Add(names_, 0, wxALL, 4);
  top->Add(Buttons(this, L"閉じる",
                   [this](bool all) {
                     SetAllPartsSelected(g_pmdoc, all);
                     SyncSelection();
                     if (updateAllViews_) updateAllViews_(0);
                   }),
           0, wxEXPAND);
  SetSizer(top);
  list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ApplyClicks(); });
  names_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    bDispPartsName = names_->GetValue();
    if (updateAllViews_) updateAllViews_(0);
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });
  RefreshList();
  g_partsList = this;
}

CPartsListDialog::~CPartsListDialog() {
  if (g_partsList == this) g_partsList = nullptr;
}

void CPartsListDialog::RefreshList() {
  list_->Clear();
  for (const auto& item : PartsListItems(g_pmdoc)) {
    const int at = list_->Append(wxString(item.text), static_cast<void*>(item.data));
    if (item.selected) list_->SetSelection(at);
  }
}

void CPartsListDialog::SyncSelection() {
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
  std::vector<TKpart*> selected;
  for (unsigned i = 0; i < list_->GetCount(); ++i)
    if (list_->IsSelected(i)) selected.push_back(static_cast<TKpart*>(list_->GetClientData(i)));
  ApplyPartSelection(g_pmdoc, selected);
  if (updateAllViews_) updateAllViews_(0);
}

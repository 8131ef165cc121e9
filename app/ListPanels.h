#pragma once
// The object list and the parts list as modeless panels over ListLogic: list boxes whose items
// carry their object or part, refilled by RefreshList and kept in step with the document's
// selection by SyncSelection. The panels follow the refreshes the core asks for through
// DispatchUiRefresh.

#include <wx/dialog.h>

#include <functional>

#include "platform/UiServices.h"

class wxListBox;
class wxCheckBox;

// Where the user-interface refreshes go (one receiver, the main frame's panels; none: dropped).
void SetUiRefreshReceiver(std::function<void(UiRefresh)> receiver);
void DispatchUiRefresh(UiRefresh what);
// True while a parts list panel is shown (its menu item is checked then).
bool IsPartsListShown();

class CObjectListDialog : public wxDialog {
 public:
  CObjectListDialog(wxWindow* parent, std::function<void(int hint)> updateAllViews);
  void RefreshList();

 private:
  void ApplyClicks();
  wxListBox* list_ = nullptr;
  std::function<void(int)> updateAllViews_;
};

class CPartsListDialog : public wxDialog {
 public:
  CPartsListDialog(wxWindow* parent, std::function<void(int hint)> updateAllViews);
  ~CPartsListDialog() override;
  void RefreshList();
  void SyncSelection();

 private:
  void ApplyClicks();
  wxListBox* list_ = nullptr;
  wxCheckBox* names_ = nullptr;
  std::function<void(int)> updateAllViews_;
};

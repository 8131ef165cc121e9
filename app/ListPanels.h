#pragma once
// The object list and the parts list as modeless panels over ListLogic, laid out from
// res/CObjectListDialog.xrc and res/CPartsListDialog.xrc: list boxes whose items carry their
// object or part, refilled by RefreshList and kept in step with the document's selection by
// SyncSelection. The panels follow the refreshes the core asks for through DispatchUiRefresh.
// The document follows the mouse presses on a list; the keyboard moves only the list's cursor
// and selection.
//
// A right click on an item makes it the context object (or part) and opens a small menu:
// rename and delete for objects, plus merging all objects; rename for parts, plus renaming the
// selected parts. RunCommand runs one of those commands on the context item directly.

#include <wx/dialog.h>

#include <functional>

#include "platform/UiServices.h"

class wxListBox;
class wxCheckBox;
class PMobject;
class TKpart;

// Where the user-interface refreshes go (one receiver, the main frame's panels; none: dropped).
void SetUiRefreshReceiver(std::function<void(UiRefresh)> receiver);
void DispatchUiRefresh(UiRefresh what);
// True while a parts list panel is shown (its menu item is checked then).
bool IsPartsListShown();

class CObjectListDialog : public wxDialog {
 public:
  // `setModified` marks the framework document modified (deleting and merging objects).
  CObjectListDialog(wxWindow* parent, std::function<void(int hint)> updateAllViews,
                    std::function<void()> setModified = {});
  void RefreshList();

  // The item `index` (-1 for none) becomes the context object.
  void SetContextItem(int index);
  PMobject* contextObject() const { return context_; }
  // Rename (32974), delete (32973) or merge (1135); other commands do nothing.
  void RunCommand(unsigned command);

 private:
  void ApplyClicks();
  void OnContextMenu(wxContextMenuEvent& event);
  void OnRename();
  void OnDelete();
  void OnMergeObjects();
  wxListBox* list_ = nullptr;
  PMobject* context_ = nullptr;
  std::function<void(int)> updateAllViews_;
  std::function<void()> setModified_;
};

class CPartsListDialog : public wxDialog {
 public:
  CPartsListDialog(wxWindow* parent, std::function<void(int hint)> updateAllViews);
  ~CPartsListDialog() override;
  void RefreshList();
  void SyncSelection();

  // The item `index` (-1 for none) becomes the context part.
  void SetContextItem(int index);
  TKpart* contextPart() const { return context_; }
  // Rename the context part (32974) or the selected parts (1197).
  void RunCommand(unsigned command);

 private:
  void ApplyClicks();
  // True when every item stands for a part of the current sheet.
  bool ItemsAreCurrent() const;
  void OnContextMenu(wxContextMenuEvent& event);
  void OnRename();
  void OnRenameSelected();
  wxListBox* list_ = nullptr;
  wxCheckBox* names_ = nullptr;
  TKpart* context_ = nullptr;
  bool pressOnItem_ = false;
  std::function<void(int)> updateAllViews_;
};

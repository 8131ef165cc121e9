// The object and parts list panels under a display: items carry their object or part, clicks
// rewrite the document, refreshes dispatched from the core reach the panels; the rename
// dialogs, and the context commands (rename, delete, merge, rename the selected parts).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/ListLogic.h"
#include "app/ListPanels.h"
#include "app/NameDialogs.h"
#include "core/PostLoad.h"
#include "core/mesh/PMmodel.h"
#include "platform/StringTable.h"
#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"

namespace {

// Answers a rename dialog: checks what the name field shows, then puts each of `typed` in turn
// into the field, types `more` after it, and presses OK; the dialog must stay open for every
// text but the last.
class AnswerName : public wxExpectModalBase<wxDialog, AnswerName> {
 public:
  AnswerName(const char* field, std::wstring shown, std::vector<std::wstring> typed, int result = wxID_OK,
             std::wstring more = {})
      : field_(field), shown_(std::move(shown)), typed_(std::move(typed)), result_(result), more_(std::move(more)) {}

 protected:
  int OnInvoked(wxDialog* dlg) const override {
    auto* text = XRCCTRL(*dlg, field_, wxTextCtrl);
    EXPECT_TRUE(text);
    if (!text) return wxID_CANCEL;
    EXPECT_EQ(text->GetValue().ToStdWstring(), shown_);
    for (const std::wstring& t : typed_) {
      text->ChangeValue(wxString(t));
      if (!more_.empty()) {
        text->SetInsertionPointEnd();
        text->WriteText(wxString(more_));
      }
      dlg->Show();
      wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
      ok.SetEventObject(dlg);
      dlg->ProcessWindowEvent(ok);
      // Refused: still shown; accepted: the dialog ends (hidden here, as it is not modal).
      EXPECT_EQ(dlg->IsShown(), &t != &typed_.back()) << t.size();
    }
    return result_;
  }

 private:
  const char* field_;
  std::wstring shown_;
  std::vector<std::wstring> typed_;
  int result_;
  std::wstring more_;
};

wxListBox* ListOf(wxWindow& w) {
  for (wxWindow* c : w.GetChildren())
    if (auto* l = dynamic_cast<wxListBox*>(c)) return l;
  return nullptr;
}

// A point of the list's client area on item `item`, or below the last item for -1.
wxPoint PointOn(wxListBox* list, int item) {
  const int height = list->GetClientSize().y;
  for (int y = 0; y < height; ++y)
    if (list->HitTest(wxPoint(4, y)) == item) return wxPoint(4, y + 2);
  ADD_FAILURE() << "no point on item " << item;
  return wxPoint(4, 0);
}

void Mouse(wxListBox* list, wxEventType type, const wxPoint& at) {
  wxMouseEvent e(type);
  e.SetEventObject(list);
  e.SetId(list->GetId());
  e.SetPosition(at);
  list->HandleWindowEvent(e);
}

// A click as the mouse makes it: the press, the list's selection change, the release; then the
// panel's work that waits for the list.
void ClickAt(wxListBox* list, const wxPoint& at, int selectItem) {
  Mouse(list, wxEVT_LEFT_DOWN, at);
  if (selectItem >= 0) list->SetSelection(static_cast<unsigned>(selectItem));
  Mouse(list, wxEVT_LEFT_UP, at);
  wxTheApp->ProcessPendingEvents();
}
void Click(wxListBox* list, unsigned item) {
  ClickAt(list, PointOn(list, static_cast<int>(item)), static_cast<int>(item));
}

// The keyboard moving the list's selection: the list says so, nothing else happens.
void KeySelect(wxListBox* list, unsigned item, bool select) {
  select ? list->SetSelection(item) : list->Deselect(item);
  wxCommandEvent e(wxEVT_LISTBOX, list->GetId());
  e.SetEventObject(list);
  e.SetInt(static_cast<int>(item));
  list->HandleWindowEvent(e);
  wxTheApp->ProcessPendingEvents();
}

TEST(ListPanels, ItemsCarryTheirElementsAndClicksReachTheDocument) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  PMobject* a = tvtest::AddOpenStrip(*doc->model, 2);
  a->name = L"A";
  tvtest::LayOutObject(*doc, a, {0, 1}, tvtest::PlanarLayout(10, 20, 20));
  std::vector<int> hints;
  auto* parts = new CPartsListDialog(nullptr, [&](int h) { hints.push_back(h); });
  auto* objects = new CObjectListDialog(nullptr, [&](int h) { hints.push_back(h); });
  wxListBox* list = ListOf(*parts);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(list->GetClientData(1), doc->sheet->parts[1]);
  // Shown, so that the list has its rows where the mouse finds them.
  parts->Show();
  objects->Show();
  wxTheApp->Yield(true);
  // The keyboard moves only the list's selection.
  KeySelect(list, 0, true);
  EXPECT_TRUE(doc->selection.empty());
  EXPECT_TRUE(hints.empty());
  list->Deselect(0);
  Click(list, 1);
  ASSERT_EQ(doc->selection.size(), 1u);
  EXPECT_EQ(doc->selection.front(), doc->sheet->parts[1]);
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(hints.back(), 0);
  // A press below the last item leaves the selection list as it was.
  hints.clear();
  list->SetSelection(0);
  ClickAt(list, wxPoint(4, list->GetClientSize().y - 2), -1);
  ASSERT_EQ(doc->selection.size(), 1u);
  EXPECT_EQ(doc->selection.front(), doc->sheet->parts[1]);
  EXPECT_TRUE(hints.empty());

  // The document's selection changes elsewhere: the list follows through the dispatched refresh.
  doc->sheet->parts[1]->selected = false;
  doc->sheet->parts[0]->selected = true;
  SetUiRefreshReceiver([parts](UiRefresh what) {
    if (what == UiRefresh::PartsListSelection) parts->SyncSelection();
  });
  DispatchUiRefresh(UiRefresh::PartsListSelection);
  EXPECT_TRUE(list->IsSelected(0));
  EXPECT_FALSE(list->IsSelected(1));
  SetUiRefreshReceiver(nullptr);

  // A part freed behind the list's back (no refresh asked for) is never read: the list is
  // refilled from the sheet instead.
  {
    ClearSelection(doc->selection, false);
    TKpart* gone = doc->sheet->parts[1];
    ASSERT_EQ(gone->parent, nullptr);
    doc->sheet->parts.pop_back();
    for (PMface* f : gone->faces) f->part = nullptr;
    delete gone;
    parts->SyncSelection();
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->GetClientData(0), doc->sheet->parts[0]);
  }

  wxListBox* objectList = ListOf(*objects);
  ASSERT_NE(objectList, nullptr);
  ASSERT_EQ(objectList->GetCount(), 1u);
  EXPECT_EQ(objectList->GetString(0), wxString(L"A"));
  KeySelect(objectList, 0, false);
  EXPECT_TRUE(a->shown) << "the keyboard moves only the list's cursor";
  ClickAt(objectList, PointOn(objectList, 0), -1);
  EXPECT_FALSE(a->shown);
  // The parts list's menu item is checked while the panel is shown.
  parts->Hide();
  EXPECT_FALSE(IsPartsListShown());
  parts->Show();
  EXPECT_TRUE(IsPartsListShown());
  parts->Close();  // the close box hides it
  EXPECT_FALSE(IsPartsListShown());
  parts->Destroy();
  objects->Destroy();
}

TEST(NameDialogs, ObjectNameStopsAt32CharactersAndALongerOneIsRefused) {
  ScopedUiRecorder ui;
  // Typing stops at 32 characters.
  std::wstring name = L"胴体";
  bool ok = false;
  wxTEST_DIALOG(ok = AskObjectName(nullptr, name),
                AnswerName("1173", L"胴体", {std::wstring(32, L'あ')}, wxID_OK, L"い"));
  EXPECT_TRUE(ok);
  EXPECT_EQ(name, std::wstring(32, L'あ'));
  EXPECT_TRUE(ui->messages().empty());

  // A longer name given to the dialog is shown whole (not cut by the field's limit); OK with it
  // is refused with the message and the dialog stays open until the name fits.
  name = std::wstring(40, L'x');
  wxTEST_DIALOG(ok = AskObjectName(nullptr, name),
                AnswerName("1173", std::wstring(40, L'x'), {std::wstring(40, L'x'), std::wstring(32, L'y')}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(name, std::wstring(32, L'y'));
  ASSERT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(ui->messages()[0].text, NameTooLongMessage());

  // Cancel leaves the name as it was.
  name = L"胴体";
  wxTEST_DIALOG(ok = AskObjectName(nullptr, name), AnswerName("1173", L"胴体", {}, wxID_CANCEL));
  EXPECT_FALSE(ok);
  EXPECT_EQ(name, L"胴体");
}

TEST(ListPanels, ObjectRenameRefusesADuplicateAndKeepsTheItemSelected) {
  ScopedUiRecorder ui;
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  PMobject* a = tvtest::AddOpenStrip(*doc->model, 1);
  PMobject* b = tvtest::AddOpenStrip(*doc->model, 1);
  a->name = L"A";
  b->name = L"B";
  auto* objects = new CObjectListDialog(nullptr, [](int) {});
  wxListBox* list = ListOf(*objects);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->HasMultipleSelection());
  objects->SetContextItem(0);
  EXPECT_EQ(objects->contextObject(), a);
  wxTEST_DIALOG(objects->RunCommand(kCmdRename), AnswerName("1173", L"A", {L"B"}));
  EXPECT_EQ(a->name, L"A");
  ASSERT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(ui->messages()[0].text, LoadResString(kMsgDuplicateObjectName));

  wxTEST_DIALOG(objects->RunCommand(kCmdRename), AnswerName("1173", L"A", {L"頭"}));
  EXPECT_EQ(a->name, L"頭");
  EXPECT_EQ(list->GetString(0), wxString(L"頭"));
  EXPECT_TRUE(list->IsSelected(0));
  EXPECT_EQ(ui->messages().size(), 1u);
  objects->Destroy();
}

// Deleting an object from its list with its parts selected (one of them grouped with a part of
// another object): the parts list is refilled at once and nothing keeps a deleted part. Run
// under the address sanitizer, a stale pointer would be reported by the selection sync below.
TEST(ListPanels, DeletingAnObjectRefillsThePartsListAndLeavesNoDeletedPartSelected) {
  ScopedUiRecorder ui;
  g_skipIrreversibleDeletionQuestion = false;
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  PMobject* first = tvtest::AddOpenStrip(*doc->model, 2);
  PMobject* second = tvtest::AddOpenStrip(*doc->model, 1);
  first->name = L"first";
  second->name = L"second";
  tvtest::LayOutObject(*doc, first, {0, 1}, tvtest::PlanarLayout(10, 20, 20));
  tvtest::LayOutObject(*doc, second, {0}, tvtest::PlanarLayout(10, 120, 20));
  auto& parts = doc->sheet->parts;
  TKpart* keep = parts[2];
  ApplyPartSelection(doc.get(), {parts[0], keep});
  GroupSelection(*doc);
  ApplyPartSelection(doc.get(), {parts[0], keep});

  std::vector<int> hints;
  int modified = 0;
  auto* partsPanel = new CPartsListDialog(nullptr, [&](int h) { hints.push_back(h); });
  auto* objects = new CObjectListDialog(nullptr, [&](int h) { hints.push_back(h); }, [&] { ++modified; });
  SetUiRefreshReceiver([partsPanel](UiRefresh what) {
    if (what == UiRefresh::PartsList) partsPanel->RefreshList();
    if (what == UiRefresh::PartsListSelection) partsPanel->SyncSelection();
  });
  wxListBox* partsList = ListOf(*partsPanel);
  ASSERT_EQ(partsList->GetCount(), 3u);

  // Cancel first: nothing changes.
  ui->QueueResult(IDCANCEL);
  objects->SetContextItem(0);
  objects->RunCommand(kCmdDeleteObject);
  EXPECT_EQ(parts.size(), 3u);
  EXPECT_EQ(modified, 0);

  ui->QueueResult(IDOK);
  objects->SetContextItem(0);
  objects->RunCommand(kCmdDeleteObject);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(ui->messages().size(), 2u);
  ASSERT_EQ(partsList->GetCount(), 1u);
  EXPECT_EQ(partsList->GetClientData(0), keep);
  for (TKelement* e : doc->selection) EXPECT_EQ(e, keep);
  DispatchUiRefresh(UiRefresh::PartsListSelection);
  ASSERT_EQ(ListOf(*objects)->GetCount(), 1u);
  EXPECT_EQ(ListOf(*objects)->GetClientData(0), second);
  EXPECT_EQ(hints, std::vector<int>{15});
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(objects->contextObject(), nullptr);
  SetUiRefreshReceiver(nullptr);
  g_skipIrreversibleDeletionQuestion = false;
  partsPanel->Destroy();
  objects->Destroy();
}

TEST(ListPanels, MergingObjectsLeavesOneItem) {
  ScopedUiRecorder ui;
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  tvtest::AddOpenStrip(*doc->model, 1)->name = L"A";
  tvtest::AddTetrahedron(*doc->model)->name = L"B";
  std::vector<int> hints;
  int modified = 0;
  auto* objects = new CObjectListDialog(nullptr, [&](int h) { hints.push_back(h); }, [&] { ++modified; });
  ASSERT_EQ(ListOf(*objects)->GetCount(), 2u);
  objects->RunCommand(kCmdMergeObjects);
  ASSERT_EQ(ListOf(*objects)->GetCount(), 1u);
  EXPECT_EQ(ListOf(*objects)->GetString(0), wxString(L"A"));
  EXPECT_EQ(doc->model->objects[0]->faces.size(), 5u);
  EXPECT_EQ(hints, std::vector<int>{15});
  EXPECT_EQ(modified, 1);
  objects->RunCommand(kCmdMergeObjects);  // one object: nothing more
  EXPECT_EQ(modified, 1);
  objects->Destroy();
}

TEST(ListPanels, PartsRenamedOneByOneAndAllSelectedAtOnce) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  PMobject* a = tvtest::AddOpenStrip(*doc->model, 3);
  tvtest::LayOutObject(*doc, a, {0, 1, 2}, tvtest::PlanarLayout(10, 20, 20));
  // Refreshing the list sorts the sheet's parts by name: the test holds on to the parts.
  const std::vector<TKpart*> parts = doc->sheet->parts;
  parts[0]->name = L"p#";
  parts[1]->name = L"p#";
  parts[2]->name = L"z";
  std::vector<int> hints;
  auto* panel = new CPartsListDialog(nullptr, [&](int h) { hints.push_back(h); });
  // The button of the layout is there but not shown; the context menu offers its command.
  auto* button = dynamic_cast<wxButton*>(panel->FindWindow(1197));
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->IsShown());

  panel->RunCommand(kCmdRenameSelectedParts);  // nothing selected: no dialog
  EXPECT_TRUE(hints.empty());
  ApplyPartSelection(doc.get(), {parts[0], parts[1]});
  wxTEST_DIALOG(panel->RunCommand(kCmdRenameSelectedParts), AnswerName("1200", L"p#", {L"脚#"}));
  EXPECT_EQ(parts[0]->name, L"脚#");
  EXPECT_EQ(parts[1]->name, L"脚#");
  EXPECT_EQ(parts[2]->name, L"z");
  wxListBox* list = ListOf(*panel);
  std::vector<wxString> shown;
  for (unsigned i = 0; i < list->GetCount(); ++i) shown.push_back(list->GetString(i));
  EXPECT_NE(std::find(shown.begin(), shown.end(), wxString(L"脚1")), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), wxString(L"脚2")), shown.end());
  EXPECT_EQ(hints, std::vector<int>{0});

  // Mixed names propose an empty one.
  ApplyPartSelection(doc.get(), {parts[0], parts[2]});
  panel->SyncSelection();
  wxTEST_DIALOG(panel->RunCommand(kCmdRenameSelectedParts), AnswerName("1200", L"", {}, wxID_CANCEL));
  EXPECT_EQ(parts[2]->name, L"z");

  // One part through its context item.
  int zAt = -1;
  for (unsigned i = 0; i < list->GetCount(); ++i)
    if (list->GetClientData(i) == parts[2]) zAt = static_cast<int>(i);
  panel->SetContextItem(zAt);
  ASSERT_EQ(panel->contextPart(), parts[2]);
  wxTEST_DIALOG(panel->RunCommand(kCmdRename), AnswerName("1173", L"z", {L"頭"}));
  EXPECT_EQ(parts[2]->name, L"頭");
  bool listed = false;
  for (unsigned i = 0; i < list->GetCount(); ++i) listed = listed || list->GetString(i) == wxString(L"頭");
  EXPECT_TRUE(listed);
  panel->Destroy();
}

}  // namespace

// The object and parts list panels under a display: items carry their object or part, clicks
// rewrite the document, refreshes dispatched from the core reach the panels.
#include <gtest/gtest.h>
#include <wx/listbox.h>

#include "app/ListPanels.h"
#include "core/PMdoc.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

wxListBox* ListOf(wxWindow& w) {
  for (wxWindow* c : w.GetChildren())
    if (auto* l = dynamic_cast<wxListBox*>(c)) return l;
  return nullptr;
}

void Click(wxListBox* list, unsigned item) {
  list->SetSelection(item);
  wxCommandEvent e(wxEVT_LISTBOX, list->GetId());
  e.SetEventObject(list);
  e.SetInt(static_cast<int>(item));
  list->HandleWindowEvent(e);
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
  Click(list, 1);
  ASSERT_EQ(doc->selection.size(), 1u);
  EXPECT_EQ(doc->selection.front(), doc->sheet->parts[1]);
  EXPECT_EQ(hints, std::vector<int>{0});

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

  wxListBox* objectList = ListOf(*objects);
  ASSERT_NE(objectList, nullptr);
  ASSERT_EQ(objectList->GetCount(), 1u);
  EXPECT_EQ(objectList->GetString(0), wxString(L"A"));
  objectList->Deselect(0);
  wxCommandEvent e(wxEVT_LISTBOX, objectList->GetId());
  objectList->HandleWindowEvent(e);
  EXPECT_FALSE(a->shown);
  // The parts list's menu item is checked while the panel is shown.
  EXPECT_FALSE(IsPartsListShown());
  parts->Show();
  EXPECT_TRUE(IsPartsListShown());
  parts->Close();  // the close box hides it
  EXPECT_FALSE(IsPartsListShown());
  parts->Destroy();
  objects->Destroy();
}

}  // namespace

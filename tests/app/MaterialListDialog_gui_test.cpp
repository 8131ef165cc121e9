// The texture settings panel under a display: numbered unnamed materials, the first selected
// and outlined, its image state shown, and closing clears the outline.
#include <gtest/gtest.h>
#include <wx/listbox.h>

#include "app/CMaterialListDialog.h"
#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "platform/StringTable.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

TEST(MaterialListDialog, FirstMaterialOutlinedUntilClosed) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  tvtest::AddMaterial(*doc->model, L"");
  tvtest::AddTexturedMaterial(*doc->model, L"tex", 64);
  int redraws = 0;
  CMaterialListDialog::Links links;
  links.updateAllViews = [&](int) { ++redraws; };
  auto* dlg = new CMaterialListDialog(nullptr, links);
  wxListBox* list = nullptr;
  for (wxWindow* c : dlg->GetChildren())
    if (auto* l = dynamic_cast<wxListBox*>(c)) list = l;
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(list->GetString(0), wxString(LoadResString(145) + L"-1"));
  EXPECT_EQ(list->GetString(1), wxString(L"tex"));
  dlg->SelectFirst();
  EXPECT_EQ(doc->model->highlightedMaterial, doc->model->materials[0]);
  EXPECT_EQ(redraws, 1);
  dlg->Close();
  EXPECT_EQ(doc->model->highlightedMaterial, nullptr);
  EXPECT_FALSE(dlg->IsShown());
  dlg->Destroy();
}

}  // namespace

// A modal progress window keeps every other top-level window of the program (the modeless
// lists among them) from taking input while a long operation runs, and gives it back after.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include "app/CProgressWnd.h"

namespace {

TEST(ProgressWindowGui, OtherTopLevelWindowsAreDisabledWhileModal) {
  auto* list = new wxFrame(nullptr, wxID_ANY, "list");
  list->Show();
  {
    CProgressWnd progress(nullptr, L"展開図作成", true, false);
    ASSERT_TRUE(progress.BeginModal(L"展開図作成", true));
    EXPECT_FALSE(list->IsEnabled());
    ASSERT_NE(progress.window(), nullptr);
    EXPECT_TRUE(progress.window()->IsEnabled());
    progress.PumpMessages(true);
    EXPECT_FALSE(list->IsEnabled());
  }
  EXPECT_TRUE(list->IsEnabled());
  list->Destroy();
}

}  // namespace

/*
 * Checks that the string table's ids ascend without repeats, that LoadResString returns each
 * entry's text, and that an id outside the table yields an empty string.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/StringTable.h"

TEST(StringTable, SortedUniqueAndLookedUp) {
  std::set<unsigned> seen;
  unsigned last = 0;
  for (auto* e = StringTableBegin(); e != StringTableEnd(); ++e) {
    EXPECT_TRUE(seen.insert(e->id).second) << "duplicate id " << e->id;
    EXPECT_GE(e->id, last) << "table not sorted at id " << e->id;
    last = e->id;
    ASSERT_NE(e->japanese, nullptr);
    EXPECT_EQ(LoadResString(e->id), std::wstring(e->japanese));
  }
  EXPECT_EQ(LoadResString(113), L"モデルデータを読み込めませんでした");
  EXPECT_TRUE(LoadResString(0xFFFFFFu).empty());
}

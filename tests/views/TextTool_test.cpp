/*
 * Tests the text tool in PatternViewCore. A left click and release call the host's editText with
 * the text under the point, or with nullptr when there is none, and with the screen x. The click
 * clears the selection first.
 */
#include <gtest/gtest.h>

#include "PatternViewFixture.h"
#include "core/Selection.h"
#include "core/pattern/TKelement.h"

namespace {

TEST(TextTool, ClickEditsTheTextUnderThePointOrMakesOne) {
  viewtest::PatternViewDoc v;
  v.AddSquare(100, 100, 20);
  auto* text = new TKstring();
  text->lines = {L"label"};
  text->x = 20;
  text->y = 20;
  text->width = 30;
  text->height = 8;
  v.doc->sheet->texts.push_back(text);
  v.Classify();
  g_patternTool = 5;
  std::vector<std::pair<TKstring*, int>> calls;
  PatternViewCore::Host host;
  host.editText = [&](TKstring* t, int x, int) { calls.push_back({t, x}); };
  v.core.SetHost(host);

  struct Case {
    double px, py;
    TKstring* expected;
  } cases[] = {{30, 24, text}, {70, 70, nullptr}};
  for (const Case& c : cases) {
    MouseFlags f;
    f.left = true;
    // Sx and Sy turn pattern millimetres into screen pixels for the fixture's view.
    const int x = viewtest::PatternViewDoc::Sx(c.px), y = viewtest::PatternViewDoc::Sy(c.py);
    v.core.OnLButtonDown(f, x, y);
    f.left = false;
    v.core.OnLButtonUp(f, x, y);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().first, c.expected);
    EXPECT_EQ(calls.back().second, x);
    EXPECT_TRUE(v.doc->selection.empty()) << "the click clears the selection first";
  }
  // Each click calls editText exactly once.
  EXPECT_EQ(calls.size(), 2u);
}

}  // namespace

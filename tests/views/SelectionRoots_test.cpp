/*
 * Tests SelectedWithoutSelectedAncestor, which drops every element that has a selected group above
 * it at any depth and keeps the rest in their order. Join links a child and its group both ways.
 * The test groups live on the stack and are unlinked before their destructors run.
 */
#include "views/SelectionRoots.h"

#include <gtest/gtest.h>

#include "core/pattern/TKelement.h"

namespace {

void Join(TKgroup& g, TKelement& e) {
  g.children.push_back(&e);
  e.parent = &g;
}

TEST(SelectionRoots, MembersOfSelectedGroupsAreLeftOutAtAnyDepth) {
  TKstring a, b, c, d;
  TKgroup inner, outer;
  Join(inner, a);
  Join(inner, b);
  Join(outer, inner);
  Join(outer, c);
  struct Case {
    SelectionList selection;
    std::vector<TKelement*> expected;
  } cases[] = {
      {{&a, &b}, {&a, &b}},                    // no group selected
      {{&a, &inner, &d}, {&inner, &d}},        // member and its group: the group once
      {{&a, &outer}, {&outer}},                // grand-parent selected
      {{&inner, &outer, &c}, {&outer}},
      {{&d}, {&d}},
      {{}, {}},
  };
  for (const Case& k : cases) EXPECT_EQ(SelectedWithoutSelectedAncestor(k.selection), k.expected);
  // Unlink before the destructors run.
  a.parent = b.parent = c.parent = inner.parent = nullptr;
  inner.children.clear();
  outer.children.clear();
}

// g1 and g2 are each other's parent. The ancestor walk must still stop, and a is kept because none
// of its ancestors is selected.
TEST(SelectionRoots, ParentLoopEnds) {
  TKgroup g1, g2;
  TKstring a;
  g1.parent = &g2;
  g2.parent = &g1;
  a.parent = &g1;
  EXPECT_EQ(SelectedWithoutSelectedAncestor(SelectionList{&a}), std::vector<TKelement*>{&a});
  a.parent = g1.parent = g2.parent = nullptr;
}

}  // namespace

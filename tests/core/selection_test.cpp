// The selection list with its membership index, and the helpers the views select through.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Undo.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"

namespace {

// Elements owned by the test, never put on a sheet.
struct Texts {
  explicit Texts(int n) {
    for (int i = 0; i < n; ++i) owned.push_back(std::make_unique<TKstring>());
  }
  TKelement* operator[](int i) const { return owned[i].get(); }
  std::vector<std::unique_ptr<TKstring>> owned;
};

// Random pushes (repeats included), removals, single erasures and clears, checked against a
// plain list after every step: order, size, and membership and counts for every element.
TEST(SelectionList, FollowsAPlainListThroughRandomEdits) {
  Texts e(8);
  SelectionList list;
  std::list<TKelement*> model;
  std::mt19937 rng(12345);
  for (int step = 0; step < 3000; ++step) {
    TKelement* x = e[static_cast<int>(rng() % 8)];
    switch (rng() % 10) {
      case 0: case 1: case 2: case 3: case 4:
        list.push_back(x);
        model.push_back(x);
        break;
      case 5: case 6:
        list.remove(x);
        model.remove(x);
        break;
      case 7: case 8:
        if (!model.empty()) {
          const size_t at = rng() % model.size();
          auto li = std::next(list.begin(), static_cast<long>(at));
          auto mi = std::next(model.begin(), static_cast<long>(at));
          auto lnext = list.erase(li);
          auto mnext = model.erase(mi);
          EXPECT_EQ(lnext == list.end(), mnext == model.end());
        }
        break;
      default:
        if (rng() % 20 == 0) {
          list.clear();
          model.clear();
        }
    }
    ASSERT_EQ(list, model) << "step " << step;
    for (int i = 0; i < 8; ++i) {
      const auto n = static_cast<size_t>(std::count(model.begin(), model.end(), e[i]));
      ASSERT_EQ(list.count(e[i]), n) << "step " << step;
      ASSERT_EQ(list.contains(e[i]), n > 0) << "step " << step;
    }
  }
}

TEST(SelectionList, CopiesAndAssignmentsKeepTheirOwnIndex) {
  Texts e(3);
  SelectionList a{e[0], e[1], e[0]};
  SelectionList b = a;
  b.remove(e[0]);
  EXPECT_EQ(a, (std::list<TKelement*>{e[0], e[1], e[0]}));
  EXPECT_EQ(b, (std::list<TKelement*>{e[1]}));
  a = std::list<TKelement*>{e[2]};
  EXPECT_FALSE(a.contains(e[0]));
  EXPECT_TRUE(a.contains(e[2]));
  b = a;
  b.remove(e[2]);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(a.size(), 1u);
  // Given its own entries, a list keeps them (and their index).
  SelectionList c{e[0], e[1], e[0]};
  const SelectionList& same = c;
  c = same;
  c = c.items();
  EXPECT_EQ(c, (std::list<TKelement*>{e[0], e[1], e[0]}));
  EXPECT_EQ(c.count(e[0]), 2u);
  c.remove(e[0]);
  EXPECT_EQ(c, (std::list<TKelement*>{e[1]}));
}

class Selecting : public ::testing::Test {
 protected:
  Texts e{4};
  SelectionList list;
  ScopedUiRecorder ui;
};

TEST_F(Selecting, SelectOnlyClearsTheOthersAndNotifiesOnceWhenAsked) {
  AddToSelection(list, e[0], false);
  AddToSelection(list, e[1], false);
  SelectOnly(list, e[2], true);
  EXPECT_EQ(list, (std::list<TKelement*>{e[2]}));
  EXPECT_FALSE(e[0]->selected);
  EXPECT_FALSE(e[1]->selected);
  EXPECT_TRUE(e[2]->selected);
  EXPECT_EQ(ui->refreshes(), std::vector<UiRefresh>{UiRefresh::PartsListSelection});

  // An already selected element stays the only one, once; without notify nothing is sent.
  SelectOnly(list, e[2], false);
  EXPECT_EQ(list, (std::list<TKelement*>{e[2]}));
  EXPECT_TRUE(e[2]->selected);
  EXPECT_EQ(ui->refreshes().size(), 1u);

  SelectOnly(list, nullptr, false);
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(e[2]->selected);
}

TEST_F(Selecting, RemoveFromSelectionTakesEveryEntryAndTheFlag) {
  AddToSelection(list, e[0], false);
  list.push_back(e[1]);
  list.push_back(e[0]);  // a repeated entry made outside AddToSelection
  e[1]->selected = true;
  RemoveFromSelection(list, e[0], false);
  EXPECT_EQ(list, (std::list<TKelement*>{e[1]}));
  EXPECT_FALSE(e[0]->selected);
  EXPECT_TRUE(ui->refreshes().empty());
  // An element not listed still loses its flag; notify follows the parts list.
  e[3]->selected = true;
  RemoveFromSelection(list, e[3], true);
  EXPECT_FALSE(e[3]->selected);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(ui->refreshes(), std::vector<UiRefresh>{UiRefresh::PartsListSelection});
  RemoveFromSelection(list, nullptr, false);
  EXPECT_EQ(list.size(), 1u);
}

TEST(Selection, GetRootElementFollowsParentGroups) {
  TKgroup outer, inner;
  TKstring text, loose;
  text.parent = &inner;
  inner.parent = &outer;
  EXPECT_EQ(GetRootElement(&text), &outer);
  EXPECT_EQ(GetRootElement(&inner), &outer);
  EXPECT_EQ(GetRootElement(&outer), &outer);
  EXPECT_EQ(GetRootElement(&loose), &loose);
  EXPECT_EQ(GetRootElement(nullptr), nullptr);
  // A loop of parent links (a damaged file) ends instead of hanging.
  outer.parent = &inner;
  TKelement* root = GetRootElement(&text);
  EXPECT_TRUE(root == &inner || root == &outer);
  outer.parent = nullptr;
  inner.parent = nullptr;
  text.parent = nullptr;
}

// Snapshot copies carry the selected flag of their sources but are never listed: deleting them
// (trimming and clearing the undo list) leaves the live selection as it was.
TEST(Selection, DeletingSnapshotsLeavesTheLiveSelection) {
  auto doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  PMobject* strip = tvtest::AddOpenStrip(*doc->model, 3);
  tvtest::LayOutObject(*doc, strip, {0, 1, 2});
  for (TKpart* p : doc->sheet->parts) AddToSelection(doc->selection, p, false);
  const std::list<TKelement*> before = doc->selection.items();
  for (int i = 0; i < 55; ++i) doc->PushLayoutUndo(0);
  doc->ClearLayoutUndo();
  EXPECT_EQ(doc->selection, before);
  for (TKpart* p : doc->sheet->parts) EXPECT_TRUE(p->selected);
}

}  // namespace

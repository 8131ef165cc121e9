// The object, parts and material lists without windows: which items they show and select,
// what clicks and the buttons do to the document, the rename proposal, deleting an object
// whose parts are selected (grouped or not) without leaving a pointer to a deleted part,
// renaming objects and parts, the name length limit, merging objects and the context menus.

#include <gtest/gtest.h>

#include "app/ListLogic.h"
#include "core/PMdoc.h"
#include "core/PostLoad.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "platform/StringTable.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"

namespace {

// Each test gets a fresh installed document with two open strips, a and b; Unfold lays a out as
// two parts and b as one, so the sheet holds three parts.
struct ListLogicTest : ::testing::Test {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};
  PMobject* a = tvtest::AddOpenStrip(*doc->model, 2);
  PMobject* b = tvtest::AddOpenStrip(*doc->model, 1);
  ListLogicTest() {
    a->name = L"A";
    b->name = L"B";
  }
  void Unfold() {
    tvtest::LayOutObject(*doc, a, {0, 1}, tvtest::PlanarLayout(10, 20, 20));
    tvtest::LayOutObject(*doc, b, {0}, tvtest::PlanarLayout(10, 120, 20));
    doc->sheet->UpdateBounds(true);
  }
  // Appends "*" to each selected item, so one vector compare checks both text and selection; for
  // example A selected and B not gives {L"A*", L"B"}.
  std::vector<std::wstring> Texts(const auto& items) {
    std::vector<std::wstring> t;
    for (const auto& i : items) t.push_back(i.text + (i.selected ? L"*" : L""));
    return t;
  }
};

TEST_F(ListLogicTest, ObjectListEditsTheFirstFlagBeforeUnfoldingAndTheSecondAfter) {
  b->visible = false;
  // Before unfolding, b with visible cleared is still listed, but unmarked; after Unfold it drops
  // out of the list.
  EXPECT_EQ(Texts(ObjectListItems(doc.get())), (std::vector<std::wstring>{L"A*", L"B"}));
  Unfold();
  EXPECT_EQ(Texts(ObjectListItems(doc.get())), std::vector<std::wstring>{L"A*"});
  // "全て解除" with the one listed object: nothing selected and the object hidden.
  SetAllObjectsShown(doc.get(), false);
  EXPECT_EQ(Texts(ObjectListItems(doc.get())), std::vector<std::wstring>{L"A"});
  // Clearing every object touches only shown; visible keeps its value.
  EXPECT_FALSE(a->shown);
  EXPECT_TRUE(a->visible);
  // Applying a selection of {a} sets shown on a and clears it on b.
  ApplyObjectSelection(doc.get(), {a});
  EXPECT_TRUE(a->shown);
  EXPECT_FALSE(b->shown);
}

TEST_F(ListLogicTest, PartsListClicksAndButtonsRewriteTheSelectionList) {
  Unfold();
  auto items = PartsListItems(doc.get());
  ASSERT_EQ(items.size(), 3u);
  // The selection list keeps the order given, so items[2] comes first even though it is later in
  // the parts list.
  ApplyPartSelection(doc.get(), {items[2].data, items[0].data});
  EXPECT_EQ(doc->selection.size(), 2u);
  EXPECT_EQ(doc->selection.front(), items[2].data);
  EXPECT_TRUE(items[0].data->selected);
  EXPECT_FALSE(items[1].data->selected);
  SetAllPartsSelected(doc.get(), true);
  EXPECT_EQ(doc->selection.size(), 3u);
  SetAllPartsSelected(doc.get(), false);
  EXPECT_TRUE(doc->selection.empty());
  for (const auto& i : PartsListItems(doc.get())) EXPECT_FALSE(i.selected);
}

TEST_F(ListLogicTest, RenameProposalIsTheCommonNameOrEmpty) {
  Unfold();
  auto& parts = doc->sheet->parts;
  struct Case {
    std::vector<std::wstring> names;
    std::vector<bool> selected;
    bool any;
    std::wstring proposal;
  };
  // Each row holds the three part names, which parts are selected, whether any is selected, and
  // the expected proposal; mixed names among the selected give an empty proposal.
  const Case cases[] = {
      {{L"x", L"x", L"y"}, {true, true, true}, true, L""},
      {{L"p#", L"p#", L"y"}, {true, true, false}, true, L"p#"},
      {{L"x", L"y", L"z"}, {false, false, false}, false, L""},
      {{L"x", L"y", L"z"}, {false, true, false}, true, L"y"},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < 3; ++i) {
      parts[i]->name = c.names[i];
      parts[i]->selected = c.selected[i];
    }
    // The proposal starts non-empty, so the row with nothing selected also checks that the
    // function clears it.
    std::wstring proposal = L"stale";
    EXPECT_EQ(ProposeSelectedPartsName(doc.get(), proposal), c.any);
    EXPECT_EQ(proposal, c.proposal);
  }
  // Only parts[1] is still selected from the last row, so only it takes the new name.
  RenameSelectedParts(doc.get(), L"腕#");
  EXPECT_EQ(parts[1]->name, L"腕#");
  EXPECT_EQ(parts[0]->name, L"x");
}

TEST_F(ListLogicTest, UnnamedMaterialsAreNumberedInModelOrder) {
  tvtest::AddMaterial(*doc->model, L"");
  tvtest::AddMaterial(*doc->model, L"紙");
  tvtest::AddMaterial(*doc->model, L"");
  const std::wstring p = LoadResString(145);
  // Only unnamed materials are counted: the third material is "-2", because the named one in
  // between takes no number.
  EXPECT_EQ(Texts(MaterialListItems(doc.get())), (std::vector<std::wstring>{p + L"-1", L"紙", p + L"-2"}));
}

TEST_F(ListLogicTest, DeletingAnObjectTakesItsSelectedPartsOutOfTheSelectionGroupedOrNot) {
  // Each round builds its own document, so the grouped round does not see the ungrouped round's
  // deletion.
  for (bool grouped : {false, true}) {
    SCOPED_TRACE(grouped);
    std::unique_ptr<PMdoc> d = tvtest::MakeDocument();
    tvtest::InstalledDocument again(d.get());
    PMobject* first = tvtest::AddOpenStrip(*d->model, 2);
    PMobject* second = tvtest::AddOpenStrip(*d->model, 1);
    tvtest::LayOutObject(*d, first, {0, 1}, tvtest::PlanarLayout(10, 20, 20));
    tvtest::LayOutObject(*d, second, {0}, tvtest::PlanarLayout(10, 120, 20));
    auto& parts = d->sheet->parts;
    // parts[2] is second's only part; it is the one that must survive the deletion of first.
    TKpart* keep = parts[2];
    ApplyPartSelection(d.get(), {parts[0], keep});
    if (grouped) {
      GroupSelection(*d);
      // The selection is applied again after grouping, so both rounds start from the same two
      // selected parts.
      ApplyPartSelection(d.get(), {parts[0], keep});
    }
    bool asked = false;
    // The callback is the confirmation: it records that it ran and agrees.
    ASSERT_TRUE(DeleteObjectFromDocument(d.get(), first, [&] { return asked = true; }));
    EXPECT_TRUE(asked);
    ASSERT_EQ(d->sheet->parts.size(), 1u);
    EXPECT_EQ(d->sheet->parts[0], keep);
    // Under the address sanitizer, any deleted part still listed would be a use after free here.
    for (TKelement* e : d->selection) EXPECT_EQ(e, keep);
    for (TKelement* e : d->selection) EXPECT_TRUE(e->selected);
    EXPECT_EQ(d->model->objects.size(), 1u);
    EXPECT_EQ(keep->parent, nullptr);  // a group of one is dissolved
    // Bounds are recomputed over the one remaining part, so the sheet must no longer reach a
    // deleted one.
    d->sheet->UpdateBounds(true);
  }
}

TEST_F(ListLogicTest, DeclinedDeletionChangesNothing) {
  Unfold();
  // A declined confirmation returns false and leaves parts and objects as they were.
  EXPECT_FALSE(DeleteObjectFromDocument(doc.get(), a, [] { return false; }));
  EXPECT_EQ(doc->sheet->parts.size(), 3u);
  EXPECT_EQ(doc->model->objects.size(), 2u);
  std::unique_ptr<PMdoc> other = tvtest::MakeDocument();
  PMobject* stranger = tvtest::AddOpenStrip(*other->model, 1);
  // An object of another document is refused before any question is asked, so a null callback is
  // never called.
  EXPECT_FALSE(DeleteObjectFromDocument(doc.get(), stranger, nullptr));
}

TEST_F(ListLogicTest, RenamingAnObjectRefusesAnotherObjectsName) {
  std::unique_ptr<PMdoc> other = tvtest::MakeDocument();
  PMobject* stranger = tvtest::AddOpenStrip(*other->model, 1);
  stranger->name = L"S";
  struct Case {
    PMobject* object;
    std::wstring name;
    RenameResult result;
    std::wstring aAfter, bAfter;
  };
  // Rows run in order and each starts from the names the row before left; for example, after a
  // becomes "b", renaming b to "b" is a Duplicate, and the empty name is accepted.
  const Case cases[] = {
      {a, L"A", RenameResult::Unchanged, L"A", L"B"},
      {a, L"B", RenameResult::Duplicate, L"A", L"B"},
      {a, L"b", RenameResult::Renamed, L"b", L"B"},  // names compare exactly
      {b, L"b", RenameResult::Duplicate, L"b", L"B"},
      {b, L"", RenameResult::Renamed, L"b", L""},
      {stranger, L"X", RenameResult::Unchanged, L"b", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RenameObject(doc.get(), c.object, c.name), c.result);
    EXPECT_EQ(a->name, c.aAfter);
    EXPECT_EQ(b->name, c.bAfter);
  }
  // A stranger object reports Unchanged and keeps its own name.
  EXPECT_EQ(stranger->name, L"S");
}

TEST_F(ListLogicTest, RenamingAPartOnlyTouchesPartsOfTheSheet) {
  Unfold();
  TKpart* p = doc->sheet->parts[0];
  const std::wstring before = p->name;
  // Giving a part its own name again reports no change.
  EXPECT_FALSE(RenamePart(doc.get(), p, before));
  EXPECT_TRUE(RenamePart(doc.get(), p, L"翼#"));
  EXPECT_EQ(p->name, L"翼#");
  EXPECT_EQ(PartsListItems(doc.get())[0].text.find(L'#'), std::wstring::npos);  // numbered when shown
  TKpart loose(nullptr, a);
  // A part that is not on the sheet, and a null document, are both refused.
  EXPECT_FALSE(RenamePart(doc.get(), &loose, L"x"));
  EXPECT_FALSE(RenamePart(nullptr, p, L"x"));
}

TEST(ListLogicNames, AtMost32CharactersAndTheMessageSaysSo) {
  const struct {
    std::wstring name;
    bool fits;
  } cases[] = {
      {L"", true},
      {std::wstring(32, L'a'), true},
      {std::wstring(33, L'a'), false},
      {std::wstring(32, L'あ'), true},  // characters, not bytes
      {std::wstring(33, L'あ'), false},
  };
  // The limit counts wchar_t elements, so 32 "あ" fit as 32 "a" do; a failure prints the length.
  for (const auto& c : cases) EXPECT_EQ(ObjectNameFits(c.name), c.fits) << c.name.size();
  EXPECT_EQ(NameTooLongMessage(), L"32 文字以内で入力してください。");
}

TEST(ListLogicMerge, ObjectsMergeIntoTheFirstAndTouchingEdgesAreWelded) {
  ScopedUiRecorder ui;
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  EXPECT_FALSE(CanMergeObjects(doc.get()));  // no object
  // left is added first, so it is the object the merge keeps, with its name.
  PMobject* left = tvtest::AddMeshObject(*doc->model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, L"left");
  EXPECT_FALSE(CanMergeObjects(doc.get()));  // one object
  EXPECT_FALSE(MergeDocumentObjects(doc.get()));
  tvtest::AddMeshObject(*doc->model, {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 3}}, L"right");
  ASSERT_TRUE(CanMergeObjects(doc.get()));
  const size_t undo = doc->modelUndo.size();
  ASSERT_TRUE(MergeDocumentObjects(doc.get()));
  ASSERT_EQ(doc->model->objects.size(), 1u);
  EXPECT_EQ(doc->model->objects[0], left);
  EXPECT_EQ(left->name, L"left");
  EXPECT_EQ(left->faces.size(), 2u);
  // The two squares touch along x = 1: that edge is one edge now, with its vertices shared.
  EXPECT_EQ(left->edges.size(), 7u);
  // 4 + 4 corners, less the 2 on x = 1, leaves 6 vertices; likewise 4 + 4 edges less the shared
  // one gives the 7 above.
  EXPECT_EQ(left->vertices.size(), 6u);
  // The whole merge takes one undo step.
  EXPECT_EQ(doc->modelUndo.size(), undo + 1);
  ASSERT_EQ(ui->messages().size(), 1u);  // the weld reports its count
  EXPECT_NE(ui->messages()[0].text.find(L'1'), std::wstring::npos);
}

TEST_F(ListLogicTest, MergingIsRefusedWhileAPatternPointsIntoTheObjects) {
  Unfold();
  // Once parts point at the objects, merging is refused and both objects stay.
  EXPECT_FALSE(CanMergeObjects(doc.get()));
  EXPECT_FALSE(MergeDocumentObjects(doc.get()));
  EXPECT_EQ(doc->model->objects.size(), 2u);
  EXPECT_EQ(doc->sheet->parts.back()->sourceObject, b);
}

TEST(ListLogicDelete, TheIrreversibleQuestionStopsOnceItsBoxIsTicked) {
  ScopedUiRecorder ui;
  // The flag is global and outlives tests, so it is set here and reset at the end.
  g_skipIrreversibleDeletionQuestion = false;
  ui->QueueResult(IDCANCEL);  // declined, box clear: asked again next time
  ui->QueueResult(IDCANCEL);  // declined with the box ticked: never asked again
  ui->QueueChecked(false);
  ui->QueueChecked(true);
  // Queued results and check states are taken in call order: cancel with the box clear leaves the
  // flag; cancel with it ticked sets the flag even though the answer was no.
  EXPECT_FALSE(ConfirmIrreversibleDeletion());
  EXPECT_FALSE(g_skipIrreversibleDeletionQuestion);
  EXPECT_FALSE(ConfirmIrreversibleDeletion());
  EXPECT_TRUE(g_skipIrreversibleDeletionQuestion);
  // With the flag set, no message is shown and the deletion is allowed, so only two messages were
  // recorded.
  EXPECT_TRUE(ConfirmIrreversibleDeletion());
  ASSERT_EQ(ui->messages().size(), 2u);
  EXPECT_EQ(ui->messages()[0].text, LoadResString(367));
  EXPECT_TRUE(ui->messages()[0].withCheckBox);
  EXPECT_EQ(ui->messages()[0].type & MB_TYPEMASK, unsigned(MB_OKCANCEL));
  g_skipIrreversibleDeletionQuestion = false;
}

TEST_F(ListLogicTest, ContextMenusOfferWhatTheContextAllows) {
  // Reduces a menu to (command, enabled) pairs, so whole menus compare in one step.
  auto enabled = [](const std::vector<ContextCommand>& menu) {
    std::vector<std::pair<unsigned, bool>> e;
    for (const auto& c : menu) e.emplace_back(c.command, c.enabled);
    return e;
  };
  using E = std::vector<std::pair<unsigned, bool>>;
  EXPECT_EQ(enabled(ObjectListContextMenu(doc.get(), a)),
            (E{{kCmdRename, true}, {kCmdDeleteObject, true}, {kCmdMergeObjects, true}}));
  // Without an object, rename and delete are greyed, while merge follows only the document.
  EXPECT_EQ(enabled(ObjectListContextMenu(doc.get(), nullptr)),
            (E{{kCmdRename, false}, {kCmdDeleteObject, false}, {kCmdMergeObjects, true}}));
  Unfold();
  // After Unfold, merge is greyed, as the merge test above requires.
  EXPECT_EQ(enabled(ObjectListContextMenu(doc.get(), a)),
            (E{{kCmdRename, true}, {kCmdDeleteObject, true}, {kCmdMergeObjects, false}}));
  TKpart* p = doc->sheet->parts[1];
  // With a part but nothing selected, renaming the selected parts is greyed; with a selection and
  // no part, it is the other way round.
  EXPECT_EQ(enabled(PartsListContextMenu(doc.get(), p)), (E{{kCmdRename, true}, {kCmdRenameSelectedParts, false}}));
  ApplyPartSelection(doc.get(), {p});
  EXPECT_EQ(enabled(PartsListContextMenu(doc.get(), nullptr)), (E{{kCmdRename, false}, {kCmdRenameSelectedParts, true}}));
  // A null document greys every command.
  EXPECT_EQ(enabled(PartsListContextMenu(nullptr, p)), (E{{kCmdRename, false}, {kCmdRenameSelectedParts, false}}));
}

}  // namespace

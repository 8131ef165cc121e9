/*
 * Drives PMdoc's two undo histories through their public lists and calls. PushLayoutUndo and
 * PushModelUndo append a snapshot of the current state, so the newest undo entry is the present.
 * Undo restores the entry before it and moves the newest onto the redo list, Redo moves it back,
 * and a new push empties redo. A layout restore brings back part positions, corner flaps, edge
 * colours, selection, groups and the sheet scale, and replaces the part objects, so the LayoutUndo
 * fixture reaches parts through the faces each time. While a sheet exists, Undo works on the
 * layout history only; ScopedUiRecorder captures the refreshes a restore asks for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Undo.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"
#include "support/PatternBuilder.h"
#include "support/PatternChecker.h"
#include "support/UiRecorder.h"

namespace {

// A strip of three squares laid out as two parts: faces 0 and 1 joined by a fold, face 2 alone.
class LayoutUndo : public ::testing::Test {
 protected:
  // Builds a three-square strip, finishes the model and lays it out, with {0, 0, 1} giving the two
  // parts the class comment describes.
  void SetUp() override {
    strip = tvtest::AddOpenStrip(*doc->model, 3);
    tvtest::FinishModel(*doc->model);
    tvtest::LayOutObject(*doc, strip, {0, 0, 1});
  }
  // Parts are replaced by every restore; the faces lead to the current ones.
  TKpart* FoldedPart() const { return strip->faces[0]->part; }
  TKpart* SinglePart() const { return strip->faces[2]->part; }
  // Halfedges belong to the model and outlive restores, so a pointer to one stays valid across
  // Undo and Redo, as the flap test relies on.
  PMhalfedge* Corner() const { return strip->faces[0]->corners[0]; }

  // Declared before installed, which is built from doc.get(): members are initialised in
  // declaration order.
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};
  ScopedUiRecorder ui;
  // Set in SetUp once the strip has been added.
  PMobject* strip = nullptr;
};

TEST_F(LayoutUndo, OneEntryIsTheCurrentStateAndUndoDoesNothing) {
  // A single entry is the current state, so there is nothing earlier to go back to.
  doc->PushLayoutUndo(0);
  TKpart* before = FoldedPart();
  doc->Undo();
  EXPECT_EQ(FoldedPart(), before);
  EXPECT_EQ(doc->layoutUndo.size(), 1u);
  EXPECT_TRUE(doc->layoutRedo.empty());
}

TEST_F(LayoutUndo, UndoAndRedoMovePartsAndCornersBetweenStates) {
  const double x0 = FoldedPart()->x;
  const double cornerX0 = Corner()->pos2d.x;
  doc->PushLayoutUndo(0);  // A
  FoldedPart()->Move(10.0, 0.0);
  Corner()->pos2d.x += 5.0;
  doc->PushLayoutUndo(0);  // B
  // Kept to check that Undo moves this same snapshot onto the redo list, not a copy of it.
  LayoutSnapshot* b = doc->layoutUndo.back();

  doc->Undo();
  EXPECT_DOUBLE_EQ(FoldedPart()->x, x0);
  EXPECT_DOUBLE_EQ(Corner()->pos2d.x, cornerX0);
  ASSERT_EQ(doc->layoutRedo.size(), 1u);
  EXPECT_EQ(doc->layoutRedo.back(), b);
  // The restored sheet must be internally consistent, not only hold the right positions.
  EXPECT_TRUE(tvtest::CheckPattern(*doc->sheet));

  doc->Redo();
  EXPECT_DOUBLE_EQ(FoldedPart()->x, x0 + 10.0);
  EXPECT_DOUBLE_EQ(Corner()->pos2d.x, cornerX0 + 5.0);
  EXPECT_EQ(doc->layoutUndo.back(), b);
  EXPECT_TRUE(doc->layoutRedo.empty());
  EXPECT_TRUE(tvtest::CheckPattern(*doc->sheet));
}

// Flap edits and edge colours live on the model's corners; undo and redo bring them back.
TEST_F(LayoutUndo, UndoAndRedoRestoreFlapsAndEdgeColours) {
  PMhalfedge* c = Corner();
  const double width0 = c->flap.width;
  const bool present0 = c->flap.present;
  doc->PushLayoutUndo(0);  // A
  c->flap.width = width0 + 7.0;
  c->flap.present = !present0;
  c->flap.angleA = 0.25;
  c->edgeColor[1] = 0.5f;
  doc->PushLayoutUndo(0);  // B

  doc->Undo();
  EXPECT_DOUBLE_EQ(c->flap.width, width0);
  EXPECT_EQ(c->flap.present, present0);
  EXPECT_NE(c->flap.angleA, 0.25);
  EXPECT_NE(c->edgeColor[1], 0.5f);
  // The flap's owner link still points back to its own corner after the restore.
  EXPECT_EQ(c->flap.owner, c);

  doc->Redo();
  EXPECT_DOUBLE_EQ(c->flap.width, width0 + 7.0);
  EXPECT_EQ(c->flap.present, !present0);
  EXPECT_DOUBLE_EQ(c->flap.angleA, 0.25);
  EXPECT_EQ(c->edgeColor[1], 0.5f);
}

TEST_F(LayoutUndo, PushAfterUndoDropsTheRedoList) {
  doc->PushLayoutUndo(0);
  FoldedPart()->Move(1.0, 0.0);
  doc->PushLayoutUndo(0);
  doc->Undo();
  ASSERT_EQ(doc->layoutRedo.size(), 1u);
  FoldedPart()->Move(0.0, 1.0);
  // Pushing this third state after the Undo discards B from redo, leaving the first state and this
  // one.
  doc->PushLayoutUndo(0);
  EXPECT_TRUE(doc->layoutRedo.empty());
  EXPECT_EQ(doc->layoutUndo.size(), 2u);
}

TEST_F(LayoutUndo, TheFiftyFirstPushDropsTheOldest) {
  const double x0 = FoldedPart()->x;
  // The pushes record x0 + 0 up to x0 + 50; the 51st drops the oldest, so the list starts at x0 +
  // 1.
  for (int i = 0; i < 51; ++i) {
    FoldedPart()->x = x0 + i;
    doc->PushLayoutUndo(0);
  }
  ASSERT_EQ(doc->layoutUndo.size(), static_cast<size_t>(g_maxUndoDepth));
  // The first snapshot (x0) is gone; the oldest kept one is the second push.
  EXPECT_DOUBLE_EQ(doc->layoutUndo.front()->sheet->parts[0]->x, x0 + 1.0);
  EXPECT_DOUBLE_EQ(doc->layoutUndo.back()->sheet->parts[0]->x, x0 + 50.0);
}

TEST_F(LayoutUndo, SelectionOfTheRestoredStateComesBack) {
  // The text goes straight into the sheet, so the saved selection holds a part and a text.
  auto* text = new TKstring();
  doc->sheet->texts.push_back(text);
  AddToSelection(doc->selection, FoldedPart(), false);
  AddToSelection(doc->selection, text, false);
  doc->PushLayoutUndo(0);
  ClearSelection(doc->selection, false);
  AddToSelection(doc->selection, SinglePart(), false);
  doc->PushLayoutUndo(0);
  // Only the refreshes caused by Undo stay recorded.
  ui->Clear();

  doc->Undo();
  ASSERT_EQ(doc->selection.size(), 2u);
  EXPECT_EQ(doc->selection.front(), FoldedPart());
  // Compared with the sheet's current text, since the selection must point at the objects of the
  // restored state.
  EXPECT_EQ(doc->selection.back(), doc->sheet->texts[0]);
  EXPECT_TRUE(FoldedPart()->selected);
  EXPECT_FALSE(SinglePart()->selected);
  const auto& r = ui->refreshes();
  // A layout undo must ask for the parts list to be refreshed.
  EXPECT_NE(std::find(r.begin(), r.end(), UiRefresh::PartsList), r.end());
}

TEST_F(LayoutUndo, UndoWithASheetLeavesTheModelHistoryAlone) {
  // Two entries in each history; with a sheet present, Undo acts on the layout history only.
  doc->PushModelUndo();
  doc->PushModelUndo();
  doc->PushLayoutUndo(0);
  doc->PushLayoutUndo(0);
  doc->Undo();
  EXPECT_EQ(doc->modelUndo.size(), 2u);
  EXPECT_TRUE(doc->modelRedo.empty());
  EXPECT_EQ(doc->layoutRedo.size(), 1u);
}

TEST_F(LayoutUndo, ClearingTheLayoutHistoryEmptiesRedoToo) {
  doc->PushLayoutUndo(0);
  doc->PushLayoutUndo(0);
  doc->Undo();
  ASSERT_EQ(doc->layoutRedo.size(), 1u);
  doc->ClearLayoutUndo();
  EXPECT_TRUE(doc->layoutUndo.empty());
  EXPECT_TRUE(doc->layoutRedo.empty());
  // Redo with both lists empty changes nothing and leaves the pattern valid.
  doc->Redo();  // nothing left to restore
  EXPECT_TRUE(tvtest::CheckPattern(*doc->sheet));
}

TEST_F(LayoutUndo, UndoTakesTheSheetScaleRedoDoesNot) {
  doc->sheet->scale = 2.0;
  doc->PushLayoutUndo(0);
  doc->sheet->scale = 3.0;
  doc->patternScale = 3.0;
  doc->PushLayoutUndo(0);
  doc->Undo();
  EXPECT_DOUBLE_EQ(doc->sheet->scale, 2.0);
  // Undo restores patternScale along with the sheet scale; Redo puts back only the sheet scale, so
  // patternScale stays 2.
  EXPECT_DOUBLE_EQ(doc->patternScale, 2.0);
  doc->Redo();
  EXPECT_DOUBLE_EQ(doc->sheet->scale, 3.0);
  EXPECT_DOUBLE_EQ(doc->patternScale, 2.0);
}

// The outer group comes first in the list and holds the inner group, so linking members in the
// same pass as copying would follow the inner group's stale clone link.
TEST_F(LayoutUndo, NestedGroupsAreRestoredWhateverTheirListOrder) {
  auto* text = new TKstring();
  doc->sheet->texts.push_back(text);
  auto* outer = new TKgroup();
  auto* inner = new TKgroup();
  doc->sheet->groups = {outer, inner};
  outer->children = {FoldedPart(), inner};
  FoldedPart()->parent = outer;
  inner->parent = outer;
  inner->children = {SinglePart(), text};
  SinglePart()->parent = inner;
  text->parent = inner;
  doc->PushLayoutUndo(0);
  // Two equal entries give Undo a state to go back to.
  doc->PushLayoutUndo(0);
  // Several restores leave clone links of earlier copies behind.
  doc->Undo();
  doc->Redo();
  doc->Undo();

  // Groups keep their list order, and every parent and child link must point at the current
  // objects, not at earlier copies.
  ASSERT_EQ(doc->sheet->groups.size(), 2u);
  TKgroup* o = doc->sheet->groups[0];
  TKgroup* i = doc->sheet->groups[1];
  ASSERT_EQ(o->children.size(), 2u);
  EXPECT_EQ(o->children[0], FoldedPart());
  EXPECT_EQ(o->children[1], i);
  EXPECT_EQ(i->parent, o);
  ASSERT_EQ(i->children.size(), 2u);
  EXPECT_EQ(i->children[0], SinglePart());
  EXPECT_EQ(i->children[1], doc->sheet->texts[0]);
  EXPECT_EQ(doc->sheet->texts[0]->parent, i);
  EXPECT_TRUE(tvtest::CheckPattern(*doc->sheet));
}

TEST(ModelUndo, UndoAndRedoRestoreVertexPositions) {
  ScopedUiRecorder ui;
  // No sheet is laid out here, so Undo and Redo act on the model history.
  auto doc = tvtest::MakeDocument();
  tvtest::AddCube(*doc->model);
  doc->PushModelUndo();
  doc->model->objects[0]->vertices[0]->x = 5.0;
  doc->PushModelUndo();

  doc->Undo();
  ASSERT_EQ(doc->model->objects.size(), 1u);
  // The cube's first vertex had x 0 before the change.
  EXPECT_DOUBLE_EQ(doc->model->objects[0]->vertices[0]->x, 0.0);
  EXPECT_TRUE(tvtest::CheckModel(*doc->model));
  EXPECT_EQ(doc->modelRedo.size(), 1u);
  const auto& r = ui->refreshes();
  // A model undo must ask for the object list to be refreshed.
  EXPECT_NE(std::find(r.begin(), r.end(), UiRefresh::ObjectList), r.end());

  doc->Redo();
  EXPECT_DOUBLE_EQ(doc->model->objects[0]->vertices[0]->x, 5.0);
  EXPECT_TRUE(tvtest::CheckModel(*doc->model));
}

TEST(ModelUndo, NothingWithoutAModel) {
  // Without a model, the pushes record nothing and Undo and Redo do nothing.
  PMdoc doc;
  doc.PushModelUndo();
  doc.PushLayoutUndo(0);
  doc.Undo();
  doc.Redo();
  EXPECT_TRUE(doc.modelUndo.empty());
  EXPECT_TRUE(doc.layoutUndo.empty());
}

}  // namespace

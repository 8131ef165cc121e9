/*
 * Tests for the edit commands that ConnectEditCommands wires into a CommandTarget through
 * EditCommandHooks. Frame builds a document with one open strip and sets hooks that record view
 * hints, modification calls and selection clearing. Tests change hooks before calling Connect, and
 * Unfold lays the strip out into a pattern sheet so a test can reach the with-pattern state. Each
 * test runs command ids through target.Run, then checks the sheet, the undo stacks, globals such
 * as g_modelTool and the recorded hints.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/CommandDispatcher.h"
#include "app/EditCommands.h"
#include "core/Selection.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/DisplayState.h"
#include "views/UpdateHints.h"

namespace {

// Each test builds its own Frame, and the hooks write into hints, calls and modified for the
// assertions.
struct Frame {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  std::unique_ptr<tvtest::InstalledDocument> installed;
  CommandTarget target{CmdOwner::Frame};
  EditCommandHooks hooks;
  std::vector<int> hints;
  std::vector<std::string> calls;
  int modified = 0;
  PMobject* object = nullptr;
  Frame() {
    installed = std::make_unique<tvtest::InstalledDocument>(doc.get());
    // The strip is kept so tests can lay it out and mark its edges.
    object = tvtest::AddOpenStrip(*doc->model, 2);
    tvtest::FinishModel(*doc->model);
    hooks.document = [this] { return doc.get(); };
    hooks.updateAllViews = [this](int h) { hints.push_back(h); };
    hooks.setModified = [this] { ++modified; };
    // Records whether the sheet still exists when the hook runs; "clear-with-sheet" shows the
    // selection is cleared before the sheet goes.
    hooks.clearPatternSelectionState = [this] {
      // The view reads the selected elements while they still exist.
      calls.push_back(doc->sheet ? "clear-with-sheet" : "clear-without-sheet");
      ClearSelection(doc->selection, true);
    };
  }
  void Connect() { ConnectEditCommands(target, hooks); }
  void Unfold() {
    tvtest::LayOutObject(*doc, object, {0, 1});
    // Matching patternScale to the sheet's scale gives the enlarge test one scale to compare.
    doc->patternScale = doc->sheet->scale;
    doc->PushLayoutUndo(0);
  }
};

TEST(EditCommands, DiscardClearsTheViewSelectionFirst) {
  Frame f;
  bool asked = false;
  // No texts were added, so the count is 0; returning true accepts the question with reuseTexts
  // off.
  f.hooks.askDiscard = [&](int texts, DiscardChoice& c) {
    asked = true;
    EXPECT_EQ(texts, 0);
    c.reuseTexts = false;
    return true;
  };
  f.Connect();
  f.Unfold();
  AddToSelection(f.doc->selection, f.doc->sheet->parts[1], false);
  f.target.Run(32782);
  EXPECT_TRUE(asked);
  EXPECT_EQ(f.doc->sheet, nullptr);
  ASSERT_EQ(f.calls.size(), 1u);
  EXPECT_EQ(f.calls[0], "clear-with-sheet");
  EXPECT_EQ(f.hints.back(), kHintRedraw);
  EXPECT_FALSE(g_emphasizeFoldLines);
}

TEST(EditCommands, CancelledDiscardChangesNothing) {
  Frame f;
  // Returning false refuses, so the sheet pointer stays the same and no hint is sent.
  f.hooks.askDiscard = [](int, DiscardChoice&) { return false; };
  f.Connect();
  f.Unfold();
  TKsheet* sheet = f.doc->sheet;
  f.target.Run(32782);
  EXPECT_EQ(f.doc->sheet, sheet);
  EXPECT_TRUE(f.hints.empty());
}

TEST(EditCommands, UndoRedoAndEnlargeLimit) {
  Frame f;
  f.Connect();
  f.Unfold();
  const double scale = f.doc->sheet->scale;
  f.target.Run(32889);  // enlarge
  // Enlarging multiplies the scale by 1.1 (2.0 becomes 2.2), sending the resized hint and then
  // redraw.
  EXPECT_NEAR(f.doc->sheet->scale, scale * 1.1, 1e-12);
  EXPECT_EQ(f.hints, (std::vector<int>{kHintPatternResized, kHintRedraw}));
  f.target.Run(32849);  // undo
  EXPECT_NEAR(f.doc->sheet->scale, scale, 1e-12);
  f.target.Run(57644);  // redo
  EXPECT_NEAR(f.doc->sheet->scale, scale * 1.1, 1e-12);
  EXPECT_EQ(f.hints.back(), kHintUndoRedo);

  // At the limit the command is silent.
  f.doc->sheet->scale = f.doc->patternScale = 1e9;
  f.hints.clear();
  f.target.Run(32889);
  EXPECT_TRUE(f.hints.empty());
  EXPECT_EQ(f.doc->patternScale, 1e9);
}

TEST(EditCommands, WizardAndModelCommandsNeedAModelWithoutPattern) {
  Frame f;
  std::vector<int> steps;
  f.hooks.runAxisStep = [&](int step) {
    steps.push_back(step);
    // Step 1 answers 100 and the others answer 2; the command still runs steps 0, 1 and 2 in
    // order.
    return step == 1 ? 100 : 2;
  };
  f.Connect();
  g_modelTool = 4;
  f.target.Run(32809);
  EXPECT_EQ(g_modelTool, 0);
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(f.hints.front(), kHintToolChanged);
  EXPECT_NEAR(f.doc->model->orientation.m[2], 1.0, 1e-12);

  // Once a sheet exists, neither command runs a step or pushes a model undo.
  f.Unfold();
  steps.clear();
  f.target.Run(32809);
  f.target.Run(32784);
  EXPECT_TRUE(steps.empty());
  EXPECT_TRUE(f.doc->modelUndo.empty());
}

TEST(EditCommands, JoinDistanceKeptAndSavesDoNothing) {
  Frame f;
  double offered = -1;
  // The hook receives the current g_joinNearDistance as d and writes 0.25 back.
  f.hooks.askJoinDistance = [&](double& d) {
    offered = d;
    d = 0.25;
    return true;
  };
  f.Connect();
  f.Unfold();
  g_joinNearDistance = 0.1;
  f.target.Run(32899);
  EXPECT_DOUBLE_EQ(offered, 0.1);
  EXPECT_DOUBLE_EQ(g_joinNearDistance, 0.25);
  EXPECT_EQ(f.modified, 1);
  // All four ids are handled, yet none calls setModified, so the count stays at 1.
  for (unsigned id : {32820u, 32821u, 32926u, 32907u}) {
    EXPECT_TRUE(f.target.Handles(id));
    f.target.Run(id);
  }
  EXPECT_EQ(f.modified, 1);
}

}  // namespace

namespace {

TEST(EditCommands, UnfoldThenDiscardThroughTheBarButton) {
  auto doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  PMobject* cube = tvtest::AddCube(*doc->model, 10.0);
  tvtest::FinishModel(*doc->model);
  cube->shown = false;
  CommandTarget target{CmdOwner::Frame};
  EditCommandHooks hooks;
  std::vector<int> hints;
  int layoutAsked = 0;
  hooks.document = [&] { return doc.get(); };
  hooks.updateAllViews = [&](int h) { hints.push_back(h); };
  // The first call returns false, so the first run leaves no sheet and the cube shown again; later
  // calls accept.
  hooks.editLayoutOptions = [&] { return ++layoutAsked > 1; };  // the first time: cancel
  hooks.askDiscard = [](int, DiscardChoice&) { return true; };
  ConnectEditCommands(target, hooks);

  target.Run(32781);
  EXPECT_EQ(doc->sheet, nullptr) << "cancelled at the layout options";
  EXPECT_TRUE(cube->shown);
  // The first run of 1078 unfolds with one layout undo, and the second discards because askDiscard
  // accepts.
  target.Run(1078);
  ASSERT_NE(doc->sheet, nullptr);
  EXPECT_FALSE(doc->sheet->parts.empty());
  EXPECT_EQ(hints.back(), kHintUnfolded);
  EXPECT_EQ(doc->layoutUndo.size(), 1u);
  EXPECT_DOUBLE_EQ(doc->patternScale, doc->sheet->scale);
  EXPECT_EQ(g_patternTool, 1);
  target.Run(1078);
  EXPECT_EQ(doc->sheet, nullptr);
}

}  // namespace

namespace {

TEST(EditCommands, SubdivisionToolAndItsApplyRefusedWithAPattern) {
  Frame f;
  int shown = 0;
  f.hooks.showSubdivisionTool = [&] { ++shown; };
  f.Connect();
  f.target.Run(32823);
  EXPECT_EQ(g_modelTool, 3);
  EXPECT_EQ(shown, 1);
  // A marked edge to split.
  for (PMedge* e : f.object->edges) e->designation = 1;
  f.Unfold();
  EXPECT_FALSE(ApplyEdgeSubdivision(*f.doc, 5, f.hooks));
  EXPECT_TRUE(f.doc->modelUndo.empty());
  EXPECT_NE(f.doc->sheet, nullptr);

  f.target.Run(32836);  // refused with a pattern: the tool stays
  EXPECT_EQ(g_modelTool, 3);
  // Ending the tool directly resets g_modelTool to 0.
  EndEdgeSubdivTool(f.hooks);
  EXPECT_EQ(g_modelTool, 0);
}

}  // namespace

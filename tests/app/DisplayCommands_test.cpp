// The display and tool commands run through the dispatcher without a window: the values they
// switch, the hints they send, the windows they ask for and the check marks that follow.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CommandDispatcher.h"
#include "app/DisplayCommands.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "platform/StringTable.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"
#include "views/DisplayState.h"

namespace {

// Every global the commands write, kept and put back around each test.
struct GlobalsGuard {
  // Each initializer copies its global when the fixture is built. The fixture declares guard as
  // its first member, so the copies are taken before the document, hooks or test body change
  // anything.
  int faceMode = g_faceDisplayMode, sep = iPartsSeparateIndex, unit = iLengthUnitID, tb = iToolbarSize;
  int modelTool = g_modelTool, prevModelTool = g_prevModelTool, pick = g_edgePickMode, patternTool = g_patternTool;
  bool lighting = g_lighting, faces = g_showFaces, size = bShowAssembledSizeOnScreen, pages = g_showPageNumbers;
  bool names = bDispPartsName, dark = bApplyTransparencyToEdgeDraw, emph = g_emphasizeFoldLines;
  bool grid = g_showGrid, guides = g_showGuides, snap = bSnapToGrid, sym = g_symmetricEdgeSelect;
  bool coll = g_checkCollisionOnMove, flapColl = g_checkFlapCollision, resetTb = g_resetToolbarLayout;
  double ratio = g_splitterRatio;
  // Members are destroyed in reverse order, so guard is destroyed last. Every global is put back
  // after the other members are gone, and a test that stops at a failed ASSERT still leaves the
  // globals as it found them.
  ~GlobalsGuard() {
    g_faceDisplayMode = faceMode, iPartsSeparateIndex = sep, iLengthUnitID = unit, iToolbarSize = tb;
    g_modelTool = modelTool, g_prevModelTool = prevModelTool, g_edgePickMode = pick, g_patternTool = patternTool;
    g_lighting = lighting, g_showFaces = faces, bShowAssembledSizeOnScreen = size, g_showPageNumbers = pages;
    bDispPartsName = names, bApplyTransparencyToEdgeDraw = dark, g_emphasizeFoldLines = emph;
    g_showGrid = grid, g_showGuides = guides, bSnapToGrid = snap, g_symmetricEdgeSelect = sym;
    g_checkCollisionOnMove = coll, g_checkFlapCollision = flapColl, g_resetToolbarLayout = resetTb;
    g_splitterRatio = ratio;
  }
};

// Holds the values from the last syncRenderPanel call. A value of -1 means the panel was never
// synced, and syncs counts the calls so a test can check how often the panel was brought into
// step.
struct PanelState {
  int faceMode = -1, lighting = -1, separation = -1, syncs = 0;
};

struct DisplayCommandsTest : ::testing::Test {
  GlobalsGuard guard;
  // doc is declared before installed because installed takes doc.get() when it is built. Swapping
  // the two lines would hand it a null pointer.
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};
  ScopedUiRecorder ui;
  CommandTarget frame{CmdOwner::Frame};
  CommandDispatcher dispatcher;
  std::vector<int> hints;
  std::vector<std::string> calls;
  PanelState panel;

  DisplayCommandsTest() {
    // Laying the strip out gives doc->sheet. Several tests delete the sheet to put the document
    // back in its state before unfolding.
    PMobject* strip = tvtest::AddOpenStrip(*doc->model, 2);
    tvtest::LayOutObject(*doc, strip, {0, -1}, tvtest::PlanarLayout(10, 20, 20));
    // The parts are bounded once here, so every test starts from boxes a fresh bound would give.
    doc->sheet->UpdateBounds(true);
    DisplayCommandHooks h;
    h.updateAllViews = [this](int hint) { hints.push_back(hint); };
    h.statusRefresh = [this] { calls.push_back("status"); };
    h.layoutSplitter = [this](bool patternOnly) { calls.push_back(patternOnly ? "pattern-only" : "split"); };
    // The aggregate assignment replaces all four fields. It keeps the previous count plus one, so
    // syncs grows by exactly one per call.
    h.syncRenderPanel = [this](int f, int l, int s) { panel = {f, l, s, panel.syncs + 1}; };
    h.showWindow = [this](ModelessWindow w) { calls.push_back("show" + std::to_string(static_cast<int>(w))); };
    h.showAnimationPanel = [this] { calls.push_back("show-animation"); };
    h.hideAnimationPanel = [this] { calls.push_back("hide-animation"); };
    h.clearPatternSelection = [this] { calls.push_back("clear-selection"); };
    h.hideModelToolWindows = [this] { calls.push_back("hide-tools"); };
    // The recording hooks go on frame. The route below fills only the frame slot and passes null
    // for the other three, so every id is looked up among the handlers ConnectDisplayCommands
    // added.
    ConnectDisplayCommands(frame, h);
    dispatcher.SetRoute(nullptr, nullptr, &frame, nullptr);
  }
  // Run and Checked both build new rule inputs on each call. A sheet deleted partway through a
  // test therefore affects the very next command.
  bool Run(unsigned id) { return dispatcher.Execute(id, CurrentRuleInputs(false)); }
  bool Checked(unsigned id) { return dispatcher.State(id, CurrentRuleInputs(false)).checked; }
  // TakeHints returns what was gathered and leaves the list empty. Each check then sees only the
  // hints sent since the previous take.
  std::vector<int> TakeHints() { return std::exchange(hints, {}); }
};

// Each case gives the command id, the global it flips, whether one hint 0 must follow, and whether
// the check mark equals the flag or its inverse. Snap and symmetric selection flip their value
// without redrawing.
TEST_F(DisplayCommandsTest, PlainSwitchesInvertTheirValueAndFollowWithTheirHintAndCheckMark) {
  struct Case {
    unsigned id;
    bool* flag;
    bool hint;
    bool checkShowsFlag;  // false: the mark shows the inverse (hidden faces)
  };
  const Case cases[] = {
      {32958, &bShowAssembledSizeOnScreen, true, true}, {32856, &g_showPageNumbers, true, true},
      {32927, &bDispPartsName, true, true},             {32935, &bApplyTransparencyToEdgeDraw, true, true},
      {32954, &g_emphasizeFoldLines, true, true},       {32914, &g_showGrid, true, true},
      {32915, &g_showGuides, true, true},               {32825, &g_showFaces, true, false},
      {32923, &bSnapToGrid, false, true},               {32819, &g_symmetricEdgeSelect, false, true},
  };
  // Each switch runs twice, so its global ends where it began and the next case starts unaffected.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The symmetric-edge switch runs only before unfolding.
    if (c.id == 32819) {
      // 32819 is the last case, so removing the sheet here leaves every earlier case with its
      // pattern.
      delete doc->sheet;
      doc->sheet = nullptr;
    }
    const bool before = *c.flag;
    ASSERT_TRUE(Run(c.id));
    EXPECT_EQ(*c.flag, !before);
    EXPECT_EQ(TakeHints(), c.hint ? std::vector<int>{0} : std::vector<int>{});
    // For hidden faces (32825), checkShowsFlag is false. If g_showFaces starts true, one run makes
    // it false and the mark reads checked.
    EXPECT_EQ(Checked(c.id), c.checkShowsFlag ? *c.flag : !*c.flag);
    ASSERT_TRUE(Run(c.id));
    EXPECT_EQ(*c.flag, before);
    TakeHints();
  }
}

// Both ids flip the same doc->overlapPaint and report the same check mark. Two runs send two hint
// 0s and bring the flag back to false.
TEST_F(DisplayCommandsTest, BothOverlapPaintCommandsSwitchTheDocumentFlag) {
  doc->overlapPaint = false;
  ASSERT_TRUE(Run(32845));
  EXPECT_TRUE(doc->overlapPaint);
  EXPECT_TRUE(Checked(32845));
  EXPECT_TRUE(Checked(32924));
  ASSERT_TRUE(Run(32924));
  EXPECT_FALSE(doc->overlapPaint);
  EXPECT_EQ(TakeHints(), (std::vector<int>{0, 0}));
}

TEST_F(DisplayCommandsTest, TextureAndCutHighlightReturnFromAnyOtherValueAndKeepThePanelInStep) {
  g_faceDisplayMode = 2;  // pseudo-shading, chosen in the drawing-settings window
  // Texture goes to 0 from any value other than 0, including 2 here. From 0 it goes to 1, and each
  // run passes the new mode to the panel.
  ASSERT_TRUE(Run(32837));
  EXPECT_EQ(g_faceDisplayMode, 0);
  EXPECT_TRUE(Checked(32837));
  EXPECT_EQ(panel.faceMode, 0);
  ASSERT_TRUE(Run(32837));
  EXPECT_EQ(g_faceDisplayMode, 1);
  EXPECT_EQ(panel.faceMode, 1);
  EXPECT_FALSE(Checked(32837));

  iPartsSeparateIndex = 2;  // set by the slider
  // Cut highlight goes from 2 to 0, then from 0 to 3. The mark is checked only at 3, so a slider
  // value of 2 shows unchecked.
  ASSERT_TRUE(Run(32843));
  EXPECT_EQ(iPartsSeparateIndex, 0);
  EXPECT_EQ(panel.separation, 0);
  EXPECT_FALSE(Checked(32843));
  ASSERT_TRUE(Run(32843));
  EXPECT_EQ(iPartsSeparateIndex, 3);
  EXPECT_EQ(panel.separation, 3);
  EXPECT_TRUE(Checked(32843));

  g_lighting = true;
  // After lighting is switched off the panel receives 1, and after it is switched back on it
  // receives 0. The panel's lighting value runs opposite to g_lighting.
  ASSERT_TRUE(Run(32779));
  EXPECT_FALSE(g_lighting);
  EXPECT_EQ(panel.lighting, 1);
  EXPECT_FALSE(Checked(32779));
  ASSERT_TRUE(Run(32779));
  EXPECT_EQ(panel.lighting, 0);
  // Six runs happen in this test: two texture, two cut highlight and two lighting. Each one syncs
  // the panel once and sends one hint 0.
  EXPECT_EQ(panel.syncs, 6);
  EXPECT_EQ(TakeHints(), (std::vector<int>(6, 0)));
}

TEST_F(DisplayCommandsTest, EdgeNumbersAndFoldAnglesExcludeEachOtherOnlyWhenSwitchedOn) {
  struct Step {
    unsigned id;
    bool numbers, angles;
  };
  // From neither shown.
  const Step steps[] = {{32948, false, true},  // angles on
                        {32815, true, false},  // numbers on: angles off
                        {32948, false, true},  // angles on: numbers off
                        {32948, false, false}, // angles off: numbers stay off
                        {32815, true, false},
                        {32815, false, false}};
  // The steps start with both flags off. Switching either one on turns the other off, and
  // switching either one off leaves the other unchanged.
  doc->bDrawNumber = doc->bDrawAngle = false;
  for (const Step& s : steps) {
    ASSERT_TRUE(Run(s.id));
    EXPECT_EQ(doc->bDrawNumber, s.numbers);
    EXPECT_EQ(doc->bDrawAngle, s.angles);
    EXPECT_EQ(Checked(32815), s.numbers);
    EXPECT_EQ(Checked(32948), s.angles);
  }
  EXPECT_EQ(TakeHints(), std::vector<int>(6, 0));
}

TEST_F(DisplayCommandsTest, FlapsWithTheCollisionCheckOnMarkOverlapsEachTimeAndSendHint12) {
  g_checkCollisionOnMove = true;
  // The fixture starts with flaps shown, so the first run hides them and the second shows them
  // again.
  for (bool expectShown : {false, true}) {
    // The overlap marks are set by hand before each run, so a cleared mark proves the run itself
    // redid the collision pass.
    for (TKpart* p : doc->sheet->parts) p->overlap = true;  // stale marks
    ASSERT_TRUE(Run(32822));
    EXPECT_EQ(doc->bDrawFlap, expectShown);
    EXPECT_EQ(Checked(32822), expectShown);
    for (TKpart* p : doc->sheet->parts) EXPECT_FALSE(p->overlap);
    // Unlike the other display switches, the flaps command sends hint 12 instead of 0.
    EXPECT_EQ(TakeHints(), std::vector<int>{12});
  }
  // Without the check the marks are left as they are.
  g_checkCollisionOnMove = false;
  for (TKpart* p : doc->sheet->parts) p->overlap = true;
  ASSERT_TRUE(Run(32822));
  for (TKpart* p : doc->sheet->parts) EXPECT_TRUE(p->overlap);
}

TEST_F(DisplayCommandsTest, CollisionCheckSetsBothSwitchesAndMarksOnlyWhenSwitchedOn) {
  // The two switches start unequal on purpose. One run sets both to the new value of
  // g_checkCollisionOnMove instead of flipping each one.
  g_checkCollisionOnMove = false;
  g_checkFlapCollision = true;
  for (TKpart* p : doc->sheet->parts) p->overlap = true;
  ASSERT_TRUE(Run(32906));
  EXPECT_TRUE(g_checkCollisionOnMove);
  EXPECT_TRUE(g_checkFlapCollision);
  EXPECT_TRUE(Checked(32906));
  for (TKpart* p : doc->sheet->parts) EXPECT_FALSE(p->overlap);
  // Switching the check off leaves the stale marks in place. Only switching it on clears them.
  for (TKpart* p : doc->sheet->parts) p->overlap = true;
  ASSERT_TRUE(Run(32906));
  EXPECT_FALSE(g_checkCollisionOnMove);
  EXPECT_FALSE(g_checkFlapCollision);
  for (TKpart* p : doc->sheet->parts) EXPECT_TRUE(p->overlap);
  EXPECT_EQ(TakeHints(), (std::vector<int>{0, 0}));
}

// A switch that only the 2D view reads goes to the 2D view alone (the 3D view is not drawn
// again for it); a switch the 3D view shows goes to both views.
TEST_F(DisplayCommandsTest, SwitchesOnlyThe2DViewShowsLeaveThe3DViewOut) {
  std::vector<int> patternHints;
  // This hook set has only the two update callbacks. The case list confirms that these ids also
  // run on a target without the status, panel or window hooks.
  DisplayCommandHooks h;
  h.updateAllViews = [this](int hint) { hints.push_back(hint); };
  h.updatePatternViews = [&](int hint) { patternHints.push_back(hint); };
  CommandTarget target{CmdOwner::Frame};
  ConnectDisplayCommands(target, h);
  // Routing to the local target replaces the fixture's frame. From here on, the fixture's hooks
  // receive nothing.
  dispatcher.SetRoute(nullptr, nullptr, &target, nullptr);
  struct Case {
    unsigned id;
    int hint;
    bool patternOnly;
  };
  const Case cases[] = {
      {32845, 0, true},   // overlap paint
      {32924, 0, true},   // overlap paint, second command
      {32856, 0, true},   // page numbers
      {32927, 0, true},   // part names
      {32935, 0, true},   // print line darkness
      {32914, 0, true},   // grid
      {32915, 0, true},   // guides
      {32815, 0, true},   // edge numbers
      {32948, 0, true},   // fold angles
      {32822, 12, true},  // flaps
      {32906, 0, true},   // collision check
      {32837, 0, false},  // texture and colour: faces in both views
      {32954, 0, false},  // fold-line emphasis: both views
      {32958, 0, false},  // assembled size: the 3D view's
      {32825, 0, false},  // hidden faces: the 3D view's
      {32779, 0, false},  // lighting
      {32843, 0, false},  // cut highlight
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(Run(c.id));
    // A pattern-only switch sends its hint through updatePatternViews and nothing through
    // updateAllViews; every other switch does the reverse. Flaps, for example, send 12 to the
    // pattern views alone.
    EXPECT_EQ(std::exchange(patternHints, {}), c.patternOnly ? std::vector<int>{c.hint} : std::vector<int>{});
    EXPECT_EQ(TakeHints(), c.patternOnly ? std::vector<int>{} : std::vector<int>{c.hint});
    // The second run undoes the switch, and its hints are dropped so they do not leak into the
    // next case.
    ASSERT_TRUE(Run(c.id));
    patternHints.clear();
    TakeHints();
  }
}

TEST_F(DisplayCommandsTest, ResetViewPositionSendsResetThenFitAndFitSendsFitAlone) {
  ASSERT_TRUE(Run(32857));
  // Resetting the position sends 3 and then 4, in that order. Fit sends 4 on its own.
  EXPECT_EQ(TakeHints(), (std::vector<int>{3, 4}));
  ASSERT_TRUE(Run(32816));
  EXPECT_EQ(TakeHints(), std::vector<int>{4});
}

TEST_F(DisplayCommandsTest, SplitterLayoutsSetTheRatio) {
  // 32818 sets the ratio to 0.0 and lays out the pattern-only splitter. 32817 sets 0.5 and lays
  // out the split one. No view hint follows either.
  ASSERT_TRUE(Run(32818));
  EXPECT_EQ(g_splitterRatio, 0.0);
  ASSERT_TRUE(Run(32817));
  EXPECT_EQ(g_splitterRatio, 0.5);
  EXPECT_EQ(calls, (std::vector<std::string>{"pattern-only", "split"}));
  EXPECT_TRUE(hints.empty());
}

// A change of unit redraws the views and rewrites the status bar's size text at once.
TEST_F(DisplayCommandsTest, UnitsSendAHintAndRefreshTheStatusOnlyWhenTheUnitChanges) {
  struct Case {
    int before;
    unsigned id;
    int after;
    size_t hints;
  };
  // A before value of -1 matches neither unit, so both commands count as a change there. Picking
  // the unit already in force sends no hint and no status refresh.
  const Case cases[] = {{-1, 32962, 0, 1}, {-1, 32964, 1, 1}, {0, 32962, 0, 0},
                        {0, 32964, 1, 1},  {1, 32964, 1, 0},  {1, 32962, 0, 1}};
  for (const Case& c : cases) {
    // The trace key packs both fields into one number. Before 0 with id 32962 gives 32962, and
    // before -1 with 32964 gives -100000 + 32964 = -67036.
    SCOPED_TRACE(c.before * 100000 + static_cast<int>(c.id));
    iLengthUnitID = c.before;
    ASSERT_TRUE(Run(c.id));
    EXPECT_EQ(iLengthUnitID, c.after);
    EXPECT_EQ(TakeHints().size(), c.hints);
    // The number of status refreshes equals the number of hints, so a change always brings both
    // and a non-change brings neither.
    EXPECT_EQ(std::exchange(calls, {}), std::vector<std::string>(c.hints, "status"));
    EXPECT_EQ(Checked(32962), c.after == 0);
    EXPECT_EQ(Checked(32964), c.after == 1);
  }
}

TEST_F(DisplayCommandsTest, ToolbarSizeAsksForARestartOnlyWhenItChanges) {
  // A value of 20 is the size 32968 selects and 40 the size 32969 selects. Running the command for
  // the current size shows no message and leaves the layout-reset flag alone.
  iToolbarSize = 20;
  g_resetToolbarLayout = false;
  ASSERT_TRUE(Run(32968));  // already small
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_FALSE(g_resetToolbarLayout);
  ASSERT_TRUE(Run(32969));
  EXPECT_EQ(iToolbarSize, 40);
  // Changing the size shows exactly one message, from string 2, and sets g_resetToolbarLayout.
  ASSERT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(2)});
  EXPECT_TRUE(g_resetToolbarLayout);
  EXPECT_TRUE(Checked(32969));
  EXPECT_FALSE(Checked(32968));
  ASSERT_TRUE(Run(32969));  // already large
  EXPECT_EQ(ui->messages().size(), 1u);
  ASSERT_TRUE(Run(32968));
  EXPECT_EQ(iToolbarSize, 20);
  // Changing back to small also shows the message, so every real change shows one and a repeat
  // shows none.
  EXPECT_EQ(ui->messages().size(), 2u);
  EXPECT_TRUE(hints.empty());
}

TEST_F(DisplayCommandsTest, ModelessWindowsAndTheTextureSettingsWithoutMaterials) {
  // These three ids open windows 0, 1 and 2 with no precondition.
  ASSERT_TRUE(Run(32911));
  ASSERT_TRUE(Run(32832));
  ASSERT_TRUE(Run(32912));
  ASSERT_TRUE(doc->model->materials.empty());
  // With no materials, 32833 shows message 298 and opens nothing. After a material is added, the
  // same id opens window 3.
  ASSERT_TRUE(Run(32833));
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(298)});
  tvtest::AddMaterial(*doc->model, L"paper");
  ASSERT_TRUE(Run(32833));
  EXPECT_EQ(calls, (std::vector<std::string>{"show0", "show1", "show2", "show3"}));
  EXPECT_EQ(ui->messages().size(), 1u);
}

TEST_F(DisplayCommandsTest, AnimationStartsAndStopsWithTheDocumentFlag) {
  g_modelTool = 1;
  g_patternTool = 6;
  // animPos is set to a value other than 0 so the reset to 0.0 on start can be seen.
  doc->animPos = 0.7;
  ASSERT_TRUE(Run(ID_ANIMATION));
  EXPECT_TRUE(doc->animRunning);
  EXPECT_EQ(doc->animPos, 0.0);
  EXPECT_EQ(doc->animStep, 0.01);
  EXPECT_EQ(g_modelTool, 0);
  EXPECT_EQ(g_patternTool, 0);
  // Starting clears the pattern selection before showing the panel. It also sets both tools to 0
  // and the step to 0.01.
  EXPECT_EQ(calls, (std::vector<std::string>{"clear-selection", "show-animation"}));
  calls.clear();
  ASSERT_TRUE(Run(ID_ANIMATION));
  EXPECT_FALSE(doc->animRunning);
  // Stopping sets the pattern tool to 1. It does not restore the 6 that was in force before the
  // start.
  EXPECT_EQ(g_patternTool, 1);
  EXPECT_EQ(calls, std::vector<std::string>{"hide-animation"});
  // Without a pattern the command does not run.
  delete doc->sheet;
  doc->sheet = nullptr;
  // Without a sheet the animation command does not run, and Execute returns false.
  EXPECT_FALSE(Run(ID_ANIMATION));
}

TEST_F(DisplayCommandsTest, RotationCentreAskedTwiceKeepsTheToolFromBefore) {
  g_modelTool = 2;
  // The first request saves tool 2 in g_prevModelTool and switches to tool 5.
  ASSERT_TRUE(Run(32921));
  EXPECT_EQ(g_modelTool, 5);
  EXPECT_EQ(g_prevModelTool, 2);
  // A second request while tool 5 is active keeps 2 as the previous tool instead of saving 5.
  // Leaving the rotation-centre tool can then still return to 2.
  ASSERT_TRUE(Run(32921));
  EXPECT_EQ(g_modelTool, 5);
  EXPECT_EQ(g_prevModelTool, 2);
  EXPECT_TRUE(hints.empty());
}

TEST_F(DisplayCommandsTest, ModelToolsAndPickModesRunBeforeUnfolding) {
  delete doc->sheet;
  doc->sheet = nullptr;
  g_modelTool = 0;
  ASSERT_TRUE(Run(32813));
  EXPECT_EQ(g_modelTool, 1);
  EXPECT_TRUE(Checked(32813));
  EXPECT_EQ(TakeHints(), std::vector<int>{13});
  // Moving from one model tool to another sends no hint. Running a tool's command while that tool
  // is active switches it off, back to 0.
  ASSERT_TRUE(Run(32814));  // from the cut tool to the keep tool, no hint
  EXPECT_EQ(g_modelTool, 2);
  EXPECT_TRUE(TakeHints().empty());
  ASSERT_TRUE(Run(32814));  // again: off
  EXPECT_EQ(g_modelTool, 0);
  ASSERT_TRUE(Run(32830));
  EXPECT_EQ(g_edgePickMode, 1);
  EXPECT_TRUE(Checked(32830));
  ASSERT_TRUE(Run(32828));
  EXPECT_EQ(g_edgePickMode, 0);
  // In the span after the keep-tool switch, exactly two hint 13s arrive, across the tool switching
  // off and the two pick-mode changes.
  EXPECT_EQ(TakeHints(), (std::vector<int>{13, 13}));
  // Each of the three model-tool runs hides the tool windows and then refreshes the status. The
  // two pick-mode runs only refresh the status.
  EXPECT_EQ(calls, (std::vector<std::string>{"hide-tools", "status", "hide-tools", "status", "hide-tools",
                                             "status", "status", "status"}));
}

TEST_F(DisplayCommandsTest, EveryPatternToolCommandLeavesThePartsCheckTool) {
  for (unsigned id : {32829u, 32812u, 32826u, 32839u, 32851u, 32858u, 32879u, 32944u}) {
    SCOPED_TRACE(id);
    // The tool starts at 1 each time, so reaching 6 shows that the command itself set it.
    g_patternTool = 1;
    ASSERT_TRUE(Run(id));
    // Every listed id leaves g_patternTool at 6, the value for which ID_PARTS_CHECK_TOOL reports
    // checked.
    EXPECT_EQ(g_patternTool, 6);
    EXPECT_TRUE(Checked(ID_PARTS_CHECK_TOOL));
  }
  EXPECT_TRUE(hints.empty());
}

TEST_F(DisplayCommandsTest, DocumentFlagCommandsWaitForAPattern) {
  delete doc->sheet;
  doc->sheet = nullptr;
  // Without a sheet, none of these six commands runs, and no hint is sent.
  for (unsigned id : {32815u, 32948u, 32822u, 32845u, 32906u, 32843u})
    EXPECT_FALSE(Run(id)) << id;
  EXPECT_TRUE(hints.empty());
}

}  // namespace

// Switching the flaps moves nothing on the paper: each part's box, its corners and every flap's
// outline are what bounding the parts from scratch gives, each time.
TEST_F(DisplayCommandsTest, FlapsLeaveBoxesCornersAndOutlinesAsAFreshBound) {
  struct Snapshot {
    std::vector<double> values;
    // Take flattens every part's box, then each corner's 2D position and flap outline, into one
    // vector in sheet order. A single EXPECT_EQ then compares all of them, order included.
    void Take(const TKsheet& sheet) {
      values.clear();
      for (const TKpart* p : sheet.parts) {
        values.insert(values.end(), {p->x, p->y, p->width, p->height});
        for (const PMface* f : p->faces)
          for (const PMhalfedge* h : f->corners)
            values.insert(values.end(), {h->pos2d.x, h->pos2d.y, h->flap.outer1.x, h->flap.outer1.y,
                                         h->flap.outer2.x, h->flap.outer2.y});
      }
    }
  };
  // Parts with flaps on their cut edges, the flaps shown.
  std::unique_ptr<PMdoc> flapped = tvtest::MakeDocument();
  // This document gets parts whose cut edges carry flaps. The fixture's strip has none to compare.
  tvtest::AddPartRowsPattern(*flapped, 4, 2, 10.0, 3.0);
  tvtest::InstalledDocument installedFlapped{flapped.get()};
  // The local doc hides the fixture's member, so the rest of the test reads the flapped document.
  // Run still goes through the fixture's dispatcher.
  PMdoc* doc = flapped.get();
  int flaps = 0;
  for (const TKpart* p : doc->sheet->parts)
    for (const TKedge* e : p->edges)
      if (e->halfedgeA && e->halfedgeA->flap.present) ++flaps;
  // At least one present flap is needed, or equal outlines would prove nothing.
  ASSERT_GT(flaps, 0);
  // Flaps start shown, so the loop first hides them and then shows them again.
  ASSERT_TRUE(doc->bDrawFlap);
  for (bool expectShown : {false, true}) {
    ASSERT_TRUE(Run(32822));
    ASSERT_EQ(doc->bDrawFlap, expectShown);
    Snapshot toggled, fresh;
    toggled.Take(*doc->sheet);
    // The snapshot taken after the toggle is compared with one taken after bounding from scratch.
    // Any box or outline the toggle moved would differ.
    doc->sheet->UpdateBounds(true);
    fresh.Take(*doc->sheet);
    EXPECT_EQ(toggled.values, fresh.values);
  }
}

/*
 * Checks the command table against the menu, key and toolbar lists: ids match the handlers their
 * names say, each row is unique, each reachable id has a handler, and the reach flags agree with
 * where each id appears. It also checks the toolbar layout and tool tips, menu labels and window
 * titles, and popup balance. The enable and check rules are then checked from RuleInputs alone.
 * Last, the dispatcher is checked: it tries view, document, frame and application in turn, never
 * runs a disabled or blocked command, and keeps check marks on disabled commands.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/CommandDispatcher.h"
#include "app/CommandRules.h"
#include "app/CommandTable.h"
#include "platform/StringTable.h"

namespace {

// Only real items count. Popup and End entries only open and close submenus.
std::set<unsigned> MenuIds() {
  std::set<unsigned> ids;
  for (const MenuEntry& m : MainMenu())
    if (m.kind == MenuKind::Item) ids.insert(m.id);
  return ids;
}
std::set<unsigned> KeyIds() {
  std::set<unsigned> ids;
  for (const AccelEntry& a : Accelerators()) ids.insert(a.id);
  return ids;
}
std::set<unsigned> ButtonIds() {
  std::set<unsigned> ids;
  for (const ToolbarEntry& t : MainToolbar())
    if (t.id) ids.insert(t.id);
  return ids;
}

// The ids the code and the tests name are the ids of the handlers their names say.
TEST(CommandTable, NamedIdsAreTheCommandsTheirNamesSay) {
  const std::map<unsigned, std::string> named = {
      {ID_TOGGLE_TEXTURE, "CMainFrame::OnToggleTexture"},
      {ID_TOGGLE_FOLD_LINE_EMPHASIS, "CMainFrame::OnToggleFoldLineEmphasis"},
      {ID_UNDO, "CMainFrame::OnUndo"},
      {ID_GROUP, "CMainFrame::OnGroup"},
      {ID_UNGROUP, "CMainFrame::OnUngroup"},
      {ID_TOGGLE_OVERLAP_PAINT, "CMainFrame::OnToggleOverlapPaint"},
      {ID_TOGGLE_CUT_HIGHLIGHT, "CMainFrame::OnToggleCutHighlight"},
      {ID_TOGGLE_LIGHTING, "CMainFrame::OnToggleLighting"},
      {ID_TOGGLE_FLAPS, "CMainFrame::OnToggleFlaps"},
      {ID_TOGGLE_GRID, "CMainFrame::OnToggleGrid"},
      {ID_TOGGLE_GUIDES, "CMainFrame::OnToggleGuides"},
      {ID_TOGGLE_PRINT_LINE_DARKNESS, "CMainFrame::OnTogglePrintLineDarkness"},
      {ID_TOGGLE_COLLISION_CHECK, "CMainFrame::OnToggleCollisionCheck"},
      {ID_TOGGLE_EDGE_NUMBERS, "CMainFrame::OnToggleEdgeNumbers"},
      {ID_TOGGLE_FOLD_ANGLES, "CMainFrame::OnToggleFoldAngles"},
      {ID_TOGGLE_PAGE_NUMBERS, "CMainFrame::OnTogglePageNumbers"},
      {ID_TOGGLE_PART_NAMES, "CMainFrame::OnTogglePartNames"},
      {ID_MIRROR_MODEL, "CMainFrame::OnMirrorModel"},
      {ID_FIT_PATTERN, "CMainFrame::OnFitPattern"}};
  for (const auto& [id, handler] : named) {
    const CommandDef* c = FindCommand(id, CmdOwner::Frame);
    ASSERT_NE(c, nullptr) << handler;
    // A missing handler becomes "", so the mismatch is reported instead of reading a null string.
    EXPECT_EQ(std::string(c->handler ? c->handler : ""), handler) << id;
  }
}

TEST(CommandTable, FrameMapHas105UniqueIdsAndNoRowIsRepeated) {
  std::set<unsigned> frame;
  std::set<std::pair<unsigned, int>> rows;
  int frameRows = 0;
  for (const CommandDef& c : CommandTable()) {
    // A row is keyed by id and owner. One id may appear under several owners, but never twice for
    // the same owner.
    EXPECT_TRUE(rows.insert({c.id, static_cast<int>(c.owner)}).second) << c.id;
    if (c.owner == CmdOwner::Frame) {
      ++frameRows;
      frame.insert(c.id);
    }
  }
  EXPECT_EQ(frameRows, 105);
  // 105 rows with 105 distinct ids means no frame id repeats.
  EXPECT_EQ(frame.size(), 105u);
}

// Every id the user can send has a handler in the table, except Copy (Ctrl+C), which no class
// handles by design.
TEST(CommandTable, EveryReachableIdHasAHandlerOrIsDeadByDesign) {
  std::set<unsigned> reachable = MenuIds();
  for (unsigned id : KeyIds()) reachable.insert(id);
  for (unsigned id : ButtonIds()) reachable.insert(id);
  for (unsigned id : reachable) {
    // Looked up without an owner, so a handler under any owner counts.
    const CommandDef* c = FindCommand(id);
    ASSERT_NE(c, nullptr) << id;
    if (id == ID_EDIT_COPY)
      EXPECT_EQ(c->handler, nullptr);
    else
      EXPECT_NE(c->handler, nullptr) << id;
  }
}

TEST(CommandTable, ReachedByAgreesWithMenuKeysAndToolbar) {
  const std::set<unsigned> menu = MenuIds(), keys = KeyIds(), buttons = ButtonIds();
  for (const CommandDef& c : CommandTable()) {
    // The application's Open is shadowed by the document's: nothing reaches it.
    if (c.owner == CmdOwner::Application && c.id == ID_FILE_OPEN) {
      EXPECT_EQ(c.reachedBy, kReachNone);
      continue;
    }
    EXPECT_EQ((c.reachedBy & kReachMenu) != 0, menu.count(c.id) != 0) << c.id;
    EXPECT_EQ((c.reachedBy & kReachKey) != 0, keys.count(c.id) != 0) << c.id;
    EXPECT_EQ((c.reachedBy & kReachButton) != 0, buttons.count(c.id) != 0) << c.id;
  }
}

TEST(CommandTable, ToolbarHas18PositionsWith17ImagesInOrder) {
  auto bar = MainToolbar();
  ASSERT_EQ(bar.size(), 18u);
  int next = 0;
  for (std::size_t i = 0; i < bar.size(); ++i) {
    // Position 15 is the gap with id 0. Image numbers run 0 to 16 over the other 17 positions,
    // skipping it.
    if (i == 15) {
      EXPECT_EQ(bar[i].id, 0u);
      continue;
    }
    EXPECT_EQ(bar[i].image, next++);
  }
  EXPECT_EQ(next, 17);
}

// The tool tips of the buttons are the second halves of the prompts in the string table.
TEST(CommandTable, ButtonTooltipsComeFromThePromptStrings) {
  const std::map<unsigned, std::wstring> expected = {
      {57601, L"開く"}, {32837, L"面の描画にテクスチャと色を使用する"}, {32845, L"はみ出し塗り"},
      {32815, L"辺の接続番号を表示する"}, {32843, L"切開部分を強調表示する"}, {32779, L"照光オン"},
      {32954, L"折り線の強調表示"}, {32856, L"確認用のページ番号を表示する"},
      {32927, L"パーツ名を表示する"}, {32911, L"描画設定"},
      {32857, L"モデルの位置を初期状態に戻す"}, {57607, L"印刷"}, {32817, L"分割ウィンドウ表示"},
      {32818, L"展開図ウィンドウのみ表示"}, {32925, L"作者情報"},
      {32883, L"カット用のトンボの設定"}, {32886, L"カット用に展開図を縮小"}};
  for (const ToolbarEntry& t : MainToolbar()) {
    if (!t.id) continue;
    // at() throws for a button missing from the map, so an unexpected button fails the test.
    EXPECT_EQ(CommandTooltip(t.id), expected.at(t.id)) << t.id;
  }
  EXPECT_EQ(CommandStatusText(32779), L"光で物体を照らしているように表示する");
}

TEST(CommandTable, MenuLabelsShowOnlyShortcutsThatAKeySends) {
  auto label = [](unsigned id) {
    for (const MenuEntry& m : MainMenu())
      if (m.kind == MenuKind::Item && m.id == id) return MenuLabel(m);
    // "?" marks an id with no menu item, so a wrong id shows in the failure output.
    return std::wstring(L"?");
  };
  EXPECT_EQ(label(57601), L"開く(&O)...\tCtrl+O");
  EXPECT_EQ(label(32953), L"アニメーション\tCtrl+Shift+A");
  EXPECT_EQ(label(32780), L"ヘルプを開く(&O)...\tF1");
  // Ctrl+W is named in the text but no key sends it.
  EXPECT_EQ(label(32921).find(L'\t'), std::wstring::npos);
  EXPECT_NE(label(32921).find(L"Ctrl+W"), std::wstring::npos);
  // The File menu's print settings keep their own mnemonic.
  int seen = 0;
  for (const MenuEntry& m : MainMenu())
    if (m.kind == MenuKind::Item && m.id == 32846) {
      // The first of the two items with this id uses mnemonic C, the second P.
      EXPECT_EQ(MenuText(m), seen == 0 ? L"印刷の設定(&C)..." : L"印刷の設定(&P)...");
      ++seen;
    }
  EXPECT_EQ(seen, 2);
  // As a window title: no mnemonic, dots or shortcut; without a menu item, the status text.
  const std::pair<unsigned, const wchar_t*> titles[] = {
      {57601, L"開く"},
      {32955, L"PDFファイルへの出力"},
      {32943, L"Corvalune ORBIX 用にDXFファイルを出力"},
      {32846, L"印刷の設定"},
      {32894, L"EPS形式でファイルに出力する"}};
  for (const auto& [id, title] : titles) EXPECT_EQ(CommandTitle(id), title) << id;
}

TEST(CommandTable, MenuPopupsAreBalanced) {
  int depth = 0, items = 0;
  for (const MenuEntry& m : MainMenu()) {
    if (m.kind == MenuKind::Popup) ++depth;
    if (m.kind == MenuKind::End) --depth;
    if (m.kind == MenuKind::Item) ++items;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
  // The item counts per top-level menu, summed.
  EXPECT_EQ(items, 13 + 16 + 11 + 5);  // File, View, Settings, Help
}

// With the empty start-up document only the always-enabled commands of the menu work.
TEST(CommandRules, EmptyDocumentEnablesOnlyAlwaysCommands) {
  RuleInputs in;
  FillDocumentFacts(nullptr, in);
  // The menu ids whose rule holds with no document.
  const std::set<unsigned> alwaysOn = {57601, 57606, 57616, 57665, 32817, 32818, 32846, 32883, 32911,
                                       32778, 32962, 32964, 32968, 32969, 32859, 32884, 32780,
                                       57664, 32888, 32874};
  for (unsigned id : MenuIds()) {
    const CommandDef* c = FindCommand(id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(RuleState(*c, in).enabled, alwaysOn.count(id) != 0) << id;
  }
}

TEST(CommandRules, EnableRulesFollowModelSheetUndoAndSelection) {
  // Fields: lu and lr are layout undo and redo counts, mu and mr are model undo and redo counts,
  // and sel is the number of selected parts.
  struct Case { EnableRule rule; bool model, sheet; int lu, lr, mu, mr, sel; bool group; bool want; };
  const Case cases[] = {
      {EnableRule::Model, true, false, 0, 0, 0, 0, 0, false, true},
      {EnableRule::Sheet, true, false, 0, 0, 0, 0, 0, false, false},
      {EnableRule::ModelWithoutSheet, true, true, 0, 0, 0, 0, 0, false, false},
      {EnableRule::ModelAndSheet, true, true, 0, 0, 0, 0, 0, false, true},
      {EnableRule::UndoAvailable, true, true, 1, 0, 5, 0, 0, false, false},  // newest entry is the current state
      {EnableRule::UndoAvailable, true, true, 2, 0, 0, 0, 0, false, true},
      {EnableRule::UndoAvailable, true, false, 5, 0, 2, 0, 0, false, true},
      {EnableRule::RedoAvailable, true, true, 0, 0, 0, 1, 0, false, false},
      {EnableRule::RedoAvailable, true, false, 0, 0, 0, 1, 0, false, true},
      {EnableRule::MultipleSelected, true, true, 0, 0, 0, 0, 1, false, false},
      {EnableRule::MultipleSelected, true, true, 0, 0, 0, 0, 2, false, true},
      {EnableRule::GroupSelected, true, true, 0, 0, 0, 0, 1, true, true},
  };
  for (const Case& c : cases) {
    RuleInputs in;
    in.model = c.model; in.sheet = c.sheet; in.layoutUndo = c.lu; in.layoutRedo = c.lr;
    in.modelUndo = c.mu; in.modelRedo = c.mr; in.selected = c.sel; in.groupSelected = c.group;
    EXPECT_EQ(EnableRuleHolds(c.rule, in), c.want) << static_cast<int>(c.rule);
  }
}

TEST(CommandRules, CheckMarksOfAnEmptyDocumentAndDefaultSwitches) {
  RuleInputs in;
  FillDocumentFacts(nullptr, in);
  in.lengthUnit = 0;
  // 40 is the large size, so 30 takes the small-size check mark.
  in.toolbarSize = 30;  // anything but 40 is the small size
  in.patternTool = 6;
  in.faceDisplayMode = 0;
  in.partsSeparateIndex = 3;
  EXPECT_TRUE(RuleState(*FindCommand(32962), in).checked);
  EXPECT_FALSE(RuleState(*FindCommand(32964), in).checked);
  EXPECT_TRUE(RuleState(*FindCommand(32968), in).checked);
  EXPECT_FALSE(RuleState(*FindCommand(32969), in).checked);
  EXPECT_TRUE(RuleState(*FindCommand(32858), in).checked);
  EXPECT_FALSE(RuleState(*FindCommand(32829), in).checked);
  EXPECT_TRUE(RuleState(*FindCommand(32837), in).checked);
  EXPECT_TRUE(RuleState(*FindCommand(32843), in).checked);
  EXPECT_FALSE(RuleState(*FindCommand(32815), in).checked);
  // The button text depends on whether a sheet exists.
  EXPECT_EQ(RuleState(*FindCommand(1078), in).text, L"展開");
  in.sheet = true;
  EXPECT_EQ(RuleState(*FindCommand(1078), in).text, L"元に戻す");
}

TEST(CommandDispatcher, RoutesViewDocumentFrameApplicationAndNeverRunsADisabledCommand) {
  CommandTarget view(CmdOwner::View2D), doc(CmdOwner::Document), frame(CmdOwner::Frame),
      app(CmdOwner::Application);
  std::vector<std::string> ran;
  frame.Connect(ID_FILE_PRINT, [&] { ran.push_back("frame print"); });
  view.Connect(ID_FILE_PRINT, [&] { ran.push_back("view print"); });
  doc.Connect(ID_FILE_OPEN, [&] { ran.push_back("doc open"); });
  app.Connect(ID_FILE_OPEN, [&] { ran.push_back("app open"); });
  app.Connect(ID_APP_ABOUT, [&] { ran.push_back("about"); });
  CommandDispatcher d;
  d.SetRoute(&view, &doc, &frame, &app);
  RuleInputs empty;
  // Print needs a sheet, so with empty inputs it is disabled and nothing runs.
  EXPECT_FALSE(d.Execute(ID_FILE_PRINT, empty));  // needs a sheet
  // Both the document and the application handle Open. The document comes first, so only "doc
  // open" runs.
  EXPECT_TRUE(d.Execute(ID_FILE_OPEN, empty));
  EXPECT_TRUE(d.Execute(ID_APP_ABOUT, empty));
  EXPECT_FALSE(d.Execute(ID_EDIT_COPY, empty));   // nobody handles it
  EXPECT_FALSE(d.Execute(32779, empty));          // not connected: disabled
  EXPECT_FALSE(d.State(32779, empty).enabled);
  RuleInputs withSheet;
  withSheet.model = withSheet.sheet = true;
  EXPECT_TRUE(d.Execute(ID_FILE_PRINT, withSheet));
  // With no view, Print falls through to the frame.
  d.SetActiveView(nullptr);  // the 3D view handles no command: the frame gets Print
  EXPECT_TRUE(d.Execute(ID_FILE_PRINT, withSheet));
  d.SetBlocked(true);
  EXPECT_FALSE(d.Execute(ID_APP_ABOUT, empty));
  // In order: the document's Open, About, the view's Print, then the frame's Print. The blocked
  // About never ran.
  EXPECT_EQ(ran, (std::vector<std::string>{"doc open", "about", "view print", "frame print"}));
}

TEST(Toolbar, SizeIsNormalisedTo20Or40) {
  // Only a stored 40 stays 40. Every other value, 41 and negatives included, becomes 20 and is
  // written back into the argument.
  for (auto [stored, want] : {std::pair{40, 40}, {20, 20}, {30, 20}, {0, 20}, {-1, 20}, {41, 20}}) {
    int size = stored;
    EXPECT_EQ(NormalizeToolbarSize(size), want) << stored;
    EXPECT_EQ(size, want) << stored;
  }
}

}  // namespace

namespace {

// A command that nothing handles, or any command while the dispatcher is blocked (a progress
// window is up), is grey but keeps the check mark its rule gives.
TEST(CommandDispatcher, DisabledCommandsKeepTheirCheckMarks) {
  RuleInputs in;
  FillDocumentFacts(nullptr, in);
  in.lengthUnit = 0;
  in.toolbarSize = 30;
  in.patternTool = 6;
  in.faceDisplayMode = 0;
  in.partsSeparateIndex = 3;
  CommandDispatcher unconnected;  // no targets at all
  // Commands whose rule checks them under these inputs. With no target to handle them they are
  // disabled, but stay checked.
  for (unsigned id : {32962u, 32858u, 32837u, 32843u}) {
    ASSERT_TRUE(RuleState(*FindCommand(id), in).checked) << id;
    const CommandUiState s = unconnected.State(id, in);
    EXPECT_FALSE(s.enabled) << id;
    EXPECT_TRUE(s.checked) << id;
  }
  CommandTarget frame(CmdOwner::Frame);
  frame.Connect(32962, [] {});
  CommandDispatcher blocked;
  blocked.SetRoute(nullptr, nullptr, &frame, nullptr);
  // Blocking disables even a connected command, but leaves its check mark as the rule gives it.
  blocked.SetBlocked(true);
  EXPECT_FALSE(blocked.State(32962, in).enabled);
  EXPECT_TRUE(blocked.State(32962, in).checked);
  // A command its rule leaves unchecked stays unchecked when disabled.
  EXPECT_FALSE(unconnected.State(32964, in).checked);
}

}  // namespace

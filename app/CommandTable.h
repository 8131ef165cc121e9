#pragma once
// The registry of every command id: who handles it, when it is enabled and checked, and how the
// user reaches it (menu 108, the accelerator table, the main tool bar). The menu, the
// accelerators and the tool bar are built from these tables, and the dispatcher reads the rules
// from them, so one place decides what a command is.
//
// The status text and tool tip of a command are its string-table entry (same id): the status
// text, a line feed, the tool tip.

#include <cstddef>
#include <span>
#include <string>

// Command ids that the code names.
enum : unsigned {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_PRINT_SETUP = 57606,
  ID_FILE_PRINT = 57607,
  ID_FILE_PRINT_PREVIEW = 57609,
  ID_FILE_MRU_FILE1 = 57616,
  ID_EDIT_COPY = 57634,
  ID_EDIT_REDO = 57644,
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_HELP_OPEN = 32780,
  ID_PARTS_CHECK_TOOL = 32858,
  ID_ANIMATION = 32953,
  ID_TOGGLE_TEXTURE = 32837,
  ID_TOGGLE_FOLD_LINE_EMPHASIS = 32954,
  ID_UNDO = 32849,
  ID_GROUP = 32950,
  ID_UNGROUP = 32951,
  ID_TOGGLE_OVERLAP_PAINT = 32845,
  ID_TOGGLE_CUT_HIGHLIGHT = 32843,
  ID_TOGGLE_LIGHTING = 32779,
  ID_TOGGLE_FLAPS = 32822,
  ID_TOGGLE_GRID = 32914,
  ID_TOGGLE_GUIDES = 32915,
  ID_TOGGLE_PRINT_LINE_DARKNESS = 32935,
  ID_TOGGLE_COLLISION_CHECK = 32906,
  ID_TOGGLE_EDGE_NUMBERS = 32815,
  ID_TOGGLE_FOLD_ANGLES = 32948,
  ID_TOGGLE_PAGE_NUMBERS = 32856,
  ID_TOGGLE_PART_NAMES = 32927,
  ID_MIRROR_MODEL = 32802,
  ID_FIT_PATTERN = 32816,
  AFX_IDS_APP_TITLE = 57344,
  AFX_IDS_IDLEMESSAGE = 57345,
};

// Which message map holds a row. A command may sit in two maps (the document takes Open before
// the application; the 2D view takes Print and Print preview before the frame).
enum class CmdOwner : unsigned char { Frame, Document, Application, View2D };

// When a command may run; read from the current document only.
enum class EnableRule : unsigned char {
  Always,
  Model,              // the document holds a model
  Sheet,              // the document holds a pattern sheet
  ModelWithoutSheet,
  ModelAndSheet,
  UndoAvailable,      // sheet with >= 2 layout undo entries, or model without sheet with >= 2 model entries
  RedoAvailable,      // sheet with a layout redo entry, or model without sheet with a model redo entry
  MultipleSelected,   // more than one element selected
  GroupSelected,      // a group among the selected elements
  AnySelected,        // at least one element selected
};

// What a command's check mark shows.
enum class CheckRule : unsigned char {
  None,
  Lighting,             // g_lighting
  DocEdgeNumbers,       // the document's edge-number flag
  DocFoldAngles,
  DocShowFlaps,
  DocOverlapPaint,
  TextureDisplay,       // g_faceDisplayMode == 0
  PartsSeparated,       // iPartsSeparateIndex != 0
  PageNumbers,          // g_showPageNumbers
  PartNames,            // bDispPartsName
  PrintLineDarkness,    // bApplyTransparencyToEdgeDraw
  FoldLineEmphasis,     // g_emphasizeFoldLines
  AssembledSize,        // bShowAssembledSizeOnScreen
  UnitMillimetre,       // iLengthUnitID == 0
  UnitInch,             // iLengthUnitID == 1
  SmallToolbar,         // iToolbarSize != 40
  LargeToolbar,         // iToolbarSize == 40
  PatternToolIs,        // g_patternTool == arg
  ModelToolIs,          // g_modelTool == arg
  EdgePickModeIs,       // g_edgePickMode == arg
  SymmetricEdges,       // g_symmetricEdgeSelect
  FacesHidden,          // !g_showFaces
  ShowFaces,            // g_showFaces
  ShowEdges,            // g_showEdges
  Grid,                 // g_showGrid
  Guides,               // g_showGuides
  SnapToGrid,           // bSnapToGrid
  CollisionCheck,       // g_checkCollisionOnMove
  PartsListVisible,     // the parts list window is shown
  AutoMergeFlaps,       // g_autoMergeFlaps
};

// How the user reaches a command in this edition.
enum : unsigned { kReachNone = 0, kReachMenu = 1, kReachKey = 2, kReachButton = 4 };

struct CommandDef {
  unsigned id;
  const wchar_t* menuText;  // text in menu 108 (null when no menu item sends it)
  const char* handler;      // the handler that owns it; null when no class handles it
  CmdOwner owner;
  EnableRule enable;
  CheckRule check;
  int checkArg;             // the value compared by the ...Is rules
  unsigned reachedBy;       // kReach... bits
  bool hasUpdateRule;       // an update handler exists (enable or check rule, or a text)
};

enum class MenuKind : unsigned char { Popup, End, Item, Separator };
struct MenuEntry {
  MenuKind kind;
  unsigned id;              // items only
  const wchar_t* text;      // pop-up title, or an item text that differs from the command's
};

enum : unsigned { kAccelCtrl = 1, kAccelShift = 2 };
enum : int { kKeyF1 = 0x10000 + 1 };  // keys that are not a printable letter
struct AccelEntry {
  unsigned modifiers;  // kAccel... bits
  int key;             // upper-case letter or kKey...
  unsigned id;
};

struct ToolbarEntry {
  unsigned id;  // 0 for the separator
  int image;    // index into the tool-bar images; -1 for the separator
};

std::span<const CommandDef> CommandTable();
std::span<const MenuEntry> MainMenu();
std::span<const AccelEntry> Accelerators();
std::span<const ToolbarEntry> MainToolbar();

// The first row for `id` (the one that receives it when several maps hold it: view, document,
// frame, application order), or null.
const CommandDef* FindCommand(unsigned id);
// The row of `id` in the map of `owner`, or null.
const CommandDef* FindCommand(unsigned id, CmdOwner owner);

// Display text of a menu item: the item's text with the shortcut after a tab only when the
// accelerator table really has that key for that command; a shortcut that no key sends is shown
// after spaces so that the toolkit does not bind it.
std::wstring MenuLabel(const MenuEntry& item);
// The text of a menu item as it stands in the menu resource.
std::wstring MenuText(const MenuEntry& item);
// Shortcut text of an accelerator ("Ctrl+Shift+A", "F1").
std::wstring AccelText(const AccelEntry& accel);

// Status text and tool tip of a command from its string-table entry.
std::wstring CommandStatusText(unsigned id);
std::wstring CommandTooltip(unsigned id);
// The command's text as a window title: its menu text without the mnemonic, the trailing
// "..." and the shortcut ("開く(&O)...\tCtrl+O" gives "開く"); for a command without a menu item,
// its status text.
std::wstring CommandTitle(unsigned id);

// The button size of the main tool bar: 40 when `iToolbarSize` is 40; any other value becomes 20
// and is written back.
int NormalizeToolbarSize(int& toolbarSize);

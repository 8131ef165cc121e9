#pragma once
// The settings sheet's values without windows: filled from the settings, written back with
// their conversions and limits, and the dash-pattern editor's reading of its six fields.

#include <string>

struct SettingsSheetValues {
  // Colours are written by the colour page directly.
  std::wstring edgeNumberSize;  // "%d" points
  bool edgeNumberInside = false;  // bInvertEdgeID
  std::wstring overlapWidth;    // "%.2f" in the chosen unit
  bool hardwareRendering = false;
  bool textureSmooth = false;
  bool mipmapForPrint = false;
  bool zoomWheelInvert = false;
  bool checkNewVersionAtStart = false;
  bool paintFlapWithNeighbour = false;
  bool animateFaceCheck = false;
};

// The fields as the settings and the current document give them.
SettingsSheetValues FillSettingsSheet();
// Writes the fields back (OK); returns the hint the views get (14 when the texture smoothing
// changed, else 0). Shows the rendering-mode message when the mode for the next start changes.
int ApplySettingsSheet(const SettingsSheetValues& values);

// The edge-number size typed: an integer held to 4..50 (no number gives 4).
int EdgeNumberSizeFromText(const std::wstring& text);
// The overlap-paint width typed in the chosen unit (1 inch, else mm), as mm held to 0.1..100
// (no number gives 0.1).
double OverlapWidthFromText(const std::wstring& text, int lengthUnit);
std::wstring OverlapWidthText(double mm, int lengthUnit);

// The dash editor's six texts read into `pattern` (up to three dash, gap pairs in mm). Values
// above 100 become 100 and each is rounded to one decimal before it is checked, so a pair
// stands only when both rounded values are above 0; the first pair that does not stand ends
// the pattern (-1 from there on). When no pair stands, the default pattern of `valley` is
// restored.
void ReadDashTexts(const std::wstring (&texts)[6], double (&pattern)[6], bool valley);

// ---------------------------------------------------------------------------------------------
// The five-page settings sheet of the editing program (line styles, colours, shortcut keys,
// general and advanced options). Nothing in this viewer opens it; its fields come from the same
// settings and the current document, and a few options that only the editing program uses are
// kept for the run in g_editingOnlyOptions.

// One row of the shortcut page: a letter "A".."Z" or empty, and its modifier keys.
struct ShortcutKeyRow {
  std::wstring key;
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
};
constexpr int kShortcutRows = 9;

// Options of the editing program that no part of this viewer reads; held for the run so that
// the sheet shows them again when it is opened once more.
struct EditingOnlyOptions {
  ShortcutKeyRow shortcuts[kShortcutRows];
  bool numberedBackups = false;       // older files kept with a number when saving over them
  bool keepPartCentreOnRotate = false;
  bool joinIsolatedEdgesOnOpen = false;
  int maxUndoCount = 50;
};
extern EditingOnlyOptions g_editingOnlyOptions;

// Radio index of a line-style group (0 solid, 1 none, 2 dashed) and back to the document's
// line-style code. `valley` chooses which dash pattern a dashed fold uses.
int LineStyleRadioIndex(int docLineType);
int LineTypeFromRadio(int index, bool valley);

struct EditingSheetValues {
  // Line styles (the dash patterns are edited in the document directly).
  int cutStyle = 0;       // 0 solid, 1 none
  int mountainStyle = 2;  // 0 solid, 1 none, 2 dashed
  int valleyStyle = 2;
  bool whiteUnderDashes = false;
  bool hideFlatFolds = true;
  std::wstring flatFoldAngle;  // integer 0..180, checked on OK
  // Shortcut keys.
  ShortcutKeyRow shortcuts[kShortcutRows];
  // General.
  bool clickSound = false;
  bool zoomWheelInvert = false;
  bool edgeNumberOutside = false;
  std::wstring edgeNumberSize;  // "%d", held to 4..50
  bool flapAlternate = false;
  bool checkNewVersionAtStart = false;
  bool numberedBackups = false;
  bool keepPartCentreOnRotate = false;
  bool animateFaceCheck = false;
  std::wstring gridSize;       // "%.2f" in the chosen unit
  std::wstring overlapWidth;   // "%.2f" in the chosen unit
  std::wstring viewerPath;
  // Advanced.
  bool textureSmooth = false;
  bool mipmapForPrint = false;
  bool hardwareRendering = false;
  bool joinIsolatedEdgesOnOpen = false;
  bool autoJoinNearEdges = false;
  std::wstring joinThreshold;  // "%.4f" in the chosen unit
  bool connectOutlines = false;
  bool paintFlapWithNeighbour = false;
  std::wstring flapBaseAngle;  // integer 45..90, checked on OK
  std::wstring maxUndo;        // integer 0..100, checked on OK
};

EditingSheetValues FillEditingSettingsSheet();
// Writes the fields back (OK, after CheckIntField passed for the three integer fields); returns
// the hint for the views like ApplySettingsSheet and shows the same rendering-mode message.
int ApplyEditingSettingsSheet(const EditingSheetValues& values);

// An integer field with a range, read as a dialog reads an int: blanks around one whole
// number. Returns the message to show (empty when the text is such a number inside [low, high]);
// `value` receives the number when it is accepted.
std::wstring CheckIntField(const std::wstring& text, int low, int high, int& value);

// The grid size typed in the chosen unit, as mm held to 0.1..1000 (no number gives 0.1).
double GridSizeFromText(const std::wstring& text, int lengthUnit);
// The near-edge joining threshold typed in the chosen unit, as mm held to 0..100.
double JoinThresholdFromText(const std::wstring& text, int lengthUnit);

// The dash editor's six field texts for `pattern`: "%.1f" of each value above 0, the others
// empty.
void DashFieldTexts(const double (&pattern)[6], std::wstring (&texts)[6]);

// The companion viewer chosen with the file chooser, starting from `path`. A program whose
// name (without folder and extension) does not start with "tavelund", or is "tavelund4",
// any case, is refused with message 353 and `path` is kept. True when `path` changed.
bool ChooseViewerProgram(std::wstring& path);
bool IsViewerProgramName(const std::wstring& path);

#pragma once
// The one open document: the 3D model, the pattern sheet, the paper and page grid, the display
// and print options, texts and paths, the selection, the undo and redo lists and the state of
// the fold animation. g_pmdoc is the installed document.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/CPaper.h"
#include "core/Selection.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMflap.h"

class PMmodel;
class TKsheet;
class TKelement;
class TKstring;
class LayoutSnapshot;
class ModelSnapshot;

// Line style codes of folds: 0 solid, 1 not drawn, 2 valley dash pattern, 3 mountain dash pattern.
enum LineStyle : int { kLineSolid = 0, kLineNone = 1, kLineDashValley = 2, kLineDashMountain = 3 };

// Fixed defaults of every new document; nothing changes them while the program runs.
constexpr bool kDocDefaultCullEdge = true;
constexpr int kDocDefaultAngleEps = 175;
constexpr int kDocDefaultYamaLineType = kLineDashMountain;
constexpr int kDocDefaultTaniLineType = kLineDashValley;
constexpr int kDocDefaultCutLineType = kLineSolid;
constexpr double kDocDefaultMountainDash[6] = {1, 1, -1, -1, -1, -1};
constexpr double kDocDefaultValleyDash[6] = {2, 1, 0.5, 1, -1, -1};

class PMdoc {
 public:
  PMdoc();
  virtual ~PMdoc();
  PMdoc(const PMdoc&) = delete;
  PMdoc& operator=(const PMdoc&) = delete;

  // Recomputes the page grid from the sheet's box (1 x 1 without a sheet); `flag` is passed on
  // to TKsheet::UpdateBounds.
  void UpdatePageCount(bool flag);

  // Undo and redo.
  void PushLayoutUndo(int tag);
  void PushModelUndo();
  void UndoLayout();
  void UndoModel();
  void RedoLayout();
  void RedoModel();
  void Undo();
  void Redo();
  // Deletes every snapshot of the layout undo and redo lists (their corners are about to go).
  void ClearLayoutUndo();
  // Deletes every snapshot of the model undo list; the model redo list stays.
  void ClearModelUndo();
  void RestoreLayoutSnapshot(LayoutSnapshot* snapshot);
  void RestoreModelSnapshot(ModelSnapshot* snapshot);
  // How many times a layout restore replaced the sheet's elements. A tool that keeps an
  // element between events compares it: a freed element's address may be taken by its copy.
  unsigned layoutRestores = 0;

  // Fields, in the order of the record.
  bool showAuthorInfo = false;     // the shell shows the author information after opening
  bool bDrawFlap = true;
  bool bDrawNumber = false;        // edge numbers
  bool bDrawAngle = false;         // fold angles
  bool bEdgeIdReverse = false;     // from the setting bInvertEdgeID
  bool bCullEdge = kDocDefaultCullEdge;  // folds flatter than iAngleEps are not drawn
  int iAngleEps = kDocDefaultAngleEps;
  bool bDrawWhiteBkLine = false;
  int iYamaLineType = kDocDefaultYamaLineType;
  int iTaniLineType = kDocDefaultTaniLineType;
  int iCutLineType = kDocDefaultCutLineType;  // 0 solid, 1 none
  int iEdgeNumberFontSize = 5;     // points; from the setting iEdgeIDfontSizePoint
  CPaper paper;
  // Up to three (dash, gap) pairs in mm; the list ends at the first pair with a value <= 0.
  double mountainDash[6] = {1, 1, -1, -1, -1, -1};
  double valleyDash[6] = {2, 1, 0.5, 1, -1, -1};
  bool overlapPaint = false;       // printed faces painted a little beyond their cut lines
  double defaultFlapWidth = kDocumentDefaultFlapWidthMM;  // mm, width of new flaps
  PMmodel* model = nullptr;        // owned
  TKsheet* sheet = nullptr;        // owned; null until unfolded
  std::wstring path;
  std::int64_t sourceModelTime = 0;  // modification time of the imported model file (Unix s)
  std::wstring author;
  std::wstring comment;
  int codePage = 932;              // ANSI code page of the document's strings
  PMmaterial plainMaterial;        // applied instead of face materials in white display mode
  SelectionList selection;         // not owned; the count is selection.size()
  int pageColumns = 1;
  int pageRows = 1;
  double scaleBeforeUnfold = 1.0;
  std::list<LayoutSnapshot*> layoutUndo;  // owned, oldest first
  std::list<ModelSnapshot*> modelUndo;    // owned, oldest first
  std::list<LayoutSnapshot*> layoutRedo;  // owned, oldest first
  std::list<ModelSnapshot*> modelRedo;    // owned, oldest first
  std::vector<TKstring*> savedTexts;      // owned; texts kept across unfolding again
  bool readFromDocument = false;   // the document came from a document file
  std::wstring importedModelPath;
  bool animRunning = false;
  double animPos = 0.0;            // 0..1
  double animStep = 0.05;
  double patternScale = -1.0;      // model units to mm; -1 = not set
};

// The page grid needed for a box whose right and bottom edges are at `right` and `bottom`
// (sheet mm): a pattern may reach 1 % past a page border before a column or row is added.
// Always at least one column and one row.
void ComputePageGrid(const CPaper& paper, double right, double bottom, int& columns, int& rows);

// True when `text` (bytes in the system ANSI code page) equals `str` exactly.
bool CStringEqualsText(const std::wstring& str, const char* text);

// The installed document. Null until CreateStartupDocument runs (and when that fails).
extern PMdoc* g_pmdoc;
// Creates the empty start-up document and installs it in g_pmdoc; called once by the
// application's start-up before the settings are loaded. Returns g_pmdoc.
PMdoc* CreateStartupDocument();

#include "core/PMdoc.h"

#include <cmath>
#include <new>

#include "core/Settings.h"
#include "core/Undo.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "platform/codepage.h"

PMdoc* g_pmdoc = nullptr;

namespace {
template <class T>
void DeleteSnapshots(std::list<T*>& entries) {
  for (T* entry : entries) delete entry;
  entries.clear();
}

// Gives the settings store the document-held options of whichever document is installed when
// it reads or writes them.
void LinkSettingsToInstalledDocument() {
  SetDocumentSettingsLink(
      [] {
        DocumentHeldSettings s;
        if (g_pmdoc) {
          s.defaultFlapHeightMM = g_pmdoc->defaultFlapWidth;
          s.omitFlatEdge = g_pmdoc->bCullEdge;
          s.flatEdgeAngle = g_pmdoc->iAngleEps;
        }
        return s;
      },
      [](const DocumentHeldSettings& s) {
        if (!g_pmdoc) return;
        g_pmdoc->defaultFlapWidth = s.defaultFlapHeightMM;
        g_pmdoc->bCullEdge = s.omitFlatEdge;
        g_pmdoc->iAngleEps = s.flatEdgeAngle;
      });
}
}  // namespace

PMdoc::PMdoc() {
  codePage = static_cast<int>(kSystemAnsiCodePage);
  paper.CopyFrom(g_defaultPaper);
  iYamaLineType = kDocDefaultYamaLineType;
  iTaniLineType = kDocDefaultTaniLineType;
  iCutLineType = kDocDefaultCutLineType;
  for (int i = 0; i < 6; ++i) {
    mountainDash[i] = kDocDefaultMountainDash[i];
    valleyDash[i] = kDocDefaultValleyDash[i];
  }
  bCullEdge = kDocDefaultCullEdge;
  iAngleEps = kDocDefaultAngleEps;
  bEdgeIdReverse = bInvertEdgeID;
  iEdgeNumberFontSize = iEdgeIDfontSizePoint;
}

PMdoc::~PMdoc() {
  delete model;
  model = nullptr;
  delete sheet;
  sheet = nullptr;
  DeleteSnapshots(layoutUndo);
  DeleteSnapshots(modelUndo);
  DeleteSnapshots(layoutRedo);
  DeleteSnapshots(modelRedo);
  for (TKstring* text : savedTexts) delete text;
  savedTexts.clear();
  // The selected elements belonged to the sheet deleted above.
  selection.clear();
}

// The redo entries go too: they refer to the corners of the model being replaced.
void PMdoc::ClearLayoutUndo() {
  DeleteSnapshots(layoutUndo);
  DeleteSnapshots(layoutRedo);
}

void PMdoc::ClearModelUndo() { DeleteSnapshots(modelUndo); }

void ComputePageGrid(const CPaper& paper, double right, double bottom, int& columns, int& rows) {
  // A real pattern needs a handful of pages; a part placed kilometres away by a damaged file
  // must not make every page list, print and export walk billions of cells. 1000 per axis
  // still spans 200 m of A4.
  constexpr double kMaxCells = 1000.0;
  auto count = [&](double edge, double printable) {
    if (!(printable > 0.0) || !std::isfinite(edge)) return 1;
    double n = 1.0 - std::trunc(edge / (-1.01 * printable));
    if (!(n >= 1.0)) n = 1.0;
    if (n > kMaxCells) n = kMaxCells;
    return static_cast<int>(n);
  };
  columns = count(right, paper.GetWidth() - 2.0 * paper.marginSide);
  rows = count(bottom, paper.GetHeight() - 2.0 * paper.marginTop);
}

void PMdoc::UpdatePageCount(bool flag) {
  if (!sheet) {
    pageColumns = pageRows = 1;
    return;
  }
  sheet->UpdateBounds(flag);
  ComputePageGrid(paper, sheet->x + sheet->width, sheet->y + sheet->height, pageColumns, pageRows);
}

bool CStringEqualsText(const std::wstring& str, const char* text) {
  return MultiByteToWide(kSystemAnsiCodePage, std::string(text ? text : "")) == str;
}

PMdoc* CreateStartupDocument() {
  if (!g_pmdoc) {
    try {
      g_pmdoc = new PMdoc();
    } catch (const std::bad_alloc&) {
      g_pmdoc = nullptr;
    }
  }
  LinkSettingsToInstalledDocument();
  return g_pmdoc;
}

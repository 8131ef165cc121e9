#pragma once
// A document for the 2D view tests: installed as g_pmdoc, settings and display switches at
// their defaults, A4 portrait with 15 mm margins, and a view core of 512 x 512 pixels at one
// pixel per millimetre panned by half a millimetre down, so that pattern point (x, y) lies
// exactly on window pixel (x + 166, y + 123).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/DisplayState.h"
#include "views/PatternViewCore.h"

namespace viewtest {

inline void ResetDisplayState() {
  g_showGrid = g_showGuides = g_showPageNumbers = g_checkCollisionOnMove = false;
  g_emphasizeFoldLines = false;
  g_guidePos = Point2();
  g_patternTool = 1;
}

struct PatternViewDoc {
  PatternViewDoc() {
    SetSettingsToDefaults();
    ResetDisplayState();
    doc->paper.marginSide = doc->paper.marginTop = 15;
    doc->sheet = new TKsheet();
    core.SetDocument(doc.get());
    core.SetClientSize(512, 512);
    core.viewport.zoom = 1.0;
    core.viewport.panY = 0.5;
    core.UpdateProjection();
  }
  ~PatternViewDoc() {
    SetSettingsToDefaults();
    ResetDisplayState();
  }

  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};
  PatternViewCore core;

  // One part of one polygon face with its corners at the given sheet positions.
  TKpart* AddPolygon(const std::vector<Point2>& corners, int material = -1) {
    PMobject* o = tvtest::AddSheetPolygons(*doc->model, {corners});
    for (PMface* f : o->faces) f->material = material;
    tvtest::LayOutObject(*doc, o, {0});
    return doc->sheet->parts.back();
  }
  TKpart* AddSquare(double x0, double y0, double size, int material = -1) {
    return AddPolygon({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}}, material);
  }
  void Classify() {
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet);
  }
  // Window pixel of a pattern point in this set-up.
  static int Sx(double x) { return static_cast<int>(x + 166); }
  static int Sy(double y) { return static_cast<int>(y + 123); }
};

}  // namespace viewtest

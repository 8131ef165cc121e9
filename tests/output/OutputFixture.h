#pragma once
// A document for the output tests: installed as g_pmdoc, the settings at their defaults,
// squares and polygons laid out at known sheet positions, flaps carried on chosen edges.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace outtest {

struct OutputDoc {
  OutputDoc() {
    SetSettingsToDefaults();
    doc->sheet = new TKsheet();
  }
  ~OutputDoc() { SetSettingsToDefaults(); }

  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};

  // One part of one polygon face with its corners at the given sheet positions.
  TKpart* AddPolygon(const std::vector<Point2>& corners, int material = -1) {
    PMobject* o = tvtest::AddSheetPolygons(*doc->model, {corners});
    for (PMface* f : o->faces) f->material = material;
    tvtest::LayOutObject(*doc, o, {0});
    return doc->sheet->parts.back();
  }
  TKpart* AddSquare(double x0, double y0, double size, int material = -1) {
    return AddPolygon({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}},
                      material);
  }
  // A text element of one line in the box (x, y, width, height).
  TKstring* AddTextBox(double x, double y, double width, double height) {
    auto* text = new TKstring();
    text->lines = {L"text"};
    text->x = x;
    text->y = y;
    text->width = width;
    text->height = height;
    doc->sheet->texts.push_back(text);
    return text;
  }
  // A square part and a text element whose box reaches a thousand pages across and down (the
  // page grid stops at 1000 a side): a million pages, each with something on it.
  void SpanAMillionPages() {
    AddSquare(10, 10, 20);
    AddTextBox(0, 0, 1000 * 182, 1000 * 270);
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet);
    doc->UpdatePageCount(true);
  }
  // Boxes (with the shown flaps) and line types, as the pattern tools leave them.
  void Classify() {
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet);
  }
};

inline Point2 SheetPos(const TKpart* part, const PMhalfedge* h) {
  return Point2(part->x + h->pos2d.x, part->y + h->pos2d.y);
}

// The outline edge of the part whose base runs from `from` to `to` (sheet positions).
inline TKedge* EdgeBetween(TKpart* part, Point2 from, Point2 to) {
  for (TKedge* e : part->edges) {
    const Point2 s = SheetPos(part, e->halfedgeA), t = SheetPos(part, e->halfedgeA->next);
    if (std::hypot(s.x - from.x, s.y - from.y) < 1e-9 && std::hypot(t.x - to.x, t.y - to.y) < 1e-9)
      return e;
  }
  return nullptr;
}

// The outline edge of the part joining the two positions, whichever way it runs.
inline TKedge* EdgeJoining(TKpart* part, Point2 p, Point2 q) {
  TKedge* e = EdgeBetween(part, p, q);
  return e ? e : EdgeBetween(part, q, p);
}

// Gives the outline edge a flap of the given width carried with a mountain fold.
inline void CarryFlap(TKedge* e, double width, int mode = 1) {
  e->boundaryFlapMode = mode;
  e->halfedgeA->flap.present = true;
  e->halfedgeA->flap.width = width;
  e->halfedgeA->flap.ComputeOutline();
}

}  // namespace outtest

#pragma once
// Patterns for the EPS, SVG and OBJ export tests.

#include "OutputFixture.h"
#include "core/mesh/PMedge.h"

namespace exporttest {

// Two 40 x 50 mm rectangles of one mesh cut apart at their shared side, laid out with a 20 mm
// gap: the left part at x 10..50, the right one at 70..110, both at y 20..70, so the sheet box
// is 100 x 50 mm from (10, 20). The left part carries an 8 mm flap on the shared side, which
// makes that side edge number 1, labelled once from each part. The left face is red.
struct TwoParts : outtest::OutputDoc {
  TKpart* left = nullptr;
  TKpart* right = nullptr;
  TKedge* shared = nullptr;  // the left part's edge on the shared side

  TwoParts() {
    const int red = tvtest::AddMaterial(*doc->model, L"red", 1, 0, 0);
    PMobject* o = tvtest::AddSheetPolygons(
        *doc->model, {{{10, 20}, {50, 20}, {50, 70}, {10, 70}}, {{50, 20}, {90, 20}, {90, 70}, {50, 70}}});
    o->faces[0]->material = red;
    tvtest::LayOutObject(*doc, o, {0, 1});
    left = doc->sheet->parts[0];
    right = doc->sheet->parts[1];
    right->x += 20;
    shared = outtest::EdgeJoining(left, {50, 20}, {50, 70});
    outtest::CarryFlap(shared, 8.0);
    doc->iEdgeNumberFontSize = 12;
    Classify();
  }
};

}  // namespace exporttest

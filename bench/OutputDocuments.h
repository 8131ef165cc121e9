#pragma once
// The documents of the output benchmarks, installed as the current document while they live.

#include <memory>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

// 316 x 316 cells: 199,712 faces; 8 parts a row: 2,528 parts; 12 x 11 A4 pages.
struct BigDocument {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  std::unique_ptr<tvtest::InstalledDocument> installed;
  BigDocument() {
    SetSettingsToDefaults();
    installed = std::make_unique<tvtest::InstalledDocument>(doc.get());
    tvtest::AddPartRowsPattern(*doc, 316, 40, 6.3, 2.9);
  }
};

// One part of 50 x 50 cells (5,000 faces) on one page, a flap on every outline edge.
struct OnePageDocument {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  std::unique_ptr<tvtest::InstalledDocument> installed;
  OnePageDocument() {
    SetSettingsToDefaults();
    installed = std::make_unique<tvtest::InstalledDocument>(doc.get());
    tvtest::AddTexturedPageGrid(*doc, 1, 1, 50, 3.4, 6, 6);
    for (TKpart* part : doc->sheet->parts)
      for (TKedge* e : part->edges) {
        if (e->halfedgeB) continue;
        e->boundaryFlapMode = 1;
        e->halfedgeA->flap.present = true;
        e->halfedgeA->flap.width = 3.0;
        e->halfedgeA->flap.ComputeOutline();
      }
    doc->bDrawFlap = true;
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet, doc.get());
    doc->UpdatePageCount(true);
  }
};

#pragma once
// One page of the pattern sent to a cutting plotter through its printer driver: only the lines
// the cutter cuts, placed so that the cutter's registration marks (left and top distances from
// the paper edges) are its origin and the page sits at the bottom of the device's printable
// height. Drawn on any gdi::DrawContext, so the print job and the tests share it.

#include "platform/gdi/DrawContext.h"

class PMdoc;

// Where the page goes on the device, in device pixels.
struct CutterPagePlacement {
  int shiftY = 0;     // the page moved down to the bottom of the printable height
  gdi::Rect clip;     // the page's printable rectangle
  gdi::Point origin;  // viewport origin: where the sheet's (0, 0) lands
};

// The placement of page (column, row) of `doc`'s paper on a device of `caps` resolution whose
// printable height is `vertRes` pixels; the cutter mark distances come from the settings.
CutterPagePlacement PlaceCutterPage(const PMdoc& doc, int column, int row, const gdi::DeviceCaps& caps, int vertRes);

// Paints page `page` (1-based in g_printPageList) for the cutter. A number outside the list
// says so (string 255) and cuts the first page. Returns the page cut.
int PaintCutterPage(gdi::DrawContext& dc, PMdoc& doc, int page, int vertRes);

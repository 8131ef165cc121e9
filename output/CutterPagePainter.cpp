/*
 * Places and paints one cutter page. PlaceCutterPage converts the paper size, margins and cutter
 * mark distances from millimetres to device pixels. From these it computes a downward shift to the
 * bottom of the printable height, the page's clip rectangle and the viewport origin for its grid
 * cell. PaintCutterPage maps a page number to its cell, sets the clip and the origin, and draws
 * only the cutter lines. It restores the device state afterwards.
 */
#include "output/CutterPagePainter.h"

#include <cmath>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "output/PageList.h"
#include "output/PatternRenderer.h"
#include "platform/UiServices.h"

namespace {

constexpr unsigned IDS_PAGE_SETUP_PROBLEM = 255;

// Device coordinates truncated toward zero, held inside the int range.
int Trunc(double v) {
  // NaN is the only value unequal to itself.
  if (!(v == v)) return 0;
  if (v > 2e9) return 2000000000;
  if (v < -2e9) return -2000000000;
  return static_cast<int>(std::trunc(v));
}

}  // namespace

CutterPagePlacement PlaceCutterPage(const PMdoc& doc, int column, int row, const gdi::DeviceCaps& caps,
                                    int vertRes) {
  // Pixels per millimetre.
  const double dx = caps.logPixelsX / 25.4, dy = caps.logPixelsY / 25.4;
  const double W = doc.paper.GetWidth(), H = doc.paper.GetHeight();
  const double s = doc.paper.marginSide, t = doc.paper.marginTop;
  const double L = CutTomboLeftMM, T = CutTomboTopMM, B = CutTomboButtomMM;
  CutterPagePlacement p;
  p.shiftY = Trunc(vertRes - (H - B - T) * dy);
  p.clip.left = Trunc((s - L) * dx);
  p.clip.top = Trunc((t - T) * dy) + p.shiftY;
  p.clip.right = Trunc((W - s - L) * dx);
  p.clip.bottom = Trunc((H - t - T) * dy) + p.shiftY;
  // Each column moves the origin left by one printable width, (W - 2s) mm, so column 2 shows the
  // sheet from 2 * (W - 2s) mm onward.
  p.origin.x = Trunc(s * dx - L * dx - (W - 2 * s) * dx * column);
  p.origin.y = Trunc(t * dy - T * dy - (H - 2 * t) * dy * row) + p.shiftY;
  return p;
}

int PaintCutterPage(gdi::DrawContext& dc, PMdoc& doc, int page, int vertRes) {
  if (page < 1 || page > g_printPageCount) {
    ShowMessage(IDS_PAGE_SETUP_PROBLEM);
    page = 1;
  }
  const PrintPageCell cell = GetPrintPagePosition(page);
  const CutterPagePlacement p = PlaceCutterPage(doc, cell.column, cell.row, dc.Caps(), vertRes);
  dc.SaveState();
  // The origin is reset first so that the clip rectangle is taken in plain device pixels.
  dc.SetViewportOrg(0, 0);
  dc.IntersectClipRect(p.clip);
  dc.SetViewportOrg(p.origin.x, p.origin.y);
  PatternRenderer renderer(&doc);
  renderer.DrawCutterLines(dc);
  renderer.Clear();
  dc.RestoreState();
  return page;
}

/*
 * Plans how a page's printable area becomes a bitmap cut into tiles, then paints one printed page:
 * the pattern tiles stretched onto the device, alignment crosses and page-number line, texts and
 * vector lines, and the cutter marks last. PlanPrintPage is pure arithmetic on paper size, scale
 * and device resolutions. PaintPrintPage feeds it the printable area and g_printScale, then uses
 * the plan's per-mm factors for the tiles and the vector drawing alike. The three globals hold the
 * job's magnification and origin and are read on every page.
 */
#include "views/PrintPagePainter.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "output/OutputOptions.h"
#include "output/PageList.h"
#include "output/PatternRenderer.h"
#include "platform/gdi/Bitmap.h"
#include "views/PatternOverlays.h"

double g_printScale = 1.0;
double g_printOriginX = 0.0;
double g_printOriginY = 0.0;

namespace {

// Far beyond any sheet, in mm: a window this wide holds a whole row of pages.
constexpr double kSheetWidthLimit = 1e12;

// Non-finite values become 0 and the rest are held within ±2e9, inside int range, before
// truncation toward zero.
int Trunc(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9));
}

}  // namespace

PrintTilePlan PlanPrintPage(double pw, double ph, double scale, const gdi::DeviceCaps& printer, bool preview,
                            const gdi::DeviceCaps& screen, int resolutionId, double previewScale) {
  PrintTilePlan plan;
  // Set before the early return so a blank plan still carries the device's per-mm factors.
  plan.kx = printer.logPixelsX / 25.4;
  plan.ky = printer.logPixelsY / 25.4;
  if (!(pw > 0) || !(ph > 0) || !(scale > 0) || printer.logPixelsX <= 0 || printer.logPixelsY <= 0) return plan;
  plan.clip = gdi::Rect{0, 0, Trunc(pw * scale * plan.kx), Trunc(ph * scale * plan.ky)};
  // In doubles: a large scale must not overflow before the limits below apply.
  double w = std::floor(pw * plan.kx * scale);
  // Height follows from the width so the bitmap keeps the printable area's aspect ratio.
  double h = std::floor(w * ph / pw);
  plan.fullWidth = Trunc(w);
  if (preview && previewScale > 0 && std::isfinite(previewScale)) {
    w = std::floor(w * previewScale);
    h = std::floor(h * previewScale);
  } else if (preview) {
    w = std::floor(screen.logPixelsX * w / printer.logPixelsX);
    h = std::floor(screen.logPixelsY * h / printer.logPixelsY);
  } else if (resolutionId >= 1 && resolutionId <= 3) {
    // Example: 180 x 267 mm at 600 dpi, scale 1: w = floor(4251.97) = 4251 and h = 6305; setting 2
    // divides by 4, giving 1062 x 1576 and ratio 4251 / 1062, about 4.0.
    const double d = 1 << resolutionId;
    w = std::floor(w / d);
    h = std::floor(h / d);
  }
  while (w * h > kPrintMaxPagePixels) {
    w = std::floor(w / 2);
    h = std::floor(h / 2);
  }
  if (w < 2 || h < 2) return plan;  // nothing to divide by: the page prints blank
  plan.width = static_cast<int>(w);
  plan.height = static_cast<int>(h);
  plan.ratio = static_cast<double>(plan.fullWidth) / w;
  plan.pixelsPerMm = w / pw;
  plan.tileWidth = std::min(plan.width, kPrintMaxTileSide);
  plan.tileHeight = std::min(plan.height, kPrintMaxTileSide);
  // Tiles step by the full tile size, so the last ones may reach past the bitmap; plan.clip holds
  // drawing to the page. A leftover last row or column of one pixel gets no tile.
  for (int y = 0; y < plan.height - 1; y += plan.tileHeight)
    for (int x = 0; x < plan.width - 1; x += plan.tileWidth)
      plan.tiles.push_back({x, y,
                            gdi::RectD{x * plan.ratio, y * plan.ratio, plan.tileWidth * plan.ratio,
                                       plan.tileHeight * plan.ratio}});
  return plan;
}

void PaintCutterMarks(gdi::DrawContext& dc, const PMdoc& doc) {
  if (cutTomboType == 0) return;
  const gdi::DeviceCaps& caps = dc.Caps();
  const double kx = caps.logPixelsX / 25.4, ky = caps.logPixelsY / 25.4;
  const double W = doc.paper.GetWidth(), H = doc.paper.GetHeight();
  const double L = CutTomboLeftMM, R = CutTomboRightMM, T = CutTomboTopMM, B = CutTomboButtomMM,
               S = CutTomboSizeMM;
  auto X = [&](double mm) { return Trunc(mm * kx); };
  auto Y = [&](double mm) { return Trunc(mm * ky); };
  dc.SaveState();
  // Undoing the physical offset makes the mark positions measure from the paper's edges. The pen
  // is one millimetre wide in device pixels, at least one pixel.
  dc.SetViewportOrg(-caps.physicalOffsetX, -caps.physicalOffsetY);
  dc.SetPen(gdi::Pen::Solid(std::max(1, Trunc(kx)), gdi::kBlack));
  // Top right.
  dc.MoveTo(X(W - R - S), Y(T));
  dc.LineTo(X(W - R), Y(T));
  dc.LineTo(X(W - R), Y(T + S));
  // Top left.
  if (cutTomboType == 1) {
    // The null pen leaves the 5 mm square without an outline; the line pen is put back for the
    // bottom-left mark.
    dc.SetPen(gdi::Pen::Null());
    dc.SetBrush(gdi::Brush::Solid(gdi::kBlack));
    dc.Rectangle(X(L), Y(T), X(L + 5), Y(T + 5));
    dc.SetPen(gdi::Pen::Solid(std::max(1, Trunc(kx)), gdi::kBlack));
  } else {
    dc.MoveTo(X(L + S), Y(T));
    dc.LineTo(X(L), Y(T));
    dc.LineTo(X(L), Y(T + S));
  }
  // Bottom left.
  dc.MoveTo(X(L), Y(H - B - S));
  dc.LineTo(X(L), Y(H - B));
  dc.LineTo(X(L + S), Y(H - B));
  dc.RestoreState();
}

void PaintPrintPage(gdi::DrawContext& dc, PMdoc& doc, const PrintPageRequest& request, PatternRenderer& renderer,
                    PatternOverlays& overlays) {
  const gdi::DeviceCaps& caps = dc.Caps();
  const double pw = doc.paper.GetWidth() - 2.0 * doc.paper.marginSide;
  const double ph = doc.paper.GetHeight() - 2.0 * doc.paper.marginTop;
  const PrintTilePlan plan = PlanPrintPage(pw, ph, g_printScale, caps, request.preview, request.screen, iResolutionID,
                                           request.previewScale);
  // Preview pixels per printer dot: a line is drawn at least one preview pixel wide.
  double previewScale = 0;
  if (request.preview) {
    // Without an explicit preview scale it is screen dots per printer dot, e.g. 96 / 600 = 0.16.
    previewScale = request.previewScale > 0 ? request.previewScale
                                            : double(request.screen.logPixelsX) / std::max(1, caps.logPixelsX);
    if (!(previewScale > 0) || !std::isfinite(previewScale)) previewScale = 0;
  }
  // A preview's line in the page bitmap is at least a pixel wide, as light as the printed
  // page's finer line looks at the preview's size.
  renderer.minLineWidth = request.preview ? 1.0 : 0.0;
  const double kx = plan.kx, ky = plan.ky;
  const PrintPageCell cell = GetPrintPagePosition(request.page);
  // The page's offset in pattern millimetres, from its column and row in the page list.
  const double pageX = cell.column * pw, pageY = cell.row * ph;
  const int areaX = Trunc(kx * g_printOriginX), areaY = Trunc(ky * g_printOriginY);

  // The pattern as bitmap tiles, one tile bitmap reused. The renderer prepares what a preview's
  // page draws from for that page alone; a print prepares a row of pages at a time.
  if (request.preview)
    renderer.LimitToWindow(pageX, pageY, pageX + pw, pageY + ph);
  else
    renderer.LimitToWindow(-kSheetWidthLimit, pageY, kSheetWidthLimit, pageY + ph);
  if (!plan.tiles.empty()) {
    std::optional<gdi::Bitmap> tile = gdi::Bitmap::Create(plan.tileWidth, plan.tileHeight);
    // If the tile bitmap cannot be created the pattern is left out and the rest of the page still
    // draws.
    if (tile) {
      // Lines go either into the bitmap here or as vectors below, never both, and neither when
      // g_noPrintLines is set.
      const bool linesInBitmap = g_noPrintLines ? false : bLineAlpha;
      dc.SaveState();
      // Tile destinations start at the printable-area corner, so the origin is the print origin
      // minus the physical offset.
      dc.SetViewportOrg(areaX - caps.physicalOffsetX, areaY - caps.physicalOffsetY);
      dc.IntersectClipRect(plan.clip);
      dc.SetInterpolation(gdi::Interpolation::NearestNeighbor);
      for (const PrintTilePlan::Tile& t : plan.tiles) {
        // Each tile renders from the pattern point under its corner pixel; nearest-neighbour
        // interpolation copies bitmap pixels without blending when stretched by ratio.
        renderer.RenderToBitmap(*tile, plan.pixelsPerMm, pageX + t.x / plan.pixelsPerMm,
                                pageY + t.y / plan.pixelsPerMm, false, linesInBitmap);
        dc.DrawImage(*tile, t.dest);
      }
      dc.RestoreState();
    }
  }

  const PrintPlacement placement{g_printScale, g_printOriginX, g_printOriginY};
  if (bPrintTombo && g_printPageCount != 1) PrintAlignmentCrosses(dc, doc, placement);
  if (bPrintPageNumber) PrintPageNumberLine(dc, doc, placement, request.page, g_printPageCount);

  // Texts and vector lines: pattern millimetres map to device pixels by k x scale.
  if (pw > 0 && ph > 0) {
    dc.SaveState();
    dc.SetViewportOrg(-caps.physicalOffsetX, -caps.physicalOffsetY);
    dc.IntersectClipRect(gdi::Rect{areaX, areaY, Trunc((pw * g_printScale + g_printOriginX) * kx),
                                   Trunc((ph * g_printScale + g_printOriginY) * ky)});
    dc.OffsetViewportOrg(areaX, areaY);
    // After moving to the printable-area corner, the page's pattern offset is subtracted so the
    // page's top-left pattern point lands on that corner.
    dc.OffsetViewportOrg(-Trunc(pageX * kx * g_printScale), -Trunc(pageY * ky * g_printScale));
    overlays.DrawTexts(dc, kx * g_printScale, 0, 0, false);
    if (!g_noPrintLines && !bLineAlpha) {
      // The minimum pen is the number of printer dots in one preview pixel, rounded up:
      // previewScale 0.16 gives ceil(6.25) = 7. A print gives 0.
      const int minPen = previewScale > 0 ? static_cast<int>(std::ceil(std::min(1.0 / previewScale, 1e6))) : 0;
      renderer.DrawVectorLines(dc, kx * g_printScale, ky * g_printScale, minPen);
    }
    dc.RestoreState();
  }

  // Drawn last, over everything else, in its own saved state.
  PaintCutterMarks(dc, doc);
}

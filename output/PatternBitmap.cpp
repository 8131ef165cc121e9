/*
 * Finds the sheet box a whole-pattern bitmap shows, and renders the pattern into a bitmap of a
 * given pixel size. PatternBitmapBox recomputes the sheet's bounds and widens them for the overlap
 * band. RenderPatternBitmap then fits the box's width into the pixels inside the borders.
 */
#include "output/PatternBitmap.h"

#include <cmath>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/TKsheet.h"
#include "output/PatternRenderer.h"

std::optional<SheetBox> PatternBitmapBox(PMdoc& doc) {
  TKsheet* sheet = doc.sheet;
  if (!sheet) return std::nullopt;
  sheet->UpdateBounds(true);
  if (doc.overlapPaint && g_faceDisplayMode == 0 && !bPaintFlapWithNeighboringFaceInsteadOfOffsetFill) {
    const double d = iVirtualFlapHeightMM;
    // The widening is written into the sheet's own bounds, so it stays there until the next
    // UpdateBounds.
    sheet->x -= d;
    sheet->y -= d;
    sheet->width += 2 * d;
    sheet->height += 2 * d;
  }
  SheetBox box{sheet->x, sheet->y, sheet->width, sheet->height};
  if (!(box.width > 0) || !(box.height > 0) || !std::isfinite(box.x) || !std::isfinite(box.y)) return std::nullopt;
  return box;
}

std::optional<gdi::Bitmap> RenderPatternBitmap(PMdoc& doc, const SheetBox& box, int width, int height, int bx,
                                               int by) {
  if (width <= 2 * bx || height <= 2 * by || !(box.width > 0)) return std::nullopt;
  std::optional<gdi::Bitmap> bitmap = gdi::Bitmap::Create(width, height);
  if (!bitmap) return std::nullopt;
  // Only the width sets the scale: width 1000, bx 10 and a 196 mm box give 980 / 196 = 5 px/mm,
  // and the origin box.x - 2 mm puts the box 10 px in.
  const double s = (width - 2.0 * bx) / box.width;
  PatternRenderer renderer(&doc);
  renderer.RenderToBitmap(*bitmap, s, box.x - bx / s, box.y - by / s, true, true);
  // Drops the job's prepared data once the single render is done.
  renderer.Clear();
  return bitmap;
}

#pragma once
// The whole pattern as one bitmap (the clipboard copy, the texture bitmap): the sheet's box
// with a border of pixels around it, texts and lines drawn into the image.

#include <optional>

#include "platform/gdi/Bitmap.h"

class PMdoc;

struct SheetBox {
  double x = 0, y = 0, width = 0, height = 0;
};

// The sheet's box in mm, recomputed; widened by the overlap-paint band on every side when the
// band is painted (colour display, no neighbouring-face flaps). Nothing without a sheet or
// for an empty one.
std::optional<SheetBox> PatternBitmapBox(PMdoc& doc);

// A width x height bitmap of `box` with borders bx, by pixels; nothing when the drawing layer
// refuses the size or the box is empty.
std::optional<gdi::Bitmap> RenderPatternBitmap(PMdoc& doc, const SheetBox& box, int width, int height, int bx,
                                               int by);

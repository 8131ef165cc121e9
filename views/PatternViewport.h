#pragma once
// Where the pattern sits in the 2D view: the page grid of the document centred in the client
// area, moved by the pan and scaled by the zoom. Plain data and arithmetic, no window and no
// OpenGL: the view, its hit tests, its overlays and the tests share it.
//
// Pattern coordinates are millimetres, y down, (0, 0) the top-left corner of the printable area
// of the first page. Page columns step by W - 2 ms, rows by H - 2 mt.

#include "core/geometry/Geometry2D.h"
#include "platform/gdi/DrawContext.h"

class PMdoc;

// The page-grid quantities of a document, read fresh every time they are needed.
struct PageGrid {
  double W = 210, H = 297;  // paper as oriented, mm
  int ms = 15, mt = 15;     // side and top margins, whole mm
  int nc = 1, nr = 1;       // page columns and rows (at least 1)
  double GW = 210, GH = 297;  // the whole grid including the outer margins
  double PrintableWidth() const { return W - 2.0 * ms; }
  double PrintableHeight() const { return H - 2.0 * mt; }
};
// A4 with 15 mm margins without a document.
PageGrid PageGridOf(const PMdoc* doc);

class PatternViewport {
 public:
  // Above this many pixels per millimetre a pattern point no longer fits the window's int range
  // at any useful pan; zooming in stops here.
  static constexpr double kMaxZoom = 10000.0;
  // Screen coordinates are held inside this range instead of overflowing an int.
  static constexpr double kScreenLimit = 1 << 28;

  int clientWidth = 0, clientHeight = 0;
  double zoom = 1.0;        // pixels per mm
  double panX = 0.0, panY = 0.0;  // mm

  // The document whose paper and grid are used; null means the installed one (g_pmdoc).
  void SetDocument(const PMdoc* doc) { doc_ = doc; }
  const PMdoc* Doc() const;
  PageGrid Grid() const { return PageGridOf(Doc()); }

  // Window pixel of a pattern point, truncated toward zero.
  gdi::Point PatternToScreen(const Point2& p) const;
  // The same without truncation, each value rounded to single precision (the anti-aliased
  // overlays use it).
  gdi::PointD PatternToScreenF(const Point2& p) const;
  Point2 ScreenToPattern(int x, int y) const;
  Point2 ScreenToPattern(const gdi::Point& p) const { return ScreenToPattern(p.x, p.y); }

  // The OpenGL matrices equal to PatternToScreen without truncation (column-major), and the
  // viewport (0, 0, width, height).
  void ModelviewMatrix(double m[16]) const;
  void ProjectionMatrix(double m[16]) const;
  void Viewport(int v[4]) const;

  // Pan 0 and the zoom that shows the whole grid (one sheet of paper when the document has no
  // sheet) with 30 pixels to spare on each side. A client area too small for a positive zoom
  // keeps the previous zoom. Returns whether the zoom could be fitted.
  bool ZoomToFit();
  // One wheel step: zoom x (1 - delta / 1000), or x (1 + delta / 1000) when inverted. Refused
  // (false, zoom unchanged) when the printable area of the whole grid would fall under 5 pixels.
  bool WheelZoom(int delta, bool invert);
  // The Shift + right-drag zoom: x (1 + ((x + y) - (lastX + lastY)) x 0.005). Refused when one
  // page's printable area would fall under 5 pixels.
  bool DragZoom(int x, int y, int lastX, int lastY);
  // Moves the pattern with the mouse, pixel for pixel.
  void Pan(int x, int y, int lastX, int lastY);
  // After the grid went from (oldColumns, oldRows) to its present size: moves the pan so that
  // the pattern stays where it was on the screen.
  void KeepPatternInPlace(int oldColumns, int oldRows);

 private:
  // A new zoom is kept when it is finite, positive and the printable width and height given
  // pass the 5-pixel test; capped at kMaxZoom.
  bool AcceptZoom(double candidate, double widthMm, double heightMm);

  const PMdoc* doc_ = nullptr;
};

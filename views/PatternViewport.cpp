/*
 * Converts between pattern millimetres and window pixels, and holds the zoom and pan that drive
 * that mapping. Every conversion reads the page grid afresh through Grid(), so paper, margin or
 * grid changes apply at the next call. The forward mappings, the inverse and the OpenGL matrices
 * share one centring formula, with the client half-sizes halved as integers. Each zoom change
 * passes through one acceptance test, and KeepPatternInPlace has to be called after the grid size
 * changes to hold the picture still.
 */
#include "views/PatternViewport.h"

#include <algorithm>
#include <cmath>

#include "core/PMdoc.h"

// Without a document the struct defaults describe one A4 page. Page counts under 1 are raised to 1
// so the grid never has zero size.
PageGrid PageGridOf(const PMdoc* doc) {
  PageGrid g;
  if (!doc) {
    g.GW = g.W;
    g.GH = g.H;
    return g;
  }
  const CPaper& paper = doc->paper;
  g.W = paper.GetWidth();
  g.H = paper.GetHeight();
  g.ms = paper.marginSide;
  g.mt = paper.marginTop;
  g.nc = std::max(1, doc->pageColumns);
  g.nr = std::max(1, doc->pageRows);
  g.GW = paper.GetTotalWidth(g.nc);
  g.GH = paper.GetTotalHeight(g.nr);
  return g;
}

const PMdoc* PatternViewport::Doc() const { return doc_ ? doc_ : g_pmdoc; }

namespace {

// NaN fails v == v and maps to 0; infinities are clamped like any other large value.
double ClampScreen(double v) {
  if (!(v == v)) return 0.0;
  return std::clamp(v, -PatternViewport::kScreenLimit, PatternViewport::kScreenLimit);
}

}  // namespace

gdi::PointD PatternViewport::PatternToScreenF(const Point2& p) const {
  const PageGrid g = Grid();
  const int cw2 = clientWidth / 2, ch2 = clientHeight / 2;
  // Example: zoom 2, client 800 x 600, one A4 page with 15 mm margins: p = (0, 0) gives sx = (15 -
  // 105) x 2 + 400 = 220.
  const double sx = (g.ms + p.x - g.GW / 2 + panX) * zoom + cw2;
  const double sy = (g.mt + p.y - g.GH / 2 + panY) * zoom + ch2;
  return gdi::PointD{static_cast<float>(ClampScreen(sx)), static_cast<float>(ClampScreen(sy))};
}

gdi::Point PatternViewport::PatternToScreen(const Point2& p) const {
  const PageGrid g = Grid();
  const int cw2 = clientWidth / 2, ch2 = clientHeight / 2;
  const double sx = (g.ms + p.x - g.GW / 2 + panX) * zoom + cw2;
  const double sy = (g.mt + p.y - g.GH / 2 + panY) * zoom + ch2;
  return gdi::Point{static_cast<int>(ClampScreen(sx)), static_cast<int>(ClampScreen(sy))};
}

Point2 PatternViewport::ScreenToPattern(int x, int y) const {
  const PageGrid g = Grid();
  const int cw2 = clientWidth / 2, ch2 = clientHeight / 2;
  return Point2((x - cw2) / zoom - panX - g.ms + g.GW / 2, (y - ch2) / zoom - panY - g.mt + g.GH / 2);
}

void PatternViewport::ModelviewMatrix(double m[16]) const {
  // flip(y) * translate(cw2, ch2) * scale(zoom) * translate(-GW/2 + ms + panX, -GH/2 + mt + panY)
  const PageGrid g = Grid();
  const double cw2 = clientWidth / 2, ch2 = clientHeight / 2;
  const double tx = -g.GW / 2 + g.ms + panX, ty = -g.GH / 2 + g.mt + panY;
  for (int i = 0; i < 16; ++i) m[i] = 0.0;
  m[0] = zoom;
  // The negative y scale and the negated m[13] turn screen y-down into the y-up space that
  // ProjectionMatrix maps with bottom -h and top 0.
  m[5] = -zoom;
  m[10] = 1.0;
  m[12] = cw2 + zoom * tx;
  m[13] = -(ch2 + zoom * ty);
  m[15] = 1.0;
}

void PatternViewport::ProjectionMatrix(double m[16]) const {
  // glOrtho(0, w, -h, 0, -100, 100)
  const double l = 0, r = clientWidth, b = -clientHeight, t = 0, n = -100, f = 100;
  for (int i = 0; i < 16; ++i) m[i] = 0.0;
  // A zero-sized client area gets scale 1 and offset 0 instead of a division by zero.
  m[0] = r > l ? 2.0 / (r - l) : 1.0;
  m[5] = t > b ? 2.0 / (t - b) : 1.0;
  m[10] = -2.0 / (f - n);
  m[12] = r > l ? -(r + l) / (r - l) : 0.0;
  m[13] = t > b ? -(t + b) / (t - b) : 0.0;
  m[14] = -(f + n) / (f - n);
  m[15] = 1.0;
}

void PatternViewport::Viewport(int v[4]) const {
  v[0] = 0;
  v[1] = 0;
  v[2] = clientWidth;
  v[3] = clientHeight;
}

bool PatternViewport::ZoomToFit() {
  panX = panY = 0.0;
  const PMdoc* doc = Doc();
  const PageGrid g = Grid();
  double ew = g.W, eh = g.H;
  if (doc && doc->sheet) {
    ew = g.GW;
    eh = g.GH;
  }
  // Example: client 800 x 600 and one A4 portrait sheet: min(740/210, 540/297) = min(3.52, 1.82) =
  // 1.82. A client under 60 pixels wide or high gives a negative zoom and is refused.
  const double z = std::min((clientWidth - 60) / ew, (clientHeight - 60) / eh);
  if (!std::isfinite(z) || !(z > 0)) return false;
  zoom = std::min(z, kMaxZoom);
  return true;
}

bool PatternViewport::AcceptZoom(double candidate, double widthMm, double heightMm) {
  if (!std::isfinite(candidate) || !(candidate > 0)) return false;
  candidate = std::min(candidate, kMaxZoom);
  // The cap comes first so the size test judges the zoom that would actually be kept; an unchanged
  // zoom, such as zooming in at kMaxZoom, reports false.
  if (widthMm * candidate < 5 || heightMm * candidate < 5) return false;
  if (candidate == zoom) return false;
  zoom = candidate;
  return true;
}

bool PatternViewport::WheelZoom(int delta, bool invert) {
  // The short cast keeps the low 16 bits as a signed value; delta 120 gives d = 0.12, so zoom x
  // 0.88 without invert.
  const double d = static_cast<double>(static_cast<short>(delta)) / 1000.0;
  const PageGrid g = Grid();
  return AcceptZoom(zoom * (invert ? 1 + d : 1 - d), g.nc * g.PrintableWidth(), g.nr * g.PrintableHeight());
}

bool PatternViewport::DragZoom(int x, int y, int lastX, int lastY) {
  // Example: moving 10 pixels right and 10 down gives step 0.1, zoom x 1.1; moving up-left zooms
  // out.
  const double step = (static_cast<double>(x) + y - (static_cast<double>(lastX) + lastY)) * 0.005;
  const PageGrid g = Grid();
  return AcceptZoom(zoom * (1 + step), g.PrintableWidth(), g.PrintableHeight());
}

void PatternViewport::Pan(int x, int y, int lastX, int lastY) {
  panX += (static_cast<double>(x) - lastX) / zoom;
  panY += (static_cast<double>(y) - lastY) / zoom;
}

void PatternViewport::KeepPatternInPlace(int oldColumns, int oldRows) {
  const PMdoc* doc = Doc();
  if (!doc) return;
  const PageGrid g = Grid();
  // The screen position contains -GW/2 + panX, so when the grid grows by d mm the centre term
  // falls by d/2; adding d/2 to the pan cancels it.
  panX += (doc->paper.GetTotalWidth(g.nc) - doc->paper.GetTotalWidth(oldColumns)) * 0.5;
  panY += (doc->paper.GetTotalHeight(g.nr) - doc->paper.GetTotalHeight(oldRows)) * 0.5;
}

/*
 * Draws the pattern view's overlays through a gdi::DrawContext: the sheet's free texts, the
 * edge-number and fold-angle labels, part names, page numbers, selection boxes, hovered edges with
 * their glue arrow and the cut-area label. It also holds flap, marker and arrow helpers and two
 * routines that mark printed pages. DrawOverlays runs the on-screen pass in a fixed order: texts,
 * then part names, then page numbers. Two caches last from frame to frame: label text extents,
 * cleared when the label height changes, and the print page list, rebuilt only when its key
 * changes. Each drawing routine brackets its settings with SaveState and RestoreState.
 */
#include "views/PatternOverlays.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <numbers>
#include <optional>

#include "core/ColorTable.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "output/PatternLabels.h"
#include "platform/StringTable.h"
#include "views/DisplayState.h"
#include "views/PatternViewport.h"

namespace {

// Truncates toward zero, so 3.7 gives 3 and -3.7 gives -3. NaN gives 0, and values past the int
// range clamp to its ends, so 1e12 gives 2147483647.
int TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// Uses the vertical logical DPI, or 96 when the device reports none.
int DpiOf(const gdi::DrawContext& dc) { return dc.Caps().logPixelsY > 0 ? dc.Caps().logPixelsY : 96; }

// The text of an edge number ("%d"), written into `out` without a format.
void NumberText(int number, std::wstring& out) {
  wchar_t digits[16];
  int n = 0;
  // The magnitude is taken in unsigned arithmetic so that INT_MIN negates without overflow. The
  // digits are collected lowest first and appended in reverse, so -405 gives 5, 0, 4 and then
  // "-405". The do-while makes 0 give "0".
  unsigned magnitude = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
  do {
    digits[n++] = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  out.clear();
  if (number < 0) out += L'-';
  while (n) out += digits[--n];
}

std::wstring Format(const std::wstring& format, auto... args) {
  wchar_t buffer[256];
  // std::swprintf returns a negative count when the output does not fit in the 256 characters, and
  // that case yields an empty string.
  const int n = std::swprintf(buffer, 256, format.c_str(), args...);
  return n < 0 ? std::wstring() : std::wstring(buffer, std::min(n, 255));
}

// The colour table entry's top byte is masked off before conversion.
gdi::Argb EditArgb() { return gdi::ArgbFromGdi(g_colorTable[kColorEditElement] & 0xFFFFFF); }


}  // namespace

// Screen mode goes through the viewport's transform. Otherwise the offset point is scaled by s and
// truncated: p=(10,5), ox=2, oy=0, s=4 gives (48,20).
gdi::Point PatternOverlays::ToDevice(const Point2& p, double s, double ox, double oy, bool screen) const {
  if (screen) return viewport_.PatternToScreen(Point2(p.x + ox, p.y + oy));
  return gdi::Point{TruncToInt((p.x + ox) * s), TruncToInt((p.y + oy) * s)};
}

gdi::Size PatternOverlays::LabelExtent(gdi::DrawContext& dc, int height, std::wstring_view text, int number) {
  // A new label height makes every cached extent stale. Past 100000 texts the map is dropped to
  // bound its memory.
  if (height != labelExtentsHeight_ || labelExtents_.size() > 100000) {
    labelExtents_.clear();
    numberExtents_.clear();
    labelExtentsHeight_ = height;
  }
  // An edge number's extent by its number: no text to hash.
  const bool byNumber = number >= 0 && number < kNumberExtents;
  // Numbers below kNumberExtents are looked up by index. A cx of -1 marks a slot not yet measured.
  if (byNumber && static_cast<std::size_t>(number) < numberExtents_.size() && numberExtents_[number].cx >= 0)
    return numberExtents_[number];
  gdi::Size extent;
  auto it = labelExtents_.find(text);
  if (it != labelExtents_.end()) {
    extent = it->second;
  } else {
    // Measures with whatever font the caller has just selected.
    extent = dc.GetTextExtent(text);
    labelExtents_.emplace(std::wstring(text), extent);
  }
  if (byNumber) {
    // New slots are filled with {-1,-1}, the "unmeasured" mark.
    if (static_cast<std::size_t>(number) >= numberExtents_.size()) numberExtents_.resize(number + 1, gdi::Size{-1, -1});
    numberExtents_[number] = extent;
  }
  return extent;
}

void PatternOverlays::DrawOverlays(gdi::DrawContext& dc) {
  const PMdoc* doc = viewport_.Doc();
  if (!doc) return;
  // Texts are drawn in screen mode at the viewport's zoom with no offset.
  DrawTexts(dc, viewport_.zoom, 0, 0, true);
  if (doc->sheet && bDispPartsName) DrawPartNames(dc, *doc);
  if (g_showPageNumbers) DrawPageNumbers(dc, *doc);
}

void PatternOverlays::DrawTexts(gdi::DrawContext& dc, double s, double ox, double oy, bool screen) {
  PMdoc* doc = const_cast<PMdoc*>(viewport_.Doc());
  if (!doc || !doc->sheet) return;
  // s is device pixels per pattern millimetre. A non-finite or non-positive scale or offset draws
  // nothing.
  if (!std::isfinite(s) || !(s > 0) || !std::isfinite(ox) || !std::isfinite(oy)) return;
  TKsheet& sheet = *doc->sheet;
  dc.SaveState();
  dc.SetBrush(gdi::Brush::Null());
  dc.SetBkMode(gdi::BkMode::Transparent);
  dc.SetTextAlign(gdi::TextAlign{gdi::HAlign::Left, gdi::VAlign::Top});
  const int dpi = DpiOf(dc);
  // This turns point sizes into the font size that shows at scale. With s = 96/25.4 and dpi 96 the
  // value is 1, so a 12-point text gets k = 12.
  const double pixelsPerPoint = s / (dpi / 25.4);

  for (const TKstring* text : sheet.texts) {
    if (!text || text->lines.empty()) continue;
    const double k = text->size * pixelsPerPoint;
    // Texts under one point, and NaN sizes, are skipped.
    if (!(k >= 1)) continue;
    dc.SetTextColor(static_cast<gdi::GdiColor>(text->color) & 0xFFFFFF);
    // PointFont takes tenths of a point. k is rounded and capped at 1e8 before truncation.
    dc.SetFont(gdi::PointFont(TruncToInt(std::min(k * 10 + 0.5, 1e8)), text->font, dpi));
    const double n = static_cast<double>(text->lines.size());
    // The box height, less the gaps between lines, is shared among the lines. Height 30, gap 3 and
    // 3 lines give lh = 8, with lines at y, y+11 and y+22.
    const double lh = (text->height - text->lineGap * (n - 1)) / n;
    for (std::size_t i = 0; i < text->lines.size(); ++i) {
      const gdi::Point at = ToDevice(Point2(text->x, text->y + double(i) * (text->lineGap + lh)), s, ox, oy, screen);
      dc.TextOut(at.x, at.y, text->lines[i]);
    }
  }

  // Edge labels are drawn here only when OpenGL is not drawing them.
  if (!bUseOpenGLToDrawEdgeID) {
    const double e = doc->iEdgeNumberFontSize * pixelsPerPoint;
    // A negative height asks for that character height. e points become pixels through dpi/72: at
    // 10 points and 96 dpi, 960/72 rounds to 13, giving -13.
    const int height = -gdi::MulDiv(TruncToInt(std::min(e, 1e6)), dpi, 72);
    const gdi::Rect client{0, 0, viewport_.clientWidth, viewport_.clientHeight};
    // Where labels can show on a printed page: its clip. A label is written from its edge's
    // midpoint and reaches less than its length in em plus two from it, so one whose midpoint
    // lies farther off cannot show there (and costs a font and a layout to draw).
    std::optional<gdi::Rect> visible;
    // When printing under a clip, the clip is moved into coordinates relative to the viewport
    // origin, the space ToDevice returns.
    if (!screen && dc.State().clip) {
      const gdi::Point org = dc.GetViewportOrg();
      const gdi::Rect& c = *dc.State().clip;
      visible = gdi::Rect{c.left - org.x, c.top - org.y, c.right - org.x, c.bottom - org.y};
    }
    // One font for every label, turned for each: setting it copies no name.
    gdi::FontSpec font{L"Arial", height, 0, 400};
    // `text` writes the label's text into `label` (it is made only for a label that is drawn);
    // `number` is the edge number the text shows, or -1.
    std::wstring label;
    // Culling against the print clip needs the label's length, so the text is made before that
    // test. Screen labels make it only after their edge passes the client-rectangle and angle
    // tests.
    auto place = [&](TKpart& part, PMhalfedge& c, auto text, int number, bool clipToClient) {
      Point2 a, b;
      if (!EdgeLabelEnds(part, c, sheet.flipped, doc->bEdgeIdReverse, a, b)) return;
      if (visible) {
        text(label);
        const gdi::Point m = ToDevice(Point2((a.x + b.x) / 2, (a.y + b.y) / 2), s, ox, oy, screen);
        // At height -13, the label "405" gets a reach of 13 × (3 + 2) + 4 = 69 pixels around the
        // clip.
        const double reach = std::abs(double(height)) * (double(label.size()) + 2) + 4;
        if (m.x < visible->left - reach || m.x > visible->right + reach || m.y < visible->top - reach ||
            m.y > visible->bottom + reach)
          return;
      }
      if (clipToClient) {
        const gdi::Point pa = ToDevice(a, s, ox, oy, true), pb = ToDevice(b, s, ox, oy, true);
        if (!SegmentIntersectsRect(Point2(pa.x, pa.y), Point2(pb.x, pb.y), Point2(client.left, client.top),
                                   Point2(client.right, client.bottom)))
          return;
      }
      double radians = 0;
      if (!EdgeLabelAngle(a, b, radians)) return;
      if (!visible) text(label);
      const double length = std::hypot(a.x - b.x, a.y - b.y);
      // The unit direction runs from b to a. EdgeLabelTextOrigin uses it with the extent to set
      // the text's start.
      const double ux = (a.x - b.x) / length, uy = (a.y - b.y) / length;
      // Escapement is in tenths of a degree, so π/2 radians gives 900.
      font.escapement = TruncToInt(radians * 1800 / std::numbers::pi);
      dc.SetFont(font);
      const gdi::Size extent = LabelExtent(dc, height, label, number);
      const gdi::Point m = ToDevice(Point2((a.x + b.x) / 2, (a.y + b.y) / 2), s, ox, oy, screen);
      const Point2 origin = EdgeLabelTextOrigin(Point2(m.x, m.y), ux, uy, extent.cx, extent.cy);
      dc.TextOut(TruncToInt(origin.x), TruncToInt(origin.y), label);
    };
    // Edge numbers need labels over one pixel. Fold angles, which are longer, need over three.
    if (doc->bDrawNumber && e > 1) {
      dc.SetPen(gdi::Pen::Solid(0, gdi::kBlack));
      dc.SetTextColor(g_colorTable[kColorEdgeNumber] & 0xFFFFFF);
      // The labels in the order of ForEachEdgeNumberLabel, the parts off the window passed over.
      const bool cull = screen && partBoxes_ && partBoxes_->size() == sheet.parts.size();
      for (std::size_t i = 0; i < sheet.parts.size(); ++i) {
        TKpart* part = sheet.parts[i];
        if (!part || (cull && PartOffScreen(i))) continue;
        for (PMface* face : part->faces) {
          if (!face) continue;
          for (PMhalfedge* c : face->corners)
            if (c && c->edge && c->edge->number != -1) {
              const int number = c->edge->number;
              // The edge number goes along so its extent can be cached by index rather than by
              // text.
              place(*part, *c, [number](std::wstring& out) { NumberText(number, out); }, number, screen);
            }
        }
      }
    }
    if (doc->bDrawAngle && e > 3) {
      dc.SetPen(gdi::Pen::Solid(0, gdi::kBlack));
      dc.SetTextColor(gdi::kBlack);
      // Unlike edge numbers, fold-angle labels are drawn whether or not their edge is on screen.
      ForEachFoldAngleLabel(sheet, *doc, [&](TKpart& part, PMhalfedge& c) {
        // -1 keeps angle texts out of the number cache. false skips the client-rectangle test.
        place(part, c, [&c](std::wstring& out) { out = FoldAngleLabelText(*c.edge); }, -1, false);
      });
    }
  }
  dc.RestoreState();
}

bool PatternOverlays::PartOffScreen(std::size_t part) const {
  const PatternGLBatches::Box& box = (*partBoxes_)[part];
  if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) || !std::isfinite(box.y1))
    return box.x0 > box.x1;  // an empty box has nothing to label; a non-finite one is looked at
  // The window point of a sheet point grows with it: the corners' points lie in this rectangle.
  const gdi::Point a = viewport_.PatternToScreen(Point2(box.x0, box.y0));
  const gdi::Point b = viewport_.PatternToScreen(Point2(box.x1, box.y1));
  return b.x < 0 || a.x > viewport_.clientWidth || b.y < 0 || a.y > viewport_.clientHeight;
}

void PatternOverlays::DrawPartNames(gdi::DrawContext& dc, const PMdoc& doc) {
  dc.SaveState();
  const int dpi = DpiOf(dc);
  dc.SetFont(gdi::PointFont(100, LoadResString(158), dpi));
  dc.SetTextAlign(gdi::TextAlign{gdi::HAlign::Center, gdi::VAlign::Top});
  dc.SetBkMode(gdi::BkMode::Transparent);
  dc.SetTextColor(gdi::kBlack);
  dc.SetPen(gdi::Pen::Solid(1, gdi::Rgb(128, 128, 0)));
  dc.SetBrush(gdi::Brush::Solid(gdi::kWhite));
  for (const TKpart* part : doc.sheet->parts) {
    if (!part) continue;
    // Each name is centred on its part box's centre, on a white rectangle with a 3-pixel margin
    // drawn with the olive pen.
    const gdi::Point p = viewport_.PatternToScreen(Point2(part->x + part->width / 2, part->y + part->height / 2));
    const gdi::Size e = dc.GetTextExtent(part->displayName);
    dc.Rectangle(p.x - e.cx / 2 - 3, p.y - 3, p.x + e.cx / 2 + 3, p.y + e.cy + 3);
    dc.TextOut(p.x, p.y, part->displayName);
  }
  dc.RestoreState();
}

void PatternOverlays::DrawPageNumbers(gdi::DrawContext& dc, const PMdoc& doc) {
  // The list is rebuilt only when something it is built from changed (rebuilding walks every
  // page against every part): the paper, the grid, the blank-page option, the flap display and
  // every position the content test reads, the flaps' corners included, for a flap can reach
  // onto a page while its part's box stays the same.
  const std::uint64_t key = PageListKey(doc);
  // pageListBuilds_ == 0 forces the first build even when the key happens to equal the initial
  // pagesKey_.
  if (key != pagesKey_ || pageListBuilds_ == 0) {
    BuildPrintPageList(&doc);
    // BuildPrintPageList fills the global list, and this copy keeps it for later frames.
    pages_ = g_printPageList;
    pagesKey_ = key;
    ++pageListBuilds_;
  }
  dc.SaveState();
  dc.SetFont(gdi::PointFont(140, LoadResString(158), DpiOf(dc)));
  dc.SetTextAlign(gdi::TextAlign{gdi::HAlign::Center, gdi::VAlign::Top});
  dc.SetBkMode(gdi::BkMode::Opaque);
  dc.SetTextColor(gdi::Rgb(0, 0, 255));
  const PageGrid g = PageGridOf(&doc);
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    const PrintPageCell& cell = pages_[i];
    // A cell's centre is (column + 0.5) printable widths across. With a printable width of 190 mm,
    // column 1 centres at 285 mm.
    const gdi::Point p = viewport_.PatternToScreen(
        Point2(g.PrintableWidth() * (cell.column + 0.5), g.PrintableHeight() * (cell.row + 0.5)));
    // Pages are numbered from 1 in list order, over an opaque background.
    dc.TextOut(p.x, p.y, Format(L" p.%d ", static_cast<int>(i + 1)));
  }
  dc.RestoreState();
}

void PatternOverlays::DrawPartSelectionBox(gdi::DrawContext& dc, const TKpart& part) {
  const gdi::PointD a = viewport_.PatternToScreenF(Point2(part.x, part.y));
  const gdi::PointD b = viewport_.PatternToScreenF(Point2(part.x + part.width, part.y + part.height));
  gdi::Path path;
  const gdi::PointD corners[4] = {a, {b.x, a.y}, b, {a.x, b.y}};
  path.AddLines(corners);
  path.CloseFigure();
  gdi::StrokeStyle style;
  // The box takes the colour and width of the pen the caller has selected, at least 1 pixel wide.
  style.color = gdi::ArgbFromGdi(dc.State().pen.color);
  style.width = std::max(1, dc.State().pen.width);
  dc.StrokePath(path, style);
}

void PatternOverlays::DrawHalfEdgeLine(gdi::DrawContext& dc, const PMhalfedge& corner) {
  // Needs the following corner and a face on a part, because pos2d is relative to the part's
  // origin.
  if (!corner.next || !corner.face || !corner.face->part) return;
  const TKpart& part = *corner.face->part;
  gdi::StrokeStyle style;
  style.color = EditArgb();
  style.width = 3;
  dc.StrokeLine(viewport_.PatternToScreenF(Point2(part.x + corner.pos2d.x, part.y + corner.pos2d.y)),
                viewport_.PatternToScreenF(Point2(part.x + corner.next->pos2d.x, part.y + corner.next->pos2d.y)),
                style);
}

void PatternOverlays::DrawGlueArrow(gdi::DrawContext& dc, const Point2& p, const Point2& q) {
  // Pattern points under 1e-4 mm apart, or NaN ones, draw nothing.
  if (!(std::hypot(q.x - p.x, q.y - p.y) >= 1e-4)) return;
  constexpr gdi::Argb kGreen = 0xFF009900;
  const gdi::PointD a = viewport_.PatternToScreenF(p), b = viewport_.PatternToScreenF(q);
  gdi::StrokeStyle style;
  style.color = kGreen;
  style.width = 1;
  dc.StrokeLine(a, b, style);
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  if (!(length > 0)) return;
  const double dx = (b.x - a.x) / length, dy = (b.y - a.y) / length;
  const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
  // The head is 15 pixels long and 10 wide, centred on the midpoint and pointing toward q. For
  // a=(0,0) and b=(100,0) the tip is at (57.5,0) and the base corners at (42.5,5) and (42.5,-5).
  const gdi::PointD tip{mx + 7.5 * dx, my + 7.5 * dy};
  const gdi::PointD base{mx - 7.5 * dx, my - 7.5 * dy};
  const gdi::PointD head[3] = {tip, {base.x - 5 * dy, base.y + 5 * dx}, {base.x + 5 * dy, base.y - 5 * dx}};
  dc.FillPolygon(head, kGreen);
}

void PatternOverlays::DrawGdiPlusOverlay(gdi::DrawContext& dc, const std::vector<PMhalfedge*>& hoverRun,
                                         const PMhalfedge* hovered) {
  const PMdoc* doc = viewport_.Doc();
  if (!doc || !doc->sheet) return;
  dc.SaveState();
  dc.SetSmoothing(gdi::Smoothing::AntiAlias);
  for (const TKelement* e : doc->selection)
    if (e && e->type == TKelement::kPart) DrawPartSelectionBox(dc, *static_cast<const TKpart*>(e));
  // Each edge of the hovered run is highlighted on both of its sides: the half-edge and its twin.
  for (const PMhalfedge* h : hoverRun) {
    if (!h) continue;
    DrawHalfEdgeLine(dc, *h);
    if (h->twin) DrawHalfEdgeLine(dc, *h->twin);
  }
  // The arrow runs from the twin's midpoint to the hovered half-edge's midpoint. It needs both
  // half-edges placed on parts.
  if (!hoverRun.empty() && hovered && hovered->next && hovered->twin && hovered->twin->next &&
      hovered->face && hovered->face->part && hovered->twin->face && hovered->twin->face->part) {
    auto mid = [](const PMhalfedge& h) {
      const TKpart& part = *h.face->part;
      return Point2(part.x + (h.pos2d.x + h.next->pos2d.x) / 2, part.y + (h.pos2d.y + h.next->pos2d.y) / 2);
    };
    DrawGlueArrow(dc, mid(*hovered->twin), mid(*hovered));
  }
  dc.RestoreState();
}

void PatternOverlays::DrawCutAreaLabels(gdi::DrawContext& dc) {
  const PMdoc* doc = viewport_.Doc();
  const PageGrid g = PageGridOf(doc);
  // The cut area is the page less the registration-mark margins on each side. The millimetres are
  // truncated to whole numbers before they are shown.
  const double width = g.W - CutTomboRightMM - CutTomboLeftMM;
  const double height = g.H - CutTomboButtomMM - CutTomboTopMM;
  dc.SaveState();
  dc.SetFont(gdi::PointFont(100, LoadResString(158), DpiOf(dc)));
  dc.SetTextColor(gdi::kBlack);
  dc.SetTextAlign(gdi::TextAlign{gdi::HAlign::Left, gdi::VAlign::Baseline});
  dc.SetBkMode(gdi::BkMode::Transparent);
  const int w = TruncToInt(width), h = TruncToInt(height);
  // Unit 1 shows inches: a 190 mm width becomes 190 / 25.4 ≈ 7.48.
  const std::wstring text = iLengthUnitID == 1 ? Format(LoadResString(393), w / 25.4, h / 25.4)
                                                : Format(LoadResString(394), w, h);
  dc.TextOut(20, 20, text);
  dc.RestoreState();
}

void PatternOverlays::DrawFirstLaunchHint(gdi::DrawContext&) {}

// ---------------------------------------------------------------------------------------------
// Drawing helpers kept with the overlays; no pass draws with them.

namespace {

// The flap's outer sides as an open figure in window pixels: base start, second outer corner,
// first outer corner, base end.
bool FlapOutline(const PatternViewport& viewport, const TKpart& part, const PMhalfedge& corner,
                 gdi::PointD out[4]) {
  // Without the next corner there is no base end.
  if (!corner.next) return false;
  auto at = [&](const Point2& p) { return viewport.PatternToScreenF(Point2(part.x + p.x, part.y + p.y)); };
  out[0] = at(corner.pos2d);
  out[1] = at(corner.flap.outer2);
  out[2] = at(corner.flap.outer1);
  out[3] = at(corner.next->pos2d);
  return true;
}

// A filled triangle whose tip is `tip`, pointing along the unit direction (dx, dy).
void ArrowHead(gdi::DrawContext& dc, const gdi::PointD& tip, double dx, double dy, double length,
               double width, gdi::Argb color) {
  // The base lies `length` back from the tip. Its corners sit half the width to each side,
  // perpendicular to the direction.
  const gdi::PointD base{tip.x - length * dx, tip.y - length * dy};
  const double h = width / 2;
  const gdi::PointD head[3] = {tip, {base.x - h * dy, base.y + h * dx}, {base.x + h * dy, base.y - h * dx}};
  dc.FillPolygon(head, color);
}

}  // namespace

void PatternOverlays::FillFlapGdiPlus(gdi::DrawContext& dc, const TKpart& part, const PMhalfedge& corner,
                                      gdi::Argb brush) {
  gdi::PointD quad[4];
  // As a filled polygon the four points close over the base side.
  if (FlapOutline(viewport_, part, corner, quad)) dc.FillPolygon(quad, brush);
}

void PatternOverlays::OutlineFlapGdiPlus(gdi::DrawContext& dc, const TKpart& part, const PMhalfedge& corner,
                                         const gdi::StrokeStyle& pen) {
  gdi::PointD sides[4];
  if (!FlapOutline(viewport_, part, corner, sides)) return;
  gdi::Path path;
  // The path is left open, so the base side, which lies on the part's edge, is not stroked.
  path.AddLines(sides);
  dc.StrokePath(path, pen);
}

void PatternOverlays::DrawCrossMarker(gdi::DrawContext& dc, const Point2& p) {
  const gdi::Point c = viewport_.PatternToScreen(p);
  constexpr int kRadius = 5, kArm = 8, kSteps = 32;
  std::vector<gdi::Point> circle;
  circle.reserve(kSteps + 1);
  // 33 points for 32 steps: the last repeats the first, which closes the circle.
  for (int i = 0; i <= kSteps; ++i) {
    const double a = 2 * std::numbers::pi * i / kSteps;
    circle.push_back(gdi::Point{c.x + static_cast<int>(std::lround(kRadius * std::cos(a))),
                                c.y + static_cast<int>(std::lround(kRadius * std::sin(a)))});
  }
  dc.Polyline(circle);
  dc.MoveTo(c.x - kArm, c.y);
  // The +1 balances the arms under the GDI rule that LineTo leaves out its final point.
  dc.LineTo(c.x + kArm + 1, c.y);
  dc.MoveTo(c.x, c.y - kArm);
  dc.LineTo(c.x, c.y + kArm + 1);
}

void PatternOverlays::DrawDoubleArrow(gdi::DrawContext& dc, const Point2& p, const Point2& q) {
  const gdi::PointD a = viewport_.PatternToScreenF(p), b = viewport_.PatternToScreenF(q);
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  // Zero-length, infinite and NaN spans draw nothing.
  if (!(length > 0) || !std::isfinite(length)) return;
  const gdi::Argb color = EditArgb();
  gdi::StrokeStyle style;
  style.color = color;
  style.width = 3;
  dc.StrokeLine(a, b, style);
  const double dx = (b.x - a.x) / length, dy = (b.y - a.y) / length;
  ArrowHead(dc, b, dx, dy, 15, 10, color);
  ArrowHead(dc, a, -dx, -dy, 15, 10, color);
}

void PatternOverlays::DrawPartCorners(gdi::DrawContext& dc, const TKpart* part, const TKedge* hovered) {
  const PMdoc* doc = viewport_.Doc();
  if (!doc || !doc->sheet) return;
  constexpr int kHalf = 3;
  auto marker = [&](const TKpart& owner, const TKedge& edge) {
    // The marker sits at the start of the edge's first half-edge.
    if (!edge.halfedgeA) return;
    const PMhalfedge& a = *edge.halfedgeA;
    const gdi::Point c = viewport_.PatternToScreen(Point2(owner.x + a.pos2d.x, owner.y + a.pos2d.y));
    // The +1 on the right and bottom makes a 7×7 square centred on the point.
    dc.Rectangle(c.x - kHalf, c.y - kHalf, c.x + kHalf + 1, c.y + kHalf + 1);
  };
  dc.SaveState();
  dc.SetPen(gdi::Pen::Solid(1, gdi::kBlack));
  dc.SetBrush(gdi::Brush::Solid(gdi::kWhite));
  for (const TKpart* p : doc->sheet->parts) {
    // A null part marks every part's edges.
    if (!p || (part && p != part)) continue;
    for (const TKedge* e : p->edges)
      if (e) marker(*p, *e);
  }
  // The hovered edge is drawn again in the edit colour, over its white marker.
  if (hovered && hovered->halfedgeA && hovered->halfedgeA->face && hovered->halfedgeA->face->part) {
    dc.SetBrush(gdi::Brush::Solid(g_colorTable[kColorEditElement] & 0xFFFFFF));
    marker(*hovered->halfedgeA->face->part, *hovered);
  }
  dc.RestoreState();
}

// ---------------------------------------------------------------------------------------------
// Printing

namespace {

// Falls back to 96 DPI when the device reports none.
double DotsPerMm(int dpi) { return (dpi > 0 ? dpi : 96) / 25.4; }

}  // namespace

void PrintPageNumberLine(gdi::DrawContext& dc, const PMdoc& doc, const PrintPlacement& placement, int page,
                         int pageCount) {
  const gdi::DeviceCaps& caps = dc.Caps();
  const double dx = DotsPerMm(caps.logPixelsX), dy = DotsPerMm(caps.logPixelsY);
  // The origin is reset so the position below is absolute in device dots.
  dc.SetViewportOrg(0, 0);
  const PrintPageCell cell = GetPrintPagePosition(page);
  const PageGrid g = PageGridOf(&doc);
  const double x = (g.PrintableWidth() / 2 * placement.scale + placement.originX) * dx - caps.physicalOffsetX;
  // The line is centred across the scaled printable area and 2 mm below its bottom. The printer's
  // physical offset is taken off so the placement counts from the paper's edge.
  const double y = (g.PrintableHeight() * placement.scale + placement.originY) * dy - caps.physicalOffsetY + 2 * dy;
  dc.SaveState();
  dc.SetFont(gdi::PointFont(100, LoadResString(158), DpiOf(dc)));
  dc.SetBkMode(gdi::BkMode::Transparent);
  dc.SetTextAlign(gdi::TextAlign{gdi::HAlign::Center, gdi::VAlign::Top});
  dc.SetTextColor(gdi::kBlack);
  // Rows and columns are shown counting from 1.
  dc.TextOut(TruncToInt(x), TruncToInt(y), Format(LoadResString(160), page, pageCount, cell.row + 1, cell.column + 1));
  dc.RestoreState();
}

void PrintAlignmentCrosses(gdi::DrawContext& dc, const PMdoc& doc, const PrintPlacement& placement) {
  const gdi::DeviceCaps& caps = dc.Caps();
  const double dx = DotsPerMm(caps.logPixelsX), dy = DotsPerMm(caps.logPixelsY);
  const PageGrid g = PageGridOf(&doc);
  dc.SaveState();
  dc.SetPen(gdi::Pen::Solid(5, gdi::kBlack));
  // Each arm reaches 20 mm to either side of the cross's centre.
  const int armX = TruncToInt(20 * dx), armY = TruncToInt(20 * dy);
  // i picks the top or bottom edge and j the left or right edge of the scaled printable area,
  // giving one cross at each of its four corners.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      // Each cross is drawn around the origin, so the origin is moved onto its corner.
      dc.SetViewportOrg(
          TruncToInt((j * g.PrintableWidth() * placement.scale + placement.originX) * dx - caps.physicalOffsetX),
          TruncToInt((i * g.PrintableHeight() * placement.scale + placement.originY) * dy - caps.physicalOffsetY));
      dc.MoveTo(-armX, 0);
      dc.LineTo(armX, 0);
      dc.MoveTo(0, -armY);
      dc.LineTo(0, armY);
    }
  dc.RestoreState();
  // The origin is set back to 0,0 after the state is restored.
  dc.SetViewportOrg(0, 0);
}

/*
 * Chooses which corners of a sheet get fold-angle and edge-number labels, and works out each
 * label's text, ends, angle and text origin. It also draws the sheet's texts and those labels on a
 * drawing context. PrepareLabels collects the labels into the job cache once per key and indexes
 * their edge boxes in grids. DrawTextsIn writes each text line by line, then asks the grids for
 * the labels near the visible rectangle and places each one with PlaceLabel.
 */
#include "output/PatternLabels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"

Point2 CornerSheetPosition(const TKpart& part, const PMhalfedge& corner) {
  // The part's offset plus the corner's 2D position gives sheet millimetres.
  return Point2(part.x + corner.pos2d.x, part.y + corner.pos2d.y);
}

bool EdgeLabelEnds(const TKpart& part, const PMhalfedge& corner, bool sheetFlipped,
                   bool edgeIdReverse, Point2& a, Point2& b) {
  if (!corner.next) return false;
  const Point2 p = CornerSheetPosition(part, corner);
  const Point2 q = CornerSheetPosition(part, *corner.next);
  // A flipped sheet and reversed edge ids cancel out: when both or neither hold, A is the corner
  // and B the next corner.
  if (sheetFlipped == edgeIdReverse) {
    a = p;
    b = q;
  } else {
    a = q;
    b = p;
  }
  return true;
}

bool EdgeLabelAngle(const Point2& a, const Point2& b, double& radians) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  const double length = std::hypot(dx, dy);
  // A zero-length or non-finite edge has no direction, so it gets no label.
  if (!std::isfinite(length) || length < 1e-9) return false;
  // The clamp keeps rounding from pushing the ratio past asin's domain.
  const double s = std::clamp(dy / length, -1.0, 1.0);
  double angle = std::asin(s);
  // asin gives -π/2..π/2; a positive dx mirrors the angle to π - angle. So a = (1,0), b = (0,0)
  // gives π, and the swapped ends give 0.
  if (dx > 0) angle = std::numbers::pi - angle;
  radians = angle;
  return true;
}

Point2 EdgeLabelTextOrigin(const Point2& mid, double ux, double uy, double cx, double cy) {
  // The text starts half its width from the midpoint toward A, shifted one text height across the
  // edge. For u = (-1,0), width 40, height 10 and midpoint (100,50), the origin is (80,40).
  return Point2(ux * cx / 2 + mid.x - uy * cy, uy * cx / 2 + mid.y + ux * cy);
}

std::wstring FoldAngleLabelText(const PMedge& edge) {
  // A non-finite angle writes 0, and the clamp keeps the int cast in range. The cast truncates, so
  // 89.9 shows as "m89" or "v89".
  const double angle = std::isfinite(edge.angle) ? std::clamp(edge.angle, -1e9, 1e9) : 0.0;
  return (edge.mountain ? L"m" : L"v") + std::to_wstring(static_cast<int>(angle));
}

std::wstring EdgeNumberLabelText(const PMedge& edge) { return std::to_wstring(edge.number); }

namespace {

bool WantsFoldAngleLabel(const PMhalfedge& c, const PMdoc& doc) {
  // Only corners with an edge, a pattern edge whose fold is not hidden, and a twin are labelled.
  if (!c.edge || !c.tkedge || c.tkedge->foldHidden) return false;
  if (!c.twin) return false;
  // With a partner, the corner is skipped once that partner has been marked, so only the first of
  // the two met gets the label; without one, only a corner with a flap gets it.
  if (c.partner) {
    if (c.partner->visited) return false;
  } else if (!c.flap.present) {
    return false;
  }
  // With culling on, edges folded more than iAngleEps get no angle label.
  if (doc.bCullEdge && c.edge->angle > doc.iAngleEps) return false;
  return true;
}

}  // namespace

void ForEachFoldAngleLabel(TKsheet& sheet, const PMdoc& doc,
                           const std::function<void(TKpart&, PMhalfedge&)>& visit) {
  for (TKpart* part : sheet.parts) {
    if (!part) continue;
    // This part's corners are unmarked before its walk, so the partner test inside the part sees
    // only the marks made by this walk.
    for (PMface* face : part->faces)
      if (face)
        for (PMhalfedge* c : face->corners)
          if (c) c->visited = false;
    for (PMface* face : part->faces) {
      if (!face) continue;
      for (PMhalfedge* c : face->corners) {
        if (!c || !WantsFoldAngleLabel(*c, doc)) continue;
        c->visited = true;
        visit(*part, *c);
      }
    }
  }
}

void ForEachEdgeNumberLabel(TKsheet& sheet,
                            const std::function<void(TKpart&, PMhalfedge&)>& visit) {
  for (TKpart* part : sheet.parts) {
    if (!part) continue;
    for (PMface* face : part->faces) {
      if (!face) continue;
      for (PMhalfedge* c : face->corners)
        if (c && c->edge && c->edge->number != -1) visit(*part, *c);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Texts and edge labels on a drawing context

#include "core/ColorTable.h"
#include "output/PatternJob.h"
#include "output/PatternRenderer.h"
#include "platform/gdi/DrawContext.h"

namespace {

int TruncToInt(double v) {
  // NaN gives 0, and values beyond int's range saturate at its limits.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// Draws `text` along the corner's edge, centred on its midpoint, reading from A to B, with
// the bottom of its cell on the edge.
void PlaceLabel(gdi::DrawContext& dc, const TKpart& part, const PMhalfedge& c, const PMdoc& doc,
                bool flipped, double s, double offsetX, double offsetY, int height,
                const std::wstring& text) {
  Point2 a, b;
  if (!EdgeLabelEnds(part, c, flipped, doc.bEdgeIdReverse, a, b)) return;
  // The offsets are in millimetres and go onto the ends before scaling; s is applied only to the
  // midpoint.
  a.x += offsetX;
  a.y += offsetY;
  b.x += offsetX;
  b.y += offsetY;
  const double length = std::hypot(a.x - b.x, a.y - b.y);
  double angle = 0;
  if (!EdgeLabelAngle(a, b, angle)) return;
  // The length is above zero here, because EdgeLabelAngle has already refused shorter edges.
  const double nx = (a.x - b.x) / length, ny = (a.y - b.y) / length;
  // Escapement is in tenths of a degree: π/2 gives 900, and the mirrored range reaches up to 2700.
  const int escapement = TruncToInt(angle * 1800 / std::numbers::pi);
  dc.SetFont(gdi::FontSpec{L"Arial", height, escapement, 400});
  const gdi::Size extent = dc.GetTextExtent(text);
  const double wx = extent.cx, hy = extent.cy;
  // The midpoint is moved to device pixels and truncated before the text origin is measured from
  // it.
  const double mx = std::trunc((a.x + b.x) / 2 * s), my = std::trunc((a.y + b.y) / 2 * s);
  const Point2 origin = EdgeLabelTextOrigin(Point2(mx, my), nx, ny, wx, hy);
  dc.TextOut(TruncToInt(origin.x), TruncToInt(origin.y), text);
}

}  // namespace

void PatternRenderer::PrepareLabels(PMdoc& doc) {
  PatternJobCache& job = Job();
  // The label set depends only on culling and its threshold. The same key reuses both lists; a
  // changed key rebuilds both.
  std::vector<double> key = {double(doc.bCullEdge), double(doc.iAngleEps)};
  if (job.labelsBuilt && job.labelKey == key) return;
  job.labelKey = std::move(key);
  job.angleLabels.clear();
  job.numberLabels.clear();
  // The caller must ensure a sheet; DrawTextsIn checks for one before it calls here.
  TKsheet& sheet = *doc.sheet;
  ForEachFoldAngleLabel(sheet, doc, [&](TKpart& part, PMhalfedge& c) {
    job.angleLabels.push_back({&part, &c, FoldAngleLabelText(*c.edge)});
  });
  ForEachEdgeNumberLabel(sheet, [&](TKpart& part, PMhalfedge& c) {
    job.numberLabels.push_back({&part, &c, EdgeNumberLabelText(*c.edge)});
  });
  auto index = [](const std::vector<PreparedLabel>& labels, SheetBoxGrid& grid, std::size_t& longest) {
    std::vector<SheetBoxGrid::Box> boxes;
    boxes.reserve(labels.size());
    longest = 0;
    for (const PreparedLabel& l : labels) {
      longest = std::max(longest, l.text.size());
      const Point2 p = CornerSheetPosition(*l.part, *l.corner);
      // A corner without a next corner is indexed as a point at its own position.
      const Point2 q = l.corner->next ? CornerSheetPosition(*l.part, *l.corner->next) : p;
      boxes.push_back({std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)});
    }
    grid.Build(boxes);
  };
  index(job.angleLabels, job.angleGrid, job.angleLongest);
  index(job.numberLabels, job.numberGrid, job.numberLongest);
  job.labelsBuilt = true;
}

void PatternRenderer::DrawTexts(gdi::DrawContext& dc, double s, double offsetX, double offsetY) {
  DrawTextsIn(dc, s, offsetX, offsetY, nullptr);
}

void PatternRenderer::DrawTexts(gdi::DrawContext& dc, double s, double offsetX, double offsetY, int width,
                                int height) {
  const gdi::RectD visible{0, 0, double(width), double(height)};
  DrawTextsIn(dc, s, offsetX, offsetY, &visible);
}

void PatternRenderer::DrawTextsIn(gdi::DrawContext& dc, double s, double offsetX, double offsetY,
                                  const gdi::RectD* visible) {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  if (!std::isfinite(s) || !(s > 0) || !std::isfinite(offsetX) || !std::isfinite(offsetY)) return;
  TKsheet& sheet = *doc->sheet;
  dc.SaveState();
  dc.SetBrush(gdi::Brush::Null());
  dc.SetPen(gdi::Pen::Null());
  dc.SetBkMode(gdi::BkMode::Transparent);
  dc.SetTextAlign(gdi::TextAlign{gdi::HAlign::Left, gdi::VAlign::Top});
  // Falls back to 96 dpi when the device reports none.
  const int dpi = dc.Caps().logPixelsY > 0 ? dc.Caps().logPixelsY : 96;
  // This is the drawing's pixels per mm divided by the device's; it is 1 when drawn at real size.
  const double pixelsPerPoint = s / (dpi / 25.4);

  for (const TKstring* text : sheet.texts) {
    if (!text || text->lines.empty()) continue;
    dc.SetTextColor(static_cast<gdi::GdiColor>(text->color) & 0xFFFFFF);
    // The font size is rounded to tenths of a point: size 12 at ratio 1 gives 120.5, which becomes
    // 120.
    const double tenths = std::clamp(text->size * pixelsPerPoint * 10 + 0.5, -1e9, 1e9);
    const gdi::FontSpec previous = dc.SetFont(gdi::PointFont(TruncToInt(tenths), text->font, dpi));
    const double n = static_cast<double>(text->lines.size());
    // The height, less the gaps, is shared among the lines: height 30, gap 3 and 3 lines give 8,
    // with line i at y + 11i.
    const double h = (text->height - text->lineGap * (n - 1)) / n;
    for (std::size_t i = 0; i < text->lines.size(); ++i) {
      const int x = TruncToInt((offsetX + text->x) * s);
      const int y = TruncToInt(((text->lineGap + h) * double(i) + offsetY + text->y) * s);
      dc.TextOut(x, y, text->lines[i]);
    }
    dc.SetFont(previous);
  }

  const double D = doc->iEdgeNumberFontSize * pixelsPerPoint;
  // Labels are left out when their scaled size is 3 or less.
  if (D > 3 && (doc->bDrawAngle || doc->bDrawNumber)) {
    // The point size becomes a negative pixel height, which asks for character height: D = 9 at 96
    // dpi gives -12.
    const int height = -gdi::MulDiv(TruncToInt(std::min(D, 1e6)), dpi, 72);
    PrepareLabels(*doc);
    PatternJobCache& job = Job();
    // The labels of edges near the device: a label is written from its edge's midpoint and
    // reaches less than its length in em plus two from it.
    auto draw = [&](const std::vector<PreparedLabel>& labels, const SheetBoxGrid& grid, std::size_t longest) {
      const std::vector<std::uint32_t>* near = nullptr;
      if (visible) {
        // The reach is in millimetres: height 12 with a 5-character longest text gives (12 * 7 +
        // 2) / s.
        const double reach = (std::abs(double(height)) * (double(longest) + 2) + 2) / s;
        // The visible device rectangle is turned back into sheet millimetres and widened by the
        // reach on each side.
        grid.Query(visible->x / s - offsetX - reach, visible->y / s - offsetY - reach,
                   (visible->x + visible->width) / s - offsetX + reach,
                   (visible->y + visible->height) / s - offsetY + reach, job.scratch);
        near = &job.scratch;
      }
      // Without a visible rectangle, every prepared label is drawn.
      const std::size_t count = near ? near->size() : labels.size();
      for (std::size_t n = 0; n < count; ++n) {
        const PreparedLabel& l = labels[near ? (*near)[n] : n];
        PlaceLabel(dc, *l.part, *l.corner, *doc, sheet.flipped, s, offsetX, offsetY, height, l.text);
      }
    };
    if (doc->bDrawAngle) {
      dc.SetPen(gdi::Pen::Solid(0, gdi::kBlack));
      dc.SetTextColor(gdi::kBlack);
      dc.SetBkMode(gdi::BkMode::Transparent);
      draw(job.angleLabels, job.angleGrid, job.angleLongest);
    }
    if (doc->bDrawNumber) {
      dc.SetPen(gdi::Pen::Solid(0, gdi::kBlack));
      // The mask keeps only the colour's red, green and blue bits.
      dc.SetTextColor(g_colorTable[kColorEdgeNumber] & 0xFFFFFF);
      dc.SetBkMode(gdi::BkMode::Transparent);
      draw(job.numberLabels, job.numberGrid, job.numberLongest);
    }
  }
  // Restores the brush, pen, font, colour and alignment state saved at the start.
  dc.RestoreState();
}

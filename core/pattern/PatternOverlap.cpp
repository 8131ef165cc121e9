// Point and segment tests of parts on the sheet, and the overlap marking built on them.

#include <algorithm>
#include <cmath>

#include "core/CPaper.h"
#include "core/geometry/Geometry2D.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/PatternDoc.h"
#include "core/pattern/PatternGrid.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"

namespace {

// Part-local positions become sheet positions by adding the part's offset: a corner at (3, 4) of a
// part at (100, 50) lies at (103, 54).
Point2 Abs(const TKpart* part, const Point2& p) { return Point2(part->x + p.x, part->y + p.y); }

// Relies on the three flap line types being consecutive in TKedge's enum (4 to 6).
bool IsFlapLine(int lineType) { return lineType >= TKedge::kFlapMountain && lineType <= TKedge::kFlapNoFold; }

// The segment of a pattern edge; false when its corners are missing.
bool EdgeSegment(const TKpart* part, const TKedge* e, Point2& s, Point2& t) {
  // Only halfedgeA is read, so a fold gives the segment as seen from one of its faces.
  const PMhalfedge* a = e->halfedgeA;
  if (!a || !a->next) return false;
  s = Abs(part, a->pos2d);
  t = Abs(part, a->next->pos2d);
  return true;
}

// The three outline segments of the flap of a pattern edge: base start to start corner, start
// corner to end corner, end corner to base end.
bool FlapSegments(const TKpart* part, const TKedge* e, Point2 seg[3][2]) {
  Point2 s, t;
  if (!EdgeSegment(part, e, s, t)) return false;
  // The flap of halfedgeA: outer2 is joined to the edge's start and outer1 to its end.
  const PMflap& f = e->halfedgeA->flap;
  const Point2 c2 = Abs(part, f.outer2);
  const Point2 c1 = Abs(part, f.outer1);
  seg[0][0] = s;  seg[0][1] = c2;
  seg[1][0] = c2; seg[1][1] = c1;
  seg[2][0] = c1; seg[2][1] = t;
  return true;
}

bool BoxesApart(const TKpart* a, const TKpart* b) {
  // Strict comparisons: boxes that touch along a side are not apart and go on to the finer tests.
  return a->x > b->x + b->width || a->y > b->y + b->height || b->x > a->x + a->width ||
         b->y > a->y + a->height;
}

// Cut edges give their start point; flap edges also the flap's two outer corners.
bool EdgePointsInFaces(const TKpart* from, const TKpart* into) {
  // Only cut and flap lines give points; any other line type gives none.
  for (const TKedge* e : from->edges) {
    const PMhalfedge* a = e->halfedgeA;
    if (!a) continue;
    if (e->lineType == TKedge::kCut) {
      const Point2 s = Abs(from, a->pos2d);
      if (PointInPartFaces(s.x, s.y, into)) return true;
    } else if (IsFlapLine(e->lineType)) {
      const Point2 pts[3] = {Abs(from, a->pos2d), Abs(from, a->flap.outer2), Abs(from, a->flap.outer1)};
      for (const Point2& p : pts)
        if (PointInPartFaces(p.x, p.y, into)) return true;
    }
  }
  return false;
}

}  // namespace

// Fold lines are not tested; for a flap edge only its three outer sides count, not its base
// segment.
bool SegmentCrossesPart(double px, double py, double qx, double qy, const TKpart* part) {
  const Point2 p(px, py), q(qx, qy);
  for (const TKedge* e : part->edges) {
    if (e->lineType == TKedge::kCut) {
      Point2 s, t;
      if (EdgeSegment(part, e, s, t) && SegmentsCross(p, q, s, t, true)) return true;
    } else if (IsFlapLine(e->lineType)) {
      Point2 seg[3][2];
      // An edge without corners is skipped and the search goes on.
      if (!FlapSegments(part, e, seg)) continue;
      for (auto& sg : seg)
        if (SegmentsCross(p, q, sg[0], sg[1], true)) return true;
    }
  }
  return false;
}

bool PointInPartFaces(double px, double py, const TKpart* part) {
  // Strict box test: a point on the border of the part's box is never inside its faces.
  if (!(part->x < px && px < part->x + part->width && part->y < py && py < part->y + part->height))
    return false;
  const Point2 p(px, py);
  for (const PMface* f : part->faces) {
    const std::size_t n = f->corners.size();
    if (n < 3) continue;
    const Point2 c0 = Abs(part, f->corners[0]->pos2d);
    // Fan from corner 0: a face of n corners gives n-2 triangles, a quad (0,1,2) and (0,2,3).
    for (std::size_t k = 1; k + 1 < n; ++k) {
      if (PointInTriangle(p, c0, Abs(part, f->corners[k]->pos2d), Abs(part, f->corners[k + 1]->pos2d)))
        return true;
    }
  }
  return false;
}

namespace {

// Whether the ray from (px, py) towards +x crosses the outline edge S-T, which spans py.
bool RayCrosses(double px, double py, const Point2& s, const Point2& t) {
  if (px < s.x && px < t.x) return true;
  if (px > s.x && px > t.x) return false;
  // Reached only when px lies between the ends, so the edge's x at py decides; S=(0,0), T=(2,4),
  // py=2 gives x=1, and px=0.5 counts as a crossing. The caller's strict span test keeps t.y - s.y
  // nonzero.
  return px < s.x + (t.x - s.x) * (py - s.y) / (t.y - s.y);
}

}  // namespace

// Even-odd rule over outline edges, those without halfedgeB; each crossing of the +x ray flips the
// result.
bool PointInPartOutline(double px, double py, const TKpart* part) {
  if (!(part->x < px && px < part->x + part->width && part->y < py && py < part->y + part->height))
    return false;
  bool inside = false;
  for (const TKedge* e : part->edges) {
    if (e->halfedgeB) continue;
    Point2 s, t;
    if (!EdgeSegment(part, e, s, t)) continue;
    // Strict on both sides: horizontal edges never count, nor an edge whose end lies exactly at
    // py.
    const bool between = (s.y < py && py < t.y) || (t.y < py && py < s.y);
    if (!between) continue;
    if (RayCrosses(px, py, s, t)) inside = !inside;
  }
  return inside;
}

// The same even-odd test as PointInPartOutline for every grid point, taken edge by edge so each
// edge visits only its own rows; inside[j * xs.size() + i] answers for (xs[i], ys[j]). ys must be
// ascending for upper_bound.
void GridPointsInPartOutline(const TKpart* part, const std::vector<double>& xs, const std::vector<double>& ys,
                             std::vector<char>& inside) {
  inside.assign(xs.size() * ys.size(), 0);
  if (xs.empty() || ys.empty()) return;
  for (const TKedge* e : part->edges) {
    if (e->halfedgeB) continue;
    Point2 s, t;
    if (!EdgeSegment(part, e, s, t)) continue;
    const double lo = std::min(s.y, t.y), hi = std::max(s.y, t.y);
    // The rows strictly between the edge's ends, as PointInPartOutline takes them.
    for (auto row = std::upper_bound(ys.begin(), ys.end(), lo); row != ys.end() && *row < hi; ++row) {
      const double py = *row;
      // The same strict box test as PointInPartOutline, applied per row and then per column.
      if (!(part->y < py && py < part->y + part->height)) continue;
      const std::size_t j = std::size_t(row - ys.begin());
      for (std::size_t i = 0; i < xs.size(); ++i) {
        const double px = xs[i];
        if (!(part->x < px && px < part->x + part->width)) continue;
        if (RayCrosses(px, py, s, t)) inside[j * xs.size() + i] ^= 1;
      }
    }
  }
}

// First any drawn segment of a, and each side of its flaps, crossing b's cut and flap lines; then
// corners of either part lying in the other's faces, which catches one part wholly inside the
// other where no segment crosses.
bool PartsOverlap(const TKpart* a, const TKpart* b) {
  if (BoxesApart(a, b)) return false;
  for (const TKedge* e : a->edges) {
    Point2 s, t;
    if (!EdgeSegment(a, e, s, t)) continue;
    if (SegmentCrossesPart(s.x, s.y, t.x, t.y, b)) return true;
    if (IsFlapLine(e->lineType)) {
      Point2 seg[3][2];
      FlapSegments(a, e, seg);
      for (auto& sg : seg)
        if (SegmentCrossesPart(sg[0].x, sg[0].y, sg[1].x, sg[1].y, b)) return true;
    }
  }
  return EdgePointsInFaces(a, b) || EdgePointsInFaces(b, a);
}

bool PartOutlinesOverlap(const TKpart* a, const TKpart* b) {
  if (BoxesApart(a, b)) return false;
  for (const TKedge* e : a->edges) {
    // Fold edges inside a part are skipped: only the outlines, without flaps, are compared.
    if (e->halfedgeB) continue;
    Point2 s, t;
    if (!EdgeSegment(a, e, s, t)) continue;
    if (SegmentCrossesPart(s.x, s.y, t.x, t.y, b)) return true;
    // Tests b's outline segments too, as SegmentCrossesPart leaves out the base segment of b's
    // flap lines.
    for (const TKedge* f : b->edges) {
      if (f->halfedgeB) continue;
      Point2 u, v;
      if (EdgeSegment(b, f, u, v) && SegmentsCross(s, t, u, v, true)) return true;
    }
  }
  // One outline corner of each part tested in the other's faces, for a part wholly inside the
  // other.
  auto outlineStartIn = [](const TKpart* from, const TKpart* into) {
    for (const TKedge* e : from->edges) {
      if (e->halfedgeB || !e->halfedgeA) continue;
      const Point2 s = Abs(from, e->halfedgeA->pos2d);
      if (PointInPartFaces(s.x, s.y, into)) return true;
    }
    return false;
  };
  return outlineStartIn(a, b) || outlineStartIn(b, a);
}

bool SegmentTouchesElementBox(double px, double py, double qx, double qy, const TKelement* element) {
  // min and max allow a negative width or height.
  const double x0 = std::min(element->x, element->x + element->width);
  const double x1 = std::max(element->x, element->x + element->width);
  const double y0 = std::min(element->y, element->y + element->height);
  const double y1 = std::max(element->y, element->y + element->height);
  auto inside = [&](double x, double y) { return x0 <= x && x <= x1 && y0 <= y && y <= y1; };
  // An end inside the closed box also covers a segment that lies wholly within it and crosses no
  // side.
  if (inside(px, py) || inside(qx, qy)) return true;
  const Point2 p(px, py), q(qx, qy);
  return SegmentsCross(p, q, Point2(x0, y0), Point2(x1, y0), false) ||
         SegmentsCross(p, q, Point2(x0, y1), Point2(x1, y1), false) ||
         SegmentsCross(p, q, Point2(x1, y0), Point2(x1, y1), false) ||
         SegmentsCross(p, q, Point2(x0, y0), Point2(x0, y1), false);
}

bool TKsheet::HitTestParts(double px, double py) const {
  // Without a stored grid a new PatternGrid is built for each call.
  if (grid_) return grid_->HitTest(px, py);
  return PatternGrid(*this).HitTest(px, py);
}

void TKsheet::MarkOverlaps(const PMdoc* doc) {
  // Flags are cleared first, so a part keeps one only if a test below sets it again.
  for (TKpart* p : parts) p->overlap = false;
  for (std::size_t i = 0; i < parts.size(); ++i)
    for (std::size_t j = i + 1; j < parts.size(); ++j)
      if (PartsOverlap(parts[i], parts[j])) {
        parts[i]->overlap = true;
        parts[j]->overlap = true;
      }
  // Without a paper the page size stays zero and every part is marked.
  const CPaper* paper = PatternPaper(doc);
  double pageW = 0.0, pageH = 0.0;
  if (paper) {
    pageW = paper->GetWidth() - 2.0 * paper->marginSide;
    pageH = paper->GetHeight() - 2.0 * paper->marginTop;
  }
  // Without a printable area of positive size no part can lie within a page.
  const bool pagesValid = pageW > 0.0 && pageH > 0.0 && std::isfinite(pageW) && std::isfinite(pageH);
  for (TKpart* p : parts) {
    if (!pagesValid) {
      p->overlap = true;
      continue;
    }
    // Cells are compared on doubles so that far-away parts cannot overflow an integer.
    const bool sameColumn = std::trunc(p->x / pageW) == std::trunc((p->x + p->width) / pageW);
    const bool sameRow = std::trunc(p->y / pageH) == std::trunc((p->y + p->height) / pageH);
    // A part at negative x or y is also marked.
    if (!(sameColumn && sameRow && p->x >= 0.0 && p->y >= 0.0)) p->overlap = true;
  }
}

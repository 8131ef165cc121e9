// The line collection, its point test, the flap clipping of the vector lines and the chaining
// of segments into polylines all find their neighbours through an index. Each is checked here
// against a plain scan over every part, face, corner and line, kept below as the reference: the
// same lines in the same order with the same coordinates (bit for bit), the same answers, the
// same device lines and the same chains, on a table of patterns made to hit the boundary cases
// and on generated ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "OutputFixture.h"
#include "core/geometry/Geometry2D.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/PatternGrid.h"
#include "output/PatternRenderer.h"
#include "platform/gdi/RecordingDrawContext.h"

using outtest::OutputDoc;

namespace {

// ---------------------------------------------------------------------------------------------
// The reference: the plain scans.

namespace ref {

// Corner and flap positions are stored relative to their part, so the part's offset is added to
// get sheet coordinates.
Point2 Abs(const TKpart* part, const Point2& p) { return Point2(part->x + p.x, part->y + p.y); }
double Dist(const Point2& a, const Point2& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Truncates rather than rounds: 0.5 gives 127.5 and then 127. The test !(v > 0) also catches NaN,
// so NaN and anything at or below 0 give 0, and anything at or above 1 saturates at 255.
unsigned char ColorByte(float c) {
  const float v = c * 255.0f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<unsigned char>(v);
}

// Reference point test. A part counts only if its box holds the point; then the first hit on a
// face's fan triangle or on an emitted flap's triangles returns true. Because it returns at the
// first hit, the order of the scan does not change the answer.
bool HitTestParts(const TKsheet& sheet, double px, double py) {
  const Point2 p(px, py);
  for (const TKpart* part : sheet.parts) {
    // Min and max give a proper box even when a part's width or height is negative.
    const double x0 = std::min(part->x, part->x + part->width);
    const double x1 = std::max(part->x, part->x + part->width);
    const double y0 = std::min(part->y, part->y + part->height);
    const double y1 = std::max(part->y, part->y + part->height);
    if (!(x0 <= px && px <= x1 && y0 <= py && py <= y1)) continue;
    for (const PMface* f : part->faces) {
      const std::size_t n = f->corners.size();
      // Faces with fewer than three corners cover nothing. The fan from corner 0 can cover ground
      // outside a concave face, and the indexed test has to give the same answer there too.
      if (n >= 3) {
        const Point2 c0 = Abs(part, f->corners[0]->pos2d);
        for (std::size_t k = 1; k + 1 < n; ++k)
          if (PointInTriangle(p, c0, Abs(part, f->corners[k]->pos2d), Abs(part, f->corners[k + 1]->pos2d)))
            return true;
      }
      for (const PMhalfedge* h : f->corners) {
        // Only flaps already marked emitted by the collection count, so the answer depends on how
        // far the flap pass has got.
        if (!h->flap.present || !h->tkedge || !h->tkedge->emitted || !h->next) continue;
        const Point2 s = Abs(part, h->pos2d), e = Abs(part, h->next->pos2d);
        const Point2 c2 = Abs(part, h->flap.outer2), c1 = Abs(part, h->flap.outer1);
        // With outer corners 0.001 or more apart, the flap is a quadrilateral split into s-c2-c1
        // and s-c1-e. Otherwise it ends in a point and is the single triangle s-c2-e.
        if (std::hypot(c2.x - c1.x, c2.y - c1.y) >= 0.001) {
          if (PointInTriangle(p, s, c2, c1) || PointInTriangle(p, s, c1, e)) return true;
        } else if (PointInTriangle(p, s, c2, e)) {
          return true;
        }
      }
    }
  }
  return false;
}

// The crossings of P-Q as the line collection's scan lists them: part by part, outline edges
// and then emitted flaps.
std::vector<Point2> CollectionCuts(const TKsheet& sheet, const Point2& p, const Point2& q) {
  // The order matters: for each part whose box meets the segment, all outline crossings come first
  // and then the three sides of each emitted flap. AddLineClipped sorts these with a stable sort,
  // so crossings at equal distances keep this order.
  std::vector<Point2> cuts;
  Point2 hit;
  for (const TKpart* part : sheet.parts) {
    if (!part->BoxIntersectsSegment(p.x, p.y, q.x, q.y)) continue;
    for (const PMface* f : part->faces)
      for (const PMhalfedge* h : f->corners) {
        // A halfedge with a partner is an inner fold, not the outline, so it cuts nothing.
        if (h->partner || !h->next) continue;
        if (IntersectSegments(p, q, Abs(part, h->pos2d), Abs(part, h->next->pos2d), hit)) cuts.push_back(hit);
      }
    for (const PMface* f : part->faces)
      for (const PMhalfedge* h : f->corners) {
        if (!h->flap.present || !h->tkedge || !h->tkedge->emitted || !h->next) continue;
        const Point2 s = Abs(part, h->pos2d), c2 = Abs(part, h->flap.outer2);
        const Point2 c1 = Abs(part, h->flap.outer1), e = Abs(part, h->next->pos2d);
        if (IntersectSegments(p, q, s, c2, hit)) cuts.push_back(hit);
        if (IntersectSegments(p, q, c2, c1, hit)) cuts.push_back(hit);
        if (IntersectSegments(p, q, c1, e, hit)) cuts.push_back(hit);
      }
  }
  return cuts;
}

// Takes ownership of line: it is either pushed into lines or deleted, and pieces are new copies.
// Lines under 0.001 long are dropped. With no crossings, the whole line is kept or dropped by
// testing its midpoint. For example, (0,0)-(10,0) across a part that spans x 3 to 6 becomes 0-3
// and 6-10, and 3-6 is dropped because its midpoint 4.5 lies inside the part.
void AddLineClipped(const TKsheet& sheet, PatternLine* line, PatternLineList& lines) {
  const Point2 p(line->x1, line->y1), q(line->x2, line->y2);
  if (Dist(p, q) < 0.001) {
    delete line;
    return;
  }
  std::vector<Point2> cuts = CollectionCuts(sheet, p, q);
  if (cuts.empty()) {
    if (HitTestParts(sheet, (p.x + q.x) / 2.0, (p.y + q.y) / 2.0))
      delete line;
    else
      lines.push_back(line);
    return;
  }
  // q is appended last so the final piece runs from the last crossing to the end. Crossings lie on
  // the segment, so none is farther than q, and the stable sort keeps q after any crossing that
  // sits exactly at q.
  cuts.push_back(q);
  auto d2 = [&](const Point2& a) { return (a.x - p.x) * (a.x - p.x) + (a.y - p.y) * (a.y - p.y); };
  std::stable_sort(cuts.begin(), cuts.end(), [&](const Point2& a, const Point2& b) { return d2(a) < d2(b); });
  Point2 from = p;
  for (const Point2& to : cuts) {
    // A piece is kept only if it is at least 0.001 long and its midpoint is outside every face and
    // emitted flap.
    if (Dist(from, to) >= 0.001 && !HitTestParts(sheet, (from.x + to.x) / 2.0, (from.y + to.y) / 2.0)) {
      auto* piece = new PatternLine(*line);
      piece->x1 = from.x;
      piece->y1 = from.y;
      piece->x2 = to.x;
      piece->y2 = to.y;
      // Pieces copy every field of the line except mark, which is cleared.
      piece->mark = false;
      lines.push_back(piece);
    }
    from = to;
  }
  delete line;
}

// Sets every field the comparison checks; the colour floats go through ColorByte.
PatternLine* NewLine(const Point2& a, const Point2& b, TKpart* part, int style, bool flap,
                     const float color[3], int lineType) {
  auto* l = new PatternLine;
  l->x1 = a.x;
  l->y1 = a.y;
  l->x2 = b.x;
  l->y2 = b.y;
  l->part = part;
  l->lineStyle = style;
  l->flapOutline = flap;
  l->red = ColorByte(color[0]);
  l->green = ColorByte(color[1]);
  l->blue = ColorByte(color[2]);
  l->lineType = lineType;
  return l;
}

// Reference collection. When flaps are shown, the emitted marks are cleared first, then each flap
// edge gets up to three outline sides and is marked. After that come the edge lines of every part,
// which are never clipped. Each flap is marked only after its own sides are clipped, so its own
// triangle never hides them, while flaps marked earlier do clip it.
void CollectLines(TKsheet& sheet, PatternLineList& lines, bool clip, bool includeNone, const PMdoc& d) {
  if (d.bDrawFlap) {
    // The marks stay on the edges between calls, so they are reset before the flap pass.
    for (TKpart* p : sheet.parts)
      for (TKedge* e : p->edges) e->emitted = false;
    for (TKpart* p : sheet.parts)
      for (TKedge* e : p->edges) {
        // Only line types from kFlapMountain through kFlapNoFold carry a flap outline.
        if (e->lineType < TKedge::kFlapMountain || e->lineType > TKedge::kFlapNoFold) continue;
        PMhalfedge* a = e->halfedgeA;
        if (!a || !a->next) continue;
        const PMflap& f = a->flap;
        const Point2 s = Abs(p, a->pos2d), en = Abs(p, a->next->pos2d);
        const Point2 c1 = Abs(p, f.outer1), c2 = Abs(p, f.outer2);
        auto emit = [&](const Point2& from, const Point2& to) {
          PatternLine* l = NewLine(from, to, p, kLineSolid, true, f.color, e->lineType);
          if (clip)
            AddLineClipped(sheet, l, lines);
          else
            lines.push_back(l);
        };
        // A square end or start leaves out the side at that end. The far side c1-c2 is left out
        // when the flap ends in a point.
        if (!f.squareEnd) emit(en, c1);
        if (Dist(c1, c2) > 0.001) emit(c1, c2);
        if (!f.squareStart) emit(c2, s);
        e->emitted = true;
      }
  }
  for (TKpart* p : sheet.parts)
    for (TKedge* e : p->edges) {
      // Hidden folds give no line whatever their type.
      if (e->foldHidden) continue;
      int style;
      // Each type takes the document's style for cuts, mountains or valleys. Any other type,
      // kFlapNoFold among them, gives no edge line.
      switch (e->lineType) {
        case TKedge::kCut: style = d.iCutLineType; break;
        case TKedge::kMountain:
        case TKedge::kFlapMountain: style = d.iYamaLineType; break;
        case TKedge::kValley:
        case TKedge::kFlapValley: style = d.iTaniLineType; break;
        default: continue;
      }
      // A style of kLineNone drops the line unless includeNone asks for such lines too.
      if (style == kLineNone && !includeNone) continue;
      PMhalfedge* a = e->halfedgeA;
      if (!a || !a->next) continue;
      // Edge lines take the halfedge's edgeColor and have flapOutline false, unlike flap sides,
      // which take the flap's colour.
      lines.push_back(NewLine(Abs(p, a->pos2d), Abs(p, a->next->pos2d), p, style, false, a->edgeColor, e->lineType));
    }
}

// v == v is false only for NaN, which maps to 0. Values beyond int range clamp to its ends, and
// the rest truncate toward zero, so -1.7 gives -1.
int DeviceCoord(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

bool Finite(const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The crossings of A-B as the vector lines' scan lists them: part by part, corner by corner,
// the outline edge and then the emitted flap.
std::vector<Point2> VectorCuts(const TKsheet& sheet, const Point2& a, const Point2& b) {
  std::vector<Point2> cuts;
  auto cut = [&](const Point2& p, const Point2& q) {
    Point2 out;
    if (IntersectSegments(a, b, p, q, out) && Finite(out)) cuts.push_back(out);
  };
  for (const TKpart* part : sheet.parts) {
    if (!SegmentTouchesElementBox(a.x, a.y, b.x, b.y, part)) continue;
    for (const PMface* face : part->faces)
      for (const PMhalfedge* h : face->corners) {
        if (!h->next) continue;
        const Point2 s = Abs(part, h->pos2d), t = Abs(part, h->next->pos2d);
        if (!h->partner) cut(s, t);
        if (h->flap.present && h->tkedge && h->tkedge->emitted) {
          const Point2 c2 = Abs(part, h->flap.outer2), c1 = Abs(part, h->flap.outer1);
          cut(s, c2);
          cut(c2, c1);
          cut(c1, t);
        }
      }
  }
  return cuts;
}

// Reference for the cutter pass. It skips a side with a non-finite end, then clips by midpoint as
// AddLineClipped does, but with no minimum piece length. Each kept piece is drawn as a MoveTo and
// LineTo scaled by sx and sy through DeviceCoord.
void DrawFlapSegment(gdi::DrawContext& dc, const TKsheet& sheet, const Point2& a, const Point2& b,
                     double sx, double sy) {
  if (!Finite(a) || !Finite(b)) return;
  std::vector<Point2> cuts = VectorCuts(sheet, a, b);
  auto inside = [&](const Point2& p, const Point2& q) { return HitTestParts(sheet, (p.x + q.x) / 2, (p.y + q.y) / 2); };
  auto draw = [&](const Point2& p, const Point2& q) {
    dc.MoveTo(DeviceCoord(p.x * sx), DeviceCoord(p.y * sy));
    dc.LineTo(DeviceCoord(q.x * sx), DeviceCoord(q.y * sy));
  };
  if (cuts.empty()) {
    if (!inside(a, b)) draw(a, b);
    return;
  }
  // b is appended so the piece after the last crossing is drawn; the stable sort keeps crossings
  // at equal distance in VectorCuts order.
  cuts.push_back(b);
  auto d2 = [&](const Point2& p) { return (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y); };
  std::stable_sort(cuts.begin(), cuts.end(), [&](const Point2& p, const Point2& q) { return d2(p) < d2(q); });
  Point2 previous = a;
  for (const Point2& p : cuts) {
    if (!inside(previous, p)) draw(previous, p);
    previous = p;
  }
}

// The chains of the lines, scanning the whole list from its head after every joined line.
std::vector<RenderPolyline> BuildPolylines(const std::vector<PatternLine>& lines, bool join) {
  auto start = [](const PatternLine& l) {
    RenderPolyline p;
    p.points = {Point2(l.x1, l.y1), Point2(l.x2, l.y2)};
    p.part = l.part;
    p.style = l.lineStyle;
    p.flapOutline = l.flapOutline;
    p.red = l.red;
    p.green = l.green;
    p.blue = l.blue;
    return p;
  };
  std::vector<RenderPolyline> out;
  std::vector<PatternLine> rest;
  for (const PatternLine& l : lines) {
    const bool fold = !l.flapOutline && (l.lineType == 1 || l.lineType == 2 || l.lineType == 4 || l.lineType == 5);
    if (!join || fold)
      out.push_back(start(l));
    else
      rest.push_back(l);
  }
  while (!rest.empty()) {
    RenderPolyline poly = start(rest.front());
    rest.erase(rest.begin());
    bool joined = true;
    while (joined) {
      joined = false;
      for (auto it = rest.begin(); it != rest.end(); ++it) {
        const PatternLine& l = *it;
        // Lines of another part, or with any colour byte different, never join this chain.
        if (l.part != poly.part || l.red != poly.red || l.green != poly.green || l.blue != poly.blue) continue;
        const Point2 p1(l.x1, l.y1), p2(l.x2, l.y2);
        const Point2 head = poly.points.front(), tail = poly.points.back();
        // The head is tried before the tail, and p1 before p2. For a chain (0,0)-(1,0) and a line
        // (1,0)-(2,0), the head does not match, the tail matches p1, and (2,0) is appended. The
        // test is a strict < 1e-6, so ends exactly 1e-6 apart stay apart, and a NaN distance never
        // joins.
        if (Dist(head, p1) < 1e-6)
          poly.points.insert(poly.points.begin(), p2);
        else if (Dist(head, p2) < 1e-6)
          poly.points.insert(poly.points.begin(), p1);
        else if (Dist(tail, p1) < 1e-6)
          poly.points.push_back(p2);
        else if (Dist(tail, p2) < 1e-6)
          poly.points.push_back(p1);
        else
          continue;
        // Erasing invalidates the iterator, so the loop breaks and the scan starts again from the
        // head.
        rest.erase(it);
        joined = true;
        break;
      }
    }
    out.push_back(std::move(poly));
  }
  return out;
}

}  // namespace ref

// ---------------------------------------------------------------------------------------------
// Comparing

bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool Same(const Point2& a, const Point2& b) { return Same(a.x, b.x) && Same(a.y, b.y); }

// Seventeen significant digits are enough to tell apart any two doubles in a failure message.
std::string Describe(const PatternLine& l) {
  std::ostringstream out;
  out.precision(17);
  out << "(" << l.x1 << ", " << l.y1 << ")-(" << l.x2 << ", " << l.y2 << ") type " << l.lineType;
  return out.str();
}

// Compares position by position in list order, mark included, and stops at the first difference
// because it uses ASSERT.
void ExpectSameLines(const PatternLineList& expected, const PatternLineList& actual, const std::string& what) {
  ASSERT_EQ(expected.size(), actual.size()) << what;
  auto a = actual.begin();
  std::size_t i = 0;
  for (auto e = expected.begin(); e != expected.end(); ++e, ++a, ++i) {
    const PatternLine& x = **e;
    const PatternLine& y = **a;
    const bool same = Same(x.x1, y.x1) && Same(x.y1, y.y1) && Same(x.x2, y.x2) && Same(x.y2, y.y2) &&
                      x.part == y.part && x.lineStyle == y.lineStyle && x.flapOutline == y.flapOutline &&
                      x.red == y.red && x.green == y.green && x.blue == y.blue && x.lineType == y.lineType &&
                      x.mark == y.mark;
    ASSERT_TRUE(same) << what << ": line " << i << " is " << Describe(y) << ", expected " << Describe(x);
  }
}

// Points are compared bitwise and in order. The fields compared are the ones the reference copies
// from a chain's first line.
void ExpectSamePolylines(const std::vector<RenderPolyline>& expected,
                         const std::vector<std::unique_ptr<RenderPolyline>>& actual, const std::string& what) {
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const RenderPolyline& x = expected[i];
    const RenderPolyline& y = *actual[i];
    ASSERT_EQ(x.points.size(), y.points.size()) << what << ": polyline " << i;
    for (std::size_t k = 0; k < x.points.size(); ++k)
      ASSERT_TRUE(Same(x.points[k], y.points[k])) << what << ": polyline " << i << " point " << k;
    ASSERT_TRUE(x.part == y.part && x.style == y.style && x.flapOutline == y.flapOutline && x.red == y.red &&
                x.green == y.green && x.blue == y.blue)
        << what << ": polyline " << i;
  }
}

void ExpectSamePoints(const std::vector<Point2>& expected, const std::vector<Point2>& actual,
                      const std::string& what) {
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_TRUE(Same(expected[i], actual[i])) << what << ": point " << i;
}

// Both chainings of copies of the lines, joined and not.
void ExpectSameChains(const std::vector<PatternLine>& lines, const std::string& what) {
  // Each pass builds fresh copies because the renderer takes the list: it must be left empty, and
  // the chains are then held in renderer.polylines.
  for (bool join : {true, false}) {
    PatternLineList copies;
    for (const PatternLine& l : lines) copies.push_back(new PatternLine(l));
    PatternRenderer renderer;
    renderer.BuildPolylines(copies, join);
    EXPECT_TRUE(copies.empty());
    ExpectSamePolylines(ref::BuildPolylines(lines, join), renderer.polylines,
                        what + (join ? ", joined" : ", not joined"));
  }
}

// Copies the values so they can be chained after FreePatternLines has freed the list they came
// from.
std::vector<PatternLine> Values(const PatternLineList& lines) {
  std::vector<PatternLine> out;
  for (const PatternLine* l : lines) out.push_back(*l);
  return out;
}

// Points where the answers turn: corners, flap corners, middles and thirds of edges and flap
// sides, and a lattice over the sheet on the pattern's quarter millimetres.
std::vector<Point2> ProbePoints(const TKsheet& sheet, std::mt19937& random) {
  std::vector<Point2> pts;
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  auto add = [&](const Point2& p) {
    pts.push_back(p);
    if (std::isfinite(p.x) && std::isfinite(p.y)) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
  };
  auto along = [&](const Point2& a, const Point2& b) {
    add(a);
    add(Point2((a.x + b.x) / 2, (a.y + b.y) / 2));
    add(Point2(a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3));
  };
  for (const TKpart* part : sheet.parts) {
    add(Point2(part->x, part->y));
    add(Point2(part->x + part->width, part->y + part->height));
    for (const PMface* f : part->faces)
      for (const PMhalfedge* h : f->corners) {
        const Point2 s = ref::Abs(part, h->pos2d), t = ref::Abs(part, h->next->pos2d);
        const Point2 c1 = ref::Abs(part, h->flap.outer1), c2 = ref::Abs(part, h->flap.outer2);
        along(s, t);
        along(s, c2);
        along(c2, c1);
        along(c1, t);
      }
  }
  // Some 20,000 lattice points, a multiple of a quarter millimetre apart.
  const double area = (x1 - x0 + 2) * (y1 - y0 + 2);
  const double step = 0.25 * std::max(1.0, std::floor(std::sqrt(area / 20000) / 0.25));
  // x0 <= x1 fails only when no finite point was added. The area limit leaves out the lattice when
  // an outlier far off stretches the box.
  if (x0 <= x1 && area < 1e6)
    for (double y = std::floor(y0) - 1; y <= y1 + 1; y += step)
      for (double x = std::floor(x0) - 1; x <= x1 + 1; x += step) pts.push_back(Point2(x, y));
  // The random points come from the box widened by 2 mm on each side and are drawn from the shared
  // generator, so each call in a sequence gets different points.
  std::uniform_real_distribution<double> ux(x0 - 2, x1 + 2), uy(y0 - 2, y1 + 2);
  for (int i = 0; i < 2000 && x0 <= x1; ++i) pts.push_back(Point2(ux(random), uy(random)));
  return pts;
}

// The expected answers come from the reference first. Then every point is asked while a
// PatternGridScope holds an index, and every 97th point is asked again after the scope has ended.
void ExpectSameHits(TKsheet& sheet, std::mt19937& random, const std::string& what) {
  const std::vector<Point2> pts = ProbePoints(sheet, random);
  std::vector<char> expected;
  for (const Point2& p : pts) expected.push_back(ref::HitTestParts(sheet, p.x, p.y));
  // With an index held for all the questions, and with one built for a few single questions.
  {
    PatternGridScope index(sheet);
    for (std::size_t i = 0; i < pts.size(); ++i)
      ASSERT_EQ(bool(expected[i]), sheet.HitTestParts(pts[i].x, pts[i].y))
          << what << ": point (" << pts[i].x << ", " << pts[i].y << ")";
  }
  for (std::size_t i = 0; i < pts.size(); i += 97)
    ASSERT_EQ(bool(expected[i]), sheet.HitTestParts(pts[i].x, pts[i].y))
        << what << ", no index held: point (" << pts[i].x << ", " << pts[i].y << ")";
}

// Every flap side clipped as the cutter pass draws it, flap after flap, both ways.
void ExpectSameFlapSegments(PMdoc& doc, const std::string& what) {
  // Walks the flaps in the collection's order, clearing the marks first and marking each flap
  // after its three sides. This way the reference and the renderer see, for each side, the same
  // set of emitted flaps that the collection would.
  TKsheet& sheet = *doc.sheet;
  gdi::RecordingDrawContext expected, actual;
  PatternRenderer renderer(&doc);
  PatternGridScope index(sheet);
  for (TKpart* p : sheet.parts)
    for (TKedge* e : p->edges) e->emitted = false;
  for (TKpart* part : sheet.parts)
    for (TKedge* e : part->edges) {
      if (e->lineType < TKedge::kFlapMountain || e->lineType > TKedge::kFlapNoFold) continue;
      const PMhalfedge* h = e->halfedgeA;
      const Point2 s = ref::Abs(part, h->pos2d), t = ref::Abs(part, h->next->pos2d);
      const Point2 c2 = ref::Abs(part, h->flap.outer2), c1 = ref::Abs(part, h->flap.outer1);
      // The three sides' crossings looked for among what was gathered for all three at once are
      // those looked for along each side alone.
      {
        const PatternGrid::Reader reader(index.Grid());
        const std::pair<Point2, Point2> sides[3] = {{s, c2}, {c2, c1}, {c1, t}};
        std::vector<std::uint32_t> places;
        // Crossings looked up among the gathered places are compared only when Gather succeeds for
        // the three sides.
        if (reader.Gather(sides, 3, places))
          for (const auto& [a, b] : sides) {
            std::vector<Point2> alone, among;
            const bool found = reader.CrossingsAlong(a, b, PatternGrid::CrossingOrder::kOutlinesThenFlaps, alone);
            EXPECT_EQ(found, reader.CrossingsAlongAmong(places, a, b, PatternGrid::CrossingOrder::kOutlinesThenFlaps,
                                                        among))
                << what;
            ExpectSamePoints(alone, among, what + ", among the places gathered for the flap");
          }
      }
      for (const auto& [a, b] : {std::pair{s, c2}, std::pair{c2, c1}, std::pair{c1, t}}) {
        // Both are drawn at the same scale of 11.81 into their own recording contexts; the
        // recorded lines are compared once all flaps are done.
        ref::DrawFlapSegment(expected, sheet, a, b, 11.81, 11.81);
        renderer.DrawFlapSegment(actual, a, b, 11.81, 11.81);
        // The crossings themselves, bit for bit and in order, as each scan lists them.
        std::vector<Point2> cuts;
        index.Grid().Crossings(a, b, PatternGrid::CrossingOrder::kByCorner, cuts);
        // Crossings that are not finite are removed from the index's corner-by-corner list because
        // VectorCuts drops them. The outlines-then-flaps list is compared unfiltered, since
        // CollectionCuts keeps them.
        cuts.erase(std::remove_if(cuts.begin(), cuts.end(), [](const Point2& p) { return !ref::Finite(p); }),
                   cuts.end());
        ExpectSamePoints(ref::VectorCuts(sheet, a, b), cuts, what + ", corner by corner");
        cuts.clear();
        index.Grid().Crossings(a, b, PatternGrid::CrossingOrder::kOutlinesThenFlaps, cuts);
        ExpectSamePoints(ref::CollectionCuts(sheet, a, b), cuts, what + ", outlines then flaps");
      }
      e->emitted = true;
    }
  EXPECT_EQ(expected.Lines(), actual.Lines()) << what;
}

// The flap outlines clipped once and kept (the whole sheet at once, or a window's parts at a
// time, each with an index of the parts near them) are, part by part, the pieces the plain
// collection gives; and a collection taking them from there is the plain collection.
void ExpectSameClippedFlapLines(PMdoc& doc, const std::string& what) {
  TKsheet& sheet = *doc.sheet;
  PatternLineList expected;
  ref::CollectLines(sheet, expected, true, false, doc);
  std::map<const TKpart*, std::vector<PatternLine>> byPart;
  for (const PatternLine* l : expected)
    if (l->flapOutline) byPart[l->part].push_back(*l);
  auto same = [&](const ClippedFlapLines& got, const std::string& how) {
    for (TKpart* p : sheet.parts) {
      // Every part must have an entry, even a part that has no flap pieces.
      const auto at = got.byPart.find(p);
      ASSERT_TRUE(at != got.byPart.end()) << what << ", " << how;
      const std::vector<PatternLine>& want = byPart[p];
      ASSERT_EQ(want.size(), at->second.size()) << what << ", " << how;
      for (std::size_t i = 0; i < want.size(); ++i) {
        const PatternLine &a = want[i], &b = at->second[i];
        EXPECT_TRUE(std::bit_cast<std::uint64_t>(a.x1) == std::bit_cast<std::uint64_t>(b.x1) &&
                    std::bit_cast<std::uint64_t>(a.y1) == std::bit_cast<std::uint64_t>(b.y1) &&
                    std::bit_cast<std::uint64_t>(a.x2) == std::bit_cast<std::uint64_t>(b.x2) &&
                    std::bit_cast<std::uint64_t>(a.y2) == std::bit_cast<std::uint64_t>(b.y2) && a.part == b.part &&
                    a.lineType == b.lineType && a.red == b.red && a.green == b.green && a.blue == b.blue)
            << what << ", " << how << ": piece " << i;
      }
    }
  };
  ClippedFlapLines whole;
  ASSERT_TRUE(sheet.CollectClippedFlapLines(whole, &doc));
  same(whole, "the whole sheet at once");
  // Windows of a part or two, the last parts first, then every part again (nothing new).
  ClippedFlapLines lazy;
  // Goes from the last part down. At an odd index the part before is added to the window and is
  // then visited alone at the next step. Clipping a part a second time, here and in the pass over
  // every part below, must add no pieces.
  for (std::size_t i = sheet.parts.size(); i-- > 0;) {
    std::vector<TKpart*> window{sheet.parts[i]};
    if (i % 2 == 1) window.insert(window.begin(), sheet.parts[i - 1]);
    ASSERT_TRUE(sheet.ClipFlapLinesOf(lazy, window, &doc));
  }
  ASSERT_TRUE(sheet.ClipFlapLinesOf(lazy, sheet.parts, &doc));
  same(lazy, "a window's parts at a time");
  // A part's outline lines taken without records of their own are its collection's.
  std::vector<PatternLine> cuts;
  std::vector<const PatternLine*> outline;
  for (TKpart* p : sheet.parts) {
    PatternLineList records, taken;
    const std::vector<TKpart*> one{p};
    // The reference for one part is the kept collection narrowed to that part and to outlines
    // only.
    sheet.CollectLines(records, lazy, false, &doc, &one, nullptr, TKsheet::LinePick::kOutlines);
    // The outline lines come back as pointers, so they are copied into a list before comparing;
    // cuts is reused from part to part.
    sheet.CollectOutlines(p, lazy, &doc, cuts, outline);
    for (const PatternLine* l : outline) taken.push_back(new PatternLine(*l));
    ExpectSameLines(records, taken, what + ", a part's outline lines");
    FreePatternLines(records);
    FreePatternLines(taken);
  }
  // Collecting from the kept flap outlines must give exactly what the reference gives with
  // clipping.
  PatternLineList actual;
  sheet.CollectLines(actual, lazy, false, &doc);
  ExpectSameLines(expected, actual, what + ", from the kept flap outlines");
  FreePatternLines(expected);
  FreePatternLines(actual);
}

// The whole comparison on a document: collections with and without clipping, with style-none
// lines and without, flaps shown and hidden; the point test after each; the chains of each;
// the vector flap clipping.
void ExpectSameAsPlainScan(PMdoc& doc, const std::string& name) {
  // A fixed seed makes the random probe points the same on every run.
  std::mt19937 random(7);
  TKsheet& sheet = *doc.sheet;
  const int yama = doc.iYamaLineType;
  struct Flags {
    bool flaps, clip, includeNone;
    int yamaStyle;
  };
  // The five settings: clipped, not clipped, flaps hidden, kLineNone mountains with those lines
  // included, and kLineNone mountains dropped.
  const Flags flags[] = {{true, true, false, yama}, {true, false, false, yama}, {false, true, false, yama},
                         {true, true, true, kLineNone}, {true, true, false, kLineNone}};
  for (const Flags& f : flags) {
    doc.bDrawFlap = f.flaps;
    doc.iYamaLineType = f.yamaStyle;
    const std::string what = name + (f.flaps ? ", flaps shown" : ", flaps hidden") +
                             (f.clip ? ", clipped" : ", not clipped") + (f.includeNone ? ", with none" : "") +
                             (f.yamaStyle == kLineNone ? ", mountain none" : "");
    PatternLineList expected, actual;
    ref::CollectLines(sheet, expected, f.clip, f.includeNone, doc);
    // The reference leaves emitted marks behind, and the indexed collection must leave the same
    // marks edge for edge.
    std::vector<char> marks;
    for (TKpart* p : sheet.parts)
      for (TKedge* e : p->edges) marks.push_back(e->emitted);
    sheet.CollectLines(actual, f.clip, f.includeNone, &doc);
    std::size_t k = 0;
    for (TKpart* p : sheet.parts)
      for (TKedge* e : p->edges) ASSERT_EQ(bool(marks[k++]), e->emitted) << what;
    ExpectSameLines(expected, actual, what);
    ExpectSameChains(Values(actual), what);
    FreePatternLines(expected);
    FreePatternLines(actual);
    ExpectSameHits(sheet, random, what);
  }
  // Restores the mountain style and shows flaps again, which the flap checks below rely on.
  doc.iYamaLineType = yama;
  doc.bDrawFlap = true;
  ExpectSameClippedFlapLines(doc, name);
  ExpectSameFlapSegments(doc, name);
  // Points against flaps only partly emitted: every other mark cleared.
  int i = 0;
  for (TKpart* p : sheet.parts)
    for (TKedge* e : p->edges) e->emitted = e->emitted && (i++ % 2 == 0);
  ExpectSameHits(sheet, random, name + ", every other flap emitted");
}

// ---------------------------------------------------------------------------------------------
// Patterns

using outtest::CarryFlap;
using outtest::EdgeJoining;

// Only edges without a second halfedge, that is outline edges, are given flaps.
void CarryAll(TKpart* part, double width) {
  for (TKedge* e : part->edges)
    if (!e->halfedgeB) CarryFlap(e, width);
}

// A part laid out from sheet polygons with a chosen corner position (so it may be mirrored).
TKpart* AddPolygons(OutputDoc& d, const std::vector<std::vector<Point2>>& polygons,
                    const tvtest::CornerPosition& position = tvtest::PlanarLayout()) {
  // Every face goes to index 0 of the layout, so all the polygons make up one part, which is the
  // last one on the sheet.
  PMobject* o = tvtest::AddSheetPolygons(*d.doc->model, polygons);
  tvtest::LayOutObject(*d.doc, o, std::vector<int>(o->faces.size(), 0), position);
  return d.doc->sheet->parts.back();
}

// Gives nx by ny cells of the given size starting at (x0, y0), row by row. Each cell is either a
// quad or two triangles split along the diagonal from (x, y) to (x + size, y + size), so 2 x 2
// triangle cells give 8 polygons.
std::vector<std::vector<Point2>> Cells(double x0, double y0, int nx, int ny, double size, bool quads) {
  std::vector<std::vector<Point2>> out;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const double x = x0 + i * size, y = y0 + j * size;
      if (quads) {
        out.push_back({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}});
      } else {
        out.push_back({{x, y}, {x + size, y}, {x + size, y + size}});
        out.push_back({{x, y}, {x + size, y + size}, {x, y + size}});
      }
    }
  return out;
}

// A field of n x n small parts of 2 x 2 cells, each with narrow flaps all round.
void AddField(OutputDoc& d, int n) {
  // Each part is 3 mm wide (two 1.5 mm cells) on a 3.5 mm pitch. That leaves 0.5 mm gaps, which
  // the 0.8 mm flaps overlap.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) CarryAll(AddPolygons(d, Cells(i * 3.5, j * 3.5, 2, 2, 1.5, false)), 0.8);
}

TEST(PatternLinesIndex, TableOfPatterns) {
  struct Row {
    const char* name;
    void (*build)(OutputDoc& d);
  };
  const Row rows[] = {
      {"flaps over faces of other parts and of their own",
       [](OutputDoc& d) {
         TKpart* left = d.AddSquare(0, 0, 10);
         d.AddSquare(12, -5, 20);  // the left square's right flap slides under it
         CarryAll(left, 4);
         // An L whose inner flaps lie over its own faces.
         CarryAll(AddPolygons(d, {{{40, 0}, {50, 0}, {50, 10}, {40, 10}},
                                  {{40, 10}, {50, 10}, {50, 20}, {40, 20}},
                                  {{50, 10}, {60, 10}, {60, 20}, {50, 20}}}),
                  3);
         d.Classify();
       }},
      {"flaps over flaps: facing flaps 6 mm apart, a third square's crossing both at corners",
       [](OutputDoc& d) {
         CarryAll(d.AddSquare(0, 0, 10), 4);
         CarryAll(d.AddSquare(0, 16, 10), 4);
         CarryAll(d.AddSquare(11, 11, 4), 2.5);
         d.Classify();
       }},
      {"touching parts: shared sides and corners, a flap exactly as wide as the gap",
       [](OutputDoc& d) {
         for (TKpart* p : {d.AddSquare(0, 0, 10), d.AddSquare(10, 0, 10), d.AddSquare(20, 10, 10),
                           d.AddSquare(0, 10, 10)})
           CarryAll(p, 2);
         TKpart* f = d.AddSquare(0, 30, 10);
         TKpart* g = d.AddSquare(0, 42, 10);
         CarryFlap(EdgeJoining(f, {0, 40}, {10, 40}), 2);
         CarryFlap(EdgeJoining(g, {0, 42}, {10, 42}), 2);
         d.Classify();
       }},
      {"a mirrored part: faces turn clockwise, flaps point inwards; a plain part over it",
       [](OutputDoc& d) {
         // Maps each vertex to (60 - x, -y).
         auto mirror = [](const PMhalfedge* h) { return Point2(60 - h->vertex->x, -h->vertex->y); };
         CarryAll(AddPolygons(d, Cells(0, 0, 3, 2, 5, false), mirror), 2);
         CarryAll(AddPolygons(d, Cells(43, 3, 2, 2, 5, true)), 3);
         d.Classify();
       }},
      {"degenerate faces and flaps, boxes without flaps, stale and with negative sides",
       [](OutputDoc& d) {
         // A face of three collinear corners, flaps ending in a point, merged flaps, a concave
         // pentagon whose fan covers ground outside it.
         TKpart* flat = AddPolygons(d, {{{0, 0}, {10, 0}, {20, 0}}, {{0, 0}, {20, 0}, {10, 5}}});
         CarryAll(flat, 1);
         TKpart* tri = d.AddSquare(30, 0, 4);
         CarryAll(tri, 10);
         TKpart* merged = d.AddSquare(40, 0, 10);
         for (TKedge* e : merged->edges) {
           // Every flap has a square start, and all but the first edge's flap have a square end.
           e->halfedgeA->flap.squareStart = true;
           e->halfedgeA->flap.squareEnd = e != merged->edges[0];
         }
         CarryAll(merged, 2);
         TKpart* concave = d.AddPolygon({{60, 0}, {70, 0}, {65, 3}, {70, 10}, {60, 10}});
         CarryAll(concave, 2);
         d.Classify();
         // The boxes are made stale: two parts' bounds are updated without their flaps, and the
         // flat part's width is halved.
         concave->UpdateBoundsShowingFlaps(false);
         tri->UpdateBoundsShowingFlaps(false);
         flat->width /= 2;
         const double w = merged->width;
         // The box is shifted by w and given a negative width, while the corners are shifted back
         // by w. Their sheet positions, part->x + pos2d.x, are therefore unchanged.
         merged->x += w;
         merged->width = -w;
         for (PMface* f : merged->faces)
           for (PMhalfedge* h : f->corners) {
             h->pos2d.x -= w;
             h->flap.outer1.x -= w;
             h->flap.outer2.x -= w;
           }
       }},
      {"a comb: rows hanging from a spine, flaps of neighbouring rows overlapping",
       [](OutputDoc& d) {
         std::vector<std::vector<Point2>> polygons;
         for (int r = 0; r < 6; ++r) {
           // Rows are 5.28 mm apart, a 2.4 mm spine cell plus a 2.88 mm connector. The connector's
           // x is scaled by 2.4 / 2.88, so it is 2.4 mm wide.
           const double y0 = r * 5.28;
           for (auto& c : Cells(0, y0, 1, 1, 2.4, false)) polygons.push_back(c);
           if (r < 5)
             for (auto& c : Cells(0, y0 + 2.4, 1, 1, 2.88, false)) {
               for (Point2& p : c) p.x = p.x * 2.4 / 2.88;
               polygons.push_back(c);
             }
           for (auto& c : Cells(2.4, y0, 8, 1, 2.4, false)) polygons.push_back(c);
         }
         CarryAll(AddPolygons(d, polygons), 1.9);
         d.Classify();
       }},
      {"a far outlier in its grid's border cells, a corner that is not a number",
       [](OutputDoc& d) {
         AddField(d, 6);
         // A part at 1e7 stretches the sheet's extent far beyond the field.
         CarryAll(d.AddSquare(1e7, -3e6, 10), 2);
         TKpart* broken = d.AddSquare(30, 0, 6);
         CarryAll(broken, 2);
         d.Classify();
         // The corner is made NaN after Classify, so the flaps and boxes were built from the
         // finite corner.
         broken->faces[0]->corners[1]->pos2d.y = std::nan("");
       }},
      {"flaps far longer than their edges, fanned round a small polygon and crossing each other",
       [](OutputDoc& d) {
         // As a model a few millimetres across gets flaps of the usual width: spikes.
         std::vector<std::vector<Point2>> fan;
         constexpr int kSides = 24;
         for (int k = 0; k < kSides; ++k) {
           // Twenty-four spokes of unit radius; each outer edge is 2 sin(pi/24), about 0.26 mm
           // long.
           const double a0 = 2 * M_PI * k / kSides, a1 = 2 * M_PI * (k + 1) / kSides;
           fan.push_back({{5, 5}, {5 + std::cos(a0), 5 + std::sin(a0)}, {5 + std::cos(a1), 5 + std::sin(a1)}});
         }
         TKpart* hub = AddPolygons(d, fan);
         for (TKedge* e : hub->edges) {
           if (e->halfedgeB) continue;
           // Flap angles of 0.02 radians with a width of 8 make long, narrow spikes that cross
           // their neighbours.
           e->halfedgeA->flap.angleA = e->halfedgeA->flap.angleB = 0.02;
           CarryFlap(e, 8);
         }
         CarryAll(d.AddSquare(9, 2, 3), 0.5);
         d.Classify();
       }},
      {"flat triangles lying both ways, and parts a hundred times smaller beside them",
       [](OutputDoc& d) {
         std::vector<std::vector<Point2>> across, down;
         for (int r = 0; r < 40; ++r) {
           const double y = r * 0.1;
           // Each row is a 12 x 0.1 strip made of two triangles.
           across.push_back({{0, y}, {12, y}, {12, y + 0.1}});
           across.push_back({{0, y}, {12, y + 0.1}, {0, y + 0.1}});
           const double x = 14 + r * 0.1;
           down.push_back({{x, 0}, {x + 0.1, 0}, {x + 0.1, 12}});
           down.push_back({{x, 0}, {x + 0.1, 12}, {x, 12}});
         }
         CarryAll(AddPolygons(d, across), 1);
         CarryAll(AddPolygons(d, down), 1);
         // Cells of 0.02 mm carry 0.015 mm flaps, against 1 mm flaps on the strips.
         CarryAll(AddPolygons(d, Cells(2, 5, 4, 3, 0.02, false)), 0.015);
         CarryAll(AddPolygons(d, Cells(20, 14, 3, 3, 0.01, true)), 2);
         d.Classify();
       }},
      {"a flap across the field (its lines meet more cells than are searched), an endless flap",
       [](OutputDoc& d) {
         AddField(d, 10);
         TKpart* strip = d.AddPolygon({{0, 40}, {60, 40}, {60, 42}, {0, 42}});
         CarryFlap(EdgeJoining(strip, {0, 40}, {60, 40}), 36);  // its point at (30, 4)
         TKpart* endless = d.AddSquare(40, 20, 4);
         // An infinite flap width puts the flap's outer corners at infinity or NaN.
         CarryFlap(EdgeJoining(endless, {40, 24}, {44, 24}), HUGE_VAL);
         d.Classify();
       }},
  };
  // Each row builds its own document, so no marks or boxes carry over from one row to the next.
  for (const Row& r : rows) {
    OutputDoc d;
    r.build(d);
    ExpectSameAsPlainScan(*d.doc, r.name);
  }
}

TEST(PatternLinesIndex, GeneratedPatterns) {
  // Patches of triangles and quads on a half-millimetre lattice (so corners, edges and flap
  // sides meet exactly), laid over each other, some mirrored, flaps of random widths, angles
  // and colours on random outline edges, some folds hidden and some colours shared.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    OutputDoc d;
    std::mt19937 random(seed);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Three to six parts.
    const int parts = 3 + pick(4);
    for (int k = 0; k < parts; ++k) {
      // Origins lie on the half-millimetre lattice from 0 to 19.5, and cell sizes from 1 to 3.5
      // mm, so corners of different parts can coincide exactly.
      const double x0 = pick(40) * 0.5, y0 = pick(40) * 0.5, size = 1 + pick(6) * 0.5;
      auto cells = Cells(0, 0, 1 + pick(4), 1 + pick(3), size, pick(2) == 0);
      for (auto& c : cells)
        for (Point2& p : c) p = Point2(p.x + x0, p.y + y0);
      const bool mirrored = pick(3) == 0;
      // Reflects x about x0 + 5 and negates y.
      auto mirror = [x0](const PMhalfedge* h) { return Point2(2 * x0 + 10 - h->vertex->x, -h->vertex->y); };
      TKpart* part = mirrored ? AddPolygons(d, cells, mirror) : AddPolygons(d, cells);
      for (TKedge* e : part->edges) {
        if (e->halfedgeB) {
          // One inner edge in five on average gets a hidden fold.
          e->foldHidden = pick(5) == 0;
          continue;
        }
        // About a third of the outline edges get no flap.
        if (pick(3) == 0) continue;
        PMflap& f = e->halfedgeA->flap;
        f.angleA = (10 + pick(80)) * M_PI / 180;
        f.angleB = (10 + pick(80)) * M_PI / 180;
        f.squareStart = pick(6) == 0;
        f.squareEnd = pick(6) == 0;
        // Only three flap shades and two edge greens, so colours are often shared and lines of the
        // same colour can chain.
        const float shade = float(pick(3)) * 0.5f;
        f.color[0] = shade;
        e->halfedgeA->edgeColor[1] = float(pick(2));
        // Widths run from 0.5 to 5 mm in half-millimetre steps.
        CarryFlap(e, 0.5 + pick(10) * 0.5, 1 + pick(3));
      }
    }
    d.Classify();
    ExpectSameAsPlainScan(*d.doc, "generated pattern " + std::to_string(seed));
  }
}

// Chains of hand-made lines: ends within, at and beyond the joining distance, colours and
// parts that keep lines apart, rings, zero-length lines, repeated lines, far-out and
// non-finite coordinates.
TEST(PatternLinesIndex, ChainsOfLines) {
  // Distinct fixed addresses stand for parts; the reference chaining only compares them for
  // equality.
  TKpart* const p1 = reinterpret_cast<TKpart*>(std::uintptr_t(0x1000));
  TKpart* const p2 = reinterpret_cast<TKpart*>(std::uintptr_t(0x2000));
  auto line = [](double x1, double y1, double x2, double y2, TKpart* part, unsigned char red = 0,
                 int type = 0, bool flap = false) {
    PatternLine l;
    l.x1 = x1;
    l.y1 = y1;
    l.x2 = x2;
    l.y2 = y2;
    l.part = part;
    l.red = red;
    l.lineType = type;
    l.flapOutline = flap;
    return l;
  };
  const double inf = HUGE_VAL, nan = std::nan("");
  struct Row {
    const char* name;
    std::vector<PatternLine> lines;
  };
  // Rows are compared with both joining on and off.
  const std::vector<Row> rows = {
      {"a square given out of order, ending where it began",
       {line(0, 0, 1, 0, p1), line(1, 1, 0, 1, p1), line(1, 0, 1, 1, p1), line(0, 1, 0, 0, p1)}},
      {"ends 9e-7 apart join, 1e-6 and 1.1e-6 apart do not, diagonally too",
       {line(0, 0, 1, 0, p1), line(1 + 9e-7, 0, 2, 0, p1), line(2 + 1e-6, 0, 3, 0, p1),
        line(3 + 1.1e-6, 0, 4, 0, p1), line(4 + 7e-7, 7e-7, 5, 5, p1), line(5 + 8e-7, 5 - 6e-7, 6, 6, p1)}},
      {"another part or colour never joins; fold lines stand alone",
       {line(0, 0, 1, 0, p1), line(1, 0, 2, 0, p2), line(1, 0, 2, 1, p1, 9), line(1, 0, 3, 3, p1, 0, 1),
        line(1, 0, 4, 0, p1, 0, 4, true), line(1, 0, 5, 0, p1, 0, 5)}},
      {"many lines at one point take the first in list order, head before tail",
       {line(0, 0, 1, 0, p1), line(1, 0, 2, 0, p1), line(1, 0, 2, 1, p1), line(0, 0, -1, 0, p1),
        line(2, 0, 1, 0, p1), line(1, 0, 1, 0, p1), line(-1, 0, 0, 0, p1), line(1, 0, 2, 0, p1),
        line(1, 0, 2, 0, p1)}},
      {"zero-length and repeated lines",
       {line(3, 3, 3, 3, p1), line(3, 3, 3, 3, p1), line(3, 3, 4, 3, p1), line(4, 3, 3, 3, p1),
        line(3, 3, 4, 3, p1)}},
      {"cell borders: ends either side of a multiple of the cell",
       {line(-1, 0, -1e-12, 0, p1), line(1e-12, 0, 1, 0, p1), line(1, 1e-4 - 4e-7, 1, 1, p1),
        line(1, 1e-4 + 4e-7, 1, -1, p1), line(-5e-7, -5e-7, -2, -2, p1), line(5e-7, 5e-7, 2, 2, p1)}},
      {"far out, where doubles are coarser than the joining distance",
       {line(1e12, 1e12, 1e12 + 1, 1e12, p1), line(1e12 + 1, 1e12, 1e12 + 2, 1e12, p1),
        line(-3e15, 5, -3e15 + 4, 5, p1), line(-3e15 + 4, 5, -3e15 + 8, 5, p1), line(1e300, 0, 1e300, 1, p1),
        line(1e300, 1, 1e300, 2, p1), line(-1.7e308, 0, 1.7e308, 0, p1), line(1.7e308, 0, 0, 0, p1)}},
      {"ends that are not numbers or are infinite join nothing",
       {line(nan, 0, 1, 0, p1), line(1, 0, nan, 0, p1), line(inf, 0, 0, 0, p1), line(inf, 0, 1, 1, p1),
        line(0, 0, 0, -inf, p1), line(1, 1, 2, 2, p1)}},
  };
  for (const Row& r : rows) ExpectSameChains(r.lines, r.name);

  // Many chains of one part and colour, in shuffled order and directions.
  std::mt19937 random(3);
  std::vector<PatternLine> many;
  // Forty rows of 25 quarter-millimetre segments, 0.5 mm apart so rows never touch, each segment
  // given a random direction.
  for (int c = 0; c < 40; ++c)
    for (int k = 0; k < 25; ++k) {
      const double y = c * 0.5, x = k * 0.25;
      many.push_back(random() % 2 ? line(x, y, x + 0.25, y, p1) : line(x + 0.25, y, x, y, p1));
    }
  std::shuffle(many.begin(), many.end(), random);
  ExpectSameChains(many, "shuffled chains");

  // Chains of three parts whose lines are interleaved in the list, on the same spots: each
  // part's chains are its own, and all come out in the order of their first lines.
  TKpart* const p3 = reinterpret_cast<TKpart*>(std::uintptr_t(0x3000));
  TKpart* const parts[] = {p1, p2, p3};
  std::vector<PatternLine> mixed;
  for (int c = 0; c < 30; ++c)
    for (int k = 0; k < 12; ++k) {
      // Groups of ten chains share the same ten rows under different parts, so ends meet at the
      // same spots but must not join across parts.
      const double y = (c % 10) * 0.5, x = k * 0.25;
      TKpart* const part = parts[c / 10];
      mixed.push_back(random() % 2 ? line(x, y, x + 0.25, y, part) : line(x + 0.25, y, x, y, part));
    }
  std::shuffle(mixed.begin(), mixed.end(), random);
  ExpectSameChains(mixed, "interleaved parts");
}

}  // namespace

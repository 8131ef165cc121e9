// Collection of the pattern's line segments for the outputs: flap outlines (clipped where they
// slide under a part or an earlier flap), then cut and fold lines.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/RecordPool.h"
#include "core/pattern/PatternDoc.h"
#include "core/pattern/PatternGrid.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"

namespace {
constinit RecordPool g_linePool(sizeof(PatternLine));
}  // namespace

void* PatternLine::operator new(std::size_t size) { return NewPooledRecord(g_linePool, size); }

void PatternLine::operator delete(void* p, std::size_t size) noexcept { DeletePooledRecord(g_linePool, p, size); }

void FreePatternLines(PatternLineList& lines) {
  for (PatternLine* l : lines) delete l;
  lines.clear();
}

namespace {

constexpr double kMinLineLength = 0.001;

// Colour bytes as c x 255 in single precision, truncated; colours outside 0..1 (from a file)
// are held to the byte range.
unsigned char ColorByte(float c) {
  const float v = c * 255.0f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<unsigned char>(v);
}

Point2 Abs(const TKpart* part, const Point2& p) { return Point2(part->x + p.x, part->y + p.y); }

// How the length of a-b (as std::hypot(b - a) gives it) compares with `limit`.
int CompareDist(const Point2& a, const Point2& b, double limit) {
  return CompareLength(b.x - a.x, b.y - a.y, limit);
}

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

}  // namespace

void TKsheet::CollectLines(PatternLineList& lines, bool clipFlapLines, bool includeLinesWithoutStyle,
                           const PMdoc* doc, const std::vector<TKpart*>* only) {
  const std::vector<TKpart*>& collected = only ? *only : parts;
  const PMdoc* d = PatternDocument(doc);
  const bool flapsShown = d ? d->bDrawFlap : true;
  const int cutStyle = d ? d->iCutLineType : kDocDefaultCutLineType;
  const int yamaStyle = d ? d->iYamaLineType : kDocDefaultYamaLineType;
  const int taniStyle = d ? d->iTaniLineType : kDocDefaultTaniLineType;

  // Cut and fold lines follow every flap line in the list; they are gathered in the same walk
  // over the edges as the flaps, so each edge record is visited once.
  auto styleOf = [&](const TKedge* e) {
    switch (e->lineType) {
      case TKedge::kCut: return cutStyle;
      case TKedge::kMountain:
      case TKedge::kFlapMountain: return yamaStyle;
      case TKedge::kValley:
      case TKedge::kFlapValley: return taniStyle;
      default: return -1;
    }
  };
  PatternLineList foldLines;
  auto addFoldLine = [&](TKpart* p, const TKedge* e) {
    if (e->foldHidden) return;
    const int style = styleOf(e);
    if (style < 0 || (style == kLineNone && !includeLinesWithoutStyle)) return;
    PMhalfedge* a = e->halfedgeA;
    if (!a || !a->next) return;
    foldLines.push_back(NewLine(Abs(p, a->pos2d), Abs(p, a->next->pos2d), p, style, false,
                                a->edgeColor, e->lineType));
  };

  if (flapsShown) {
    // Every flap line is clipped against the faces and flaps near it, found through the index.
    std::optional<PatternGridScope> index;
    if (clipFlapLines) index.emplace(*this, only);
    for (TKpart* p : parts)
      for (TKedge* e : p->edges) e->emitted = false;
    for (TKpart* p : collected) {
      for (TKedge* e : p->edges) {
        addFoldLine(p, e);
        if (e->lineType < TKedge::kFlapMountain || e->lineType > TKedge::kFlapNoFold) continue;
        PMhalfedge* a = e->halfedgeA;
        if (!a || !a->next) continue;
        const PMflap& f = a->flap;
        const Point2 s = Abs(p, a->pos2d);
        const Point2 en = Abs(p, a->next->pos2d);
        const Point2 c1 = Abs(p, f.outer1);
        const Point2 c2 = Abs(p, f.outer2);
        auto emit = [&](const Point2& from, const Point2& to) {
          PatternLine* l = NewLine(from, to, p, kLineSolid, true, f.color, e->lineType);
          if (clipFlapLines) {
            AddLineClipped(l, lines);
          } else {
            lines.push_back(l);
          }
        };
        if (!f.squareEnd) emit(en, c1);
        if (CompareDist(c1, c2, kMinLineLength) > 0) emit(c1, c2);
        if (!f.squareStart) emit(c2, s);
        e->emitted = true;
      }
    }
  } else {
    for (TKpart* p : collected)
      for (TKedge* e : p->edges) addFoldLine(p, e);
  }
  lines.splice(lines.end(), foldLines);
}

void TKsheet::AddLineClipped(PatternLine* line, PatternLineList& lines) {
  const Point2 p(line->x1, line->y1);
  const Point2 q(line->x2, line->y2);
  if (CompareDist(p, q, kMinLineLength) < 0) {
    delete line;
    return;
  }
  PatternGridScope index(*this);
  thread_local std::vector<Point2> cuts;  // kept for the next line
  cuts.clear();
  index.Grid().Crossings(p, q, PatternGrid::CrossingOrder::kOutlinesThenFlaps, cuts);
  if (cuts.empty()) {
    if (HitTestParts((p.x + q.x) / 2.0, (p.y + q.y) / 2.0)) {
      delete line;
    } else {
      lines.push_back(line);
    }
    return;
  }
  cuts.push_back(q);
  SortByDistance(cuts, p);
  Point2 from = p;
  for (const Point2& to : cuts) {
    if (CompareDist(from, to, kMinLineLength) >= 0 && !HitTestParts((from.x + to.x) / 2.0, (from.y + to.y) / 2.0)) {
      PatternLine* piece = new PatternLine(*line);
      piece->x1 = from.x;
      piece->y1 = from.y;
      piece->x2 = to.x;
      piece->y2 = to.y;
      piece->mark = false;
      lines.push_back(piece);
    }
    from = to;
  }
  delete line;
}

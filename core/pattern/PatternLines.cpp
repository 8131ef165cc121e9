// Collection of the pattern's line segments for the outputs: flap outlines (clipped where they
// slide under a part or an earlier flap), then cut and fold lines.

#include <algorithm>
#include <cmath>
#include <functional>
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

namespace {

// The document's options the lines are collected with.
struct LineOptions {
  bool flapsShown;
  int cutStyle, yamaStyle, taniStyle;
  explicit LineOptions(const PMdoc* doc) {
    const PMdoc* d = PatternDocument(doc);
    flapsShown = d ? d->bDrawFlap : true;
    cutStyle = d ? d->iCutLineType : kDocDefaultCutLineType;
    yamaStyle = d ? d->iYamaLineType : kDocDefaultYamaLineType;
    taniStyle = d ? d->iTaniLineType : kDocDefaultTaniLineType;
  }
  // The style of a cut or fold line of this edge; -1 for the types that give none.
  int StyleOf(const TKedge* e) const {
    switch (e->lineType) {
      case TKedge::kCut: return cutStyle;
      case TKedge::kMountain:
      case TKedge::kFlapMountain: return yamaStyle;
      case TKedge::kValley:
      case TKedge::kFlapValley: return taniStyle;
      default: return -1;
    }
  }
};

bool IsFlapEdge(const TKedge* e) { return e->lineType >= TKedge::kFlapMountain && e->lineType <= TKedge::kFlapNoFold; }

// Appends the cut and fold lines of `parts`, part by part, edge by edge.
void AppendCutAndFoldLines(PatternLineList& lines, const std::vector<TKpart*>& parts, const LineOptions& o,
                           bool includeLinesWithoutStyle) {
  for (TKpart* p : parts)
    for (const TKedge* e : p->edges) {
      if (e->foldHidden) continue;
      const int style = o.StyleOf(e);
      if (style < 0 || (style == kLineNone && !includeLinesWithoutStyle)) continue;
      PMhalfedge* a = e->halfedgeA;
      if (!a || !a->next) continue;
      lines.push_back(NewLine(Abs(p, a->pos2d), Abs(p, a->next->pos2d), p, style, false, a->edgeColor, e->lineType));
    }
}

// The flap outline lines of a part's flap edge, in collection order: end side, top, start side.
template <class Emit>
void ForEachFlapLine(TKpart* p, TKedge* e, Emit emit) {
  PMhalfedge* a = e->halfedgeA;
  if (!a || !a->next) return;
  const PMflap& f = a->flap;
  const Point2 s = Abs(p, a->pos2d);
  const Point2 en = Abs(p, a->next->pos2d);
  const Point2 c1 = Abs(p, f.outer1);
  const Point2 c2 = Abs(p, f.outer2);
  auto line = [&](const Point2& from, const Point2& to) {
    return NewLine(from, to, p, kLineSolid, true, f.color, e->lineType);
  };
  if (!f.squareEnd) emit(line(en, c1));
  if (CompareDist(c1, c2, kMinLineLength) > 0) emit(line(c1, c2));
  if (!f.squareStart) emit(line(c2, s));
}

}  // namespace

void TKsheet::CollectLines(PatternLineList& lines, bool clipFlapLines, bool includeLinesWithoutStyle,
                           const PMdoc* doc) {
  const LineOptions o(doc);
  if (o.flapsShown) {
    // Every flap line is clipped against the faces and flaps near it, found through the index.
    std::optional<PatternGridScope> index;
    if (clipFlapLines) index.emplace(*this);
    for (TKpart* p : parts)
      for (TKedge* e : p->edges) e->emitted = false;
    for (TKpart* p : parts)
      for (TKedge* e : p->edges) {
        if (!IsFlapEdge(e)) continue;
        ForEachFlapLine(p, e, [&](PatternLine* l) {
          if (clipFlapLines)
            AddLineClipped(l, lines);
          else
            lines.push_back(l);
        });
        e->emitted = true;
      }
  }
  AppendCutAndFoldLines(lines, parts, o, includeLinesWithoutStyle);
}

bool TKsheet::CollectClippedFlapLines(ClippedFlapLines& out, const PMdoc* doc, const std::function<bool()>& between) {
  out = ClippedFlapLines();
  out.partStart.reserve(parts.size() + 1);
  if (!LineOptions(doc).flapsShown) {
    out.partStart.assign(parts.size() + 1, 0);
    for (std::size_t i = 0; i < parts.size(); ++i) out.partOf.emplace(parts[i], i);
    return true;
  }
  PatternGridScope index(*this);
  for (TKpart* p : parts)
    for (TKedge* e : p->edges) e->emitted = false;
  PatternLineList pieces;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    TKpart* p = parts[i];
    out.partStart.push_back(static_cast<std::uint32_t>(out.pieces.size()));
    out.partOf.emplace(p, i);
    for (TKedge* e : p->edges) {
      if (!IsFlapEdge(e)) continue;
      ForEachFlapLine(p, e, [&](PatternLine* l) { AddLineClipped(l, pieces); });
      e->emitted = true;
    }
    for (PatternLine* l : pieces) out.pieces.push_back(*l);
    FreePatternLines(pieces);
    if (between && !between()) {
      out = ClippedFlapLines();
      return false;
    }
  }
  out.partStart.push_back(static_cast<std::uint32_t>(out.pieces.size()));
  return true;
}

void TKsheet::CollectLines(PatternLineList& lines, const ClippedFlapLines& flapLines, bool includeLinesWithoutStyle,
                           const PMdoc* doc, const std::vector<TKpart*>* only) {
  const std::vector<TKpart*>& collected = only ? *only : parts;
  const LineOptions o(doc);
  if (o.flapsShown)
    for (TKpart* p : collected) {
      const auto found = flapLines.partOf.find(p);
      if (found == flapLines.partOf.end()) continue;
      const std::size_t i = found->second;
      for (std::uint32_t k = flapLines.partStart[i]; k < flapLines.partStart[i + 1]; ++k)
        lines.push_back(new PatternLine(flapLines.pieces[k]));
    }
  AppendCutAndFoldLines(lines, collected, o, includeLinesWithoutStyle);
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

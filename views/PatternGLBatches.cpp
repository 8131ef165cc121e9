#include "views/PatternGLBatches.h"

#include <GL/gl.h>

#include <bit>
#include <cmath>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/geometry/Fingerprinter.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "output/OverlapBand.h"
#include "views/CColorHolder.h"
#include "views/PatternGLRenderer.h"

namespace {

bool IsFlapLine(int lineType) {
  return lineType == TKedge::kFlapMountain || lineType == TKedge::kFlapValley ||
         lineType == TKedge::kFlapNoFold;
}

float F(double v) { return static_cast<float>(v); }

// The colour of LineColor: the print line alpha when the view applies it, else opaque.
void LineRgba(const float rgb[3], float out[4]) {
  out[0] = rgb[0];
  out[1] = rgb[1];
  out[2] = rgb[2];
  out[3] = (bApplyTransparencyToEdgeDraw && bLineAlpha) ? static_cast<float>(dLineAlphaValue) : 1.0f;
}

}  // namespace

bool FlapOutlinesTranslucent() { return bApplyTransparencyToEdgeDraw && bLineAlpha && !(dLineAlphaValue >= 1.0); }

namespace {

PatternLineVertex LineVertex(double x, double y, double z, const float rgba[4]) {
  return {F(x), F(y), F(z), rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Asks for the memory of a record before it is read.
void Prefetch(const void* p, std::size_t size) {
  const char* c = static_cast<const char*>(p);
  for (std::size_t at = 0; at < size; at += 64) __builtin_prefetch(c + at);
}

}  // namespace

template <class V>
void PatternBatch<V>::Mark(int part, int state, unsigned mode) {
  const int at = static_cast<int>(vertices.size());
  if (open_ && !ranges.empty()) {
    PatternRange& last = ranges.back();
    if (last.part == part && last.state == state && last.mode == mode && last.first + last.count == at) return;
    if (last.count == 0) ranges.pop_back();
  }
  ranges.push_back({part, state, mode, at, 0});
  open_ = true;
}

template <class V>
void PatternBatch<V>::Close() {
  if (!open_ || ranges.empty()) return;
  PatternRange& last = ranges.back();
  last.count = static_cast<int>(vertices.size()) - last.first;
  if (last.count == 0) ranges.pop_back();
  // A range stays open for the next Mark of the same part and state to continue.
}

template struct PatternBatch<PatternVertex>;
template struct PatternBatch<PatternLineVertex>;

void PatternGLBatches::Clear(bool keepMemory) {
  made_ = false;
  boxes_.clear();
  faceRecords_.clear();
  for (auto* b : {&faces_, &wash_, &band_, &flapFills_}) keepMemory ? b->Clear() : b->Drop();
  for (auto* b : {&flapOutlines_, &lines_, &emphasis_}) keepMemory ? b->Clear() : b->Drop();
  flapRanges_.clear();
  facesMade_ = faceRangesMade_ = washMade_ = bandMade_ = flapsMade_ = linesMade_ = emphasisMade_ = false;
}

std::uint64_t PatternGLBatches::Fingerprint(const TKsheet& sheet, std::vector<Box>& boxes) const {
  Fingerprinter f;
  f.Add(&sheet);
  f.Add(static_cast<std::uint64_t>(sheet.flipped));
  f.Add(static_cast<std::uint64_t>(sheet.parts.size()));
  boxes.assign(sheet.parts.size(), Box{0, 0, 0, 0});
  for (std::size_t i = 0; i < sheet.parts.size(); ++i) {
    const TKpart* part = sheet.parts[i];
    f.Add(part);
    if (!part) continue;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    bool finite = true;
    auto widen = [&](const Point2& p) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        finite = false;
        return;
      }
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    };
    f.Add(part->x);
    f.Add(part->y);
    f.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(part->index)) |
          (static_cast<std::uint64_t>(part->overlap) << 32) | (static_cast<std::uint64_t>(part->selected) << 33));
    f.Add(static_cast<std::uint64_t>(part->faces.size()) << 32 | part->edges.size());
    const std::vector<PMface*>& faces = part->faces;
    for (std::size_t fi = 0; fi < faces.size(); ++fi) {
      // What a face a little ahead holds is fetched while this one is read: the walk waits on
      // memory, not on arithmetic.
      if (fi + 4 < faces.size()) __builtin_prefetch(faces[fi + 4]);
      if (fi + 2 < faces.size() && faces[fi + 2])
        for (const PMhalfedge* c : faces[fi + 2]->corners) Prefetch(c, sizeof(PMhalfedge));
      const PMface* face = faces[fi];
      f.Add(face);
      if (!face) continue;
      f.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(face->material)) |
            (static_cast<std::uint64_t>(face->highlighted) << 32) | (static_cast<std::uint64_t>(face->corners.size()) << 33));
      for (const PMhalfedge* c : face->corners) {
        f.Add(c);
        if (!c) continue;
        f.Add(c->pos2d);
        f.Add(c->u);
        f.Add(c->v);
        f.Add(c->partner);
        f.Add(c->next);
        f.Add(c->prev);
        widen(c->pos2d);
        // The labels run from a corner to the next: the box holds that end too, wherever a
        // damaged ring puts it.
        if (c->next) widen(c->next->pos2d);
      }
    }
    const std::vector<TKedge*>& edges = part->edges;
    for (std::size_t ei = 0; ei < edges.size(); ++ei) {
      if (ei + 4 < edges.size()) __builtin_prefetch(edges[ei + 4]);
      if (ei + 2 < edges.size() && edges[ei + 2] && edges[ei + 2]->halfedgeA)
        Prefetch(edges[ei + 2]->halfedgeA, sizeof(PMhalfedge));
      const TKedge* e = edges[ei];
      f.Add(e);
      if (!e) continue;
      const PMhalfedge* h = e->halfedgeA;
      f.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(e->lineType)) |
            (static_cast<std::uint64_t>(e->foldHidden) << 32));
      f.Add(h);
      if (!h) continue;
      // The edge's own corner and the next may lie outside the part's faces in a damaged
      // pattern: what the passes read of them is taken here too.
      f.Add(h->pos2d);
      f.Add(h->u);
      f.Add(h->v);
      f.Add(h->edgeColor);
      f.Add(h->face);
      if (h->face) f.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(h->face->material)));
      f.Add(h->next);
      widen(h->pos2d);
      if (h->next) {
        f.Add(h->next->pos2d);
        f.Add(h->next->u);
        f.Add(h->next->v);
        widen(h->next->pos2d);
      }
      const PMflap& flap = h->flap;
      f.Add(static_cast<std::uint64_t>(flap.present) | (static_cast<std::uint64_t>(flap.squareStart) << 1) |
            (static_cast<std::uint64_t>(flap.squareEnd) << 2));
      f.Add(flap.outer1);
      f.Add(flap.outer2);
      f.Add(flap.color);
      widen(flap.outer1);
      widen(flap.outer2);
    }
    if (!std::isfinite(part->x) || !std::isfinite(part->y)) finite = false;
    if (!finite)
      boxes[i] = Box{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
    else if (x0 <= x1)
      boxes[i] = Box{part->x + x0, part->y + y0, part->x + x1, part->y + y1};
    else
      boxes[i] = Box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};  // nothing to draw
  }
  return f.Result();
}

void PatternGLBatches::BuildFaces(const TKsheet& sheet) {
  faces_.Clear();
  faceRecords_.clear();
  std::vector<const PMhalfedge*> corners;
  for (std::size_t pi = 0; pi < sheet.parts.size(); ++pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part) continue;
    for (const PMface* face : part->faces) {
      if (!face) continue;
      corners.clear();
      for (const PMhalfedge* c : face->corners)
        if (c) corners.push_back(c);
      const int first = static_cast<int>(faces_.vertices.size());
      // Triangle fans, as the plain pass gives them.
      for (std::size_t i = 1; i + 1 < corners.size(); ++i)
        for (const PMhalfedge* c : {corners[0], corners[i], corners[i + 1]})
          faces_.Push({F(part->x + c->pos2d.x), F(part->y + c->pos2d.y), 10.0f, F(c->u), F(c->v)});
      faceRecords_.push_back({static_cast<int>(pi), first, static_cast<int>(faces_.vertices.size()) - first,
                              face->material, face->highlighted, part->overlap});
    }
  }
  facesMade_ = true;
  faceRangesMade_ = false;
}

void PatternGLBatches::BuildFaceRanges(const PatternSwitches& s) {
  faces_.ranges.clear();
  for (const FaceRecord& r : faceRecords_) {
    if (r.count == 0) continue;
    int state;
    if (r.highlighted || (s.checkCollision && r.overlapped))
      state = kStateEdit;
    else if (s.whiteFaces)
      state = kStateWhite;
    else
      state = r.material;
    if (!faces_.ranges.empty()) {
      PatternRange& last = faces_.ranges.back();
      if (last.part == r.part && last.state == state && last.first + last.count == r.first) {
        last.count += r.count;
        continue;
      }
    }
    faces_.ranges.push_back({r.part, state, GL_TRIANGLES, r.first, r.count});
  }
  facesKey_ = FacesKey(s);
  faceRangesMade_ = true;
}

void PatternGLBatches::BuildWash(const TKsheet& sheet) {
  wash_.Clear();
  std::vector<const PMhalfedge*> corners;
  for (std::size_t pi = 0; pi < sheet.parts.size(); ++pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part || part->selected) continue;
    for (const PMface* face : part->faces) {
      if (!face) continue;
      corners.clear();
      for (const PMhalfedge* c : face->corners)
        if (c) corners.push_back(c);
      auto push = [&](const PMhalfedge* c) {
        wash_.Push({F(part->x + c->pos2d.x), F(part->y + c->pos2d.y), 10.0f, F(c->u), F(c->v)});
      };
      if (piecesApart_) {
        const int first = static_cast<int>(wash_.vertices.size());
        for (const PMhalfedge* c : corners) push(c);
        const int count = static_cast<int>(wash_.vertices.size()) - first;
        if (count > 0) wash_.ranges.push_back({static_cast<int>(pi), 0, GL_POLYGON, first, count});
        continue;
      }
      // Each face as the fan of triangles the renderer cuts its polygon into, so the whole wash
      // goes out in one draw.
      wash_.Mark(static_cast<int>(pi), 0, GL_TRIANGLES);
      for (std::size_t i = 1; i + 1 < corners.size(); ++i)
        for (const PMhalfedge* c : {corners[0], corners[i], corners[i + 1]}) push(c);
      wash_.Close();
    }
  }
  washMade_ = true;
}

void PatternGLBatches::BuildBand(const TKsheet& sheet, double width) {
  band_.Clear();
  bandWidth_ = width;
  bandReach_ = std::isfinite(width) ? std::fabs(width) : 0.0;
  bandMade_ = true;
  if (!std::isfinite(width)) return;
  for (std::size_t pi = 0; pi < sheet.parts.size(); ++pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part || part->index == 1) continue;
    const int p = static_cast<int>(pi);
    for (const PMface* face : part->faces) {
      if (!face) continue;
      for (PMhalfedge* a : face->corners) {
        OverlapBandPiece band;
        if (!ComputeOverlapBand(*part, a, width, sheet.flipped, band)) continue;
        const PMhalfedge* e = band.endCorner;
        const PatternVertex q[4] = {{F(band.outerStart.x), F(band.outerStart.y), 5.0f, F(a->u), F(a->v)},
                                    {F(band.start.x), F(band.start.y), 5.0f, F(a->u), F(a->v)},
                                    {F(band.end.x), F(band.end.y), 5.0f, F(e->u), F(e->v)},
                                    {F(band.outerEnd.x), F(band.outerEnd.y), 5.0f, F(e->u), F(e->v)}};
        if (piecesApart_) {
          band_.Mark(p, face->material, GL_QUADS);
          for (const PatternVertex& v : q) band_.Push(v);
          band_.Close();
        } else {
          // The quad as the two triangles the renderer cuts it into, so the whole band of a
          // material, corner fans and all, goes out in one draw.
          band_.Mark(p, face->material, GL_TRIANGLES);
          for (int i : {0, 1, 2, 0, 2, 3}) band_.Push(q[i]);
          band_.Close();
        }
        if (band.fanCount > 0) {
          band_.Mark(p, face->material, GL_TRIANGLES);
          const double ca = std::cos(band.fanStep), sa = std::sin(band.fanStep);
          double vx = band.fanFirst.x, vy = band.fanFirst.y;
          for (int k = 0; k < band.fanCount; ++k) {
            const double nx = vx * ca - vy * sa, ny = vx * sa + vy * ca;
            band_.Push({F(band.end.x), F(band.end.y), 5.0f, F(e->u), F(e->v)});
            band_.Push({F(band.end.x + vx), F(band.end.y + vy), 5.0f, F(e->u), F(e->v)});
            band_.Push({F(band.end.x + nx), F(band.end.y + ny), 5.0f, F(e->u), F(e->v)});
            vx = nx;
            vy = ny;
          }
          band_.Close();
        }
      }
    }
  }
}

void PatternGLBatches::BuildFlaps(const PMdoc& doc, const PatternSwitches& s) {
  flapFills_.Clear();
  flapOutlines_.Clear();
  flapRanges_.clear();
  flapsMade_ = true;
  const TKsheet& sheet = *doc.sheet;
  // How many flaps there are decides whether they fit between the depths they may take.
  std::size_t count = 0;
  for (const TKpart* part : sheet.parts) {
    if (!part) continue;
    for (const TKedge* edge : part->edges)
      if (edge && IsFlapLine(edge->lineType) && edge->halfedgeA && edge->halfedgeA->next) ++count;
  }
  double zLow = -99.0, zHigh = 99.0;
  if (s.depthTestOn) {
    // Nearer than the band (5) and the pictures below the pattern (1), farther than the faces.
    zLow = s.offsetFill ? 5.0 : 1.5;
    zHigh = 9.9;
  }
  const bool layered =
      !forceOneByOne_ && !FlapOutlinesTranslucent() && (static_cast<double>(count) + 1) * kFlapStep <= zHigh - zLow;
  flapOrder_ = layered ? FlapOrder::Layered : FlapOrder::OneByOne;
  clearDepth_ = layered && !s.depthTestOn;

  std::size_t k = 0;
  for (std::size_t pi = 0; pi < sheet.parts.size(); ++pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part) continue;
    const int p = static_cast<int>(pi);
    for (const TKedge* edge : part->edges) {
      if (!edge || !IsFlapLine(edge->lineType)) continue;
      const PMhalfedge* h = edge->halfedgeA;
      if (!h || !h->next) continue;
      const PMflap& flap = h->flap;
      const double zFill = layered ? zLow + static_cast<double>(k) * kFlapStep : 5.0;
      const double zLine = layered ? zFill + kFlapStep / 2 : 5.0;
      ++k;
      FlapRanges ranges;
      const bool conflict = s.checkCollision && part->overlap;
      if (conflict || !s.offsetFill) {
        int state = kStateWhite;
        if (conflict)
          state = kStateRed;
        else if (s.neighbourFill && h->face)
          state = h->face->material;
        const auto fill = [&](const Point2& p2, const PMhalfedge* t) {
          flapFills_.Push({F(part->x + p2.x), F(part->y + p2.y), F(zFill), F(t->u), F(t->v)});
        };
        // A textured fill goes as the two triangles the plain pass's quad is cut into there (its
        // texture coordinates are not affine over the quad, so the diagonal shows); a plain
        // colour as a quad, which covers the same pixels as it did.
        const bool textured = state != kStateWhite && state != kStateRed;
        const unsigned mode = textured ? GL_TRIANGLES : GL_QUADS;
        const int first = static_cast<int>(flapFills_.vertices.size());
        if (layered) flapFills_.Mark(p, state, mode);
        fill(h->pos2d, h);
        fill(h->next->pos2d, h->next);
        fill(flap.outer1, h->next);
        if (textured) {
          fill(h->pos2d, h);
          fill(flap.outer1, h->next);
        }
        fill(flap.outer2, h);
        if (!layered) {
          ranges.fillRange = static_cast<int>(flapFills_.ranges.size());
          flapFills_.ranges.push_back({p, state, mode, first, static_cast<int>(flapFills_.vertices.size()) - first});
        }
        if (layered) flapFills_.Close();
      }
      float rgba[4];
      LineRgba(flap.color, rgba);
      const int lineFirst = static_cast<int>(flapOutlines_.vertices.size());
      if (layered) flapOutlines_.Mark(p, 0, GL_LINES);
      auto line = [&](const Point2& a, const Point2& b) {
        flapOutlines_.Push(LineVertex(part->x + a.x, part->y + a.y, zLine, rgba));
        flapOutlines_.Push(LineVertex(part->x + b.x, part->y + b.y, zLine, rgba));
      };
      const Point2 end = h->next->pos2d;
      if (!flap.squareEnd && !sheet.flipped) line(end, flap.outer1);
      const double gx = end.x - flap.outer1.x, gy = end.y - flap.outer1.y;
      if (gx * gx + gy * gy > 0.001) line(flap.outer1, flap.outer2);
      if (!flap.squareStart && !sheet.flipped) line(flap.outer2, h->pos2d);
      if (layered) {
        flapOutlines_.Close();
      } else {
        ranges.outlineRange = static_cast<int>(flapOutlines_.ranges.size());
        flapOutlines_.ranges.push_back(
            {p, 0, GL_LINES, lineFirst, static_cast<int>(flapOutlines_.vertices.size()) - lineFirst});
      }
      // Every flap sets the outline colour, drawn or not: the colour the pass leaves behind.
      flapOutlines_.SetLast(rgba);
      if (!layered) flapRanges_.push_back(ranges);
    }
  }
  flapsKey_ = FlapsKey(s);
}

void PatternGLBatches::BuildLines(const PMdoc& doc) {
  lines_.Clear();
  linesMade_ = true;
  const TKsheet& sheet = *doc.sheet;
  std::vector<DashSegment> dashes;
  const float white[4] = {1, 1, 1, 1};
  for (std::size_t pi = 0; pi < sheet.parts.size(); ++pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part) continue;
    lines_.Mark(static_cast<int>(pi), 0, GL_LINES);
    for (const TKedge* edge : part->edges) {
      if (!edge || edge->foldHidden) continue;
      const PMhalfedge* h = edge->halfedgeA;
      if (!h || !h->next) continue;
      int style;
      switch (edge->lineType) {
        case TKedge::kCut: style = doc.iCutLineType; break;
        case TKedge::kMountain:
        case TKedge::kFlapMountain: style = doc.iYamaLineType; break;
        case TKedge::kValley:
        case TKedge::kFlapValley: style = doc.iTaniLineType; break;
        default: continue;
      }
      const double x1 = part->x + h->pos2d.x, y1 = part->y + h->pos2d.y;
      const double x2 = part->x + h->next->pos2d.x, y2 = part->y + h->next->pos2d.y;
      float rgba[4];
      LineRgba(h->edgeColor, rgba);
      if (style == kLineSolid) {
        lines_.Push(LineVertex(x1, y1, 10, rgba));
        lines_.Push(LineVertex(x2, y2, 10, rgba));
        lines_.SetLast(rgba);
      } else if (style == kLineDashValley || style == kLineDashMountain) {
        if (doc.bDrawWhiteBkLine) {
          lines_.Push(LineVertex(x1, y1, 10, white));
          lines_.Push(LineVertex(x2, y2, 10, white));
        }
        ComputeDashSegments(x1, y1, x2, y2, style == kLineDashValley ? doc.valleyDash : doc.mountainDash, dashes);
        for (const DashSegment& d : dashes) {
          lines_.Push(LineVertex(d.x1, d.y1, 10, rgba));
          lines_.Push(LineVertex(d.x2, d.y2, 10, rgba));
        }
        lines_.SetLast(rgba);
      }
    }
    lines_.Close();
  }
  linesKey_ = LinesKey(doc);
}

void PatternGLBatches::BuildEmphasis(const TKsheet& sheet) {
  emphasis_.Clear();
  emphasisMade_ = true;
  auto colour = [](int index, float out[4]) {
    const COLORREF c = g_colorTable[index];
    // As glColor4ub gives them.
    out[0] = static_cast<float>(GetRValue(c)) / 255.0f;
    out[1] = static_cast<float>(GetGValue(c)) / 255.0f;
    out[2] = static_cast<float>(GetBValue(c)) / 255.0f;
    out[3] = 128.0f / 255.0f;
  };
  float mountain[4], valley[4];
  colour(kColorMountainEdge, mountain);
  colour(kColorValleyEdge, valley);
  for (std::size_t pi = 0; pi < sheet.parts.size(); ++pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part) continue;
    emphasis_.Mark(static_cast<int>(pi), 0, GL_LINES);
    for (const TKedge* edge : part->edges) {
      if (!edge || !edge->halfedgeA || !edge->halfedgeA->next) continue;
      const float* rgba;
      if (edge->lineType == TKedge::kMountain || edge->lineType == TKedge::kFlapMountain)
        rgba = mountain;
      else if (edge->lineType == TKedge::kValley || edge->lineType == TKedge::kFlapValley)
        rgba = valley;
      else
        continue;
      const PMhalfedge* h = edge->halfedgeA;
      emphasis_.Push(LineVertex(part->x + h->pos2d.x, part->y + h->pos2d.y, 10, rgba));
      emphasis_.Push(LineVertex(part->x + h->next->pos2d.x, part->y + h->next->pos2d.y, 10, rgba));
      emphasis_.SetLast(rgba);
    }
    emphasis_.Close();
  }
  emphasisKey_ = EmphasisKey();
}

void PatternGLBatches::Update(const PMdoc& doc, const PatternSwitches& s) {
  if (!doc.sheet) {
    Clear();
    return;
  }
  const TKsheet& sheet = *doc.sheet;
  std::vector<Box> boxes;
  const std::uint64_t pattern = Fingerprint(sheet, boxes);
  if (!made_ || pattern != pattern_) {
    // The pattern changed: everything made from it goes, and what this frame draws is made anew
    // in the memory the arrays already hold (a pattern of about the same size fills it again
    // without growing or touching fresh pages).
    Clear(true);
    made_ = true;
    pattern_ = pattern;
  }
  boxes_.swap(boxes);

  if (!facesMade_) BuildFaces(sheet);
  if (!faceRangesMade_ || FacesKey(s) != facesKey_) BuildFaceRanges(s);

  if (s.wash && !washMade_) BuildWash(sheet);

  bandReach_ = 0;
  if (s.offsetFill) {
    const double width = iVirtualFlapHeightMM;
    if (!bandMade_ || std::bit_cast<std::uint64_t>(width) != std::bit_cast<std::uint64_t>(bandWidth_))
      BuildBand(sheet, width);
    bandReach_ = std::isfinite(bandWidth_) ? std::fabs(bandWidth_) : 0.0;
  }

  if (s.flaps && !FlapOutlinesTranslucent() && (!flapsMade_ || FlapsKey(s) != flapsKey_)) BuildFlaps(doc, s);
  if (!linesMade_ || LinesKey(doc) != linesKey_) BuildLines(doc);
  if (s.emphasize && (!emphasisMade_ || EmphasisKey() != emphasisKey_)) BuildEmphasis(sheet);
}

std::uint64_t PatternGLBatches::Key(const PMdoc& doc, const PatternSwitches& s) const {
  Fingerprinter key;
  key.Add(std::uint64_t(made_));
  key.Add(pattern_);
  key.Add(FacesKey(s));
  key.Add(s.flaps ? FlapsKey(s) : 0);
  key.Add(LinesKey(doc));
  key.Add(s.emphasize ? EmphasisKey() : 0);
  key.Add(s.offsetFill ? bandWidth_ : 0.0);
  return key.Result();
}

std::uint64_t PatternGLBatches::FacesKey(const PatternSwitches& s) {
  return (s.whiteFaces ? 1u : 0u) | (s.checkCollision ? 2u : 0u);
}

std::uint64_t PatternGLBatches::FlapsKey(const PatternSwitches& s) const {
  Fingerprinter key;
  for (bool b : {s.offsetFill, s.neighbourFill, s.checkCollision, s.depthTestOn, bApplyTransparencyToEdgeDraw && bLineAlpha})
    key.Add(std::uint64_t(b));
  key.Add(dLineAlphaValue);
  key.Add(std::uint64_t(forceOneByOne_));
  return key.Result();
}

std::uint64_t PatternGLBatches::LinesKey(const PMdoc& doc) {
  Fingerprinter key;
  for (int v : {doc.iCutLineType, doc.iYamaLineType, doc.iTaniLineType}) key.Add(std::uint64_t(v));
  key.Add(std::uint64_t(doc.bDrawWhiteBkLine));
  key.Add(std::uint64_t(bApplyTransparencyToEdgeDraw && bLineAlpha));
  key.Add(dLineAlphaValue);
  for (double d : doc.mountainDash) key.Add(d);
  for (double d : doc.valleyDash) key.Add(d);
  return key.Result();
}

std::uint64_t PatternGLBatches::EmphasisKey() {
  Fingerprinter key;
  key.Add(std::uint64_t(g_colorTable[kColorMountainEdge]));
  key.Add(std::uint64_t(g_colorTable[kColorValleyEdge]));
  return key.Result();
}

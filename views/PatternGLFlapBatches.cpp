// The flaps of the pattern as arrays: their fills and outlines, in the groups they are drawn in.

#include "views/PatternGLBatches.h"

#include <algorithm>
#include <cmath>

#include "core/PMdoc.h"
#include "core/geometry/Fingerprinter.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKsheet.h"

#include "views/PatternGLBatchBuilding.h"

using namespace pattern_gl_build;

void PatternGLBatches::BuildFlaps(const PMdoc& doc, const PatternSwitches& s) {
  ++revision_;
  flapFills_.Clear();
  flapOutlines_.Clear();
  flapGroups_.clear();
  flapsMade_ = true;
  const TKsheet& sheet = *doc.sheet;
  double zLow = -99.0, zHigh = 99.0;
  flapsDepthTested_ = s.depthTestOn;
  if (s.depthTestOn) {
    // Nearer than the band (5) and the pictures below the pattern (1), farther than the faces.
    zLow = s.offsetFill ? 5.0 : 1.5;
    zHigh = 9.9;
  }
  // Set back between groups to a quarter of a millimetre below the flaps: far more than the
  // depth buffer can tell apart, and still above the pictures below the pattern.
  flapResetZ_ = zLow - 0.25;
  // As many flaps as fit between the two depths, each taking a step and its outline half a step
  // more.
  std::size_t perGroup = static_cast<std::size_t>(std::max(1.0, std::floor((zHigh - zLow) / kFlapStep) - 1.0));
  if (groupLimit_ > 0) perGroup = std::min(perGroup, static_cast<std::size_t>(groupLimit_));

  // Each part's flaps, fills and outlines are counted first (see BuildFaces), the same walk then
  // writing them: the flaps' groups run over the parts by the flaps' order in the whole pattern.
  const std::size_t parts = sheet.parts.size();
  std::vector<std::size_t> flapsBefore(parts + 1, 0), flapCounts(parts, 0);
  std::size_t edgeTotal = 0;
  for (std::size_t pi = 0; pi < parts; ++pi)
    if (const TKpart* part = sheet.parts[pi]) edgeTotal += part->edges.size();
  const unsigned threads = BuildThreads(edgeTotal * 4);
  std::vector<PartSink<PatternVertex>> fills(parts);
  std::vector<PartSink<PatternLineVertex>> outlines(parts);
  // Where each group that starts in a part starts: the part's ranges made before it.
  std::vector<std::vector<std::pair<int, int>>> groupStarts(parts);
  const auto walk = [&](std::size_t pi, bool write) {
    const TKpart* part = sheet.parts[pi];
    if (!part) return;
    const int p = static_cast<int>(pi);
    PartSink<PatternVertex>& fill = fills[pi];
    PartSink<PatternLineVertex>& outline = outlines[pi];
    std::size_t k = flapsBefore[pi];  // flaps so far
    for (const TKedge* edge : part->edges) {
      if (!edge || !IsFlapLine(edge->lineType)) continue;
      const PMhalfedge* h = edge->halfedgeA;
      if (!h || !h->next) continue;
      const std::size_t layer = k % perGroup;
      if (layer == 0 && write) {
        // A new group: its ranges start here.
        fill.Break();
        outline.Break();
        groupStarts[pi].emplace_back(static_cast<int>(fill.ranges.size()), static_cast<int>(outline.ranges.size()));
      }
      ++k;
      const PMflap& flap = h->flap;
      const double zFill = zLow + static_cast<double>(layer) * kFlapStep;
      const double zLine = zFill + kFlapStep / 2;
      const bool conflict = s.checkCollision && part->overlap;
      if (conflict || !s.offsetFill) {
        int state = kStateWhite;
        if (conflict)
          state = kStateRed;
        else if (s.neighbourFill && h->face)
          state = h->face->material;
        const auto put = [&](const Point2& p2, const PMhalfedge* t) {
          fill.Push({F(part->x + p2.x), F(part->y + p2.y), F(zFill), F(t->u), F(t->v)});
        };
        // The quad of the plain pass: base start, base end, first and second outer corners. A
        // textured fill's coordinates are not affine over it, so which diagonal cuts it shows:
        // it goes as the two triangles the plain pass's quad is cut into, (0, 1, 3) and
        // (1, 2, 3), whatever the drawing state. A plain colour covers the same pixels either way.
        const bool textured = state != kStateWhite && state != kStateRed;
        fill.textured |= textured;
        if (write) fill.Mark(p, state, textured ? GL_TRIANGLES : GL_QUADS);
        if (textured) {
          put(h->pos2d, h);
          put(h->next->pos2d, h->next);
          put(flap.outer2, h);
          put(h->next->pos2d, h->next);
          put(flap.outer1, h->next);
          put(flap.outer2, h);
        } else {
          put(h->pos2d, h);
          put(h->next->pos2d, h->next);
          put(flap.outer1, h->next);
          put(flap.outer2, h);
        }
        if (write) fill.Close();
      }
      float rgba[4];
      LineRgba(flap.color, rgba);
      if (write) outline.Mark(p, 0, GL_LINES);
      auto line = [&](const Point2& a, const Point2& b) {
        outline.Push(LineVertex(part->x + a.x, part->y + a.y, zLine, rgba));
        outline.Push(LineVertex(part->x + b.x, part->y + b.y, zLine, rgba));
      };
      const Point2 end = h->next->pos2d;
      if (!flap.squareEnd && !sheet.flipped) line(end, flap.outer1);
      const double gx = end.x - flap.outer1.x, gy = end.y - flap.outer1.y;
      if (gx * gx + gy * gy > 0.001) line(flap.outer1, flap.outer2);
      if (!flap.squareStart && !sheet.flipped) line(flap.outer2, h->pos2d);
      if (write) {
        outline.Close();
        // Every flap sets the outline colour, drawn or not: the colour the pass leaves behind.
        outline.SetLast(rgba);
      }
    }
    if (!write) flapCounts[pi] = k;
  };
  ForEachIndex(parts, threads, [&](std::size_t pi) { walk(pi, false); });
  for (std::size_t pi = 0; pi < parts; ++pi) flapsBefore[pi + 1] = flapsBefore[pi] + flapCounts[pi];
  flapFills_.positionsOnly = std::none_of(fills.begin(), fills.end(), [](const auto& k) { return k.textured; });
  ShareOneColour(outlines, flapOutlines_);
  ReserveParts(fills, flapFills_, toBuffers_);
  ReserveParts(outlines, flapOutlines_, toBuffers_);
  ForEachIndex(parts, threads, [&](std::size_t pi) { walk(pi, true); });
  if (!flapFills_.Written() | !flapOutlines_.Written()) made_ = false;
  // The groups over the whole pattern: each ends where the next starts.
  int fillRanges = 0, outlineRanges = 0;
  for (std::size_t pi = 0; pi < parts; ++pi) {
    for (const auto& [fill, outline] : groupStarts[pi]) {
      if (!flapGroups_.empty()) {
        flapGroups_.back().fillEnd = fillRanges + fill;
        flapGroups_.back().outlineEnd = outlineRanges + outline;
      }
      FlapGroup g;
      g.fillBegin = g.fillEnd = fillRanges + fill;
      g.outlineBegin = g.outlineEnd = outlineRanges + outline;
      flapGroups_.push_back(g);
    }
    fillRanges += static_cast<int>(fills[pi].ranges.size());
    outlineRanges += static_cast<int>(outlines[pi].ranges.size());
  }
  GatherParts(fills, flapFills_);
  GatherParts(outlines, flapOutlines_);
  if (!flapGroups_.empty()) {
    flapGroups_.back().fillEnd = static_cast<int>(flapFills_.ranges.size());
    flapGroups_.back().outlineEnd = static_cast<int>(flapOutlines_.ranges.size());
  }
  flapsKey_ = FlapsKey(s);
}

std::uint64_t PatternGLBatches::FlapsKey(const PatternSwitches& s) const {
  Fingerprinter key;
  for (bool b : {s.offsetFill, s.neighbourFill, s.checkCollision, s.depthTestOn, bApplyTransparencyToEdgeDraw && bLineAlpha})
    key.Add(std::uint64_t(b));
  key.Add(dLineAlphaValue);
  return key.Result();
}

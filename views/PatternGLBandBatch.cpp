// The overlap band around the parts as an array.

#include "views/PatternGLBatches.h"

#include <cmath>

#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKsheet.h"
#include "output/OverlapBand.h"

#include "views/PatternGLBatchBuilding.h"

using namespace pattern_gl_build;

// Rebuilds the overlap band array from the sheet's parts. For each corner of each face,
// ComputeOverlapBand gives a strip that goes out as two triangles, and, when fanCount is positive,
// a fan of triangles turning about the strip's end point. Each piece is a GL_TRIANGLES range keyed
// by part index and face material, at depth 5. Its texture coordinates come from the starting
// corner and from band.endCorner. The revision is bumped and the old band cleared first, even when
// a non-finite width leaves the band empty.
void PatternGLBatches::BuildBand(const TKsheet& sheet, double width) {
  ++revision_;
  band_.Clear();
  bandWidth_ = width;
  // The band reaches the absolute width either way; a non-finite width reaches nothing.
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
        // The corners run outer start, start, end, outer end, so triangles 0-1-2 and 0-2-3 cover
        // the quad.
        const PatternVertex q[4] = {{F(band.outerStart.x), F(band.outerStart.y), 5.0f, F(a->u), F(a->v)},
                                    {F(band.start.x), F(band.start.y), 5.0f, F(a->u), F(a->v)},
                                    {F(band.end.x), F(band.end.y), 5.0f, F(e->u), F(e->v)},
                                    {F(band.outerEnd.x), F(band.outerEnd.y), 5.0f, F(e->u), F(e->v)}};
        // The quad as the two triangles the renderer cuts it into, so the whole band of a
        // material, corner fans and all, goes out in one draw.
        band_.Mark(p, face->material, GL_TRIANGLES);
        for (int i : {0, 1, 2, 0, 2, 3}) band_.Push(q[i]);
        band_.Close();
        if (band.fanCount > 0) {
          band_.Mark(p, face->material, GL_TRIANGLES);
          // Each step turns the offset vector by fanStep, and each triangle joins the end point to
          // the tips before and after the turn: a fanStep of 30° with fanCount 3 sweeps 90°.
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

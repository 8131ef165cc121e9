/*
 * Computes two derived quantities that the drawing code reads from faces and corners.
 * UpdateExplodedView first puts each corner's exploded position on its vertex, working on several
 * threads in ranges of faces. For levels above 0, it then pulls each fan that starts at a part's
 * outline inward by a width taken from the mean edge length of the visible objects. Above level 4,
 * it also scales each part of the document's sheet towards the mean of its face centroids.
 * ComputeFaceUpVectors separately expresses world up within each face's plane along the face's
 * first two edges.
 */
#include "core/pattern/ExplodedView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/WorkerThreads.h"
#include "core/Settings.h"
#include "core/pattern/TKsheet.h"

namespace {

Point3 PositionOf(const PMvertex* v) { return Point3(v->x, v->y, v->z); }

std::size_t CornerCount(const PMobject* o) {
  std::size_t n = 0;
  for (const PMface* f : o->faces) n += f->corners.size();
  return n;
}

// Pulls the fan of faces of one part about the vertex of `c` (whose previous corner is on the
// part's outline) towards the inside of the part. The walk through pattern partners is bounded
// by the object's corner count, so broken links cannot make it run on.
void PullFan(PMhalfedge* c, double w, std::size_t bound, std::vector<PMhalfedge*>& reached) {
  if (!c->vertex || !c->prev || !c->prev->vertex) return;
  const Point3 v = PositionOf(c->vertex);
  Point3 sum = PositionOf(c->prev->vertex) - v;
  reached.clear();
  reached.push_back(c);
  PMhalfedge* d = c->prev;
  // Each partner step crosses into the next face of the fan: p's vertex is the next neighbour
  // added to the sum, and p->next is that face's corner at the same vertex.
  PMhalfedge* p = c->partner;
  std::size_t steps = 0;
  while (p && steps++ < bound) {
    if (!p->vertex || !p->next) return;
    sum += PositionOf(p->vertex) - v;
    d = p;
    reached.push_back(p->next);
    p = p->next->partner;
  }
  if (p) return;  // the walk did not reach the outline again: leave the fan alone
  if (!d->next || !d->next->next || !d->next->next->vertex) return;
  sum += PositionOf(d->next->next->vertex) - v;
  const double len = Length(sum);
  // Written as a negated comparison so that a NaN length also returns; neighbours that cancel out
  // leave no inward direction.
  if (!(len >= 1e-5)) return;
  const Point3 offset = sum * (w / len);
  for (PMhalfedge* h : reached) h->exploded += offset;
}

}  // namespace

void UpdateExplodedView(PMmodel* model) { UpdateExplodedView(model, iPartsSeparateIndex); }

void UpdateExplodedView(PMmodel* model, int level) {
  if (!model) return;
  level = std::clamp(level, 0, 9);
  // Each corner starts on its vertex: a large object's faces side by side.
  constexpr std::size_t kLeastFacesPerThread = 40000;
  for (PMobject* o : model->objects)
    ForEachRange(o->faces.size(), kLeastFacesPerThread, [o](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i)
        for (PMhalfedge* h : o->faces[i]->corners)
          if (h->vertex) h->exploded = PositionOf(h->vertex);
    });
  if (level == 0) return;

  double total = 0.0;
  std::size_t count = 0;
  for (const PMobject* o : model->objects) {
    if (!o->visible) continue;
    for (const PMedge* e : o->edges) {
      total += e->length;
      ++count;
    }
  }
  const double mean = count ? total / static_cast<double>(count) : 0.0;
  // Example: a mean edge of 10 at level 2 gives w = 10 * 0.025 * 2 = 0.5, while levels 4 to 9 all
  // give 1.0, because the pull stops growing at level 4.
  const double w = mean * 0.025 * std::min(level, 4);

  std::vector<PMhalfedge*> reached;
  for (PMobject* o : model->objects) {
    if (!o->visible) continue;
    // No fan has more corners than its object, so this count bounds the partner walk.
    const std::size_t bound = CornerCount(o);
    for (PMface* f : o->faces)
      for (PMhalfedge* c : f->corners)
        if (c->prev && !c->prev->partner) PullFan(c, w, bound, reached);
  }

  if (level <= 4) return;
  const TKsheet* sheet = model->doc ? model->doc->sheet : nullptr;
  if (!sheet) return;
  // Example: level 5 scales by 0.92 and level 9 by 0.6.
  const double k = 1.0 - (level - 4) * 0.08;
  for (const TKpart* part : sheet->parts) {
    if (part->faces.empty()) continue;
    Point3 g;
    for (PMface* f : part->faces) {
      f->ComputeCentroid();
      g += f->centroid;
    }
    // Every face counts equally here, whatever its area.
    g *= 1.0 / static_cast<double>(part->faces.size());
    for (PMface* f : part->faces)
      for (PMhalfedge* h : f->corners) h->exploded = (h->exploded - g) * k + g;
  }
}

void ComputeFaceUpVectors(PMmodel* model) {
  if (!model) return;
  for (PMobject* o : model->objects) {
    for (PMface* f : o->faces) {
      // Faces left at zero have no up direction.
      f->upCoef[0] = 0.0;
      f->upCoef[1] = 0.0;
      if (f->corners.size() < 3 || !f->corners[0]->vertex || !f->corners[1]->vertex ||
          !f->corners[2]->vertex)
        continue;
      const Point3 p0 = PositionOf(f->corners[0]->vertex);
      const Point3 p1 = PositionOf(f->corners[1]->vertex);
      const Point3 p2 = PositionOf(f->corners[2]->vertex);
      const double l1 = Length(p1 - p0);
      const double l2 = Length(p2 - p0);
      const double wn = Length(f->normal);
      // Degenerate faces have no plane to express a direction in.
      if (!(l1 > 0.0) || !(l2 > 0.0) || !(wn > 0.0)) continue;
      const Point3 u1 = (p1 - p0) * (1.0 / l1);
      const Point3 u2 = (p2 - p0) * (1.0 / l2);
      const Point3 above = p0 + Point3(0.0, 1.0, 0.0);
      // F is the signed distance from the plane of the point one unit above p0, so V becomes that
      // point's projection onto the plane, taken relative to p0.
      const double F = (Dot(f->normal, above) + f->planeD) / wn;
      Point3 V = above - f->normal * (F / wn) - p0;
      const double lv = Length(V);
      // Up is nearly along the normal, which happens when the face is nearly horizontal; the
      // fallback direction depends on which side of the plane the raised point lies.
      if (lv < 0.01) {
        V = F < 0.0 ? Point3(0.0, 0.0, 1.0) : Point3(0.0, 0.0, -1.0);
      } else {
        V = V * (1.0 / lv);
      }
      // The system V = R*u1 + S*u2 is solved in the two coordinates whose determinant is largest,
      // which avoids a projection that would be nearly singular.
      const double dxy = u2.x * u1.y - u2.y * u1.x;
      const double dxz = u2.x * u1.z - u2.z * u1.x;
      const double dyz = u2.y * u1.z - u2.z * u1.y;
      const double axy = std::fabs(dxy), axz = std::fabs(dxz), ayz = std::fabs(dyz);
      double R = 0.0, S = 0.0;
      if (axy >= axz && axy >= ayz && axy > 1e-10) {
        R = (u2.x * V.y - u2.y * V.x) / dxy;
        S = (u1.y * V.x - u1.x * V.y) / dxy;
      } else if (axz >= axy && axz >= ayz && axz > 1e-10) {
        R = (u2.x * V.z - u2.z * V.x) / dxz;
        S = (u1.z * V.x - u1.x * V.z) / dxz;
      } else if (ayz > 1e-10) {
        R = (u2.y * V.z - u2.z * V.y) / dyz;
        S = (u1.z * V.y - u1.y * V.z) / dyz;
      }
      // When all three determinants stay within 1e-10, because the edges are parallel, R and S
      // remain 0.
      if (std::isfinite(R) && std::isfinite(S)) {
        f->upCoef[0] = R;
        f->upCoef[1] = S;
      }
    }
  }
}

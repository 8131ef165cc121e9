/*
 * Builds mesh edges, new or copied, and derives each edge's length, fold angle and fold sense from
 * its faces' normals; edge records come from one pool. A copy finds its half-edges in a CornerMap
 * and its vertices through their clone fields, so both must be copied first.
 */
#include "core/mesh/PMedge.h"

#include "core/mesh/RecordPool.h"
#include "core/mesh/RecordPools.h"

#include <cmath>

#include "core/mesh/CornerMap.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMvertex.h"

PMedge::PMedge(PMhalfedge* halfedgeA, PMhalfedge* halfedgeB, PMvertex* vertex1, PMvertex* vertex2)
    : halfA(halfedgeA), halfB(halfedgeB), v1(vertex1), v2(vertex2) {}

PMedge::PMedge(PMedge* source, const CornerMap& copies)
    : halfA(copies.Get(source->halfA)),
      halfB(copies.Get(source->halfB)),
      v1(source->v1 ? source->v1->clone : nullptr),
      v2(source->v2 ? source->v2->clone : nullptr),
      length(source->length),
      angle(source->angle),
      priority(source->priority),
      number(source->number),
      designation(source->designation),
      mountain(source->mountain),
      subdivMark(source->subdivMark) {
  if (halfA) {
    halfA->edge = this;
    halfA->twin = halfB;
  }
  if (halfB) {
    halfB->edge = this;
    halfB->twin = halfA;
  }
  // Later passes, such as the relinking of mirror partners, find this copy through the source
  // edge.
  source->clone = this;
}

void PMedge::UpdateGeometry() {
  const Point3 p1(v1->x, v1->y, v1->z), p2(v2->x, v2->y, v2->z);
  length = Distance(p1, p2);
  if (!halfB) {
    angle = 0.0;
    mountain = true;
    return;
  }
  const Point3& nA = halfA->face->normal;
  const Point3& nB = halfB->face->normal;
  const double u = Dot(nA, nB);
  // Nearly parallel normals mean the faces lie flat: the edge counts as flat (180 degrees) without
  // computing the angle.
  if (u > 0.99999) {
    angle = 180.0;
    mountain = true;
    return;
  }
  const Point3 c = Cross(nA, nB);
  const double s = Length(c);
  if (s == 0.0) {
    angle = 0.0;
    mountain = true;
    return;
  }
  // The angle between the normals is atan2(|nA x nB|, nA . nB); normals at right angles give 180 -
  // 90 = 90 degrees.
  angle = 180.0 - std::atan2(s, u) * 57.29577951308232;
  // e . c > 0 is the sense test; a zero-length edge has no direction and counts as mountain.
  mountain = length > 0.0 ? Dot(p2 - p1, c) > 0.0 : true;
}

namespace {
constinit RecordPool g_edgePool(sizeof(PMedge), alignof(PMedge));
}  // namespace

RecordPool& EdgeRecordPool() { return g_edgePool; }

void* PMedge::operator new(std::size_t size) { return NewPooledRecord(g_edgePool, size); }

void PMedge::operator delete(void* p, std::size_t size) noexcept { DeletePooledRecord(g_edgePool, p, size); }

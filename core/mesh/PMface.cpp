/*
 * Creates faces and copies of faces with their corners, links the corners into a ring, and derives
 * a face's normal, plane constant, centroid and area from its vertex positions; face records come
 * from one pool. The copy pairs each source corner with its new copy in the CornerMap so that the
 * edge copies can find them later. ComputeNormal and Area both walk the triangle fan from
 * corners[0], which LinkCorners may rotate first.
 */
#include "core/mesh/PMface.h"

#include "core/mesh/RecordPool.h"
#include "core/mesh/RecordPools.h"

#include <algorithm>
#include <new>

#include "core/geometry/Geometry2D.h"
#include "core/mesh/CornerMap.h"
#include "core/mesh/DeletePointerVector.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMvertex.h"

namespace {
Point3 PositionOf(const PMhalfedge* corner) {
  const PMvertex* v = corner->vertex;
  return Point3(v->x, v->y, v->z);
}
}  // namespace

PMface::PMface(PMobject* owner) : object(owner) {}

PMface::PMface(PMobject* newOwner, PMface* source, CornerMap& copies)
    : object(newOwner),
      normal(source->normal),
      planeD(source->planeD),
      centroid(source->centroid),
      material(source->material),
      unfolded(source->unfolded) {
  upCoef[0] = source->upCoef[0];
  upCoef[1] = source->upCoef[1];
  // A constructor that throws runs no destructor, so the corners made so far are deleted here
  // before rethrowing.
  try {
    corners.reserve(source->corners.size());
    for (PMhalfedge* c : source->corners) {
      corners.push_back(new PMhalfedge(this, c));
      copies.Set(c, corners.back());
    }
  } catch (...) {
    DeletePointerVector(corners);
    throw;
  }
  LinkCorners();
}

PMface::~PMface() { DeletePointerVector(corners); }

void PMface::LinkCorners() {
  const size_t n = corners.size();
  if (n == 0) return;
  for (size_t i = 1; i <= n; ++i) {
    // With n = 4, i = 1 gives corner 0 next 1 and prev (1 + 4 - 2) % 4 = 3; i = 4 gives corner 3
    // next 0 and prev 2.
    corners[i - 1]->next = corners[i % n];
    corners[i - 1]->prev = corners[(i + n - 2) % n];
  }
  // Rotating the vector after linking leaves every next and prev link as it is; only the corner at
  // corners[0], where the fan starts, changes.
  if (TurnsWhenLinkedFrom(0)) std::rotate(corners.begin(), corners.begin() + 1, corners.end());
}

bool PMface::TurnsWhenLinkedFrom(std::size_t start) const {
  const size_t n = corners.size();
  // A triangle has no second diagonal to compare, so it never turns.
  if (n < 4) return false;
  auto at = [&](std::size_t i) { return PositionOf(corners[(start + i) % n]); };
  return Distance(at(0), at(2)) > Distance(at(1), at(3));
}

void PMface::ComputeNormal() {
  const size_t n = corners.size();
  if (n < 3) return;
  const Point3 p0 = PositionOf(corners[0]);
  double best = 0.0;
  // The fan triangle with the largest Heron area sets the normal; the cross product follows the
  // ring order, so reversing the corners reverses the normal.
  for (size_t i = 2; i < n; ++i) {
    const Point3 a = PositionOf(corners[i - 1]);
    const Point3 b = PositionOf(corners[i]);
    const double area = TriangleAreaHeron(Distance(p0, a), Distance(a, b), Distance(b, p0));
    if (area > best) {
      const Point3 c = Cross(a - p0, b - p0);
      const double len = Length(c);
      // Heron's formula can see area where the cross product has none left after rounding.
      if (!(len > 0.0)) continue;
      best = area;
      normal = c * (1.0 / len);
      // Every point p on the face's plane then satisfies normal . p + planeD = 0.
      planeD = -Dot(normal, p0);
    }
  }
}

void PMface::ComputeCentroid() {
  if (corners.empty()) return;
  Point3 sum;
  for (const PMhalfedge* c : corners) sum += PositionOf(c);
  centroid = sum * (1.0 / static_cast<double>(corners.size()));
}

double PMface::Area() const {
  const size_t n = corners.size();
  if (n < 3) return 0.0;
  const Point3 p0 = PositionOf(corners[0]);
  double total = 0.0;
  // For a convex planar face the fan's triangles sum to the polygon's area.
  for (size_t i = 2; i < n; ++i) {
    const Point3 a = PositionOf(corners[i - 1]);
    const Point3 b = PositionOf(corners[i]);
    total += TriangleAreaHeron(Distance(p0, a), Distance(a, b), Distance(b, p0));
  }
  return total;
}

namespace {
constinit RecordPool g_facePool(sizeof(PMface), alignof(PMface));
}  // namespace

RecordPool& FaceRecordPool() { return g_facePool; }

void* PMface::operator new(std::size_t size) { return NewPooledRecord(g_facePool, size); }

void PMface::operator delete(void* p, std::size_t size) noexcept { DeletePooledRecord(g_facePool, p, size); }

#include "core/pattern/Flaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "core/geometry/Geometry2D.h"
#include "core/geometry/Point3.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMflap.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/PatternDoc.h"
#include "core/Settings.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"

bool g_autoMergeFlaps = false;

namespace {

constexpr double kHalfPi = std::numbers::pi / 2.0;

Point3 PositionOf(const PMvertex* v) { return Point3(v->x, v->y, v->z); }

// How many steps a walk around one vertex may take: every step enters another face, so more
// steps than faces mean the links are broken. Outline walks stay in the corner's part; walks
// through mesh twins may pass through any face of the object.
constexpr std::size_t kUnknownBound = 4096;

std::size_t MeshWalkBound(const PMhalfedge* h) {
  const PMface* f = h->face;
  return (f && f->object) ? f->object->faces.size() + 1 : kUnknownBound;
}

std::size_t OutlineWalkBound(const PMhalfedge* h) {
  const PMface* f = h->face;
  return (f && f->part) ? f->part->faces.size() + 1 : MeshWalkBound(h);
}

double SafeAcos(double v) { return std::acos(std::clamp(v, -1.0, 1.0)); }

}  // namespace

double ComputeCornerAngle(const PMhalfedge* h, bool atStart) {
  if (!h || !h->next || !h->prev) return 0.0;
  const PMvertex* middle;
  const PMvertex* n1;
  const PMvertex* n2;
  if (atStart) {
    middle = h->vertex;
    n1 = h->prev->vertex;
    n2 = h->next->vertex;
  } else {
    if (!h->next->next) return 0.0;
    middle = h->next->vertex;
    n1 = h->vertex;
    n2 = h->next->next->vertex;
  }
  if (!middle || !n1 || !n2) return 0.0;
  const Point3 m = PositionOf(middle);
  const double a = Distance(m, PositionOf(n1));
  const double b = Distance(m, PositionOf(n2));
  const double c = Distance(PositionOf(n1), PositionOf(n2));
  if (!(a > 0.0) || !(b > 0.0)) return 0.0;  // a side without length has no angle
  return SafeAcos((a * a + b * b - c * c) / (2.0 * a * b));
}

double FlapSideAngleLimit(const PMhalfedge* h, bool atEnd) {
  const double limit = iMaxFlapBaseAngle / 180.0 * std::numbers::pi;
  if (!h || !h->twin) return limit;
  const PMhalfedge* twin = h->twin;
  const PMhalfedge* q = twin;
  double sum = 0.0;
  double d = 0.0;
  const std::size_t bound = MeshWalkBound(twin);
  for (std::size_t step = 0; step < bound; ++step) {
    d = sum + ComputeCornerAngle(q, atEnd);
    const PMhalfedge* around = atEnd ? q->prev : q->next;
    q = around ? around->twin : nullptr;
    if (!q || q == twin || d > 2.0 * std::numbers::pi) break;
    sum = d;
    if (!q->edge || q->edge->angle < 178.0) break;
  }
  return std::min(d, limit);
}

PMhalfedge* FollowOutlineNext(PMhalfedge* h) {
  if (!h) return nullptr;
  PMhalfedge* c = h->next;
  const std::size_t bound = OutlineWalkBound(h);
  for (std::size_t step = 0; c && c->partner; ++step) {
    if (step >= bound) return nullptr;
    c = c->partner->next;
  }
  return c;
}

PMhalfedge* FollowOutlinePrev(PMhalfedge* h) {
  if (!h) return nullptr;
  PMhalfedge* c = h->prev;
  const std::size_t bound = OutlineWalkBound(h);
  for (std::size_t step = 0; c && c->partner; ++step) {
    if (step >= bound) return nullptr;
    c = c->partner->prev;
  }
  return c;
}

PMhalfedge* FollowOutlineNextBounded(PMhalfedge* h) {
  if (!h || !h->next) return nullptr;
  const PMvertex* end = h->next->vertex;
  const std::size_t bound = (end ? end->corners.size() : 0) + 6;
  PMhalfedge* c = h->next;
  for (std::size_t step = 0; c && c->partner; ++step) {
    if (step >= bound) return nullptr;
    c = c->partner->next;
  }
  return c;
}

bool FacesCoplanar(const PMface* a, const PMface* b) {
  if (!a || !b) return false;
  return Dot(a->normal, b->normal) > 0.999;
}

bool PointsCollinear3D(const Point3& a, const Point3& b, const Point3& c) {
  const Point3 u = b - a;
  const Point3 v = c - a;
  const double lu = Length(u);
  const double lv = Length(v);
  if (!(lu > 0.0) || !(lv > 0.0)) return false;
  return std::fabs(Dot(u, v) / (lu * lv)) > 0.999;
}

bool PointsCollinear2D(const Point2& a, const Point2& b, const Point2& c) {
  const double ux = b.x - a.x, uy = b.y - a.y;
  const double vx = c.x - a.x, vy = c.y - a.y;
  const double lu = std::hypot(ux, uy);
  const double lv = std::hypot(vx, vy);
  if (!(lu > 0.0) || !(lv > 0.0)) return false;
  return std::fabs((ux * vx + uy * vy) / (lu * lv)) > 0.999;
}

namespace {

// The common part of the two merge tests: `first` and `second` are consecutive outline edges.
bool CanMergeConsecutive(const PMhalfedge* first, const PMhalfedge* second) {
  if (!first->next || !second->next || !first->vertex || !first->next->vertex ||
      !second->next->vertex || !first->face || !second->face)
    return false;
  const bool bothOpen = !first->twin && !second->twin;
  const bool bothGlued = first->twin && second->twin && first->edge && second->edge &&
                         std::fabs(first->edge->angle - second->edge->angle) < 0.01;
  if (!bothOpen && !bothGlued) return false;
  if (!FacesCoplanar(first->face, second->face)) return false;
  if (!PointsCollinear3D(PositionOf(first->vertex), PositionOf(first->next->vertex),
                         PositionOf(second->next->vertex)))
    return false;
  return PointsCollinear2D(first->pos2d, first->next->pos2d, second->next->pos2d);
}

}  // namespace

bool CanMergeFlapWithNext(PMhalfedge* h) {
  if (!g_autoMergeFlaps || !h) return false;
  PMhalfedge* p = FollowOutlineNext(h);
  return p && CanMergeConsecutive(h, p);
}

bool CanMergeFlapWithPrev(PMhalfedge* h) {
  if (!g_autoMergeFlaps || !h) return false;
  PMhalfedge* q = FollowOutlinePrev(h);
  return q && CanMergeConsecutive(q, h);
}

void UpdateFlapMerging(PMhalfedge* h) {
  if (!h || h->partner || !h->next) return;
  PMhalfedge* p = FollowOutlineNext(h);
  PMhalfedge* q = FollowOutlinePrev(h);
  PMflap& f = h->flap;
  if (f.present) {
    if (p && p->flap.present && CanMergeFlapWithNext(h)) {
      f.squareEnd = true;
      f.angleA = kHalfPi;
      p->flap.squareStart = true;
      p->flap.angleB = kHalfPi;
      p->flap.ComputeOutline();
    } else if (f.squareEnd) {
      f.squareEnd = false;
      f.angleA = FlapSideAngleLimit(h, true);
      if (p) {
        p->flap.squareStart = false;
        p->flap.angleB = FlapSideAngleLimit(p, false);
        p->flap.ComputeOutline();
      }
    }
    if (q && q->flap.present && CanMergeFlapWithPrev(h)) {
      f.squareStart = true;
      f.angleB = kHalfPi;
      q->flap.squareEnd = true;
      q->flap.angleA = kHalfPi;
      q->flap.ComputeOutline();
      f.ComputeOutline();
    } else if (f.squareStart) {
      f.squareStart = false;
      f.angleB = FlapSideAngleLimit(h, false);
      if (q) {
        q->flap.squareEnd = false;
        q->flap.angleA = FlapSideAngleLimit(q, true);
        q->flap.ComputeOutline();
      }
      f.ComputeOutline();
    } else {
      f.ComputeOutline();
    }
    return;
  }
  if (f.squareEnd) {
    f.squareEnd = false;
    if (p && p->flap.present && p->flap.squareStart) {
      p->flap.squareStart = false;
      p->flap.angleB = FlapSideAngleLimit(p, false);
      p->flap.ComputeOutline();
    }
    f.angleA = FlapSideAngleLimit(h, true);
  }
  if (f.squareStart) {
    f.squareStart = false;
    if (q && q->flap.present && q->flap.squareEnd) {
      q->flap.squareEnd = false;
      q->flap.angleA = FlapSideAngleLimit(q, true);
      q->flap.ComputeOutline();
    }
    f.angleB = FlapSideAngleLimit(h, false);
  }
}

void UpdatePartFlapMerging(TKpart* part) {
  if (!part) return;
  for (TKedge* e : part->edges) UpdateFlapMerging(e->halfedgeA);
}

void UpdateSheetFlapMerging(TKsheet* sheet) {
  if (!sheet) return;
  for (TKpart* p : sheet->parts) UpdatePartFlapMerging(p);
}

namespace {

// Face areas of one flap assignment: every corner asks for its own face's and its twin's, so
// each face is asked several times within a few steps. A small table by address keeps the
// recent ones; the vertices do not move while flaps are assigned.
class FaceAreas {
 public:
  double Of(const PMface* f) {
    Slot& slot = slots_[(reinterpret_cast<std::uintptr_t>(f) >> 4) % kSlots];
    if (slot.face != f) {
      slot.face = f;
      slot.area = f->Area();
    }
    return slot.area;
  }

 private:
  static constexpr std::size_t kSlots = 1021;
  struct Slot {
    const PMface* face = nullptr;
    double area = 0.0;
  };
  Slot slots_[kSlots];
};

// The corner of the smaller face carries; on equal areas `c` does.
void GiveFlapToSmallerFace(PMhalfedge* c, FaceAreas& areas) {
  PMhalfedge* t = c->twin;
  const bool cLarger = c->face && t->face && areas.Of(c->face) > areas.Of(t->face);
  c->flap.present = !cLarger;
  t->flap.present = cLarger;
}

}  // namespace

void AssignDefaultFlaps(TKsheet* sheet, const PMdoc* doc) {
  if (!sheet) return;
  const PMdoc* d = PatternDocument(doc);
  const double width = DefaultFlapWidthOf(d);
  const bool flapsShown = d ? d->bDrawFlap : true;
  auto areas = std::make_unique<FaceAreas>();
  for (TKpart* part : sheet->parts) {
    std::size_t corners = 0;
    for (PMface* f : part->faces) {
      for (PMhalfedge* c : f->corners) {
        ++corners;
        c->flap.width = width;
        if (!c->twin) {
          c->flap.present = false;
          continue;
        }
        if (!c->twin->flap.present) GiveFlapToSmallerFace(c, *areas);
      }
    }
    for (PMface* f : part->faces)
      for (PMhalfedge* c : f->corners) c->visited = false;

    for (TKedge* e : part->edges) {
      PMhalfedge* h = e->halfedgeA;
      if (!h || h->partner || h->visited || CanMergeFlapWithPrev(h)) continue;
      if (h->twin) {
        h->flap.present = true;
        h->twin->flap.present = false;
      }
      bool alternate = true;
      PMhalfedge* b = h;
      PMhalfedge* c = FollowOutlineNext(b);
      // An outline loop passes each corner of the part at most once.
      for (std::size_t step = 0; c && c != h && step <= corners; ++step) {
        c->visited = true;
        if (c->twin) {
          if (CanMergeFlapWithPrev(c)) {
            c->flap.present = b->flap.present;
            c->twin->flap.present = !c->flap.present;
            b->flap.angleA = kHalfPi;
            c->flap.angleB = kHalfPi;
            b->flap.squareEnd = true;
            c->flap.squareStart = true;
          } else if (bFlapAlternate) {
            c->flap.present = !alternate;
            c->twin->flap.present = alternate;
            alternate = !alternate;
          } else {
            GiveFlapToSmallerFace(c, *areas);
          }
        }
        b = c;
        c = FollowOutlineNext(b);
      }
    }
    part->UpdateBoundsShowingFlaps(flapsShown);
    part->x = 0.0;
    part->y = 0.0;
  }
}

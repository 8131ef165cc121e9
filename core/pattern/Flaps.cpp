#include "core/pattern/Flaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <unordered_set>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "core/geometry/Point3.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMflap.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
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

namespace {

double SettingLimit() { return iMaxFlapBaseAngle / 180.0 * std::numbers::pi; }

// The corner after q round the vertex of the walk: at the end vertex of the base the walk turns
// through q's previous corner, at the start vertex through q's next one.
const PMhalfedge* AroundVertex(const PMhalfedge* q, bool atEnd) {
  const PMhalfedge* around = atEnd ? q->prev : q->next;
  return around ? around->twin : nullptr;
}

// A walk goes on into a corner only across a nearly flat fold.
bool WalkEnters(const PMhalfedge* q) { return q->edge && !(q->edge->angle < 178.0); }

// The walk of FlapSideAngleLimit from `twin`, the twin of the flap's corner: the angles of the
// faces round the vertex, across nearly flat folds, summed until the walk ends; the smaller of
// that sum and `limit`.
// With `maxSteps`, a walk that would take more steps stops there, tells so through `finished`
// and returns nothing of meaning.
double WalkLimit(const PMhalfedge* twin, bool atEnd, double limit, std::size_t maxSteps = SIZE_MAX,
                 bool* finished = nullptr) {
  const PMhalfedge* q = twin;
  double sum = 0.0;
  double d = 0.0;
  const std::size_t bound = MeshWalkBound(twin);
  if (finished) *finished = true;
  for (std::size_t step = 0; step < bound; ++step) {
    if (step == maxSteps) {
      if (finished) *finished = false;
      return limit;
    }
    d = sum + ComputeCornerAngle(q, atEnd);
    q = AroundVertex(q, atEnd);
    if (!q || q == twin || d > 2.0 * std::numbers::pi) break;
    sum = d;
    if (!WalkEnters(q)) break;
  }
  return std::min(d, limit);
}

}  // namespace

double FlapSideAngleLimit(const PMhalfedge* h, bool atEnd) {
  const double limit = SettingLimit();
  if (!h || !h->twin) return limit;
  return WalkLimit(h->twin, atEnd, limit);
}

namespace {

constexpr std::uint32_t kNoCorner = 0xFFFFFFFFu;
constexpr std::uint32_t kOutsideCorner = 0xFFFFFFFEu;
// Walks up to this many steps are summed corner by corner as FlapSideAngleLimit sums them;
// longer ones (only round vertices with very many thin flat faces) from running totals.
constexpr std::size_t kStepByStepWalk = 256;

// Every walk of one way (at the end vertices or at the start vertices) from every corner of the
// model at once. A walk steps from a corner to the next one round the same vertex while the
// fold it crosses is nearly flat, so on a sound mesh the steps form chains (a fan that is open
// or broken by a sharp fold) and rings (a vertex with flat folds all round): each corner is
// given its place in its chain or ring once, and a walk from it reads the angles from there.
class VertexWalks {
 public:
  VertexWalks(const std::vector<PMhalfedge*>& corners, bool atEnd, double limit)
      : corners_(corners), atEnd_(atEnd), limit_(limit) {}

  // Puts every corner in its chain or ring and sums the angles along them. False when the
  // links do not make chains and rings (the caller then walks each corner itself).
  bool Prepare() {
    const std::size_t n = corners_.size();
    if (!Link()) return false;
    Order();
    angle_.resize(n);
    for (std::size_t i = 0; i < n; ++i) angle_[i] = ComputeCornerAngle(corners_[i], atEnd_);
    Totals();
    return true;
  }

  // The working number of `c`, kNoCorner for none, kOutsideCorner for a corner of no object
  // of the model.
  std::uint32_t IndexOf(const PMhalfedge* c) const {
    if (!c) return kNoCorner;
    const auto i = static_cast<std::size_t>(c->outIndex);
    return (c->outIndex >= 0 && i < corners_.size() && corners_[i] == c) ? static_cast<std::uint32_t>(i)
                                                                          : kOutsideCorner;
  }

  // The walk's result from corner `start` (by working number), as WalkLimit gives it.
  double From(std::uint32_t start) const {
    const Piece& piece = pieces_[pieceOf_[start]];
    const std::uint32_t k0 = place_[start];
    if (piece.nan) return WalkLimit(corners_[start], atEnd_, limit_);
    // The corners the walk passes: to the chain's end, or once round the ring; never more than
    // the walk's own bound.
    std::size_t m = piece.ring ? piece.count : piece.first + piece.count - k0;
    m = std::min(m, MeshWalkBound(corners_[start]));
    const std::uint32_t end = piece.first + piece.count;
    double sum = 0.0, d = 0.0;
    std::uint32_t k = k0;
    for (std::size_t s = 0; s < m && s < kStepByStepWalk; ++s) {
      d = sum + angle_[order_[k]];
      if (s + 1 >= m || d > 2.0 * std::numbers::pi) return std::min(d, limit_);
      sum = d;
      // The angles are not negative: the walk's sum can only grow past the limit.
      if (d >= limit_) return limit_;
      if (++k == end) k = piece.first;
    }
    const long double total = Sum(piece, k0, m);
    return total >= limit_ ? limit_ : static_cast<double>(total);
  }

 private:
  struct Piece {
    std::uint32_t first = 0, count = 0;  // places in `order_`
    bool ring = false;
    bool nan = false;  // an angle that is not a number: such walks are walked one by one
    long double total = 0.0L;
  };

  // The step of every corner; false when two corners step into one (broken links) or a step
  // leaves the model.
  bool Link() {
    const std::size_t n = corners_.size();
    step_.assign(n, kNoCorner);
    entered_.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) {
      const PMhalfedge* q = AroundVertex(corners_[i], atEnd_);
      const std::uint32_t j = IndexOf(q);
      if (j == kNoCorner) continue;
      if (j == kOutsideCorner) return false;
      if (!WalkEnters(q)) continue;
      if (entered_[j]) return false;
      entered_[j] = true;
      step_[i] = j;
    }
    return true;
  }

  // Chains from their first corner (one nothing steps into), then the rings.
  void Order() {
    const std::size_t n = corners_.size();
    place_.assign(n, 0);
    pieceOf_.assign(n, 0);
    order_.clear();
    order_.reserve(n);
    pieces_.clear();
    std::vector<bool> seen(n, false);
    auto follow = [&](std::uint32_t first, bool ring) {
      Piece piece;
      piece.first = static_cast<std::uint32_t>(order_.size());
      piece.ring = ring;
      std::uint32_t i = first;
      do {
        seen[i] = true;
        place_[i] = static_cast<std::uint32_t>(order_.size());
        pieceOf_[i] = static_cast<std::uint32_t>(pieces_.size());
        order_.push_back(i);
        i = step_[i];
      } while (i != kNoCorner && !seen[i]);
      piece.count = static_cast<std::uint32_t>(order_.size()) - piece.first;
      pieces_.push_back(piece);
    };
    for (std::size_t i = 0; i < n; ++i)
      if (!entered_[i]) follow(static_cast<std::uint32_t>(i), false);
    for (std::size_t i = 0; i < n; ++i)
      if (!seen[i]) follow(static_cast<std::uint32_t>(i), true);
  }

  // Running totals of the angles along every chain and ring.
  void Totals() {
    before_.resize(order_.size());
    for (Piece& piece : pieces_) {
      long double t = 0.0L;
      for (std::uint32_t k = piece.first; k < piece.first + piece.count; ++k) {
        before_[k] = t;
        const double a = angle_[order_[k]];
        if (std::isnan(a)) piece.nan = true;
        t += a;
      }
      piece.total = t;
    }
  }

  long double Before(const Piece& piece, std::uint32_t k) const {
    return k == piece.first + piece.count ? piece.total : before_[k];
  }

  // The sum of the angles of `m` corners of the piece from place k on (round a ring's end).
  long double Sum(const Piece& piece, std::uint32_t k, std::size_t m) const {
    const std::uint32_t end = piece.first + piece.count;
    if (k + m <= end) return Before(piece, static_cast<std::uint32_t>(k + m)) - before_[k];
    const auto wrapped = static_cast<std::uint32_t>(k + m - end);
    return (piece.total - before_[k]) + Before(piece, piece.first + wrapped);
  }


  const std::vector<PMhalfedge*>& corners_;
  const bool atEnd_;
  const double limit_;
  std::vector<std::uint32_t> step_;
  std::vector<bool> entered_;  // some corner steps into it
  std::vector<std::uint32_t> order_, place_, pieceOf_;
  std::vector<Piece> pieces_;
  std::vector<double> angle_;
  std::vector<long double> before_;
};

}  // namespace

namespace {

// The limits of the walks from the twins of `longer`, corners whose walks went on past the
// first steps, read from the chains and rings of `corners` (which must hold every corner
// those walks pass). False when some could not be read so (broken links, or a walk leaving
// `corners`); those are left as they were.
bool ReadLongWalks(const std::vector<PMhalfedge*>& corners, std::vector<PMhalfedge*>& longer, bool atEnd,
                   double limit) {
  if (corners.size() >= kOutsideCorner) return false;
  for (std::size_t i = 0; i < corners.size(); ++i) corners[i]->outIndex = static_cast<int>(i);
  VertexWalks walks(corners, atEnd, limit);
  if (!walks.Prepare()) return false;
  std::size_t unread = 0;
  for (PMhalfedge* c : longer) {
    const std::uint32_t t = walks.IndexOf(c->twin);
    if (t >= corners.size()) {
      longer[unread++] = c;
      continue;
    }
    (atEnd ? c->flap.angleA : c->flap.angleB) = walks.From(t);
  }
  longer.resize(unread);
  return unread == 0;
}

}  // namespace

void SetFlapAnglesToLimits(PMmodel& model) {
  const double limit = SettingLimit();
  // Most walks end within a few steps and are walked as they are; only those that go on (round
  // a vertex with very many flat faces) are read from the chains and rings of the corners round
  // their vertices, which relies on walks never summing past a full turn before the limit.
  const bool shortcuts = limit >= 0.0 && limit <= 2.0 * std::numbers::pi;
  constexpr std::size_t kShortWalk = 16;
  std::vector<PMhalfedge*> longer[2];
  for (PMobject* o : model.objects)
    for (PMface* f : o->faces)
      for (PMhalfedge* c : f->corners)
        for (const bool atEnd : {true, false}) {
          double a = limit;
          if (c->twin) {
            bool finished = true;
            a = WalkLimit(c->twin, atEnd, limit, shortcuts ? kShortWalk : SIZE_MAX, &finished);
            if (!finished) longer[atEnd ? 0 : 1].push_back(c);
          }
          (atEnd ? c->flap.angleA : c->flap.angleB) = a;
        }
  for (const bool atEnd : {true, false}) {
    std::vector<PMhalfedge*>& rest = longer[atEnd ? 0 : 1];
    if (rest.empty()) continue;
    // The corners round the vertices the walks turn about (at the end of a base the walk turns
    // about its twin's own vertex, at the start about the twin's next corner's): found through
    // the vertices' corner lists, or, should those not hold them, among all corners.
    std::vector<PMhalfedge*> around;
    std::unordered_set<const PMvertex*> pivots;
    for (const PMhalfedge* c : rest) {
      const PMhalfedge* t = c->twin;
      const PMvertex* v = atEnd ? t->vertex : (t->next ? t->next->vertex : nullptr);
      if (!v || !pivots.insert(v).second) continue;
      for (PMhalfedge* k : v->corners) {
        PMhalfedge* q = atEnd ? k : (k ? k->prev : nullptr);
        if (q) around.push_back(q);
      }
    }
    std::sort(around.begin(), around.end());
    around.erase(std::unique(around.begin(), around.end()), around.end());
    if (ReadLongWalks(around, rest, atEnd, limit)) continue;
    std::vector<PMhalfedge*> all;
    for (PMobject* o : model.objects)
      for (PMface* f : o->faces)
        for (PMhalfedge* c : f->corners) all.push_back(c);
    if (ReadLongWalks(all, rest, atEnd, limit)) continue;
    for (PMhalfedge* c : rest) (atEnd ? c->flap.angleA : c->flap.angleB) = WalkLimit(c->twin, atEnd, limit);
  }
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

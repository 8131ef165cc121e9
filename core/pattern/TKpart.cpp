#include <algorithm>
#include <cfloat>

#include "core/mesh/PMface.h"
#include "core/mesh/PMflap.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/RecordPool.h"
#include "core/mesh/RecordPools.h"
#include "core/pattern/PatternDoc.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "platform/StringTable.h"

namespace {
constexpr unsigned kIdsDefaultPartName = 326;  // "パーツ#"
}  // namespace

// ---- TKedge ----

namespace {
constinit RecordPool g_tkedgePool(sizeof(TKedge), alignof(TKedge));
constinit RecordPool g_tkedgeSavedPool(sizeof(TKedge::Saved), alignof(TKedge::Saved));
}  // namespace

RecordPool& PatternEdgeRecordPool() { return g_tkedgePool; }

void* TKedge::operator new(std::size_t size) { return NewPooledRecord(g_tkedgePool, size); }

void TKedge::operator delete(void* p, std::size_t size) noexcept { DeletePooledRecord(g_tkedgePool, p, size); }

void* TKedge::Saved::operator new(std::size_t size) { return NewPooledRecord(g_tkedgeSavedPool, size); }

void TKedge::Saved::operator delete(void* p, std::size_t size) noexcept {
  DeletePooledRecord(g_tkedgeSavedPool, p, size);
}

TKedge::TKedge() = default;

namespace {
// The flap fields a snapshot keeps: everything but the kind and the owner link.
void CopyFlapShape(PMflap& to, const PMflap& from) {
  to.width = from.width;
  to.angleA = from.angleA;
  to.angleB = from.angleB;
  to.present = from.present;
  to.outer1 = from.outer1;
  to.outer2 = from.outer2;
  to.color[0] = from.color[0];
  to.color[1] = from.color[1];
  to.color[2] = from.color[2];
  to.squareStart = from.squareStart;
  to.squareEnd = from.squareEnd;
  to.shapeMark = false;
}

void Capture(const PMhalfedge* h, double pos[2], PMflap& flap, float color[3]) {
  pos[0] = h->pos2d.x;
  pos[1] = h->pos2d.y;
  CopyFlapShape(flap, h->flap);
  for (int i = 0; i < 3; ++i) color[i] = h->edgeColor[i];
}

void Restore(PMhalfedge* h, TKedge* record, const double pos[2], const PMflap& flap,
             const float color[3]) {
  h->tkedge = record;
  h->pos2d = Point2(pos[0], pos[1]);
  CopyFlapShape(h->flap, flap);
  h->flap.owner = h;
  for (int i = 0; i < 3; ++i) h->edgeColor[i] = color[i];
}
}  // namespace

TKedge::TKedge(const TKedge& source, bool restore)
    : halfedgeA(source.halfedgeA),
      halfedgeB(source.halfedgeB),
      edge(source.edge),
      boundaryFlapMode(source.boundaryFlapMode),
      foldHidden(source.foldHidden) {
  if (!restore) {
    saved = std::make_unique<Saved>();
    Saved& s = *saved;
    if (halfedgeA) Capture(halfedgeA, s.savedPosA, s.savedFlapA, s.savedColorA);
    if (halfedgeB) Capture(halfedgeB, s.savedPosB, s.savedFlapB, s.savedColorB);
    return;
  }
  // A record that captured nothing (a live one) restores the defaults a capture starts from.
  static const Saved kNothingSaved;
  const Saved& s = source.saved ? *source.saved : kNothingSaved;
  if (halfedgeA) Restore(halfedgeA, this, s.savedPosA, s.savedFlapA, s.savedColorA);
  if (halfedgeB) {
    Restore(halfedgeB, this, s.savedPosB, s.savedFlapB, s.savedColorB);
    if (halfedgeA) {
      halfedgeA->partner = halfedgeB;
      halfedgeB->partner = halfedgeA;
    }
  } else if (halfedgeA) {
    halfedgeA->partner = nullptr;
  }
}

// ---- TKpart ----

TKpart::TKpart(TKsheet* owner, PMobject* source)
    : TKelement(kPart), sourceObject(source), sheet(owner), name(LoadResString(kIdsDefaultPartName)) {}

TKpart::TKpart(TKsheet* owner, TKpart& source, bool restore)
    : TKelement(source),
      faces(source.faces),
      sourceObject(source.sourceObject),
      sheet(owner),
      overlap(source.overlap),
      name(source.name) {
  type = kPart;
  if (restore) {
    for (PMface* f : faces)
      if (f) f->part = this;
  }
  edges.reserve(source.edges.size());
  for (const TKedge* e : source.edges) edges.push_back(new TKedge(*e, restore));
}

TKpart::~TKpart() {
  for (TKedge* e : edges) delete e;
  edges.clear();
}

void TKpart::UpdateBounds() { UpdateBoundsShowingFlaps(PatternFlapsShown(nullptr)); }

void TKpart::UpdateBoundsShowingFlaps(bool flapsShown, bool outlinesCurrent) {
  double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
  auto widen = [&](const Point2& p) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  };
  for (TKedge* e : edges) {
    PMhalfedge* a = e->halfedgeA;
    if (!a || !a->next) continue;
    if (!outlinesCurrent) a->flap.ComputeOutline();
    if (a->flap.present && flapsShown) {
      widen(a->flap.outer1);
      widen(a->flap.outer2);
    }
  }
  bool anyCorner = false;
  for (PMface* f : faces)
    for (PMhalfedge* h : f->corners) {
      widen(h->pos2d);
      anyCorner = true;
    }
  // A part without corners has nothing to bound: it keeps its position with an empty box.
  if (!anyCorner) {
    width = 0.0;
    height = 0.0;
    return;
  }
  // Without a shift the corners stay where they are, and so do outlines that were current.
  if (!(outlinesCurrent && minX == 0.0 && minY == 0.0)) {
    for (PMface* f : faces)
      for (PMhalfedge* h : f->corners) {
        h->pos2d.x -= minX;
        h->pos2d.y -= minY;
      }
    for (PMface* f : faces)
      for (PMhalfedge* h : f->corners)
        if (h->next) h->flap.ComputeOutline();
  }
  x += minX;
  y += minY;
  width = maxX - minX;
  height = maxY - minY;
}

void TKpart::Rotate(double cx, double cy, double angle) {
  const double lx = cx - x;
  const double ly = cy - y;
  for (PMface* f : faces)
    for (PMhalfedge* h : f->corners) RotatePoint(h->pos2d.x, h->pos2d.y, lx, ly, angle);
  UpdateBounds();
}

bool TKpart::BoxIntersectsSegment(double px, double py, double qx, double qy) const {
  return SegmentTouchesElementBox(px, py, qx, qy, this);
}

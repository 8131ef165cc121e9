#include <algorithm>
#include <cfloat>
#include <vector>

#include "core/mesh/PMface.h"
#include "core/mesh/PMflap.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/RecordPool.h"
#include "core/mesh/RecordPools.h"
#include "core/mesh/WorkerThreads.h"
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

namespace {

// The box of the points seen, grown in the order they come: of equal coordinates (a zero of
// either sign) the first seen stays, so boxes of ranges grown apart and joined in their order
// are the box one pass over all of them grows.
struct Extent {
  double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
  bool anyCorner = false;
  void Add(const Point2& p) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  void Add(const Extent& e) {
    minX = std::min(minX, e.minX);
    maxX = std::max(maxX, e.maxX);
    minY = std::min(minY, e.minY);
    maxY = std::max(maxY, e.maxY);
    anyCorner = anyCorner || e.anyCorner;
  }
};

}  // namespace

bool TKpart::BoundedOnThreads() const {
  return RangeCount(edges.size(), kBoundItemsARange) > 1 || RangeCount(faces.size(), kBoundItemsARange) > 1;
}

void TKpart::UpdateBoundsShowingFlaps(bool flapsShown, bool outlinesCurrent) {
  // The edges' flap corners, then the faces' corners, each in ranges; a large part's ranges run
  // on several threads, every one writing only the outlines of its own edges.
  const std::size_t edgeRanges = RangeCount(edges.size(), kBoundItemsARange);
  const std::size_t faceRanges = RangeCount(faces.size(), kBoundItemsARange);
  std::vector<Extent> seen(edgeRanges + faceRanges);
  ForEachIndex(seen.size(), static_cast<unsigned>(std::max(edgeRanges, faceRanges)), [&](std::size_t t) {
    Extent& box = seen[t];
    if (t < edgeRanges) {
      const std::size_t end = RangeBegin(edges.size(), edgeRanges, t + 1);
      for (std::size_t i = RangeBegin(edges.size(), edgeRanges, t); i < end; ++i) {
        PMhalfedge* a = edges[i]->halfedgeA;
        if (!a || !a->next) continue;
        if (!outlinesCurrent) a->flap.ComputeOutline();
        if (a->flap.present && flapsShown) {
          box.Add(a->flap.outer1);
          box.Add(a->flap.outer2);
        }
      }
      return;
    }
    const std::size_t r = t - edgeRanges;
    const std::size_t end = RangeBegin(faces.size(), faceRanges, r + 1);
    for (std::size_t i = RangeBegin(faces.size(), faceRanges, r); i < end; ++i)
      for (PMhalfedge* h : faces[i]->corners) {
        box.Add(h->pos2d);
        box.anyCorner = true;
      }
  });
  Extent all;
  for (const Extent& box : seen) all.Add(box);
  const double minX = all.minX, minY = all.minY, maxX = all.maxX, maxY = all.maxY;
  // A part without corners has nothing to bound: it keeps its position with an empty box.
  if (!all.anyCorner) {
    width = 0.0;
    height = 0.0;
    return;
  }
  // Without a shift the corners stay where they are, and so do outlines that were current.
  if (!(outlinesCurrent && minX == 0.0 && minY == 0.0)) {
    // Every corner is moved before any outline is made again: an outline reads the next corner.
    ForEachRange(faces.size(), kBoundItemsARange, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i)
        for (PMhalfedge* h : faces[i]->corners) {
          h->pos2d.x -= minX;
          h->pos2d.y -= minY;
        }
    });
    ForEachRange(faces.size(), kBoundItemsARange, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i)
        for (PMhalfedge* h : faces[i]->corners)
          if (h->next) h->flap.ComputeOutline();
    });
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

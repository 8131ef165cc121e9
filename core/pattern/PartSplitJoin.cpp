#include "core/pattern/PartSplitJoin.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "core/CPaper.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/ConnectedFaces.h"
#include "core/pattern/PatternDoc.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"

bool g_autoJoinNearEdges = true;
double g_autoJoinDistance = 0.01;
double g_autoJoinDistanceOff = 0.0001;

namespace {

bool OnSheet(const TKsheet* sheet, const TKpart* part) {
  return part && std::find(sheet->parts.begin(), sheet->parts.end(), part) != sheet->parts.end();
}

double Distance2D(const Point2& a, const Point2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// An outline corner of `part`: no partner, its own record with no second half-edge.
bool IsOutlineCorner(const PMhalfedge* h, const TKpart* part) {
  return h && h->face && h->face->part == part && h->next && !h->partner && h->tkedge &&
         h->tkedge->halfedgeA == h && !h->tkedge->halfedgeB;
}

// Gives `h` a record of its own when it does not carry the one it shares, and makes that
// record an outline record.
void MakeOutlineRecord(PMhalfedge* h, PMhalfedge* other, TKpart* part) {
  if (!h->tkedge || h->tkedge->halfedgeA != h) {
    auto* record = new TKedge;
    record->halfedgeA = h;
    record->edge = other && other->edge ? other->edge : h->edge;
    part->edges.push_back(record);
    h->tkedge = record;
  }
  h->tkedge->halfedgeB = nullptr;
}

}  // namespace

void SplitPartAtEdge(TKsheet* sheet, TKedge* e, double offset, PMdoc* doc) {
  if (!sheet || !e) return;
  PMhalfedge* a = e->halfedgeA;
  PMhalfedge* b = e->halfedgeB;
  if (!a || !b || !a->next || !a->face || !b->face) return;
  TKpart* p = a->face->part;
  if (!OnSheet(sheet, p) || b->face->part != p || a->partner != b || b->partner != a) return;
  if (a->tkedge != e || b->tkedge != e) return;

  // The fold's normal, pointing into A's face. A fold of no length has no direction: the
  // parts then stay where they are rather than moving by a NaN shift.
  const double dx = a->next->pos2d.x - a->pos2d.x;
  const double dy = a->next->pos2d.y - a->pos2d.y;
  const double len = std::hypot(dx, dy);
  Point2 n(0.0, 0.0);
  if (len > 0.0 && std::isfinite(len)) n = Point2(dy / len, -dx / len);
  if (offset < 0.0) {
    const CPaper* paper = PatternPaper(doc);
    const CPaper fallback;
    const CPaper& pp = paper ? *paper : fallback;
    offset = (pp.GetWidth() - 2.0 * pp.marginSide) * 0.025;
  }
  if (sheet->flipped) n = Point2(-n.x, -n.y);
  const Point2 shift(n.x * offset, n.y * offset);

  // The fold becomes two outline edges, one per side.
  a->partner = nullptr;
  b->partner = nullptr;
  auto* other = new TKedge;
  other->halfedgeA = b;
  other->edge = e->edge;
  b->tkedge = other;
  e->halfedgeB = nullptr;
  p->edges.push_back(other);

  for (PMface* f : p->faces) f->visited = false;
  MarkConnectedFaces(a->face, a);
  if (std::all_of(p->faces.begin(), p->faces.end(), [](const PMface* f) { return f->visited; }))
    return;  // still one piece: the part keeps a slit

  auto* p2 = new TKpart(sheet, p->sourceObject);
  p2->name = p->name;
  p2->parent = p->parent;
  if (p2->parent) p2->parent->children.push_back(p2);
  sheet->parts.push_back(p2);
  for (PMface* f : p->faces)
    if (!f->visited) {
      p2->faces.push_back(f);
      f->part = p2;
    }
  std::erase_if(p->faces, [](const PMface* f) { return !f->visited; });
  for (TKedge* r : p->edges)
    if (r->halfedgeA && r->halfedgeA->face && r->halfedgeA->face->part == p2) p2->edges.push_back(r);
  std::erase_if(p->edges, [p2](const TKedge* r) {
    return r->halfedgeA && r->halfedgeA->face && r->halfedgeA->face->part == p2;
  });

  const bool flapsShown = PatternFlapsShown(doc);
  p2->x = p->x;
  p2->y = p->y;
  p2->UpdateBoundsShowingFlaps(flapsShown);
  p->UpdateBoundsShowingFlaps(flapsShown);
  p->x += shift.x;
  p->y += shift.y;
  p2->x -= shift.x;
  p2->y -= shift.y;
  sheet->UpdateBounds(true, flapsShown);
}

void JoinPartsAtEdge(TKsheet* sheet, TKedge* e, PMdoc* doc) {
  if (!sheet || !e) return;
  PMhalfedge* a = e->halfedgeA;
  if (!a || !a->face || a->tkedge != e) return;
  TKpart* p = a->face->part;
  PMhalfedge* t = a->twin;
  if (!OnSheet(sheet, p) || !IsOutlineCorner(a, p) || !t || !t->face || t->face == a->face) return;
  TKpart* q = t->face->part;
  if (!OnSheet(sheet, q) || !IsOutlineCorner(t, q)) return;
  // A face that names a part without being listed by it would be left pointing at a freed part.
  auto lists = [](const TKpart* part, const PMface* f) {
    return std::find(part->faces.begin(), part->faces.end(), f) != part->faces.end();
  };
  if (!lists(p, a->face) || !lists(q, t->face)) return;

  if (q != p && q->parent) {
    auto& members = q->parent->children;
    std::erase(members, static_cast<TKelement*>(q));
    q->parent = nullptr;
    sheet->DissolveSmallGroups();
  }

  // The similarity that puts T's side onto A's side: T's start onto N, T's direction onto N->A.
  const Point2 av = a->pos2d, nv = a->next->pos2d, tv = t->pos2d, uv = t->next->pos2d;
  const double r = std::atan2(av.y - nv.y, av.x - nv.x) - std::atan2(uv.y - tv.y, uv.x - tv.x);
  const double c = std::cos(r), s = std::sin(r);
  auto place = [&](PMhalfedge* h) {
    const double x = h->pos2d.x - tv.x, y = h->pos2d.y - tv.y;
    h->pos2d = Point2(nv.x + x * c - y * s, nv.y + x * s + y * c);
  };
  std::vector<PMface*> moving;
  if (q == p)
    moving.push_back(t->face);
  else
    moving = q->faces;
  for (PMface* f : moving) {
    for (PMhalfedge* h : f->corners) place(h);
    if (f->part != p) {
      f->part = p;
      p->faces.push_back(f);
    }
  }

  if (q == p) {
    TKedge* dropped = t->tkedge;
    std::erase(p->edges, dropped);
    delete dropped;
    t->tkedge = nullptr;
    // The moved face keeps no fold but the one being made.
    for (PMhalfedge* rc : t->face->corners) {
      PMhalfedge* sc = rc->partner;
      if (rc == t || !sc) continue;
      sc->partner = nullptr;
      MakeOutlineRecord(sc, rc, p);
      rc->partner = nullptr;
      MakeOutlineRecord(rc, rc, p);
    }
  } else {
    for (TKedge* r2 : q->edges) {
      if (r2->halfedgeA == t)
        delete r2;
      else
        p->edges.push_back(r2);
    }
    q->edges.clear();
    q->faces.clear();
    // The part leaves every list that names it before it is freed.
    if (PMdoc* d = PatternDocument(doc)) {
      d->selection.remove(q);
      q->selected = false;
    }
    std::erase(sheet->parts, q);
    delete q;
  }

  a->partner = t;
  t->partner = a;
  e->halfedgeB = t;
  t->tkedge = e;

  if (q == p) SplitDisconnectedPart(sheet, p, doc);
  JoinNearEdgesInPart(p, g_autoJoinNearEdges ? g_autoJoinDistance : g_autoJoinDistanceOff);
  sheet->UpdateBounds(true, PatternFlapsShown(doc));
}

void JoinNearEdges(TKsheet* sheet, double distance) {
  if (!sheet) return;
  for (TKpart* part : sheet->parts) JoinNearEdgesInPart(part, distance);
}

void JoinNearEdgesInPart(TKpart* part, double distance) {
  if (!part) return;
  std::unordered_set<TKedge*> dropped;
  for (PMface* f : part->faces) {
    for (PMhalfedge* h : f->corners) {
      if (h->partner || !h->next) continue;
      PMhalfedge* t = h->twin;
      if (!t || !t->face || t->face->part != part || !t->next) continue;
      if (!IsOutlineCorner(h, part) || !IsOutlineCorner(t, part)) continue;
      PMhalfedge* n = h->next;
      PMhalfedge* m = t->next;
      if (!(Distance2D(h->pos2d, m->pos2d) < distance)) continue;
      if (!(Distance2D(t->pos2d, n->pos2d) < distance)) continue;
      const Point2 startMid((h->pos2d.x + m->pos2d.x) / 2, (h->pos2d.y + m->pos2d.y) / 2);
      const Point2 endMid((n->pos2d.x + t->pos2d.x) / 2, (n->pos2d.y + t->pos2d.y) / 2);
      h->pos2d = m->pos2d = startMid;
      n->pos2d = t->pos2d = endMid;
      dropped.insert(t->tkedge);
      h->partner = t;
      t->partner = h;
      t->tkedge = h->tkedge;
      h->tkedge->halfedgeB = t;
    }
  }
  if (dropped.empty()) return;
  // The records of the joined sides leave the part's list in one pass.
  std::erase_if(part->edges, [&](TKedge* r) { return dropped.count(r) != 0; });
  for (TKedge* r : dropped) delete r;
}

#include "core/pattern/MirrorPairing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/mesh/PMedge.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"

namespace {

Point3 PositionOf(const PMvertex* v) { return Point3(v->x, v->y, v->z); }

double Dist2(const Point3& a, const Point3& b) {
  const Point3 d = a - b;
  return Dot(d, d);
}

// The two ends of an edge: A's vertex and the vertex of A's next corner.
bool EdgeEnds(const PMedge* e, Point3& r1, Point3& r2) {
  const PMhalfedge* a = e->halfA;
  if (!a || !a->vertex || !a->next || !a->next->vertex) return false;
  r1 = PositionOf(a->vertex);
  r2 = PositionOf(a->next->vertex);
  return true;
}

Point3 Mirrored(Point3 p) {
  p.x = -p.x;
  return p;
}

bool Match(const PMedge* r, const PMedge* j, double tol) {
  Point3 r1, r2, j1, j2;
  if (!EdgeEnds(r, r1, r2) || !EdgeEnds(j, j1, j2)) return false;
  j1 = Mirrored(j1);
  j2 = Mirrored(j2);
  return (Dist2(r1, j1) < tol && Dist2(r2, j2) < tol) || (Dist2(r1, j2) < tol && Dist2(r2, j1) < tol);
}

}  // namespace

void PairMirrorEdges(PMmodel* model) {
  if (!model) return;
  const double s = model->size;
  // Keys are kept beside the pointers so that sorting and the window scans read contiguous
  // memory instead of following every pointer.
  struct Entry {
    double key;
    PMedge* edge;
  };
  std::vector<Entry> list;
  for (PMobject* o : model->objects) {
    for (PMedge* e : o->edges) {
      e->linked = nullptr;
      Point3 r1, r2;
      if (!EdgeEnds(e, r1, r2)) continue;  // broken links: the edge takes no part
      Point3 m = (r1 + r2) * 0.5;
      e->processed = m.x < 0.0;  // the side flag
      if (e->processed) m.x = -m.x;
      e->midpoint = m;
      e->sortKey = (m.x - s) * (m.x - s) + (m.y - s) * (m.y - s) + (m.z - s) * (m.z - s);
      list.push_back({e->sortKey, e});
    }
  }
  if (list.size() < 2 || !std::isfinite(s)) return;
  std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  const double b = (0.005 * s) * (0.005 * s);
  const std::size_t n = list.size();
  auto link = [](PMedge* x, PMedge* y) {
    x->linked = y;
    y->linked = x;
  };
  for (std::size_t i = 0; i < n; ++i) {
    PMedge* r = list[i].edge;
    const double key = list[i].key;
    bool found = false;
    for (std::size_t j = i; j-- > 0;) {
      if (std::fabs(key - list[j].key) > b) break;
      PMedge* c = list[j].edge;
      if (c->processed != r->processed && Match(r, c, b)) {
        link(r, c);
        found = true;
        break;
      }
    }
    if (found) continue;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (std::fabs(key - list[j].key) > b) break;
      PMedge* c = list[j].edge;
      if (c->processed != r->processed && Match(r, c, b)) {
        link(r, c);
        break;
      }
    }
  }
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/RecordPool.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/unfold/CUnfolder.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSameDirection = kPi / 180.0;  // one degree
constexpr int kBuckets = 180;                   // one-degree buckets over [0, pi)

struct EdgeDir {
  double angle = 0.0;   // unfolded angle, atan2
  double folded = 0.0;  // in [0, pi]
  double length = 0.0;
  double foldAngleDeg = 0.0;
};

EdgeDir DirectionOf(const TKedge* e) {
  EdgeDir d;
  const PMhalfedge* a = e->halfedgeA;
  if (!a || !a->next) return d;
  const double dx = a->next->pos2d.x - a->pos2d.x, dy = a->next->pos2d.y - a->pos2d.y;
  d.angle = std::atan2(dy, dx);
  d.folded = d.angle < 0.0 ? d.angle + kPi : d.angle;
  d.length = std::hypot(dx, dy);
  d.foldAngleDeg = e->edge ? e->edge->angle : 0.0;
  return d;
}

// Difference of two folded angles modulo pi: a side antiparallel to another is the same
// direction, whichever way rounding put its angle (just below pi or just above 0).
double FoldedDifference(double a, double b) {
  double d = std::fabs(a - b);
  // Folded angles lie in [0, pi]: the remainder is needed only for a difference of pi itself.
  if (!(d < kPi)) d = std::fmod(d, kPi);
  return std::min(d, kPi - d);
}

int BucketOf(double folded) {
  double t = folded;
  if (!(t >= 0.0 && t < kPi)) {
    t = std::fmod(folded, kPi);
    if (t < 0.0) t += kPi;
  }
  int b = static_cast<int>(t / kPi * kBuckets);
  return std::clamp(b, 0, kBuckets - 1);
}

}  // namespace

void CUnfolder::OrientPart(TKpart* part) {
  if (!part || part->faces.empty() || !part->faces.front() || part->faces.front()->corners.empty()) return;

  // The edges' directions, and their order by length sorted on small keys: a part can have
  // hundreds of thousands of edges.
  std::vector<EdgeDir, LargeArrayAllocator<EdgeDir>> items;
  items.reserve(part->edges.size());
  for (const TKedge* e : part->edges)
    if (e && e->halfedgeA && e->halfedgeA->next) items.push_back(DirectionOf(e));
  struct Key {
    double length;
    std::uint32_t item;
  };
  std::vector<Key, LargeArrayAllocator<Key>> order(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) order[i] = {items[i].length, static_cast<std::uint32_t>(i)};
  std::stable_sort(order.begin(), order.end(), [](const Key& x, const Key& y) { return x.length > y.length; });

  // Directions in order of creation; the buckets hold their indices by folded angle, so an
  // edge looks only at its own and the two neighbouring buckets and still takes the earliest
  // direction within one degree.
  struct Direction {
    const EdgeDir* rep;
    double weight;
  };
  std::vector<Direction> dirs;
  std::array<std::vector<int>, kBuckets> buckets;
  for (const Key& key : order) {
    const EdgeDir& it = items[key.item];
    const int b = BucketOf(it.folded);
    int match = -1;
    for (int off = -1; off <= 1; ++off) {
      const int nb = (b + off + kBuckets) % kBuckets;
      for (int di : buckets[nb]) {
        if (match >= 0 && di >= match) break;  // bucket lists are in creation order
        if (FoldedDifference(dirs[di].rep->folded, it.folded) < kSameDirection) {
          match = di;
          break;
        }
      }
    }
    if (match >= 0) {
      const double w = it.foldAngleDeg > 177.0 ? 0.01 : 1.0;
      dirs[match].weight += it.length * w;
    } else {
      dirs.push_back({&it, it.length});
      buckets[b].push_back(static_cast<int>(dirs.size() - 1));
    }
  }
  if (dirs.empty()) return;

  const Direction* best = &dirs.front();
  for (const Direction& d : dirs)
    if (d.weight > best->weight) best = &d;

  const Point2 pivot = part->faces.front()->corners.front()->pos2d;
  const double r = kPi / 2.0 - best->rep->angle;
  const double cr = std::cos(r), sr = std::sin(r);
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool first = true;
  for (PMface* f : part->faces) {
    if (!f) continue;
    for (PMhalfedge* h : f->corners) {
      if (!h) continue;
      const double dx = h->pos2d.x - pivot.x, dy = h->pos2d.y - pivot.y;
      h->pos2d.x = cr * dx - sr * dy + pivot.x;
      h->pos2d.y = cr * dy + sr * dx + pivot.y;
      if (first) {
        minX = maxX = h->pos2d.x;
        minY = maxY = h->pos2d.y;
        first = false;
      } else {
        minX = std::min(minX, h->pos2d.x);
        maxX = std::max(maxX, h->pos2d.x);
        minY = std::min(minY, h->pos2d.y);
        maxY = std::max(maxY, h->pos2d.y);
      }
    }
  }
  if (maxX - minX > maxY - minY) {
    for (PMface* f : part->faces) {
      if (!f) continue;
      for (PMhalfedge* h : f->corners) {
        if (!h) continue;
        const double x = h->pos2d.x, y = h->pos2d.y;
        h->pos2d.x = pivot.x - (y - pivot.y);
        h->pos2d.y = pivot.y + (x - pivot.x);
      }
    }
  }
}

double ParallelEdgeLength(const PMhalfedge* a, const PMhalfedge* b) {
  if (!a || !b || !a->next || !b->next) return -2.0;
  const double ax = a->next->pos2d.x - a->pos2d.x, ay = a->next->pos2d.y - a->pos2d.y;
  const double bx = b->next->pos2d.x - b->pos2d.x, by = b->next->pos2d.y - b->pos2d.y;
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (!(la > 0.0) || !(lb > 0.0)) return -2.0;
  const double dot = std::fabs((ax * bx + ay * by) / (la * lb));
  if (dot > 0.99) return lb;
  if (dot < 0.01) return 0.0;
  return -2.0;
}

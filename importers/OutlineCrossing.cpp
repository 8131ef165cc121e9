#include "importers/OutlineCrossing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>

#include "importers/ExactOrient.h"

namespace {

using Point = std::array<double, 2>;
using exact::Orient;

bool Before(const Point& a, const Point& b) { return exact::SweepBefore(a, b); }

struct Edge {
  Point left, right;  // left comes first in the sweep (smaller x, then smaller y)
};

// The two edges cross at a point inside both.
bool Cross(const Edge& a, const Edge& b) {
  const int o1 = Orient(a.left, a.right, b.left);
  const int o2 = Orient(a.left, a.right, b.right);
  if (o1 == 0 || o2 == 0 || o1 == o2) return false;
  const int o3 = Orient(b.left, b.right, a.left);
  const int o4 = Orient(b.left, b.right, a.right);
  return o3 != 0 && o4 != 0 && o3 != o4;
}

// The sweep of Shamos and Hoey: a line passes the corners in (x, y) order and keeps the edges it
// cuts in their order from bottom to top; every two edges that become neighbours there are
// tested. Until the first crossing the order is exact, and the two edges of the first crossing
// (or two others crossing at the same point) are neighbours before the line reaches it.
class Sweep {
 public:
  explicit Sweep(std::vector<Edge> edges) : edges_(std::move(edges)), status_(Below{this}) {}

  bool FindsCrossing() {
    struct Event {
      Point at;
      bool start;
      int edge;
    };
    std::vector<Event> events;
    events.reserve(2 * edges_.size());
    for (std::size_t i = 0; i < edges_.size(); ++i) {
      events.push_back({edges_[i].left, true, static_cast<int>(i)});
      events.push_back({edges_[i].right, false, static_cast<int>(i)});
    }
    // At one point, edges that end there leave before edges that start there come in.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      if (Before(a.at, b.at)) return true;
      if (Before(b.at, a.at)) return false;
      return !a.start && b.start;
    });
    slots_.assign(edges_.size(), status_.end());
    for (const Event& e : events) {
      point_ = e.at;
      if (e.start) {
        inserting_ = e.edge;
        const auto it = status_.insert(e.edge).first;
        inserting_ = -1;
        slots_[static_cast<std::size_t>(e.edge)] = it;
        if (it != status_.begin() && Cross(edges_[static_cast<std::size_t>(*std::prev(it))], edges_[static_cast<std::size_t>(e.edge)])) return true;
        const auto next = std::next(it);
        if (next != status_.end() && Cross(edges_[static_cast<std::size_t>(*next)], edges_[static_cast<std::size_t>(e.edge)])) return true;
      } else {
        const auto it = slots_[static_cast<std::size_t>(e.edge)];
        const auto next = status_.erase(it);
        if (next != status_.begin() && next != status_.end() &&
            Cross(edges_[static_cast<std::size_t>(*std::prev(next))], edges_[static_cast<std::size_t>(*next)])) {
          return true;
        }
      }
    }
    return false;
  }

 private:
  // Where the edge `n` that starts at the sweep point lies next to the edge `e` the line cuts
  // there: 1 above, -1 below, 0 on it in the same direction.
  int Side(int e, int n) const {
    const Edge& a = edges_[static_cast<std::size_t>(e)];
    const Edge& b = edges_[static_cast<std::size_t>(n)];
    const int o = Orient(a.left, a.right, point_);
    if (o != 0) return o;
    // The point lies on `e` (a vertical edge counts as the steepest): the directions decide.
    return Orient(a.left, a.right, b.right);
  }

  struct Below {
    const Sweep* sweep;
    bool operator()(int a, int b) const {
      if (a == b) return false;
      int side = 0;
      if (b == sweep->inserting_) {
        side = sweep->Side(a, b);
      } else if (a == sweep->inserting_) {
        side = -sweep->Side(b, a);
      }
      if (side != 0) return side > 0;
      return a < b;  // overlapping edges keep one fixed order
    }
  };

  std::vector<Edge> edges_;
  std::set<int, Below> status_;
  std::vector<std::set<int, Below>::iterator> slots_;
  Point point_{};
  int inserting_ = -1;
};

}  // namespace

bool OutlineCrossesItself2D(const std::vector<std::array<double, 2>>& corners) {
  const std::size_t n = corners.size();
  if (n < 4) return false;
  std::vector<Edge> edges;
  edges.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = corners[i];
    const Point& b = corners[(i + 1) % n];
    if (a == b) continue;  // a repeated corner is no edge
    edges.push_back(Before(a, b) ? Edge{a, b} : Edge{b, a});
  }
  return Sweep(std::move(edges)).FindsCrossing();
}

std::vector<std::array<double, 2>> OutlineInTessellatorPlane(const std::vector<std::array<double, 3>>& corners) {
  if (corners.empty()) return {};
  // The tessellator's normal: along the widest coordinate axis take the first corners of least
  // and of greatest value; the third corner is the one that makes the largest triangle with them.
  double lo[3], hi[3];
  std::size_t loAt[3] = {0, 0, 0}, hiAt[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = corners[0][static_cast<std::size_t>(k)];
  for (std::size_t i = 1; i < corners.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      const double c = corners[i][static_cast<std::size_t>(k)];
      if (c < lo[k]) {
        lo[k] = c;
        loAt[k] = i;
      }
      if (c > hi[k]) {
        hi[k] = c;
        hiAt[k] = i;
      }
    }
  }
  auto longAxis = [](const double v[3]) {
    int i = 0;
    if (std::fabs(v[1]) > std::fabs(v[0])) i = 1;
    if (std::fabs(v[2]) > std::fabs(v[i])) i = 2;
    return i;
  };
  int wide = 0;
  if (hi[1] - lo[1] > hi[0] - lo[0]) wide = 1;
  if (hi[2] - lo[2] > hi[wide] - lo[wide]) wide = 2;
  int drop = 2;
  if (lo[wide] < hi[wide]) {
    const auto& v1 = corners[loAt[wide]];
    const auto& v2 = corners[hiAt[wide]];
    const double d1[3] = {v1[0] - v2[0], v1[1] - v2[1], v1[2] - v2[2]};
    double normal[3] = {0, 0, 0};
    double largest = 0;
    for (const auto& v : corners) {
      const double d2[3] = {v[0] - v2[0], v[1] - v2[1], v[2] - v2[2]};
      const double t[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
      const double len2 = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
      if (len2 > largest) {
        largest = len2;
        normal[0] = t[0];
        normal[1] = t[1];
        normal[2] = t[2];
      }
    }
    if (largest == 0) return {};  // all corners on one line
    drop = longAxis(normal);
  }
  const std::size_t s = static_cast<std::size_t>((drop + 1) % 3), t = static_cast<std::size_t>((drop + 2) % 3);
  std::vector<Point> flat;
  flat.reserve(corners.size());
  for (const auto& c : corners) flat.push_back({c[s], c[t]});
  return flat;
}

bool OutlineCrossesItself(const std::vector<std::array<double, 3>>& corners) {
  if (corners.size() < 4) return false;
  // All corners on one line (an empty view): nothing can cross.
  return OutlineCrossesItself2D(OutlineInTessellatorPlane(corners));
}

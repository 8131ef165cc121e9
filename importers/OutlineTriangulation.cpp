#include "importers/OutlineTriangulation.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <utility>

#include "importers/ExactOrient.h"

namespace {

using Point = std::array<double, 2>;
using Triangle = std::array<int, 3>;
using exact::Orient;

bool Before(const Point& a, const Point& b) { return exact::SweepBefore(a, b); }

// Whether the direction from `o` to `p` lies in the half-turn counter-clockwise from that of
// positive x (that direction included).
bool UpperHalf(const Point& o, const Point& p) { return p[1] > o[1] || (p[1] == o[1] && p[0] > o[0]); }

// Directions from `o` counter-clockwise from that of positive x: whether the one to `p` comes
// before the one to `q`.
bool DirectionBefore(const Point& o, const Point& p, const Point& q) {
  const bool up = UpperHalf(o, p), uq = UpperHalf(o, q);
  if (up != uq) return up;
  return Orient(o, p, q) > 0;
}

// Whether the directions from `o` to `p` and to `q` are the same.
bool SameDirection(const Point& o, const Point& p, const Point& q) { return Orient(o, p, q) == 0 && UpperHalf(o, p) == UpperHalf(o, q); }

// The order of the edges a sweep line cuts, from bottom to top, for a sweep that names each edge's
// left and right point (LeftOf, RightOf), its points (P), the point it is at (current_) and
// where that point lies from an edge (SideOf: 1 above, -1 below). It is only ever asked about the
// current point (key -1) or an edge starting there against the edges already cut: no two of those
// cross or touch, so the order stays what it was when they came in.
template <class Sweep>
struct SweepOrder {
  const Sweep* p;
  bool operator()(int a, int b) const {
    if (a == b) return false;
    if (a < 0) return p->SideOf(b) < 0;
    if (b < 0) return p->SideOf(a) > 0;
    const bool newA = p->LeftOf(a) == p->current_, newB = p->LeftOf(b) == p->current_;
    if (newA && newB) return Orient(p->P(p->current_), p->P(p->RightOf(a)), p->P(p->RightOf(b))) > 0;
    if (newB) return p->SideOf(a) > 0;
    if (newA) return p->SideOf(b) < 0;
    return a < b;
  }
};

// The sweep over the polygon's corners, counter-clockwise and none repeated in a row: vertex i,
// edge i from vertex i to vertex i + 1. The interior lies left of every edge; an edge running
// forward in the sweep ("lower" edge) has the interior above it, one running backward below it.
// Each lower edge the line cuts keeps a helper: the vertex the sweep passed last in the gap above
// it, to which a corner where the outline turns back into the polygon is joined.
class MonotonePartition {
 public:
  explicit MonotonePartition(const std::vector<Point>& at) : at_(at), m_(static_cast<int>(at.size())), status_(SweepOrder<MonotonePartition>{this}) {}

  // The diagonals that cut the polygon into monotone pieces; false when the outline touches itself.
  bool Run(std::vector<std::pair<int, int>>& diagonals) {
    std::vector<int> order(static_cast<std::size_t>(m_));
    for (int i = 0; i < m_; ++i) order[static_cast<std::size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [this](int a, int b) { return Before(P(a), P(b)); });
    for (std::size_t k = 1; k < order.size(); ++k) {
      if (P(order[k - 1]) == P(order[k])) return false;  // a corner met twice
    }
    slot_.assign(static_cast<std::size_t>(m_), status_.end());
    helper_.assign(static_cast<std::size_t>(m_), -1);
    merge_.assign(static_cast<std::size_t>(m_), 0);
    diagonals_ = &diagonals;
    for (int v : order) {
      if (!Visit(v)) return false;
    }
    return status_.empty();
  }

 private:
  const Point& P(int v) const { return at_[static_cast<std::size_t>(v)]; }
  int Next(int v) const { return v + 1 == m_ ? 0 : v + 1; }
  int Prev(int v) const { return v == 0 ? m_ - 1 : v - 1; }
  int LeftOf(int e) const { return Before(P(e), P(Next(e))) ? e : Next(e); }
  int RightOf(int e) const { return Before(P(e), P(Next(e))) ? Next(e) : e; }
  bool Lower(int e) const { return Before(P(e), P(Next(e))); }
  // Where the current vertex lies from edge e: 1 above, -1 below, 0 on it.
  int SideOf(int e) const { return Orient(P(LeftOf(e)), P(RightOf(e)), P(current_)); }

  friend struct SweepOrder<MonotonePartition>;
  using Status = std::set<int, SweepOrder<MonotonePartition>>;

  void Insert(int e) { slot_[static_cast<std::size_t>(e)] = status_.insert(e).first; }
  bool Erase(int e) {
    auto& at = slot_[static_cast<std::size_t>(e)];
    if (at == status_.end()) return false;
    status_.erase(at);
    at = status_.end();
    return true;
  }
  void Diagonal(int a, int b) { diagonals_->push_back({a, b}); }

  // The lower edge right below the current vertex, or -1 (after the edges ending at the vertex
  // have left and before those starting there come in). `touches` is set when the vertex lies on
  // an edge the line cuts.
  int EdgeBelow(bool& touches) {
    const auto it = status_.lower_bound(-1);
    touches = it != status_.end() && SideOf(*it) == 0;
    if (it == status_.begin()) return -1;
    const int e = *std::prev(it);
    return Lower(e) ? e : -1;
  }

  // The vertex becomes the helper of the edge below it, joined by a diagonal to the helper before
  // it when that was a merge vertex, or `always`.
  bool TakeEdgeBelow(int v, bool always) {
    bool touches = false;
    const int e = EdgeBelow(touches);
    if (touches || e < 0) return false;
    const int h = helper_[static_cast<std::size_t>(e)];
    if (h < 0) return false;
    if (always || merge_[static_cast<std::size_t>(h)]) Diagonal(v, h);
    helper_[static_cast<std::size_t>(e)] = v;
    return true;
  }

  bool Visit(int v) {
    current_ = v;
    const int prev = Prev(v), next = Next(v);
    const int ePrev = prev, eNext = v;  // edge prev -> v and edge v -> next
    const bool prevBefore = Before(P(prev), P(v)), nextBefore = Before(P(next), P(v));
    const int turn = Orient(P(prev), P(v), P(next));
    bool touches = false;
    if (!prevBefore && !nextBefore) {
      if (turn == 0) return false;  // a spike: two edges over each other
      if (turn < 0) {
        // Split vertex: joined to the helper of the edge below whatever that helper is.
        if (!TakeEdgeBelow(v, true)) return false;
      } else {
        EdgeBelow(touches);
        if (touches) return false;
      }
      Insert(eNext);
      Insert(ePrev);
      helper_[static_cast<std::size_t>(eNext)] = v;
      return true;
    }
    if (prevBefore && nextBefore) {
      if (turn == 0) return false;
      const int h = helper_[static_cast<std::size_t>(ePrev)];
      if (h < 0) return false;
      if (merge_[static_cast<std::size_t>(h)]) Diagonal(v, h);
      if (!Erase(ePrev) || !Erase(eNext)) return false;
      if (turn < 0) {
        merge_[static_cast<std::size_t>(v)] = 1;
        return TakeEdgeBelow(v, false);
      }
      EdgeBelow(touches);
      return !touches;
    }
    if (prevBefore) {
      // On a lower chain: the interior lies above.
      const int h = helper_[static_cast<std::size_t>(ePrev)];
      if (h < 0) return false;
      if (merge_[static_cast<std::size_t>(h)]) Diagonal(v, h);
      if (!Erase(ePrev)) return false;
      EdgeBelow(touches);
      if (touches) return false;
      Insert(eNext);
      helper_[static_cast<std::size_t>(eNext)] = v;
      return true;
    }
    // On an upper chain: the interior lies below.
    if (!Erase(eNext) || !TakeEdgeBelow(v, false)) return false;
    Insert(ePrev);
    return true;
  }

  const std::vector<Point>& at_;
  const int m_;
  Status status_;
  std::vector<Status::iterator> slot_;  // per edge, while the line cuts it
  std::vector<int> helper_;             // per lower edge: the vertex the sweep passed last above it
  std::vector<char> merge_;             // per vertex
  std::vector<std::pair<int, int>>* diagonals_ = nullptr;
  int current_ = -1;
};

// The faces of half-edges linked by `next`, each as the points its half-edges start from, in
// order; with `region`, only the faces whose half-edges have it set (all of a face's must agree).
// False on a broken link or a face of fewer than three half-edges.
bool TraceFaces(const std::vector<int>& from, const std::vector<int>& next, const std::vector<char>* region,
                std::vector<std::vector<int>>& faces) {
  const std::size_t count = from.size();
  std::vector<char> seen(count, 0);
  for (std::size_t h = 0; h < count; ++h) {
    if (seen[h] || (region && !(*region)[h])) continue;
    std::vector<int> face;
    int k = static_cast<int>(h);
    while (!seen[static_cast<std::size_t>(k)]) {
      if (region && !(*region)[static_cast<std::size_t>(k)]) return false;
      seen[static_cast<std::size_t>(k)] = 1;
      face.push_back(from[static_cast<std::size_t>(k)]);
      k = next[static_cast<std::size_t>(k)];
      if (k < 0) return false;
    }
    if (k != static_cast<int>(h) || face.size() < 3) return false;
    faces.push_back(std::move(face));
  }
  return true;
}

// The pieces the diagonals cut the polygon into, each as its vertices counter-clockwise. Around a
// vertex with diagonals the outgoing directions are sorted by angle; a piece leaves a vertex by
// the direction next clockwise after the one it came in by.
bool Pieces(const std::vector<Point>& at, const std::vector<std::pair<int, int>>& diagonals, std::vector<std::vector<int>>& pieces) {
  const int m = static_cast<int>(at.size());
  const int d = static_cast<int>(diagonals.size());
  // Half-edges: 0..m-1 the edges of the outline, then both sides of each diagonal.
  const int count = m + 2 * d;
  std::vector<int> from(static_cast<std::size_t>(count)), to(static_cast<std::size_t>(count)), next(static_cast<std::size_t>(count), -1);
  for (int i = 0; i < m; ++i) {
    from[static_cast<std::size_t>(i)] = i;
    to[static_cast<std::size_t>(i)] = i + 1 == m ? 0 : i + 1;
  }
  // Outgoing half-edges of the vertices with diagonals; -1 - v stands for the outside direction
  // from v back to its predecessor.
  std::vector<std::pair<int, int>> out;  // (vertex, half-edge)
  for (int k = 0; k < d; ++k) {
    const auto [a, b] = diagonals[static_cast<std::size_t>(k)];
    if (a == b || a < 0 || b < 0 || a >= m || b >= m) return false;
    const int h = m + 2 * k;
    from[static_cast<std::size_t>(h)] = a;
    to[static_cast<std::size_t>(h)] = b;
    from[static_cast<std::size_t>(h + 1)] = b;
    to[static_cast<std::size_t>(h + 1)] = a;
    out.push_back({a, h});
    out.push_back({b, h + 1});
  }
  std::vector<char> hasDiagonal(static_cast<std::size_t>(m), 0);
  for (const auto& [v, h] : out) hasDiagonal[static_cast<std::size_t>(v)] = 1;
  for (int v = 0; v < m; ++v) {
    if (hasDiagonal[static_cast<std::size_t>(v)]) {
      out.push_back({v, v});
      out.push_back({v, -1 - v});
    } else {
      next[static_cast<std::size_t>(v == 0 ? m - 1 : v - 1)] = v;
    }
  }
  auto target = [&](int h) { return h >= 0 ? to[static_cast<std::size_t>(h)] : (-1 - h == 0 ? m - 1 : -2 - h); };
  // Counter-clockwise from the direction of positive x.
  std::sort(out.begin(), out.end(), [&](const std::pair<int, int>& x, const std::pair<int, int>& y) {
    if (x.first != y.first) return x.first < y.first;
    return DirectionBefore(at[static_cast<std::size_t>(x.first)], at[static_cast<std::size_t>(target(x.second))],
                           at[static_cast<std::size_t>(target(y.second))]);
  });
  for (std::size_t s = 0; s < out.size();) {
    std::size_t e = s;
    while (e < out.size() && out[e].first == out[s].first) ++e;
    const std::size_t n = e - s;
    for (std::size_t j = 0; j < n; ++j) {
      const int h = out[s + j].second;
      const int prevDir = out[s + (j + n - 1) % n].second;
      // Two directions the same way: a diagonal over an edge or another diagonal.
      if (SameDirection(at[static_cast<std::size_t>(out[s].first)], at[static_cast<std::size_t>(target(h))],
                        at[static_cast<std::size_t>(target(prevDir))])) {
        return false;
      }
      // The half-edge coming in along this direction goes on by the previous one clockwise.
      const int in = h >= 0 ? (h < m ? -1 : (((h - m) ^ 1) + m)) : (-1 - h == 0 ? m - 1 : -2 - h);
      if (in < 0) continue;  // nothing comes in along the outline's own next edge
      if (prevDir < 0) return false;  // a piece would leave the polygon
      next[static_cast<std::size_t>(in)] = prevDir;
    }
    s = e;
  }
  return TraceFaces(from, next, nullptr, pieces) && static_cast<int>(pieces.size()) == d + 1;
}

// Triangles of a piece monotone along the sweep, its vertices counter-clockwise: the vertices in
// sweep order, a stack of those not yet finished along one chain (a chain that never turns
// towards the inside), emptied into triangles when the other chain is reached.
bool TriangulateMonotone(const std::vector<Point>& at, const std::vector<int>& piece, std::vector<Triangle>& out) {
  const std::size_t k = piece.size();
  auto P = [&](int v) -> const Point& { return at[static_cast<std::size_t>(v)]; };
  std::size_t lo = 0, hi = 0;
  for (std::size_t i = 1; i < k; ++i) {
    if (Before(P(piece[i]), P(piece[lo]))) lo = i;
    if (Before(P(piece[hi]), P(piece[i]))) hi = i;
  }
  enum : char { kLower, kUpper, kEnds };
  std::vector<std::pair<int, char>> chainA, chainB;  // lower from lo to hi, upper from lo to hi
  for (std::size_t i = (lo + 1) % k; i != hi; i = (i + 1) % k) chainA.push_back({piece[i], kLower});
  for (std::size_t i = (lo + k - 1) % k; i != hi; i = (i + k - 1) % k) chainB.push_back({piece[i], kUpper});
  // Each chain must itself run in sweep order for their merge to be the sweep order.
  for (std::size_t i = 1; i < chainA.size(); ++i) {
    if (!Before(P(chainA[i - 1].first), P(chainA[i].first))) return false;
  }
  for (std::size_t i = 1; i < chainB.size(); ++i) {
    if (!Before(P(chainB[i - 1].first), P(chainB[i].first))) return false;
  }
  std::vector<std::pair<int, char>> sorted;
  sorted.reserve(k);
  sorted.push_back({piece[lo], kEnds});
  std::merge(chainA.begin(), chainA.end(), chainB.begin(), chainB.end(), std::back_inserter(sorted),
             [&](const std::pair<int, char>& a, const std::pair<int, char>& b) { return Before(P(a.first), P(b.first)); });
  sorted.push_back({piece[hi], kEnds});
  for (std::size_t i = 1; i < k; ++i) {
    if (!Before(P(sorted[i - 1].first), P(sorted[i].first))) return false;  // not monotone
  }
  auto add = [&](int a, int b, int c) { out.push_back({a, b, c}); };
  std::vector<std::pair<int, char>> stack{sorted[0], sorted[1]};
  for (std::size_t j = 2; j + 1 < k; ++j) {
    const auto u = sorted[j];
    if (u.second != stack.back().second) {
      while (stack.size() > 1) {
        const int a = stack.back().first;
        stack.pop_back();
        const int b = stack.back().first;
        if (u.second == kLower) {
          add(u.first, a, b);
        } else {
          add(u.first, b, a);
        }
      }
      stack.clear();
      stack.push_back(sorted[j - 1]);
      stack.push_back(u);
    } else {
      auto last = stack.back();
      stack.pop_back();
      while (!stack.empty()) {
        const int s = stack.back().first;
        const int o = Orient(P(s), P(last.first), P(u.first));
        if (u.second == kLower ? o <= 0 : o >= 0) break;
        if (u.second == kLower) {
          add(s, last.first, u.first);
        } else {
          add(s, u.first, last.first);
        }
        last = stack.back();
        stack.pop_back();
      }
      stack.push_back(last);
      stack.push_back(u);
    }
  }
  const int end = sorted[k - 1].first;
  while (stack.size() > 1) {
    const auto a = stack.back();
    stack.pop_back();
    const int b = stack.back().first;
    if (a.second == kUpper) {
      add(end, a.first, b);
    } else {
      add(end, b, a.first);
    }
  }
  return true;
}

// Every edge of the outline lies in one triangle, every other side of a triangle in two that
// turn opposite ways along it, and every triangle turns the outline's way: the triangles tile the
// polygon. (On an outline that does not touch itself the sweep makes no triangle without area:
// a diagonal never runs through a corner.)
bool TilesThePolygon(const std::vector<Point>& at, const std::vector<Triangle>& triangles) {
  const int m = static_cast<int>(at.size());
  if (static_cast<int>(triangles.size()) != m - 2) return false;
  std::vector<char> outlineUsed(static_cast<std::size_t>(m), 0);
  std::vector<std::uint64_t> inner;
  for (const Triangle& t : triangles) {
    if (Orient(at[static_cast<std::size_t>(t[0])], at[static_cast<std::size_t>(t[1])], at[static_cast<std::size_t>(t[2])]) <= 0) return false;
    for (int i = 0; i < 3; ++i) {
      const int a = t[static_cast<std::size_t>(i)], b = t[static_cast<std::size_t>((i + 1) % 3)];
      if (b == (a + 1) % m) {
        if (outlineUsed[static_cast<std::size_t>(a)]++) return false;
      } else if (a == (b + 1) % m) {
        return false;  // the outside of the outline
      } else {
        inner.push_back(static_cast<std::uint64_t>(a) << 32 | static_cast<std::uint32_t>(b));
      }
    }
  }
  for (char used : outlineUsed) {
    if (!used) return false;
  }
  std::sort(inner.begin(), inner.end());
  if (std::adjacent_find(inner.begin(), inner.end()) != inner.end()) return false;
  for (std::uint64_t e : inner) {
    const std::uint64_t twin = (e & 0xffffffffu) << 32 | e >> 32;
    if (!std::binary_search(inner.begin(), inner.end(), twin)) return false;
  }
  return true;
}

}  // namespace

bool TriangulateSimpleOutline(const std::vector<std::array<double, 2>>& corners, std::vector<std::array<std::size_t, 3>>& triangles) {
  triangles.clear();
  if (corners.size() >= (std::size_t{1} << 31)) return false;
  // The corners used: each differs from the one before it.
  std::vector<std::size_t> used;
  used.reserve(corners.size());
  for (std::size_t i = 0; i < corners.size(); ++i) {
    if (used.empty() || corners[i] != corners[used.back()]) used.push_back(i);
  }
  while (used.size() > 1 && corners[used.back()] == corners[used.front()]) used.pop_back();
  const std::size_t m = used.size();
  if (m < 3) return false;
  // The turn at the first corner in the sweep is the turn of the whole outline.
  std::size_t first = 0;
  for (std::size_t i = 1; i < m; ++i) {
    if (Before(corners[used[i]], corners[used[first]])) first = i;
  }
  const int turn = Orient(corners[used[(first + m - 1) % m]], corners[used[first]], corners[used[(first + 1) % m]]);
  if (turn == 0) return false;
  if (turn < 0) std::reverse(used.begin(), used.end());
  std::vector<Point> at;
  at.reserve(m);
  for (std::size_t i : used) at.push_back(corners[i]);

  std::vector<std::pair<int, int>> diagonals;
  if (!MonotonePartition(at).Run(diagonals)) return false;
  std::vector<std::vector<int>> pieces;
  if (!Pieces(at, diagonals, pieces)) return false;
  std::vector<Triangle> made;
  made.reserve(m - 2);
  for (const auto& piece : pieces) {
    if (!TriangulateMonotone(at, piece, made)) return false;
  }
  if (!TilesThePolygon(at, made)) return false;
  triangles.reserve(made.size());
  for (const Triangle& t : made) {
    const std::size_t a = used[static_cast<std::size_t>(t[0])], b = used[static_cast<std::size_t>(t[1])], c = used[static_cast<std::size_t>(t[2])];
    // Counter-clockwise here; an outline running clockwise gets its triangles the same way round.
    triangles.push_back(turn > 0 ? std::array<std::size_t, 3>{a, b, c} : std::array<std::size_t, 3>{a, c, b});
  }
  return true;
}

std::size_t SweepTurnBacks(const std::vector<std::array<double, 2>>& corners) {
  std::vector<Point> at;
  at.reserve(corners.size());
  for (const Point& c : corners) {
    if (at.empty() || c != at.back()) at.push_back(c);
  }
  while (at.size() > 1 && at.back() == at.front()) at.pop_back();
  const std::size_t m = at.size();
  if (m < 2) return 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < m; ++i) {
    count += Before(at[(i + m - 1) % m], at[i]) == Before(at[(i + 1) % m], at[i]);
  }
  return count;
}

namespace {

// The outline cut at every point where it touches itself: the distinct points in sweep order and
// the pieces of its edges between them. A piece the outline runs along an even number of times
// (there and back, as a keyhole's bridge) separates nothing under the odd winding rule and is
// dropped; the others bound the region.
struct TouchingGraph {
  std::vector<Point> at;                    // distinct points, in sweep order
  std::vector<std::size_t> corner;          // per point: the first corner of the outline there
  std::vector<std::pair<int, int>> pieces;  // (left point, right point), each once
};

// Splits each edge of the outline at the points of the outline that lie inside it, found by a sweep
// whose line keeps the edges it cuts in their order (no two cross). False when the outline has
// fewer than three points or its edges hold more such points than `mostSplits`.
bool BuildTouchingGraph(const std::vector<Point>& corners, std::size_t mostSplits, TouchingGraph& g) {
  const std::size_t n = corners.size();
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return Before(corners[a], corners[b]); });
  std::vector<int> id(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t c = order[k];
    if (g.at.empty() || g.at.back() != corners[c]) {
      g.at.push_back(corners[c]);
      g.corner.push_back(c);
    }
    id[c] = static_cast<int>(g.at.size() - 1);
  }
  const int points = static_cast<int>(g.at.size());
  if (points < 3) return false;
  struct Edge {
    int left, right;
  };
  std::vector<Edge> edges;
  for (std::size_t i = 0; i < n; ++i) {
    const int a = id[i], b = id[(i + 1) % n];
    if (a != b) edges.push_back(a < b ? Edge{a, b} : Edge{b, a});
  }
  std::vector<std::vector<int>> starting(static_cast<std::size_t>(points)), ending(static_cast<std::size_t>(points));
  for (std::size_t e = 0; e < edges.size(); ++e) {
    starting[static_cast<std::size_t>(edges[e].left)].push_back(static_cast<int>(e));
    ending[static_cast<std::size_t>(edges[e].right)].push_back(static_cast<int>(e));
  }
  const auto& at = g.at;
  int current = -1;
  // Where the current point lies from edge e: 1 above, -1 below, 0 on it.
  auto side = [&](int e) {
    const Edge& x = edges[static_cast<std::size_t>(e)];
    return Orient(at[static_cast<std::size_t>(x.left)], at[static_cast<std::size_t>(x.right)], at[static_cast<std::size_t>(current)]);
  };
  // Bottom to top; -1 stands for the current point. Edges through the current point and the point
  // itself are equivalent, so they all lie from lower_bound of the point on. An edge starting at
  // the current point is placed by its direction; edges running over each other keep their
  // numbers' order.
  auto below = [&](int a, int b) {
    if (a == b) return false;
    if (a < 0) return side(b) < 0;
    if (b < 0) return side(a) > 0;
    const Edge& x = edges[static_cast<std::size_t>(a)];
    const Edge& y = edges[static_cast<std::size_t>(b)];
    const Point& c = at[static_cast<std::size_t>(current)];
    const bool newA = x.left == current, newB = y.left == current;
    int above = 0;  // 1: b lies above a
    if (newA && newB) {
      above = Orient(c, at[static_cast<std::size_t>(x.right)], at[static_cast<std::size_t>(y.right)]);
    } else if (newB) {
      above = side(a);
      if (above == 0) above = Orient(at[static_cast<std::size_t>(x.left)], at[static_cast<std::size_t>(x.right)], at[static_cast<std::size_t>(y.right)]);
    } else if (newA) {
      above = -side(b);
      if (above == 0) above = -Orient(at[static_cast<std::size_t>(y.left)], at[static_cast<std::size_t>(y.right)], at[static_cast<std::size_t>(x.right)]);
    }
    if (above != 0) return above > 0;
    return a < b;
  };
  std::set<int, decltype(below)> status(below);
  std::vector<std::set<int, decltype(below)>::iterator> slot(edges.size(), status.end());
  std::vector<std::vector<int>> inside(edges.size());  // points inside each edge
  std::size_t splits = 0;
  for (int p = 0; p < points; ++p) {
    current = p;
    for (int e : ending[static_cast<std::size_t>(p)]) {
      status.erase(slot[static_cast<std::size_t>(e)]);
      slot[static_cast<std::size_t>(e)] = status.end();
    }
    for (auto it = status.lower_bound(-1); it != status.end() && side(*it) == 0; ++it) {
      if (++splits > mostSplits) return false;
      inside[static_cast<std::size_t>(*it)].push_back(p);
    }
    for (int e : starting[static_cast<std::size_t>(p)]) slot[static_cast<std::size_t>(e)] = status.insert(e).first;
  }
  std::vector<std::pair<int, int>> all;
  all.reserve(edges.size() + splits);
  for (std::size_t e = 0; e < edges.size(); ++e) {
    // The points inside come in sweep order, the order along the edge.
    int from = edges[e].left;
    for (int p : inside[e]) {
      all.push_back({from, p});
      from = p;
    }
    all.push_back({from, edges[e].right});
  }
  std::sort(all.begin(), all.end());
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i;
    while (j < all.size() && all[j] == all[i]) ++j;
    if ((j - i) % 2 == 1) g.pieces.push_back(all[i]);
    i = j;
  }
  return !g.pieces.empty();
}

// The monotone pieces of the region a touching graph bounds: a sweep over its points keeps the
// pieces of edges the line cuts, and for each gap between two of them whether the region lies
// there (the gaps alternate from the outside below all of them) and the point the sweep passed
// last in it. A point where a gap of the region opens inside another (a split corner) is joined to
// that gap's last point; a point where two gaps of the region close into one (a merge corner) is
// joined to the next point the sweep meets in the merged gap. Then every face of the graph with
// those diagonals that lies in the region is monotone along the sweep.
class TouchingPartition {
 public:
  explicit TouchingPartition(const TouchingGraph& g) : g_(g), status_(SweepOrder<TouchingPartition>{this}) {}

  // The faces of the region, each its points counter-clockwise; false when the graph is not
  // the plane graph of a region (which the outline tests before rule out).
  bool Run(std::vector<std::vector<int>>& faces) {
    const std::size_t points = g_.at.size(), count = g_.pieces.size();
    starting_.assign(points, {});
    ending_.assign(points, {});
    for (std::size_t s = 0; s < count; ++s) {
      starting_[static_cast<std::size_t>(g_.pieces[s].first)].push_back(static_cast<int>(s));
      ending_[static_cast<std::size_t>(g_.pieces[s].second)].push_back(static_cast<int>(s));
    }
    slot_.assign(count, status_.end());
    insideAbove_.assign(count, 0);
    helper_.assign(count, -1);
    helperMerges_.assign(count, 0);
    for (std::size_t v = 0; v < points; ++v) {
      if (!Visit(static_cast<int>(v))) return false;
    }
    return status_.empty() && Faces(faces);
  }

 private:
  const Point& P(int v) const { return g_.at[static_cast<std::size_t>(v)]; }
  int LeftOf(int s) const { return g_.pieces[static_cast<std::size_t>(s)].first; }
  int RightOf(int s) const { return g_.pieces[static_cast<std::size_t>(s)].second; }
  // Where the current point lies from piece s: 1 above, -1 below, 0 on it.
  int SideOf(int s) const { return Orient(P(LeftOf(s)), P(RightOf(s)), P(current_)); }

  // No piece the line cuts passes through the current point (the graph is cut at every point on
  // an edge).
  friend struct SweepOrder<TouchingPartition>;
  using Status = std::set<int, SweepOrder<TouchingPartition>>;

  void Diagonal(int a, int b) { diagonals_.push_back({a, b}); }

  bool Visit(int v) {
    current_ = v;
    std::vector<int> left = ending_[static_cast<std::size_t>(v)], right = starting_[static_cast<std::size_t>(v)];
    if (left.empty() && right.empty()) return true;  // a point only pieces dropped in pairs ran through
    // Bottom to top: pieces ending here by where they come from, pieces starting here by where
    // they go.
    std::sort(left.begin(), left.end(), [&](int a, int b) { return Orient(P(v), P(LeftOf(a)), P(LeftOf(b))) < 0; });
    std::sort(right.begin(), right.end(), [&](int a, int b) { return Orient(P(v), P(RightOf(a)), P(RightOf(b))) > 0; });
    for (int s : left) {
      auto& at = slot_[static_cast<std::size_t>(s)];
      if (at == status_.end()) return false;
      status_.erase(at);
      at = status_.end();
    }
    const auto above = status_.lower_bound(-1);
    if (above != status_.end() && SideOf(*above) == 0) return false;  // a point inside a piece
    const int below = above == status_.begin() ? -1 : *std::prev(above);
    const bool regionBelow = below >= 0 && insideAbove_[static_cast<std::size_t>(below)];
    // The gaps of the region the point closes or passes on its left side.
    auto resolve = [&](int s) {
      if (helperMerges_[static_cast<std::size_t>(s)]) Diagonal(v, helper_[static_cast<std::size_t>(s)]);
    };
    if (regionBelow) {
      if (helper_[static_cast<std::size_t>(below)] < 0) return false;
      if (left.empty()) {
        Diagonal(v, helper_[static_cast<std::size_t>(below)]);  // a split corner
      } else {
        resolve(below);
      }
    }
    for (int s : left) {
      if (insideAbove_[static_cast<std::size_t>(s)]) resolve(s);
    }
    // The gaps on its right side.
    if (regionBelow) {
      helper_[static_cast<std::size_t>(below)] = v;
      helperMerges_[static_cast<std::size_t>(below)] = right.empty();  // a merge corner
    }
    bool region = regionBelow;
    for (int s : right) {
      region = !region;
      insideAbove_[static_cast<std::size_t>(s)] = region;
      helper_[static_cast<std::size_t>(s)] = region ? v : -1;
      helperMerges_[static_cast<std::size_t>(s)] = 0;
      slot_[static_cast<std::size_t>(s)] = status_.insert(s).first;
    }
    return true;
  }

  // The faces of the pieces and diagonals that lie in the region, traced with the region on the
  // left: around each point the directions leaving it are sorted counter-clockwise, and a face
  // leaves a point by the direction next clockwise after the one it came in by.
  bool Faces(std::vector<std::vector<int>>& faces) const {
    const int pieces = static_cast<int>(g_.pieces.size());
    const int count = 2 * (pieces + static_cast<int>(diagonals_.size()));
    std::vector<int> from(static_cast<std::size_t>(count)), to(static_cast<std::size_t>(count));
    std::vector<char> regionLeft(static_cast<std::size_t>(count));
    for (int s = 0; s < pieces; ++s) {
      from[static_cast<std::size_t>(2 * s)] = to[static_cast<std::size_t>(2 * s + 1)] = LeftOf(s);
      to[static_cast<std::size_t>(2 * s)] = from[static_cast<std::size_t>(2 * s + 1)] = RightOf(s);
      regionLeft[static_cast<std::size_t>(2 * s)] = insideAbove_[static_cast<std::size_t>(s)];
      regionLeft[static_cast<std::size_t>(2 * s + 1)] = !insideAbove_[static_cast<std::size_t>(s)];
    }
    for (std::size_t d = 0; d < diagonals_.size(); ++d) {
      const int h = 2 * (pieces + static_cast<int>(d));
      from[static_cast<std::size_t>(h)] = to[static_cast<std::size_t>(h + 1)] = diagonals_[d].first;
      to[static_cast<std::size_t>(h)] = from[static_cast<std::size_t>(h + 1)] = diagonals_[d].second;
      regionLeft[static_cast<std::size_t>(h)] = regionLeft[static_cast<std::size_t>(h + 1)] = 1;
    }
    std::vector<int> out(static_cast<std::size_t>(count));
    for (int h = 0; h < count; ++h) out[static_cast<std::size_t>(h)] = h;
    std::sort(out.begin(), out.end(), [&](int x, int y) {
      const int fx = from[static_cast<std::size_t>(x)], fy = from[static_cast<std::size_t>(y)];
      if (fx != fy) return fx < fy;
      return DirectionBefore(P(fx), P(to[static_cast<std::size_t>(x)]), P(to[static_cast<std::size_t>(y)]));
    });
    std::vector<int> next(static_cast<std::size_t>(count), -1);
    for (std::size_t s = 0; s < out.size();) {
      std::size_t e = s;
      while (e < out.size() && from[static_cast<std::size_t>(out[e])] == from[static_cast<std::size_t>(out[s])]) ++e;
      const std::size_t n = e - s;
      for (std::size_t j = 0; j < n; ++j) {
        const int h = out[s + j];
        const int previous = out[s + (j + n - 1) % n];
        const Point& o = P(from[static_cast<std::size_t>(h)]);
        const Point& a = P(to[static_cast<std::size_t>(h)]);
        const Point& b = P(to[static_cast<std::size_t>(previous)]);
        if (n > 1 && SameDirection(o, a, b)) return false;  // two the same way
        next[static_cast<std::size_t>(h ^ 1)] = previous;  // in along h's twin, out by the one before h
      }
      s = e;
    }
    return TraceFaces(from, next, &regionLeft, faces);
  }

  const TouchingGraph& g_;
  Status status_;
  std::vector<std::vector<int>> starting_, ending_;  // pieces by their left and right points
  std::vector<Status::iterator> slot_;
  std::vector<char> insideAbove_;   // per piece: the region lies right above it
  std::vector<int> helper_;         // per piece with the region above: the point passed last there
  std::vector<char> helperMerges_;  // that point is a merge corner of the gap
  std::vector<std::pair<int, int>> diagonals_;
  int current_ = -1;
};

}  // namespace

bool TriangulateTouchingOutline(const std::vector<std::array<double, 2>>& corners, std::vector<std::array<std::size_t, 3>>& triangles) {
  triangles.clear();
  if (corners.size() < 3 || corners.size() >= (std::size_t{1} << 30)) return false;
  // The way the outline turns as a whole: the sign of its area (parts of the region may turn
  // either way; when they balance, counter-clockwise).
  long double area = 0;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Point& p = corners[i];
    const Point& q = corners[(i + 1) % corners.size()];
    area += static_cast<long double>(p[0]) * q[1] - static_cast<long double>(q[0]) * p[1];
  }
  const bool clockwise = area < 0;
  TouchingGraph g;
  // Points on other edges are met a few times each on outlines that touch themselves here and
  // there; edges running over long rows of corners are refused rather than split at all of them.
  if (!BuildTouchingGraph(corners, 4 * corners.size() + 16, g)) return false;
  std::vector<std::vector<int>> faces;
  if (!TouchingPartition(g).Run(faces)) return false;
  std::vector<Triangle> made;
  for (const auto& face : faces) {
    if (!TriangulateMonotone(g.at, face, made)) return false;
  }
  triangles.reserve(made.size());
  for (const Triangle& t : made) {
    if (Orient(g.at[static_cast<std::size_t>(t[0])], g.at[static_cast<std::size_t>(t[1])], g.at[static_cast<std::size_t>(t[2])]) <= 0) {
      triangles.clear();
      return false;
    }
    const std::size_t a = g.corner[static_cast<std::size_t>(t[0])], b = g.corner[static_cast<std::size_t>(t[1])],
                      c = g.corner[static_cast<std::size_t>(t[2])];
    triangles.push_back(clockwise ? std::array<std::size_t, 3>{a, c, b} : std::array<std::size_t, 3>{a, b, c});
  }
  return !triangles.empty();
}

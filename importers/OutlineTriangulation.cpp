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

// The sweep over the polygon's corners, counter-clockwise and none repeated in a row: vertex i,
// edge i from vertex i to vertex i + 1. The interior lies left of every edge; an edge running
// forward in the sweep ("lower" edge) has the interior above it, one running backward below it.
// Each lower edge the line cuts keeps a helper: the vertex the sweep passed last in the gap above
// it, to which a corner where the outline turns back into the polygon is joined.
class MonotonePartition {
 public:
  explicit MonotonePartition(const std::vector<Point>& at) : at_(at), m_(static_cast<int>(at.size())), status_(Less{this}) {}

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
  int Left(int e) const { return Before(P(e), P(Next(e))) ? e : Next(e); }
  int Right(int e) const { return Before(P(e), P(Next(e))) ? Next(e) : e; }
  bool Lower(int e) const { return Before(P(e), P(Next(e))); }
  // Where the current vertex lies from edge e: 1 above, -1 below, 0 on it.
  int SideOf(int e) const { return Orient(P(Left(e)), P(Right(e)), P(current_)); }

  // The order of the edges the sweep line cuts, from bottom to top. Only ever asked about the
  // current vertex (key -1) or an edge starting there against the edges already cut: no two of
  // those cross or touch, so the order stays what it was when they came in.
  struct Less {
    const MonotonePartition* p;
    bool operator()(int a, int b) const {
      if (a == b) return false;
      if (a < 0) return p->SideOf(b) < 0;
      if (b < 0) return p->SideOf(a) > 0;
      const bool newA = p->Left(a) == p->current_, newB = p->Left(b) == p->current_;
      if (newA && newB) return Orient(p->P(p->current_), p->P(p->Right(a)), p->P(p->Right(b))) > 0;
      if (newB) return p->SideOf(a) > 0;
      if (newA) return p->SideOf(b) < 0;
      return a < b;
    }
  };
  using Status = std::set<int, Less>;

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
  auto upperHalf = [](const Point& o, const Point& p) { return p[1] > o[1] || (p[1] == o[1] && p[0] > o[0]); };
  std::sort(out.begin(), out.end(), [&](const std::pair<int, int>& x, const std::pair<int, int>& y) {
    if (x.first != y.first) return x.first < y.first;
    const Point& o = at[static_cast<std::size_t>(x.first)];
    const Point& p = at[static_cast<std::size_t>(target(x.second))];
    const Point& q = at[static_cast<std::size_t>(target(y.second))];
    const bool up = upperHalf(o, p), uq = upperHalf(o, q);
    if (up != uq) return up;
    return Orient(o, p, q) > 0;
  });
  for (std::size_t s = 0; s < out.size();) {
    std::size_t e = s;
    while (e < out.size() && out[e].first == out[s].first) ++e;
    const std::size_t n = e - s;
    for (std::size_t j = 0; j < n; ++j) {
      const int h = out[s + j].second;
      const int prevDir = out[s + (j + n - 1) % n].second;
      // Two directions the same way: a diagonal over an edge or another diagonal.
      if (Orient(at[static_cast<std::size_t>(out[s].first)], at[static_cast<std::size_t>(target(h))],
                 at[static_cast<std::size_t>(target(prevDir))]) == 0 &&
          upperHalf(at[static_cast<std::size_t>(out[s].first)], at[static_cast<std::size_t>(target(h))]) ==
              upperHalf(at[static_cast<std::size_t>(out[s].first)], at[static_cast<std::size_t>(target(prevDir))])) {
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
  std::vector<char> seen(static_cast<std::size_t>(count), 0);
  for (int h = 0; h < count; ++h) {
    if (seen[static_cast<std::size_t>(h)]) continue;
    std::vector<int> piece;
    int g = h;
    while (!seen[static_cast<std::size_t>(g)]) {
      seen[static_cast<std::size_t>(g)] = 1;
      piece.push_back(from[static_cast<std::size_t>(g)]);
      g = next[static_cast<std::size_t>(g)];
      if (g < 0) return false;
    }
    if (g != h || piece.size() < 3) return false;
    pieces.push_back(std::move(piece));
  }
  return static_cast<int>(pieces.size()) == d + 1;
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

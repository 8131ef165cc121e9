/*
 * Computes, in sheet millimetres, the band beside one outline edge: the edge offset by the width
 * to the side picked by the flip flag, with corners bent where the outline turns towards the band
 * and fanned where it turns away.
 */
#include "output/OverlapBand.h"

#include <cmath>
#include <numbers>

#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKelement.h"

namespace {

struct Vec {
  double x, y;
};
double Norm(const Vec& v) { return std::hypot(v.x, v.y); }
double Cross(const Vec& a, const Vec& b) { return a.x * b.y - a.y * b.x; }

}  // namespace

bool ComputeOverlapBand(const TKpart& part, PMhalfedge* w, double H, bool f, OverlapBandPiece& out) {
  // A corner with a partner or with no next corner gives no band; the three edges need the
  // previous corner, the next corner and the one after it.
  if (!w || w->partner || !w->next || !std::isfinite(H)) return false;
  PMhalfedge* N = w->NextOutline();
  PMhalfedge* P = w->PrevOutline();
  if (!N || !P || !N->next) return false;
  auto abs = [&](const Point2& p) { return Point2(part.x + p.x, part.y + p.y); };
  const Point2 S = abs(w->pos2d), T = abs(N->pos2d);
  const Point2 P0 = abs(P->pos2d), N1 = abs(N->next->pos2d);
  const Vec e1{S.x - P0.x, S.y - P0.y}, e2{T.x - S.x, T.y - S.y}, e3{N1.x - T.x, N1.y - T.y};
  const double l1 = Norm(e1), l2 = Norm(e2), l3 = Norm(e3);
  // An outline edge of no length has no direction: no band along or beside it.
  if (!(l1 > 1e-12) || !(l2 > 1e-12) || !(l3 > 1e-12) || !std::isfinite(l1 + l2 + l3)) return false;
  const Vec d1{e1.x / l1, e1.y / l1}, d2{e2.x / l2, e2.y / l2}, d3{e3.x / l3, e3.y / l3};
  // q is d2 turned left, or right when flipped: d2 = (1, 0) gives (0, 1), or (0, −1) when flipped.
  const Vec q = f ? Vec{d2.y, -d2.x} : Vec{-d2.y, d2.x};
  Point2 A(S.x + H * q.x, S.y + H * q.y);
  const Vec b1{d2.x - d1.x, d2.y - d1.y};
  const double nb1 = Norm(b1);
  // When the outline turns towards the band at S, A moves H along the unit d2 − d1 instead; for d1
  // = (1, 0), d2 = (0, 1), unflipped, A = S + H(−0.707, 0.707). A near-straight corner keeps the
  // plain offset.
  if (nb1 >= 1e-5 && (Cross(d1, d2) < 0) == f) A = Point2(S.x + H * b1.x / nb1, S.y + H * b1.y / nb1);
  Point2 B(T.x + H * q.x, T.y + H * q.y);
  const Vec b2{d3.x - d2.x, d3.y - d2.y};
  const double nb2 = Norm(b2);
  if (nb2 >= 1e-5 && (Cross(d2, d3) < 0) == f) B = Point2(T.x + H * b2.x / nb2, T.y + H * b2.y / nb2);

  out = OverlapBandPiece{};
  out.start = S;
  out.end = T;
  out.outerStart = A;
  out.outerEnd = B;
  out.startCorner = w;
  out.endCorner = w->next;
  out.nextOutline = N;
  const double cr = Cross(d2, d3);
  if ((cr < 0) != f) {
    const double phi = std::fabs(std::atan2(-cr, d2.x * d3.x + d2.y * d3.y));
    // phi is the turn at T; each step stays under 30°, so phi = π/2 gives 4 triangles of 22.5°.
    out.fanCount = static_cast<int>(phi / (std::numbers::pi / 6)) + 1;
    out.fanStep = f ? phi / out.fanCount : -phi / out.fanCount;
    out.fanFirst = Point2(H * q.x, H * q.y);
  }
  return true;
}

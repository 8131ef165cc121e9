#pragma once
// The faces of a part laid round one point (the faces of a cone of thousands of thin triangles
// meeting at its apex, say), found by the direction in which they lie from that point, the
// fan's centre. A uniform grid fails such faces: every cell near the centre holds nearly all of
// them and nearly all of their sides.
//
// A face whose corners, seen from the centre, lie within less than half a turn (its corners at
// the centre aside) covers only those directions: the face lies in the convex hull of its
// corners, and that hull in the sector of their directions, widened by how far its centre
// corners lie from the centre. So a point lies in a spoke only when its direction from the
// centre lies in the spoke's arc, and two segments meet only where both their arcs cover the
// direction of the meeting point. Rounding (of the tests that use what is found, of moves, of
// the directions themselves) is allowed for at every step, relative to the size of the numbers
// and many times over, as long as the points compared lie well away from the centre; points
// nearer to it are answered by reading every spoke, and sides that pass near it are left to the
// caller. The queries hand out every entry that may answer and skip only those that cannot: the
// caller tests what it is handed exactly as it would without the index.
//
// Face and Side are the caller's records of a spoke and of a side, kept by value; a Side may be
// changed in place by the caller's scan (a copy lives in each bin its arc touches).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "core/geometry/Geometry2D.h"

namespace fan_detail {

inline constexpr double kPi = std::numbers::pi;

// The bins that an arc of directions [lo, lo + width] touches: `count` of them from `first` on,
// round the turn; every bin when count is 2^bits.
struct BinRun {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

inline BinRun BinsOfArc(double lo, double width, unsigned bits) {
  const std::uint32_t all = 1u << bits;
  const double perRadian = static_cast<double>(all) / (2.0 * kPi);
  const double a = std::floor((lo + kPi) * perRadian), b = std::floor((lo + width + kPi) * perRadian);
  if (!(b - a + 1.0 < static_cast<double>(all))) return {0, all};
  return {static_cast<std::uint32_t>(static_cast<long long>(a) & (all - 1)), static_cast<std::uint32_t>(b - a + 1.0)};
}

inline double DirectionFrom(const Point2& c, const Point2& p) { return std::atan2(p.y - c.y, p.x - c.x); }

inline double DistanceFrom(const Point2& c, const Point2& p) { return std::hypot(p.x - c.x, p.y - c.y); }

inline bool Finite(const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The arc from the direction da to db the short way round (a segment that keeps away from the
// centre turns less than half a turn).
inline void ArcBetween(double da, double db, double& lo, double& width) {
  const double turn = std::remainder(db - da, 2.0 * kPi);
  lo = turn >= 0.0 ? da : db;
  width = std::fabs(turn);
}

// The arc of the directions of the corners more than `near` from c, relative to the first of
// them; `dev` the farthest of the others from c, `reach` the farthest of all, `nearest` the
// nearest of those counted. False when a corner is not finite, none is counted or they cover
// `maxTurn` or more.
inline bool CornersArc(const Point2& c, const Point2* pts, std::size_t n, double near, double maxTurn, double& lo,
                       double& width, double& dev, double& reach, double& nearest) {
  double ref = 0.0, low = 0.0, high = 0.0;
  bool any = false;
  dev = reach = 0.0;
  nearest = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < n; ++i) {
    if (!Finite(pts[i])) return false;
    const double d = DistanceFrom(c, pts[i]);
    reach = std::max(reach, d);
    if (d <= near) {
      dev = std::max(dev, d);
      continue;
    }
    nearest = std::min(nearest, d);
    const double a = DirectionFrom(c, pts[i]);
    if (!any) {
      ref = a;
      any = true;
      continue;
    }
    const double turn = std::remainder(a - ref, 2.0 * kPi);
    low = std::min(low, turn);
    high = std::max(high, turn);
  }
  if (!any || !(high - low < maxTurn)) return false;
  lo = ref + low;
  width = high - low;
  return true;
}

}  // namespace fan_detail

template <class Face, class Side>
class FanIndex {
 public:
  // A spoke covers less than this turn seen from its centre.
  static constexpr double kMaxSpokeTurn = 0.9 * fan_detail::kPi;

  // A fan round `centre` whose first spoke reaches `reach` from it: the centre corners of its
  // spokes lie within a part in 1e8 of that (faces moved by joins differ by rounding only), and
  // directions count from a thousandth of it on.
  FanIndex(const Point2& centre, double reach) : centre_(centre), tol_(1e-8 * reach), rho_(1e-3 * reach) { Rebin(); }

  const Point2& centre() const { return centre_; }
  double tol() const { return tol_; }
  std::size_t spokeCount() const { return spokes_.size(); }
  // The box of every spoke's corners and sample.
  double x0() const { return x0_; }
  double y0() const { return y0_; }
  double x1() const { return x1_; }
  double y1() const { return y1_; }

  // The farthest of the corners from `centre`.
  static double Reach(const Point2& centre, const Point2* corners, std::size_t n) {
    double r = 0.0;
    for (std::size_t i = 0; i < n; ++i) r = std::max(r, fan_detail::DistanceFrom(centre, corners[i]));
    return r;
  }

  // Adds the face with these corners and this sample point (a point inside it) as a spoke, and
  // tells whether it could: its corners away from the centre must lie far enough from it to
  // give their directions and within less than kMaxSpokeTurn, and its sample at least rho away.
  bool AddSpoke(const Face& face, const Point2* corners, std::size_t n, const Point2& sample) {
    using namespace fan_detail;
    double lo = 0.0, width = 0.0, dev = 0.0, reach = 0.0, nearest = 0.0;
    if (!Finite(sample) || !(DistanceFrom(centre_, sample) >= rho_)) return false;
    if (!CornersArc(centre_, corners, n, tol_, kMaxSpokeTurn, lo, width, dev, reach, nearest)) return false;
    if (!(nearest >= 0.1 * rho_)) return false;
    dev_ = std::max(dev_, dev);
    reach_ = std::max(reach_, reach);
    scale_ = std::fabs(centre_.x) + std::fabs(centre_.y) + reach_;
    // Directions are read to a part in 1e15 of the numbers' size over the distance.
    const double slack = 1e-9 + 1e-12 * scale_ / nearest;
    for (std::size_t i = 0; i < n; ++i) Grow(corners[i]);
    Grow(sample);
    spokes_.push_back({face, lo - slack, width + 2.0 * slack, DirectionFrom(centre_, sample)});
    if (spokes_.size() > (2u << bits_) && bits_ < kMaxBits) {
      Rebin();
    } else {
      BinSpoke(static_cast<std::uint32_t>(spokes_.size() - 1));
    }
    return true;
  }

  // Adds the side s-t of a spoke and tells whether it could: one that passes near the centre
  // (or is not finite) is left to the caller.
  bool AddSide(const Side& side, const Point2& s, const Point2& t) {
    using namespace fan_detail;
    if (!Finite(s) || !Finite(t) ||
        !(DistancePointToSegment(s.x, s.y, t.x, t.y, centre_.x, centre_.y, nullptr) >= 1.01 * rho_))
      return false;
    double lo = 0.0, width = 0.0;
    ArcBetween(DirectionFrom(centre_, s), DirectionFrom(centre_, t), lo, width);
    const double slack = 1e-9 + 1e-12 * (scale_ + DistanceFrom(centre_, s) + DistanceFrom(centre_, t)) / rho_;
    sides_.push_back({side, lo - slack, width + 2.0 * slack});
    BinSide(sides_.back());
    return true;
  }

  // Calls test(face) on every spoke that may hold point p (and on some that may not) until it
  // returns true; tells whether it did.
  template <class Test>
  bool AnySpokeAt(const Point2& p, Test&& test) {
    using namespace fan_detail;
    auto every = [&] {
      for (Spoke& s : spokes_)
        if (test(s.face)) return true;
      return false;
    };
    if (!Finite(p)) return every();
    const double d = DistanceFrom(centre_, p);
    if (!(d >= rho_)) return every();
    // A spoke holding p (within rounding) lies within `dev` of the sector of its arc: p's
    // direction lies in the arc widened by the turn those distances make at d.
    const double off = (dev_ + 1e-9 * (scale_ + d)) / d;
    if (!(off <= 0.25)) return every();
    const double widen = 2.0 * off + 1e-9;
    const BinRun run = BinsOfArc(DirectionFrom(centre_, p) - widen, 2.0 * widen, bits_);
    if (run.count >= (1u << bits_)) return every();
    for (std::uint32_t k : wideFaces_)
      if (test(spokes_[k].face)) return true;
    NewQuery();
    for (std::uint32_t i = 0; i < run.count; ++i)
      for (std::uint32_t k : faceBins_[(run.first + i) & Mask()])
        if (FirstLook(k) && test(spokes_[k].face)) return true;
    return false;
  }

  // Calls test(face) on every spoke whose sample may lie in one of the polygons `each` hands
  // out (and on some others) until it returns true; tells whether it did. `each(visit)` calls
  // visit(corners, n) for each polygon until visit returns true; `polygons` says how many it
  // has: against a few spokes or about as many as there are polygons, every spoke is handed out.
  template <class Each, class Test>
  bool AnySampleIn(Each&& each, std::size_t polygons, Test&& test) {
    using namespace fan_detail;
    auto every = [&] {
      for (Spoke& s : spokes_)
        if (test(s.face)) return true;
      return false;
    };
    if (spokes_.size() <= 2 * polygons + 16) return every();
    NewQuery();
    // The samples lie at least rho from the centre. A polygon holds one only when its direction
    // lies in the polygon's arc, widened as for a spoke: its corners within an eighth of rho of
    // the centre count as its centre corners, and one with only such corners holds none.
    const double near = rho_ / 8.0;
    bool everyOne = false, hit = false;
    each([&](const Point2* pts, std::size_t n) {
      double lo = 0.0, width = 0.0, dev = 0.0, reach = 0.0, nearest = 0.0;
      if (!CornersArc(centre_, pts, n, near, kMaxSpokeTurn, lo, width, dev, reach, nearest)) {
        bool anyAway = false, finite = true;
        for (std::size_t i = 0; i < n; ++i) {
          finite = finite && Finite(pts[i]);
          anyAway = anyAway || !(DistanceFrom(centre_, pts[i]) <= near);
        }
        if (!finite || anyAway) everyOne = true;
        return everyOne;
      }
      const double size = scale_ + reach;
      const double widen = 2.0 * (dev + 1e-9 * size) / rho_ + 1e-9 + 1e-12 * size / near;
      const BinRun run = BinsOfArc(lo - widen, width + 2.0 * widen, bits_);
      if (run.count >= (1u << bits_)) return everyOne = true;
      for (std::uint32_t i = 0; i < run.count; ++i)
        for (std::uint32_t k : sampleBins_[(run.first + i) & Mask()])
          if (FirstLook(k) && test(spokes_[k].face)) return hit = true;
      return false;
    });
    if (hit) return true;
    return everyOne && every();
  }

  // Calls scan(list) on every list of sides that may hold a side meeting segment p-q (a side is
  // in every list of the bins its arc touches) until it returns true; tells whether it did.
  template <class Scan>
  bool AnySideNear(const Point2& p, const Point2& q, Scan&& scan) {
    using namespace fan_detail;
    auto every = [&] {
      if (scan(wideSides_)) return true;
      for (std::vector<Side>& list : sideBins_)
        if (scan(list)) return true;
      return false;
    };
    if (!Finite(p) || !Finite(q)) return every();
    if (scan(wideSides_)) return true;
    // Every side here keeps rho away from the centre, so it meets p-q only at a point of p-q
    // more than rho / 2 from the centre: the pieces of p-q outside that circle, each turning
    // less than half a turn seen from the centre, are looked up by their arcs.
    const double r = 0.5 * rho_;
    const double dx = q.x - p.x, dy = q.y - p.y, fx = p.x - centre_.x, fy = p.y - centre_.y;
    const double a = dx * dx + dy * dy, b = fx * dx + fy * dy, c = fx * fx + fy * fy - r * r;
    double pieces[2][2];
    int count = 0;
    if (a == 0.0) {
      if (c >= 0.0) {
        pieces[0][0] = pieces[0][1] = 0.0;
        count = 1;
      }
    } else {
      const double disc = b * b - a * c;
      if (!(disc > 0.0)) {
        pieces[0][0] = 0.0;
        pieces[0][1] = 1.0;
        count = 1;
      } else {
        const double root = std::sqrt(disc);
        const double t0 = (-b - root) / a, t1 = (-b + root) / a;
        if (t0 > 0.0) {
          pieces[count][0] = 0.0;
          pieces[count][1] = std::min(t0, 1.0);
          ++count;
        }
        if (t1 < 1.0) {
          pieces[count][0] = std::max(t1, 0.0);
          pieces[count][1] = 1.0;
          ++count;
        }
      }
    }
    const double size = scale_ + DistanceFrom(centre_, p) + DistanceFrom(centre_, q);
    const double widen = 4e-9 * size / rho_ + 1e-9 + 1e-12 * size / r;
    auto at = [&](double t) {
      if (t == 0.0) return p;
      if (t == 1.0) return q;
      return Point2{p.x + t * dx, p.y + t * dy};
    };
    for (int k = 0; k < count; ++k) {
      double lo = 0.0, width = 0.0;
      ArcBetween(DirectionFrom(centre_, at(pieces[k][0])), DirectionFrom(centre_, at(pieces[k][1])), lo, width);
      const BinRun run = BinsOfArc(lo - widen, width + 2.0 * widen, bits_);
      if (run.count >= (1u << bits_)) return every();
      for (std::uint32_t i = 0; i < run.count; ++i)
        if (scan(sideBins_[(run.first + i) & Mask()])) return true;
    }
    return false;
  }

 private:
  struct Spoke {
    Face face;
    double lo, width;  // the arc of the face
    double sampleDirection;
  };
  struct SideArc {
    Side side;
    double lo, width;
  };
  // The arcs are sorted into 2^bits bins over the turn: at least 2^6, at most 2^22, about as
  // many as there are spokes. An arc over more than an eighth of the turn goes to a list that
  // every query reads.
  static constexpr unsigned kMinBits = 6, kMaxBits = 22;

  std::uint32_t Mask() const { return (1u << bits_) - 1; }
  bool Wide(const fan_detail::BinRun& run) const { return run.count > (1u << bits_) / 8; }
  void Grow(const Point2& p) {
    x0_ = std::min(x0_, p.x);
    y0_ = std::min(y0_, p.y);
    x1_ = std::max(x1_, p.x);
    y1_ = std::max(y1_, p.y);
  }
  void NewQuery() {
    if (seen_.size() < spokes_.size()) seen_.resize(spokes_.size(), 0);
    if (++stamp_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0u);
      stamp_ = 1;
    }
  }
  bool FirstLook(std::uint32_t k) {
    if (seen_[k] == stamp_) return false;
    seen_[k] = stamp_;
    return true;
  }
  void BinSpoke(std::uint32_t k) {
    const Spoke& s = spokes_[k];
    const fan_detail::BinRun run = fan_detail::BinsOfArc(s.lo, s.width, bits_);
    if (Wide(run)) {
      wideFaces_.push_back(k);
    } else {
      for (std::uint32_t i = 0; i < run.count; ++i) faceBins_[(run.first + i) & Mask()].push_back(k);
    }
    sampleBins_[fan_detail::BinsOfArc(s.sampleDirection, 0.0, bits_).first].push_back(k);
  }
  void BinSide(const SideArc& s) {
    const fan_detail::BinRun run = fan_detail::BinsOfArc(s.lo, s.width, bits_);
    if (Wide(run)) {
      wideSides_.push_back(s.side);
      return;
    }
    for (std::uint32_t i = 0; i < run.count; ++i) sideBins_[(run.first + i) & Mask()].push_back(s.side);
  }
  // Sorts everything again into about as many bins as there are spokes.
  void Rebin() {
    while (bits_ < kMaxBits && (std::size_t{1} << bits_) < spokes_.size()) ++bits_;
    const std::size_t n = std::size_t{1} << bits_;
    faceBins_.assign(n, {});
    sampleBins_.assign(n, {});
    sideBins_.assign(n, {});
    wideFaces_.clear();
    wideSides_.clear();
    for (std::uint32_t k = 0; k < spokes_.size(); ++k) BinSpoke(k);
    for (const SideArc& s : sides_) BinSide(s);
  }

  Point2 centre_;
  double tol_;          // a spoke's centre corners lie within this of the centre
  double rho_;          // nearer to the centre than this, nothing is found by its direction
  double dev_ = 0.0;    // the farthest any spoke's centre corner lies from the centre
  double reach_ = 0.0;  // the farthest any spoke's corner lies from the centre
  double scale_ = 0.0;  // |centre| + reach: the size of the numbers, which rounding is relative to
  double x0_ = std::numeric_limits<double>::max(), y0_ = std::numeric_limits<double>::max();
  double x1_ = -std::numeric_limits<double>::max(), y1_ = -std::numeric_limits<double>::max();
  std::vector<Spoke> spokes_;
  std::vector<SideArc> sides_;  // every side added, as it was added
  unsigned bits_ = kMinBits;
  std::vector<std::vector<std::uint32_t>> faceBins_, sampleBins_;  // spoke numbers
  std::vector<std::vector<Side>> sideBins_;
  std::vector<std::uint32_t> wideFaces_;
  std::vector<Side> wideSides_;
  // The spokes one query has handed out.
  std::vector<unsigned> seen_;
  unsigned stamp_ = 0;
};

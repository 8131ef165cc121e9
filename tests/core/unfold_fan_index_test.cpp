// The index of the faces round one point: whatever a query is, it must hand out every spoke that
// holds the point, every spoke whose sample lies in the polygon and every side that meets the
// segment, as the exact tests decide it, centres a little apart included, and only a few others
// when the point lies away from the centre.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "core/geometry/PolygonLocator.h"
#include "core/unfold/FanIndex.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Thin triangles round a centre far from the origin, their apexes apart by up to 4e-7 (within
// the fan's 1e-6, as rounding leaves the apexes of faces moved by joins), at random directions
// and widths (some overlapping); every other one starts exactly on a border of the index's bins,
// a few are wide and some are quads. The index keeps their far sides; their sides from the
// apex pass through the centre and stay out.
struct Fan {
  static constexpr int kBits = 10;  // 2,000 spokes are sorted into 1,024 bins
  Point2 centre{1234.5, -987.25};
  std::vector<std::vector<Point2>> faces;
  std::vector<Point2> samples;
  std::vector<bool> alignedSample;  // a sample just past a border of the bins
  std::vector<std::pair<Point2, Point2>> sides;
  FanIndex<int, int> index{centre, 100.0};

  explicit Fan(int n) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> turn(-kPi, kPi), width(1e-4, 0.02), radius(20.0, 100.0), jitter(-4e-7, 4e-7);
    std::uniform_int_distribution<int> border(0, (1 << kBits) - 1);
    for (int i = 0; i < n; ++i) {
      // Every other spoke's far corners lie at directions from the centre just past a border.
      const bool aligned = i % 2;
      const double a = aligned ? -kPi + border(random) * (2.0 * kPi / (1 << kBits)) + 2e-9 : turn(random);
      const double w = i % 100 == 0 ? 1.2 : width(random);
      const Point2 apex{centre.x + jitter(random), centre.y + jitter(random)};
      const Point2& from = aligned ? centre : apex;
      auto at = [&](double r, double d) { return Point2{from.x + r * std::cos(d), from.y + r * std::sin(d)}; };
      std::vector<Point2> face{apex, at(radius(random), a), at(radius(random), a + w)};
      if (i % 7 == 0) face.insert(face.begin() + 2, at(radius(random) + 10.0, a + w / 2));
      // The sample: the corners' mean, or for an aligned spoke a point just past the border.
      Point2 sample{0.0, 0.0};
      for (const Point2& p : face) sample = {sample.x + p.x / face.size(), sample.y + p.y / face.size()};
      if (aligned) {
        const double r = 0.6 * std::min(std::hypot(face[1].x - centre.x, face[1].y - centre.y),
                                        std::hypot(face.back().x - centre.x, face.back().y - centre.y));
        sample = {centre.x + r * std::cos(a + 1e-3 * w), centre.y + r * std::sin(a + 1e-3 * w)};
      }
      const int k = static_cast<int>(faces.size());
      if (!index.AddSpoke(k, face.data(), face.size(), sample)) continue;
      faces.push_back(face);
      samples.push_back(sample);
      alignedSample.push_back(aligned && w < 1.0);
      for (std::size_t j = 0; j < face.size(); ++j) {
        const Point2 &s = face[j], &t = face[(j + 1) % face.size()];
        if (index.AddSide(static_cast<int>(sides.size()), s, t)) sides.push_back({s, t});
      }
    }
  }
};

const Fan& TheFan() {
  static const Fan* fan = new Fan(2000);
  return *fan;
}

TEST(FanIndex, KeepsThinFacesAndTheirFarSides) {
  const Fan& fan = TheFan();
  EXPECT_EQ(fan.faces.size(), 2000u);
  // One far side per triangle, two per quad; the sides from the apex stay with the caller.
  EXPECT_EQ(fan.sides.size(), 2000u + (2000u + 6) / 7);
  EXPECT_EQ(fan.index.spokeCount(), 2000u);

  FanIndex<int, int> index({0.0, 0.0}, 100.0);
  const Point2 sample{50.0, 1.0};
  const struct {
    const char* name;
    std::vector<Point2> corners;
  } refused[] = {
      {"more than nine tenths of a half turn", {{0, 0}, {100, 0}, {-100, 1}}},
      {"a corner just off the centre", {{0, 0}, {1e-3, 1e-3}, {100, 0}, {100, 10}}},
      {"a corner not finite", {{0, 0}, {100, 0}, {std::numeric_limits<double>::quiet_NaN(), 5}}},
      {"only centre corners", {{0, 0}, {1e-9, 0}, {0, 1e-9}}},
  };
  for (const auto& c : refused) EXPECT_FALSE(index.AddSpoke(0, c.corners.data(), c.corners.size(), sample)) << c.name;
  const std::vector<Point2> good{{0, 0}, {100, 0}, {100, 2}};
  EXPECT_FALSE(index.AddSpoke(0, good.data(), good.size(), {0.01, 0.0})) << "sample at the centre";
  EXPECT_TRUE(index.AddSpoke(0, good.data(), good.size(), {66.0, 0.6}));
  EXPECT_FALSE(index.AddSide(0, {0, 0}, {100, 0})) << "a side through the centre";
  EXPECT_TRUE(index.AddSide(0, {100, 0}, {100, 2}));
}

TEST(FanIndex, HandsOutEverySpokeHoldingAPoint) {
  Fan& fan = const_cast<Fan&>(TheFan());
  std::mt19937 random(11);
  std::uniform_real_distribution<double> turn(-kPi, kPi), radius(0.0, 110.0), unit(0.0, 1.0);
  std::vector<Point2> points;
  for (int i = 0; i < 1500; ++i) {
    const double a = turn(random), r = radius(random);
    points.push_back({fan.centre.x + r * std::cos(a), fan.centre.y + r * std::sin(a)});
  }
  // Corners, points on sides and points just inside and outside them, and points at and near the
  // centre.
  for (std::size_t k = 0; k < fan.faces.size(); k += 7) {
    const auto& f = fan.faces[k];
    for (std::size_t j = 0; j < f.size(); ++j) {
      const Point2 &s = f[j], &t = f[(j + 1) % f.size()];
      const double u = unit(random);
      const Point2 m{s.x + u * (t.x - s.x), s.y + u * (t.y - s.y)};
      points.push_back(s);
      points.push_back(m);
      points.push_back({std::nextafter(m.x, 1e300), m.y});
      points.push_back({std::nextafter(m.x, -1e300), m.y});
    }
  }
  for (double r : {0.0, 1e-12, 1e-6, 0.05, 0.1, 0.11}) points.push_back({fan.centre.x + r, fan.centre.y - r});
  // Just inside each aligned spoke along its sides, near the centre: seen from the centre, such
  // a point lies off the spoke's directions by up to how far its apex lies from the centre.
  for (std::size_t k = 1; k < fan.faces.size(); k += 2) {
    const auto& f = fan.faces[k];
    const Point2& apex = f[0];
    for (const auto& [rim, other] : {std::pair{f[1], f.back()}, std::pair{f.back(), f[1]}}) {
      const double length = std::hypot(rim.x - apex.x, rim.y - apex.y);
      for (double r : {0.1, 0.2}) {
        const double t = r / length;
        points.push_back({apex.x + t * (rim.x - apex.x) + 1e-6 * t * (other.x - rim.x),
                          apex.y + t * (rim.y - apex.y) + 1e-6 * t * (other.y - rim.y)});
      }
    }
  }
  std::size_t away = 0, handedAway = 0;
  for (const Point2& p : points) {
    std::set<int> handed;
    fan.index.AnySpokeAt(p, [&](int k) {
      handed.insert(k);
      return false;
    });
    for (std::size_t k = 0; k < fan.faces.size(); ++k)
      if (PointInPolygon(fan.faces[k].data(), fan.faces[k].size(), p)) {
        ASSERT_TRUE(handed.count(static_cast<int>(k))) << "spoke " << k << " at " << p.x << ", " << p.y;
      }
    if (std::hypot(p.x - fan.centre.x, p.y - fan.centre.y) > 10.0) {
      ++away;
      handedAway += handed.size();
    }
  }
  // Away from the centre a point reads a few spokes (and the 20 wide ones), not the 2,000.
  ASSERT_GT(away, 0u);
  EXPECT_LT(static_cast<double>(handedAway) / static_cast<double>(away), 60.0);
  // A point that is not finite reads every spoke.
  std::size_t all = 0;
  fan.index.AnySpokeAt({std::numeric_limits<double>::quiet_NaN(), 0.0}, [&](int) {
    ++all;
    return false;
  });
  EXPECT_EQ(all, fan.faces.size());
}

TEST(FanIndex, HandsOutEverySampleInAPolygon) {
  Fan& fan = const_cast<Fan&>(TheFan());
  std::mt19937 random(23);
  std::uniform_real_distribution<double> turn(-kPi, kPi), radius(0.0, 110.0), size(0.01, 40.0);
  const Point2& c = fan.centre;
  std::vector<std::vector<Point2>> polygons;
  for (int i = 0; i < 400; ++i) {
    const double a = turn(random), r = radius(random), s = size(random);
    const Point2 p{c.x + r * std::cos(a), c.y + r * std::sin(a)};
    switch (i % 4) {
      case 0:  // a triangle anywhere
        polygons.push_back({p, {p.x + s, p.y}, {p.x, p.y + s}});
        break;
      case 1: {  // a thin triangle from the centre, as a spoke joining the fan
        const double w = 0.02 * size(random) / 40.0;
        polygons.push_back({c, {c.x + 100 * std::cos(a), c.y + 100 * std::sin(a)},
                            {c.x + 100 * std::cos(a + w), c.y + 100 * std::sin(a + w)}});
        break;
      }
      case 2:  // a wide quad round the centre
        polygons.push_back({{c.x - s, c.y - s}, {c.x + s, c.y - s}, {c.x + s, c.y + s}, {c.x - s, c.y + s}});
        break;
      default:  // a long sliver past the centre
        polygons.push_back({{c.x - 100 * std::cos(a), c.y - 100 * std::sin(a)}, {c.x + 100 * std::cos(a), c.y + 100 * std::sin(a)},
                            {c.x + 100 * std::cos(a) + 0.01, c.y + 100 * std::sin(a)}});
        break;
    }
  }
  // For each sample just past a border of the bins, a thin triangle holding it from a corner
  // nearly rho / 8 off the centre, turned so that seen from the centre its far corners lie on
  // the other side of the border.
  for (std::size_t k = 0; k < fan.samples.size(); ++k) {
    if (!fan.alignedSample[k]) continue;
    const Point2& s = fan.samples[k];
    const double a = std::atan2(s.y - c.y, s.x - c.x);
    const Point2 corner{c.x - 0.012 * std::sin(a), c.y + 0.012 * std::cos(a)};
    const double b = std::atan2(s.y - corner.y, s.x - corner.x);
    const double r = 1.2 * std::hypot(s.x - corner.x, s.y - corner.y);
    polygons.push_back({corner, {corner.x + r * std::cos(b - 1e-7), corner.y + r * std::sin(b - 1e-7)},
                        {corner.x + r * std::cos(b + 1e-7), corner.y + r * std::sin(b + 1e-7)}});
  }
  for (const auto& polygon : polygons) {
    std::set<int> handed;
    fan.index.AnySampleIn(
        [&](auto&& visit) { return visit(polygon.data(), polygon.size()); }, 1, [&](int k) {
          handed.insert(k);
          return false;
        });
    for (std::size_t k = 0; k < fan.samples.size(); ++k)
      if (PointInPolygon(polygon.data(), polygon.size(), fan.samples[k])) {
        ASSERT_TRUE(handed.count(static_cast<int>(k))) << "sample " << k << " in polygon " << (&polygon - polygons.data());
      }
  }
}

TEST(FanIndex, HandsOutEverySideMeetingASegment) {
  Fan& fan = const_cast<Fan&>(TheFan());
  std::mt19937 random(31);
  std::uniform_real_distribution<double> turn(-kPi, kPi), radius(0.0, 110.0), length(0.0, 60.0);
  const Point2& c = fan.centre;
  std::vector<std::pair<Point2, Point2>> segments;
  for (int i = 0; i < 1500; ++i) {
    const double a = turn(random), r = radius(random), b = turn(random), l = length(random);
    const Point2 p{c.x + r * std::cos(a), c.y + r * std::sin(a)};
    switch (i % 5) {
      case 0:  // from the centre out, as a new spoke's side
        segments.push_back({c, {c.x + 100 * std::cos(a), c.y + 100 * std::sin(a)}});
        break;
      case 1:  // through the centre
        segments.push_back({{c.x - r * std::cos(a), c.y - r * std::sin(a)}, p});
        break;
      case 2:  // a point
        segments.push_back({p, p});
        break;
      case 3: {  // along one of the fan's sides
        const auto& side = fan.sides[static_cast<std::size_t>(i) % fan.sides.size()];
        segments.push_back(side);
        break;
      }
      default:
        segments.push_back({p, {p.x + l * std::cos(b), p.y + l * std::sin(b)}});
        break;
    }
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& [p, q] = segments[i];
    std::set<int> handed;
    fan.index.AnySideNear(p, q, [&](std::vector<int>& list) {
      handed.insert(list.begin(), list.end());
      return false;
    });
    for (std::size_t k = 0; k < fan.sides.size(); ++k)
      if (SegmentsCross(p, q, fan.sides[k].first, fan.sides[k].second, true)) {
        ASSERT_TRUE(handed.count(static_cast<int>(k))) << "side " << k << " and segment " << i;
      }
  }
}

}  // namespace

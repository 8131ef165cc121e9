#pragma once
// Outlines of whole coordinates and an outside check that triangles tile them, shared by the
// tests of the outline triangulation and of the loaders that use it.

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tvtest {

using Outline = std::vector<std::array<double, 2>>;

// Twice the signed area, exact for whole coordinates of up to some millions.
inline long long Area2(const std::array<double, 2>& a, const std::array<double, 2>& b, const std::array<double, 2>& c) {
  return static_cast<long long>((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}
inline long long Area2(const Outline& o) {
  long long a = 0;
  for (std::size_t i = 0; i < o.size(); ++i) {
    const auto& p = o[i];
    const auto& q = o[(i + 1) % o.size()];
    a += static_cast<long long>(p[0] * q[1] - q[0] * p[1]);
  }
  return a;
}

// What makes triangles a triangulation of the outline, checked from outside: each triangle turns
// the outline's way and has area, the areas add up to the outline's exactly, each edge between
// two different corners of the outline lies in one triangle running its way, and each other side
// of a triangle is shared with one triangle running the other way. Empty when all holds.
inline std::string TilingFaults(const Outline& o, const std::vector<std::array<std::size_t, 3>>& triangles) {
  const long long area = Area2(o);
  long long sum = 0;
  std::map<std::pair<std::array<double, 2>, std::array<double, 2>>, int> sides;
  for (const auto& t : triangles) {
    for (std::size_t i : t) {
      if (i >= o.size()) return "index out of range";
    }
    const long long a = Area2(o[t[0]], o[t[1]], o[t[2]]);
    if (a == 0 || (a > 0) != (area > 0)) return "a triangle without area or turning the wrong way";
    sum += a;
    for (int k = 0; k < 3; ++k) ++sides[{o[t[static_cast<std::size_t>(k)]], o[t[static_cast<std::size_t>((k + 1) % 3)]]}];
  }
  if (sum != area) return "areas add up to " + std::to_string(sum) + ", the outline's is " + std::to_string(area);
  for (std::size_t i = 0; i < o.size(); ++i) {
    const auto& a = o[i];
    const auto& b = o[(i + 1) % o.size()];
    if (a == b) continue;
    auto it = sides.find({a, b});
    if (it == sides.end() || it->second != 1) return "outline edge " + std::to_string(i) + " not in exactly one triangle";
    sides.erase(it);
  }
  for (const auto& [side, count] : sides) {
    if (count != 1 || !sides.count({side.second, side.first})) return "an inner side not shared by two triangles";
  }
  return "";
}

// A comb of `corners` corners (at least 6, whole coordinates): (corners - 2) / 4 teeth of width
// 1 and height 99 side by side on a base, what is left over as corners on the base.
inline Outline Comb(int corners) {
  Outline o;
  const int teeth = (corners - 2) / 4;
  for (int t = 0; t < teeth; ++t) {
    o.push_back({2.0 * t, 1});
    o.push_back({2.0 * t, 100});
    o.push_back({2.0 * t + 1, 100});
    o.push_back({2.0 * t + 1, 1});
  }
  o.push_back({2.0 * teeth, 0});
  for (int k = (corners - 2) % 4; k > 0; --k) o.push_back({static_cast<double>(k) - 1, 0});
  o.push_back({-1, 0});
  return o;
}

}  // namespace tvtest

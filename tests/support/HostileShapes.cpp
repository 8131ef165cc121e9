#include "support/HostileShapes.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "support/DocBuilder.h"

namespace tvtest {

PMobject* AddConvexPolygon(PMmodel& model, int corners, double radius) {
  std::vector<Point3> v;
  std::vector<std::vector<int>> f(1);
  v.reserve(static_cast<std::size_t>(corners));
  f[0].reserve(static_cast<std::size_t>(corners));
  for (int i = 0; i < corners; ++i) {
    const double a = 2.0 * std::numbers::pi * i / corners;
    v.push_back({radius * std::cos(a), radius * std::sin(a), 0.0});
    f[0].push_back(i);
  }
  return AddMeshObject(model, v, f, L"polygon");
}

PMobject* AddFlatFan(PMmodel& model, int triangles, double sweepDegrees, double radius) {
  const bool closed = sweepDegrees >= 360.0;
  const int rim = closed ? triangles : triangles + 1;
  std::vector<Point3> v{{0.0, 0.0, 0.0}};
  v.reserve(static_cast<std::size_t>(rim) + 1);
  for (int i = 0; i < rim; ++i) {
    const double a = sweepDegrees * std::numbers::pi / 180.0 * i / triangles;
    v.push_back({radius * std::cos(a), radius * std::sin(a), 0.0});
  }
  std::vector<std::vector<int>> f;
  f.reserve(static_cast<std::size_t>(triangles));
  for (int i = 0; i < triangles; ++i) f.push_back({0, 1 + i, 1 + (i + 1) % rim});
  return AddMeshObject(model, v, f, L"fan");
}

PMobject* AddSeparateTriangles(PMmodel& model, int count, double side) {
  const double h = side * std::sqrt(3.0) / 2.0;
  std::vector<Point3> v;
  std::vector<std::vector<int>> f;
  v.reserve(static_cast<std::size_t>(count) * 3);
  f.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double x = (i % 50) * side * 1.5, y = (i / 50) * side * 1.5;
    const int k = static_cast<int>(v.size());
    v.push_back({x, y, 0.0});
    v.push_back({x + side, y, 0.0});
    v.push_back({x + side / 2.0, y + h, 0.0});
    f.push_back({k, k + 1, k + 2});
  }
  return AddMeshObject(model, v, f, L"triangles");
}

}  // namespace tvtest

/*
 * Builds the stress meshes as plain vertex and face-index lists and hands each pair to
 * AddMeshObject, which adds one named object to the model. StripFace lays out the corners of the
 * strip used by AddLongThinFace and AddStripWithTeeth, so the teeth can rely on its numbering.
 * CShapeOutline is public on its own, and AddCShapedFace turns its outline into one face.
 */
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
    // Equal steps of a full turn with the angle growing, so the face runs counter-clockwise: four
    // corners sit at 0, 90, 180 and 270 degrees.
    const double a = 2.0 * std::numbers::pi * i / corners;
    v.push_back({radius * std::cos(a), radius * std::sin(a), 0.0});
    f[0].push_back(i);
  }
  return AddMeshObject(model, v, f, L"polygon");
}

PMobject* AddFlatFan(PMmodel& model, int triangles, double sweepDegrees, double radius) {
  const bool closed = sweepDegrees >= 360.0;
  // A closed disc reuses its first rim corner as the last spoke, so it needs one rim corner fewer.
  // Four triangles over 90 degrees give five rim corners (0, 22.5, 45, 67.5, 90); over 360 they
  // give four.
  const int rim = closed ? triangles : triangles + 1;
  std::vector<Point3> v{{0.0, 0.0, 0.0}};
  v.reserve(static_cast<std::size_t>(rim) + 1);
  for (int i = 0; i < rim; ++i) {
    // The angle is divided by `triangles`, not by `rim`, so the step is sweep / triangles in both
    // cases.
    const double a = sweepDegrees * std::numbers::pi / 180.0 * i / triangles;
    v.push_back({radius * std::cos(a), radius * std::sin(a), 0.0});
  }
  std::vector<std::vector<int>> f;
  f.reserve(static_cast<std::size_t>(triangles));
  // The modulo only wraps in the closed case: the last triangle's second rim corner becomes vertex
  // 1. In the open case i + 1 is at most triangles, which is below rim.
  for (int i = 0; i < triangles; ++i) f.push_back({0, 1 + i, 1 + (i + 1) % rim});
  return AddMeshObject(model, v, f, L"fan");
}

PMobject* AddFaceRoundATriangle(PMmodel& model, int corners, double side) {
  std::vector<std::vector<int>> f(1);
  f[0].reserve(static_cast<std::size_t>(corners));
  // Cycles 0, 1, 2, 0, 1, 2, … so seven corners give 0, 1, 2, 0, 1, 2, 0; `corners` need not be a
  // multiple of 3.
  for (int i = 0; i < corners; ++i) f[0].push_back(i % 3);
  return AddMeshObject(model, {{0.0, 0.0, 0.0}, {side, 0.0, 0.0}, {0.0, side, 0.0}}, f, L"round");
}

namespace {

// The corners and the one face of a strip (see AddLongThinFace): out along y = 0, back along
// y = width. The lower edge's corners are the first corners / 2 vertices.
void StripFace(int corners, double length, double width, std::vector<Point3>& v, std::vector<std::vector<int>>& f) {
  // An odd `corners` loses one, so 7 builds a face of 6.
  const int half = corners / 2;
  // Room for the strip and for the half - 1 tooth vertices that AddStripWithTeeth appends.
  v.reserve(static_cast<std::size_t>(3 * half));
  // Spacing length / (half - 1) needs half of at least 2. With corners 6 and half 3, the lower
  // corners are at x = 0, L/2 and L, and the upper ones come back at L, L/2 and 0.
  for (int i = 0; i < half; ++i) v.push_back({length * i / (half - 1), 0.0, 0.0});
  for (int i = half - 1; i >= 0; --i) v.push_back({length * i / (half - 1), width, 0.0});
  f.emplace_back();
  // Indices in vertex order: out along the bottom, back along the top, which is counter-clockwise
  // for a positive width.
  for (int i = 0; i < 2 * half; ++i) f.back().push_back(i);
}

}  // namespace

PMobject* AddLongThinFace(PMmodel& model, int corners, double length, double width) {
  std::vector<Point3> v;
  std::vector<std::vector<int>> f;
  StripFace(corners, length, width, v, f);
  return AddMeshObject(model, v, f, L"strip");
}

std::vector<Point2> CShapeOutline(int arcCorners, double size, double arm, double turnDegrees) {
  // The hole: a half ellipse from the lower tip's inner corner (size, arm) round to the upper
  // tip's inner corner (size, size - arm), reaching x = arm at its middle.
  const double cy = size / 2.0, ry = size / 2.0 - arm, rx = size - arm;
  std::vector<Point2> pts;
  pts.reserve(static_cast<std::size_t>(arcCorners) + 6);
  for (int i = 1; i <= arcCorners; ++i) {
    // t never reaches 0 or π, so the arc's ends are left to the two tip corners pushed next and no
    // point is repeated.
    const double t = std::numbers::pi * i / (arcCorners + 1);
    pts.push_back({size - rx * std::sin(t), cy - ry * std::cos(t)});
  }
  for (const Point2& p : {Point2{size, size - arm}, Point2{size, size}, Point2{0.0, size}, Point2{0.0, 0.0},
                          Point2{size, 0.0}, Point2{size, arm}})
    pts.push_back(p);
  const double a = turnDegrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
  // Turns every point counter-clockwise about the origin; at 90 degrees, (1, 0) becomes (0, 1).
  for (Point2& p : pts) p = {c * p.x - s * p.y, s * p.x + c * p.y};
  return pts;
}

PMobject* AddCShapedFace(PMmodel& model, int arcCorners, double size, double arm) {
  std::vector<Point3> v;
  std::vector<std::vector<int>> f(1);
  for (const Point2& p : CShapeOutline(arcCorners, size, arm)) {
    // Each outline point gets its own new vertex, listed in outline order.
    f[0].push_back(static_cast<int>(v.size()));
    v.push_back({p.x, p.y, 0.0});
  }
  return AddMeshObject(model, v, f, L"C");
}

PMobject* AddStripWithTeeth(PMmodel& model, int corners, double length, double width) {
  const int half = corners / 2;
  std::vector<Point3> v;
  std::vector<std::vector<int>> f;
  StripFace(corners, length, width, v, f);
  for (int i = 0; i + 1 < half; ++i) {
    // The tooth's third corner sits below the middle of lower segment i, raised width / 2 in z,
    // which tilts it out of the plane.
    v.push_back({length * (i + 0.5) / (half - 1), -width, width / 2});
    // Lists segment i's corners as i + 1 then i, the reverse of the strip's direction, so the
    // tooth and the strip run opposite ways along their shared edge.
    f.push_back({i + 1, i, static_cast<int>(v.size()) - 1});
  }
  return AddMeshObject(model, v, f, L"teeth");
}

PMobject* AddRoundFaceWithFan(PMmodel& model, int corners, int triangles) {
  std::vector<Point3> v{{0.0, 0.0, 0.0}, {100.0, 0.0, 0.0}, {0.0, 100.0, 0.0}};
  std::vector<std::vector<int>> f(1);
  for (int i = 0; i < corners; ++i) f[0].push_back(i % 3);
  // Rim corners on y = -1 below the side; the first triangle is hinged on the side, the rest
  // fan out from its far corner.
  for (int i = 0; i <= triangles; ++i) v.push_back({100.0 * i / triangles, -1.0, 0.0});
  // Runs 1 to 0, against the round face's 0 to 1, with vertex 3 at (0, -1).
  f.push_back({1, 0, 3});
  // Every fan triangle has vertex 1, (100, 0), as its third corner.
  for (int i = 0; i < triangles; ++i) f.push_back({3 + i, 3 + i + 1, 1});
  return AddMeshObject(model, v, f, L"round and fan");
}

PMobject* AddSeparateTriangles(PMmodel& model, int count, double side) {
  const double h = side * std::sqrt(3.0) / 2.0;
  std::vector<Point3> v;
  std::vector<std::vector<int>> f;
  v.reserve(static_cast<std::size_t>(count) * 3);
  f.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Index i goes to column i % 50 and row i / 50 with a pitch of 1.5 sides, leaving half a side
    // between triangles; i = 53 lands at x = 4.5 side and y = 1.5 side.
    const double x = (i % 50) * side * 1.5, y = (i / 50) * side * 1.5;
    const int k = static_cast<int>(v.size());
    v.push_back({x, y, 0.0});
    v.push_back({x + side, y, 0.0});
    v.push_back({x + side / 2.0, y + h, 0.0});
    // Each triangle uses only its own three new vertices, so no two triangles share an edge or a
    // vertex.
    f.push_back({k, k + 1, k + 2});
  }
  return AddMeshObject(model, v, f, L"triangles");
}

PMobject* AddShallowCone(PMmodel& model, int triangles, double radius, double height, double centreX) {
  std::vector<Point3> v{{centreX, 0.0, height}};
  v.reserve(static_cast<std::size_t>(triangles) + 1);
  for (int i = 0; i < triangles; ++i) {
    const double a = 2.0 * std::numbers::pi * i / triangles;
    v.push_back({centreX + radius * std::cos(a), radius * std::sin(a), 0.0});
  }
  std::vector<std::vector<int>> f;
  f.reserve(static_cast<std::size_t>(triangles));
  // Same winding as AddFlatFan's closed disc, but the apex is raised and the rim corners are not
  // repeated.
  for (int i = 0; i < triangles; ++i) f.push_back({0, 1 + i, 1 + (i + 1) % triangles});
  return AddMeshObject(model, v, f, L"cone");
}

}  // namespace tvtest

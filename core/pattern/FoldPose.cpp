/*
 * Poses faces for the fold animation. Each part's root face travels from its model place towards
 * its pattern place, and every other face takes its parent's pose times a rotation about their
 * shared fold edge. PoseFoldAnimation splits the position into a travel factor for the root and a
 * fold factor for the rest, then walks each part depth-first from its root across pattern
 * partners. Faces share a visited flag and a pose, so each face is posed once per call by the
 * first path that reaches it.
 */
#include "core/pattern/FoldPose.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/PMdoc.h"
#include "core/geometry/Matrix4.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKsheet.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

Matrix4 Identity() {
  Matrix4 m;
  m.SetIdentity();
  return m;
}

Matrix4 Translation(const Point3& v) {
  Matrix4 m = Identity();
  // Elements 3, 7 and 11 hold the translation that a column vector picks up.
  m.m[3] = v.x;
  m.m[7] = v.y;
  m.m[11] = v.z;
  return m;
}

// A right-handed rotation; the identity for a zero axis or angle.
Matrix4 Rotation(const Point3& axis, double angle) {
  Matrix4 m = Identity();
  if (angle != 0.0 && Length(axis) > 0.0 && std::isfinite(angle)) m.SetRotationKeepScale(axis.x, axis.y, axis.z, angle);
  return m;
}

// Factors are multiplied in the order listed, so the last one acts first on a column vector.
Matrix4 Product(std::initializer_list<Matrix4> factors) {
  Matrix4 r = Identity();
  for (const Matrix4& f : factors) r.Multiply(r, f);
  return r;
}

Point3 PositionOf(const PMhalfedge* h) { return Point3(h->vertex->x, h->vertex->y, h->vertex->z); }

// The same rotation about the edge at `corner`'s vertex, for the child across that corner.
Matrix4 ChildPose(const Matrix4& parentPose, const PMhalfedge* corner, double factor) {
  const PMedge* e = corner->edge;
  const double a = e ? e->angle : 180.0;
  // Signed degrees the fold leaves flat: a valley at 90 gives -90 and a mountain at 90 gives +90.
  // A corner without an edge gives 0, so no turn.
  const double deviation = (!e || e->mountain) ? 180.0 - a : a - 180.0;
  const Point3 p = PositionOf(corner);
  Point3 u = PositionOf(corner->next) - p;
  const double len = Length(u);
  Matrix4 pose;
  // A corner whose two vertices coincide gives no axis, so the child moves with its parent.
  if (!(len > 0.0)) {
    pose.CopyFrom(parentPose);
    return pose;
  }
  u = u * (1.0 / len);
  // This turns about the line through p along u. At factor 1, a valley at 90 degrees turns by
  // +pi/2.
  const Matrix4 local = Product({Translation(p), Rotation(u, -(deviation * factor / 180.0) * kPi), Translation(p * -1.0)});
  pose.Multiply(parentPose, local);
  return pose;
}

// The corner of `face` whose partner lies in an unvisited face of the same part, from `start`.
bool NextUnvisitedNeighbour(const PMface* face, std::size_t& index, PMhalfedge*& corner) {
  for (; index < face->corners.size(); ++index) {
    PMhalfedge* h = face->corners[index];
    const PMhalfedge* p = h->partner;
    // Cut edges, posed faces and corners without a next corner (which ChildPose needs) are
    // skipped. The index is left past the corner found, so the next call resumes there.
    if (p && p->face && !p->face->visited && p->face->part == face->part && h->next) {
      corner = h;
      ++index;
      return true;
    }
  }
  return false;
}
}  // namespace

PMface* FindRootFace(const TKpart* part) {
  if (!part) return nullptr;
  const double cx = part->width / 2.0, cy = part->height / 2.0;
  PMface* best = nullptr;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (PMface* f : part->faces) {
    if (!f || f->corners.empty()) continue;
    double mx = 0.0, my = 0.0;
    for (const PMhalfedge* h : f->corners) {
      mx += h->pos2d.x;
      my += h->pos2d.y;
    }
    const double n = static_cast<double>(f->corners.size());
    const double d = std::hypot(mx / n - cx, my / n - cy);
    // Strict less keeps the first face on equal distances.
    if (!best || d < bestDistance) {
      best = f;
      bestDistance = d;
    }
  }
  return best;
}

void PoseRootFace(PMface* face, double t) {
  if (!face) return;
  // The pose is reset first, so every early return leaves the face unmoved.
  face->pose.SetIdentity();
  if (face->corners.size() < 2 || !face->part || !face->object || !face->object->model) return;
  const TKpart* part = face->part;
  const TKsheet* sheet = part->sheet ? part->sheet : (g_pmdoc ? g_pmdoc->sheet : nullptr);
  if (!sheet) return;
  const PMmodel& model = *face->object->model;
  const PMhalfedge* h0 = face->corners[0];
  const PMhalfedge* h1 = h0->next;
  if (!h1) return;

  const Point3 p0 = PositionOf(h0), p1 = PositionOf(h1);
  const double s0x = h0->pos2d.x + part->x, s0y = h0->pos2d.y + part->y;
  const double s1x = h1->pos2d.x + part->x, s1y = h1->pos2d.y + part->y;
  const double sheetLength = std::hypot(s1x - s0x, s1y - s0y);
  // Model units per sheet unit come from the first edge: a 10-unit edge drawn 50 long gives k =
  // 0.2.
  double k = Distance(p1, p0) / sheetLength;
  // A first edge of no length on the sheet gives no ratio; the sheet's own scale stands in.
  if (!std::isfinite(k) || !(k > 0.0)) k = sheet->scale > 0.0 ? 1.0 / sheet->scale : 1.0;
  const double cx = sheet->x < 0.0 ? (sheet->x + sheet->width) / 2.0 : sheet->width / 2.0;
  const double cy = sheet->y < 0.0 ? (sheet->y + sheet->height) / 2.0 : sheet->height / 2.0;
  const Point3& c = model.center;
  // Maps a sheet point to model space: its offset from the sheet middle, scaled by k with y
  // flipped, at the model centre's z.
  auto place = [&](double sx, double sy) { return Point3((sx - cx) * k + c.x, (cy - sy) * k + c.y, c.z); };
  const Point3 q0 = place(s0x, s0y), q1 = place(s1x, s1y);

  const Point3 translation = (q0 - p0) * t;

  const Point3& n = face->normal;
  const double toUp = Distance(n, Point3(0, 0, 1));
  Point3 axis(0, 1, 0);
  double fullTilt = 0.0;
  // A normal near +z needs no tilt. A nearly opposite one takes a half turn about y, where the
  // cross product would vanish.
  if (toUp < 1e-4) {
    fullTilt = 0.0;
  } else if (toUp > 1.9999) {
    fullTilt = -kPi;
  } else {
    // This is n x (0,0,1); a right-handed turn about it by the angle between n and +z brings n
    // onto +z.
    axis = Point3(n.y, -n.x, 0.0);
    fullTilt = std::fabs(std::atan2(Length(axis), n.z));
  }
  const Matrix4 tilt = Rotation(axis, t * fullTilt);

  Point3 edge;
  Rotation(axis, fullTilt).TransformPoint(p1 - p0, edge);
  double turn = 0.0;
  const double cl = std::hypot(edge.x, edge.y);
  const Point3 g = q1 - q0;
  const double gl = std::hypot(g.x, g.y);
  if (cl > 0.0 && gl > 0.0) {
    const double cxu = edge.x / cl, cyu = edge.y / cl;
    const double gxu = g.x / gl, gyu = g.y / gl;
    const double apart = std::hypot(cxu - gxu, cyu - gyu);
    // The turn is the signed angle from the tilted edge to the sheet edge, scaled by t. Nearly
    // opposite directions take -pi times t.
    if (apart < 1e-4) {
      turn = 0.0;
    } else if (apart > 1.9999) {
      turn = -kPi * t;
    } else {
      const double crossZ = cxu * gyu - cyu * gxu;
      turn = t * std::fabs(std::atan2(std::fabs(crossZ), cxu * gxu + cyu * gyu));
      if (crossZ < 0.0) turn = -turn;
    }
  }
  const Matrix4 inPlane = Rotation(n, turn);

  // Read right to left: move p0 to the origin, turn about the normal, tilt, move back, travel.
  face->pose = Product({Translation(translation), Translation(p0), tilt, inPlane, Translation(p0 * -1.0)});
}

void FoldChildFaces(PMface* parent, PMface* child, PMhalfedge* corner, double factor) {
  if (!parent || !child || !corner || child->visited) return;
  child->visited = true;
  child->pose = ChildPose(parent->pose, corner, factor);
  // The recursion of the fold tree as an explicit stack: a part may hold thousands of faces.
  struct Frame {
    PMface* face;
    std::size_t next;
  };
  // Each frame keeps its face's next corner index, so it resumes after a child is done.
  std::vector<Frame> stack{{child, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    PMhalfedge* h = nullptr;
    if (!NextUnvisitedNeighbour(top.face, top.next, h)) {
      stack.pop_back();
      continue;
    }
    PMface* next = h->partner->face;
    next->visited = true;
    next->pose = ChildPose(top.face->pose, h, factor);
    stack.push_back({next, 0});
  }
}

void PoseFoldAnimation(double position, PMdoc* doc) {
  PMdoc* d = doc ? doc : g_pmdoc;
  if (!d || !d->model || !d->sheet) return;
  const double x = std::clamp(std::isfinite(position) ? position : 0.0, 0.0, 1.0);
  const double a = 1.0 - x;
  // With a = 1 - position, the root travels while a < 0.5 with folds closed; after that, the folds
  // open. Position 0.25 gives t = 1 and f = 0.5.
  const double t = a < 0.5 ? 2.0 * a : 1.0;
  const double f = a < 0.5 ? 0.0 : 2.0 * (a - 0.5);
  for (TKpart* part : d->sheet->parts) {
    for (PMface* face : part->faces) {
      face->visited = false;
      // Faces the walk cannot reach keep the identity, their model place.
      face->pose.SetIdentity();
    }
    PMface* root = FindRootFace(part);
    if (!root) continue;
    root->visited = true;
    PoseRootFace(root, t);
    std::size_t index = 0;
    PMhalfedge* h = nullptr;
    while (NextUnvisitedNeighbour(root, index, h)) FoldChildFaces(root, h->partner->face, h, f);
  }
}

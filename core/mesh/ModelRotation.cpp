/*
 * Turns every vertex of every object of a model about a centre, either by a row-major 3 x 3 matrix
 * about a given point or by a cosine-sine pair about one axis through the model's stored centre.
 * Both then recompute every face's normal through the shared helper, because normals follow vertex
 * positions; the box, edges and centroids keep their old values.
 */
#include "core/mesh/ModelRotation.h"

#include "core/geometry/Point3.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"

namespace {
void RecomputeNormals(PMmodel& model) {
  for (PMobject* o : model.objects)
    for (PMface* f : o->faces) f->ComputeNormal();
}
}  // namespace

void RotateModelVertices(PMmodel* model, const double m[9], const Point3& c) {
  if (!model || !m) return;
  for (PMobject* o : model->objects)
    for (PMvertex* v : o->vertices) {
      const double dx = v->x - c.x, dy = v->y - c.y, dz = v->z - c.z;
      v->x = m[0] * dx + m[1] * dy + m[2] * dz + c.x;
      v->y = m[3] * dx + m[4] * dy + m[5] * dz + c.y;
      v->z = m[6] * dx + m[7] * dy + m[8] * dz + c.z;
    }
  RecomputeNormals(*model);
}

// Axis codes outside 1 to 3 return before any vertex moves, so the normals are not recomputed
// either.
void RotateModelAboutAxis(PMmodel* model, int axis, double cs, double sn) {
  if (!model || axis < 1 || axis > 3) return;
  const Point3 c = model->center;
  for (PMobject* o : model->objects)
    for (PMvertex* v : o->vertices) {
      const double dx = v->x - c.x, dy = v->y - c.y, dz = v->z - c.z;
      double x = dx, y = dy, z = dz;
      switch (axis) {
        // Axis 1 turns y towards z: with cs = 0 and sn = 1, an offset (0, 1, 0) becomes (0, 0, 1).
        case 1:
          y = cs * dy - sn * dz;
          z = sn * dy + cs * dz;
          break;
        case 2:
          x = cs * dx + sn * dz;
          z = cs * dz - sn * dx;
          break;
        case 3:
          x = cs * dx - sn * dy;
          y = cs * dy + sn * dx;
          break;
      }
      v->x = c.x + x;
      v->y = c.y + y;
      v->z = c.z + z;
    }
  RecomputeNormals(*model);
}

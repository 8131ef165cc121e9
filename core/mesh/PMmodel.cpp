/*
 * Owns a model's objects and materials and keeps the model-wide derived data: bounding box,
 * centre, size and up axis, every edge's geometry, flap angles and per-corner shading. Copying a
 * model copies its objects through one shared CornerMap and then relinks mirror partners through
 * each source edge's clone. Edge geometry reads face normals, and shading reads edge angles and
 * the box, so those must be current before ComputeCornerShades runs.
 */
#include "core/mesh/PMmodel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

#include "core/mesh/CornerMap.h"
#include "core/mesh/DeletePointerVector.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/Flaps.h"

PMmodel::PMmodel(PMdoc* owner) : doc(owner) {
  orientation.SetIdentity();
  greyMaterial.SetColors(0.6f, 0.6f, 0.6f, 1.0f, 0.6f, 0.6f, 0.6f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                         0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
}

PMmodel::PMmodel(PMmodel* source) {
  try {
    // A throwing copy runs no destructor, so the objects already appended are deleted before
    // rethrowing.
    AppendObjectCopies(this, source->objects);
  } catch (...) {
    DeletePointerVector(objects);
    throw;
  }
  orientation = source->orientation;
  facesFlipped = source->facesFlipped;
  uFlipped = source->uFlipped;
  vFlipped = source->vFlipped;
  highlightedMaterial = source->highlightedMaterial;
}

PMmodel::~PMmodel() {
  DeletePointerVector(objects);
  DeletePointerVector(materials);
}

// Runs only after every object is copied, because a partner edge may belong to a later object
// whose edges get their clone only when that object is copied.
void RelinkCopiedMirrorEdges(const std::vector<PMobject*>& sourceObjects) {
  for (const PMobject* o : sourceObjects)
    for (const PMedge* e : o->edges)
      if (e->linked && e->clone) e->clone->linked = e->linked->clone;
}

void AppendObjectCopies(PMmodel* owner, const std::vector<PMobject*>& sources) {
  CornerMap copies;
  owner->objects.reserve(owner->objects.size() + sources.size());
  // One CornerMap serves every object of the call.
  for (PMobject* o : sources) owner->objects.push_back(new PMobject(owner, o, &copies));
  RelinkCopiedMirrorEdges(sources);
}

void PMmodel::UpdateEdgeGeometry() {
  for (PMobject* o : objects)
    for (PMedge* e : o->edges) e->UpdateGeometry();
}

void PMmodel::ClearEdgeMarks() {
  for (PMobject* o : objects)
    for (PMedge* e : o->edges) {
      e->designation = 0;
      e->subdivMark = false;
    }
}

void PMmodel::UpdateBoundingBox() {
  // Starting from DBL_MAX and -DBL_MAX lets the first vertex set both corners. With no displayed
  // vertex, ext becomes -DBL_MAX - DBL_MAX, which overflows to negative infinity, so size is not
  // finite; ComputeCornerShades tests for that case.
  bbMin = Point3(DBL_MAX, DBL_MAX, DBL_MAX);
  bbMax = Point3(-DBL_MAX, -DBL_MAX, -DBL_MAX);
  for (const PMobject* o : objects) {
    if (!o->IsDisplayed()) continue;
    for (const PMvertex* v : o->vertices) {
      bbMin.x = std::min(bbMin.x, v->x);
      bbMin.y = std::min(bbMin.y, v->y);
      bbMin.z = std::min(bbMin.z, v->z);
      bbMax.x = std::max(bbMax.x, v->x);
      bbMax.y = std::max(bbMax.y, v->y);
      bbMax.z = std::max(bbMax.z, v->z);
    }
  }
  const Point3 ext = bbMax - bbMin;
  size = std::max(ext.x, std::max(ext.y, ext.z));
  // y is up unless its extent is below 1% of the x or z extent; extents (100, 0.5, 80) fail the
  // test, and since 100 >= 80, upAxis becomes 0.
  if (ext.y >= 0.01 * ext.x && ext.y >= 0.01 * ext.z)
    upAxis = 1;
  else
    upAxis = ext.x >= ext.z ? 0 : 2;
  center = (bbMin + bbMax) * 0.5;
}

int PMmodel::CountFaces(bool visibleOnly) const {
  int count = 0;
  for (const PMobject* o : objects)
    if (!visibleOnly || o->IsDisplayed()) count += static_cast<int>(o->faces.size());
  return count;
}

PMmaterial* PMmodel::FindMaterialByName(const std::wstring& materialName) const {
  for (PMmaterial* m : materials)
    if (m->name == materialName) return m;
  return nullptr;
}

void PMmodel::UpdateFlapAngles() { SetFlapAnglesToLimits(*this); }

void PMmodel::ComputeCornerShades() {
  // Without a displayed object the box is not meaningful; the distance term is then left out.
  const bool useDistance = std::isfinite(size) && size > 0.0;
  // The light sits half the model size beyond the centre on each axis.
  const Point3 light = center + Point3(size / 2, size / 2, size / 2);
  // The fold term depends on the vertex alone; a vertex with many corners (thousands of faces
  // on one point) has it worked out once instead of once for each of its corners.
  constexpr std::size_t kRememberFrom = 32;
  auto foldTerm = [](const PMvertex* v) {
    const size_t k = v->corners.size();
    if (k == 0) return 0.5;  // a vertex without corners shades as flat
    double sum = 0.0;
    for (const PMhalfedge* other : v->corners) {
      const PMedge* e = other->edge;
      if (!e) continue;
      sum += e->mountain ? (180.0 - e->angle) : -(180.0 - e->angle);
    }
    // Every corner counts in k, even one whose edge is not built yet. Four corners on flat edges
    // give (720 + 0) / 4 / 360 = 0.5; one mountain fold of 90 degrees among them gives (720 + 90)
    // / 4 / 360 = 0.5625.
    return (static_cast<double>(k) * 180.0 + sum) / static_cast<double>(k) / 360.0;
  };
  // A corner's shade depends on its own face and vertex alone: a large object's faces are
  // shaded in ranges side by side, each range remembering the terms of its own crowded vertices.
  constexpr std::size_t kLeastFacesPerThread = 40000;
  for (PMobject* o : objects)
    ForEachRange(o->faces.size(), kLeastFacesPerThread, [&](std::size_t begin, std::size_t end) {
      // Each range keeps its own map, so ranges running side by side share no writable state.
      std::unordered_map<const PMvertex*, double> remembered;
      for (std::size_t i = begin; i < end; ++i) {
        PMface* f = o->faces[i];
        const Point3& n = f->normal;
        for (PMhalfedge* c : f->corners) {
          const PMvertex* v = c->vertex;
          double l;
          if (v->corners.size() < kRememberFrom) {
            l = foldTerm(v);
          } else {
            auto [at, added] = remembered.try_emplace(v, 0.0);
            if (added) at->second = foldTerm(v);
            l = at->second;
          }
          double falloff = 1.0;
          if (useDistance) {
            const double m = Distance(Point3(v->x, v->y, v->z), light);
            // Brightness drops by 0.2 for each model size of distance from the light.
            falloff = 1.0 - 0.2 * m / size;
          }
          // A flat vertex (0.5) on a face with normal (0, 1, 0) and no distance term gives 2 x 0.5
          // x 1.1 = 1.1, which the cap brings down to 1; blue is always 95% of the other channels.
          l = falloff * (2.0 * l * (1.0 - 0.1 * (n.x - n.y - n.z)));
          l = std::min(l, 1.0);
          c->shade[0] = static_cast<float>(l);
          c->shade[1] = static_cast<float>(l);
          c->shade[2] = static_cast<float>(0.95 * l);
        }
      }
    });
}

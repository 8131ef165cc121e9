#pragma once
// Small steps the loaders share to grow a model: objects, vertices and faces appended in file
// order. Coordinates that are not finite numbers become 0, so that no NaN or infinity from a
// damaged file reaches the clean-up, the bounding box or the unfolding. Each step charges the
// import budget in progress before it allocates (a loader that knows a whole count ahead
// charges it ahead as well, before the work).

#include <cmath>
#include <initializer_list>
#include <iterator>

#include "core/ImportBudget.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"

inline double FiniteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

inline PMobject* AppendObject(PMmodel* model) {
  ChargeImport(ImportCount::Objects, 1);
  auto* o = new PMobject(model);
  model->objects.push_back(o);
  return o;
}

// A material with the constructor's values, at the end of the model's list.
inline PMmaterial* AppendMaterial(PMmodel* model) {
  ChargeImport(ImportCount::Materials, 1);
  auto* m = new PMmaterial;
  model->materials.push_back(m);
  return m;
}

inline PMvertex* AppendVertex(PMobject* object, double x, double y, double z) {
  ChargeImport(ImportCount::Vertices, 1);
  auto* v = new PMvertex(FiniteOrZero(x), FiniteOrZero(y), FiniteOrZero(z));
  object->vertices.push_back(v);
  return v;
}

// A face on the given vertices in the given order (callers have checked every index).
inline PMface* AppendFace(PMobject* object, std::initializer_list<PMvertex*> corners, int material = -1) {
  ChargeImport(ImportCount::Faces, 1);
  ChargeImport(ImportCount::Corners, corners.size());
  auto* f = new PMface(object);
  f->material = material;
  object->faces.push_back(f);
  f->corners.reserve(corners.size());
  for (PMvertex* v : corners) f->corners.push_back(new PMhalfedge(v, f));
  return f;
}

template <class It>
PMface* AppendFace(PMobject* object, It first, It last, int material = -1) {
  ChargeImport(ImportCount::Faces, 1);
  ChargeImport(ImportCount::Corners, static_cast<std::uint64_t>(std::distance(first, last)));
  auto* f = new PMface(object);
  f->material = material;
  object->faces.push_back(f);
  for (; first != last; ++first) f->corners.push_back(new PMhalfedge(*first, f));
  return f;
}

#pragma once
// Small steps the loaders share to grow a model: objects, vertices and faces appended in file
// order. Coordinates that are not finite numbers become 0, so that no NaN or infinity from a
// damaged file reaches the clean-up, the bounding box or the unfolding. Each step charges the
// import budget in progress before it allocates (a loader that knows a whole count ahead
// charges it ahead as well, before the work). A face whose corners cannot make one is not made
// at all: the clean-up would remove it, and a file of such faces would hold them all first.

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
  ChargeImportObjects(1);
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

// Whether corners on these vertices (or vertex numbers), in this order, can make a face the
// clean-up keeps. The clean-up drops a corner on the vertex of the corner kept before it (and a
// last corner on the first one's vertex), then every face left with fewer than three corners;
// corners only ever stay, so three kept decide. (Corners on different vertices at one place are
// weighed by the clean-up, which knows the model's size.)
template <class It>
bool CornersCanMakeAFace(It first, It last) {
  if (first == last) return false;
  const auto front = *first;
  auto kept = front;
  int count = 1;
  for (It it = first; !(++it == last);) {
    const auto v = *it;
    It next = it;
    if (v == kept || (++next == last && v == front)) continue;
    kept = v;
    if (++count == 3) return true;
  }
  return false;
}

// A face on the given vertices in the given order (callers have checked every index), or null
// when they cannot make one: nothing is made then, and the face is noted as one the clean-up
// removed.
inline PMface* AppendFace(PMobject* object, std::initializer_list<PMvertex*> corners, int material = -1) {
  if (!CornersCanMakeAFace(corners.begin(), corners.end())) {
    NoteImportNotMade(1, 0);
    return nullptr;
  }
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
  if (!CornersCanMakeAFace(first, last)) {
    NoteImportNotMade(1, 0);
    return nullptr;
  }
  ChargeImport(ImportCount::Faces, 1);
  ChargeImport(ImportCount::Corners, static_cast<std::uint64_t>(std::distance(first, last)));
  auto* f = new PMface(object);
  f->material = material;
  object->faces.push_back(f);
  for (; first != last; ++first) f->corners.push_back(new PMhalfedge(*first, f));
  return f;
}

#include "core/PostLoad.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cwchar>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/CMyFilePath.h"
#include "core/ImportBudget.h"
#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/mesh/DeletePointerVector.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKsheet.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"

namespace {
constexpr unsigned kIdsDefaultObjectName = 144;    // "オブジェクト"
constexpr unsigned kIdsDefaultMaterialName = 145;  // "パターン"
constexpr unsigned kIdsCleanUpReport = 170;
constexpr unsigned kIdsManyFaces = 171;
constexpr int kManyFaces = 500;

// Appends "-n" to `name`.
void AppendSuffix(std::wstring& name, int n) {
  wchar_t digits[16];
  int count = 0;
  for (unsigned v = static_cast<unsigned>(n); count == 0 || v != 0; v /= 10) digits[count++] = static_cast<wchar_t>(L'0' + v % 10);
  name += L'-';
  while (count > 0) name += digits[--count];
}

std::wstring Suffixed(std::wstring_view base, int n) {
  std::wstring s(base);
  AppendSuffix(s, n);
  return s;
}

// The message text with its %d fields filled in order.
std::wstring FormatInts(const std::wstring& pattern, std::initializer_list<int> values) {
  std::wstring out;
  auto it = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == L'%' && i + 1 < pattern.size() && pattern[i + 1] == L'd' && it != values.end()) {
      out += std::to_wstring(*it++);
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}
}  // namespace

void MakeNamesUnique(PMdoc& doc) {
  PMmodel* model = doc.model;
  if (!model) return;
  model->UpdateBoundingBox();

  const std::wstring objectBase = LoadResString(kIdsDefaultObjectName);
  // The names given so far, viewed in place: an object's name is final once it is in the set,
  // and a name of many megabytes is neither copied nor hashed more than needed (instances of one
  // part all carry its name).
  std::unordered_set<std::wstring_view> given;
  given.reserve(model->objects.size());
  // Per name, the first suffix not yet tried: names are only ever added, so every smaller one is
  // still taken, and thousands of objects of one name do not count up from 2 each time. Keyed by
  // the view of the name as first given, which stays.
  std::unordered_map<std::wstring_view, int> nextSuffix;
  int unnamed = 1;
  for (PMobject* o : model->objects) {
    if (o->name.empty()) o->name = Suffixed(objectBase, unnamed++);
    const auto [first, fresh] = given.insert(o->name);
    if (fresh) continue;
    // The object's own name becomes the first free form, the suffix written onto it in place:
    // a name a loader copied into many instances has room for it, so no second copy is made.
    int& n = nextSuffix.try_emplace(*first, 2).first->second;
    const std::size_t length = o->name.size();
    for (;; ++n) {
      o->name.resize(length);
      AppendSuffix(o->name, n);
      if (given.insert(o->name).second) break;
    }
    ++n;
  }

  const std::wstring materialBase = LoadResString(kIdsDefaultMaterialName);
  int unnamedMaterials = 1;
  for (PMmaterial* m : model->materials)
    if (m && m->name.empty()) m->name = Suffixed(materialBase, unnamedMaterials++);

  model->ComputeCornerShades();
}

namespace {
// The largest extent over every vertex, for a model whose displayed objects give no box.
double SizeOverAllVertices(const PMmodel& model) {
  Point3 lo(DBL_MAX, DBL_MAX, DBL_MAX), hi(-DBL_MAX, -DBL_MAX, -DBL_MAX);
  bool any = false;
  for (const PMobject* o : model.objects)
    for (const PMvertex* v : o->vertices) {
      lo = Point3(std::min(lo.x, v->x), std::min(lo.y, v->y), std::min(lo.z, v->z));
      hi = Point3(std::max(hi.x, v->x), std::max(hi.y, v->y), std::max(hi.z, v->z));
      any = true;
    }
  if (!any) return 0.0;
  const double s = std::max(hi.x - lo.x, std::max(hi.y - lo.y, hi.z - lo.z));
  return std::isfinite(s) ? s : 0.0;
}

// Drops corners that coincide with the last kept one (and a last corner that coincides with the
// first), in place. With a zero tolerance exactly coincident corners still count as coincident.
void DropCoincidentCorners(PMface* f, double minDistance) {
  std::vector<PMhalfedge*>& corners = f->corners;
  const std::size_t n = corners.size();
  if (n == 0) return;
  auto close = [minDistance](const PMhalfedge* a, const PMhalfedge* b) {
    if (a->vertex == b->vertex) return true;
    if (!a->vertex || !b->vertex) return true;
    const double d = Distance(Point3(a->vertex->x, a->vertex->y, a->vertex->z),
                              Point3(b->vertex->x, b->vertex->y, b->vertex->z));
    return !(d >= minDistance) || !(d > 0.0);
  };
  // Kept corners move down over dropped ones; corners[0] is always kept, so it is still the first
  // when the last corner is tested against it.
  std::size_t kept = 1;
  for (std::size_t i = 1; i < n; ++i) {
    PMhalfedge* c = corners[i];
    const bool drop = close(c, corners[kept - 1]) || (i == n - 1 && close(c, corners[0]));
    if (drop)
      delete c;
    else
      corners[kept++] = c;
  }
  corners.resize(kept);
}

// Fills the corner lists of the vertices with the corners of the faces, in face and corner order,
// each list allocated once at its final length.
void FillCornerLists(const std::vector<PMface*>& faces) {
  // The vertex's index counts its corners meanwhile (a working field, set here before use).
  for (PMface* f : faces)
    for (PMhalfedge* h : f->corners) h->vertex->index = 0;
  for (PMface* f : faces)
    for (PMhalfedge* h : f->corners) ++h->vertex->index;
  for (PMface* f : faces)
    for (PMhalfedge* h : f->corners) {
      PMvertex* v = h->vertex;
      if (v->index > 0) {
        v->corners.reserve(v->corners.size() + static_cast<std::size_t>(v->index));
        v->index = 0;
      }
      v->corners.push_back(h);
    }
}
}  // namespace

void CleanUpModel(PMdoc& doc, bool warnManyFaces) {
  PMmodel* model = doc.model;
  if (!model) return;
  model->UpdateBoundingBox();
  double s = model->size;
  if (!std::isfinite(s) || s < 0.0) s = SizeOverAllVertices(*model);
  const double minDistance = s * 1e-4;
  const double minArea = s * s * 1e-8;

  int removedVertices = 0, removedFaces = 0, removedObjects = 0;
  // What an import in progress made and this step removes is given back to its budget: the
  // faces kept, not those read, bound the rest of the model and pay for its work.
  ImportBudget* budget = CurrentImportBudget();
  std::vector<PMobject*> keptObjects;
  std::vector<PMobject*> emptyObjects;
  for (PMobject* o : model->objects) {
    // Edges or corner lists made earlier would keep pointers to the corners removed below; the
    // object's edges and lists are built again from scratch.
    if (!o->edges.empty()) {
      for (PMface* f : o->faces)
        for (PMhalfedge* h : f->corners) {
          h->edge = nullptr;
          h->twin = nullptr;
        }
      DeletePointerVector(o->edges);
    }
    for (PMvertex* v : o->vertices) v->corners.clear();

    // Faces and vertices that stay move down over removed ones, keeping their order.
    std::size_t keptFaces = 0;
    std::uint64_t cornersRemoved = 0, cornersKept = 0;
    const int facesBefore = removedFaces, verticesBefore = removedVertices;
    for (PMface* f : o->faces) {
      const std::size_t corners = f->corners.size();
      DropCoincidentCorners(f, minDistance);
      cornersRemoved += corners - f->corners.size();
      bool remove = f->corners.size() < 3;
      if (!remove) {
        f->LinkCorners();
        const double area = f->Area();
        remove = !(area >= minArea) || !(area > 0.0);
      }
      if (remove) {
        cornersRemoved += f->corners.size();
        delete f;
        ++removedFaces;
        continue;
      }
      f->ComputeNormal();
      f->ComputeCentroid();
      cornersKept += f->corners.size();
      o->faces[keptFaces++] = f;
    }
    o->faces.resize(keptFaces);
    FillCornerLists(o->faces);

    std::size_t keptVertices = 0;
    for (PMvertex* v : o->vertices) {
      if (v->corners.empty()) {
        delete v;
        ++removedVertices;
      } else {
        o->vertices[keptVertices++] = v;
      }
    }
    o->vertices.resize(keptVertices);
    if (budget) {
      budget->GiveBackRemoved(static_cast<std::uint64_t>(removedFaces - facesBefore), cornersRemoved,
                              static_cast<std::uint64_t>(removedVertices - verticesBefore), 0);
      budget->Charge(ImportCount::Work, cornersKept * kImportCleanUpCornerWork);
    }

    if (o->faces.empty()) {
      emptyObjects.push_back(o);
      continue;
    }
    o->BuildEdges();
    for (PMedge* e : o->edges) e->UpdateGeometry();
    keptObjects.push_back(o);
  }
  for (PMobject* o : emptyObjects) {
    delete o;
    ++removedObjects;
  }
  model->objects.swap(keptObjects);
  if (budget) budget->GiveBackRemoved(0, 0, 0, static_cast<std::uint64_t>(removedObjects));

  // What the loader of an import in progress did not make because this step would remove it
  // counts as removed: the report tells what the file held.
  if (budget) {
    auto add = [](int& n, std::uint64_t more) { n = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n) + more, INT_MAX)); };
    add(removedFaces, budget->facesNotMade());
    add(removedObjects, budget->objectsNotMade());
  }
  if (removedVertices != 0 || removedFaces != 0 || removedObjects != 0) {
    ShowMessage(FormatInts(LoadResString(kIdsCleanUpReport), {removedVertices, removedFaces, removedObjects}),
                MB_ICONINFORMATION);
  }

  const int faceCount = model->CountFaces(false);
  if (warnManyFaces && faceCount > kManyFaces && bDispFirstFaceNumCheckAlartDialog) {
    bool checked = false;
    Ui().MessageBoxWithCheckBox(FormatInts(LoadResString(kIdsManyFaces), {faceCount}), false, checked);
    if (checked) bDispFirstFaceNumCheckAlartDialog = false;
  }
}

namespace {
bool CoordinateInRange(double c) { return std::fabs(c) <= kMaxImportedCoordinate; }  // false for NaN

double TextureCoordinateInRange(double t) {
  if (!std::isfinite(t)) return 0.0;
  if (std::fabs(t) <= kMaxImportedCoordinate) return t;
  return t - std::floor(t);
}
}  // namespace

bool BringImportedNumbersIntoRange(PMdoc& doc) {
  if (!doc.model) return true;
  for (const PMobject* o : doc.model->objects)
    for (const PMface* f : o->faces)
      for (const PMhalfedge* h : f->corners) {
        const PMvertex* v = h->vertex;
        if (v && !(CoordinateInRange(v->x) && CoordinateInRange(v->y) && CoordinateInRange(v->z))) return false;
      }
  for (PMobject* o : doc.model->objects)
    for (PMface* f : o->faces)
      for (PMhalfedge* h : f->corners) {
        h->u = TextureCoordinateInRange(h->u);
        h->v = TextureCoordinateInRange(h->v);
      }
  return true;
}

void NamePartsFromObjects(PMdoc& doc) {
  if (!doc.sheet) return;
  // Only objects of this model count: a part whose source object is missing (or not in the
  // model) keeps its name.
  std::unordered_set<PMobject*> inModel;
  if (doc.model) {
    for (PMobject* o : doc.model->objects) {
      o->index = 0;
      o->severalParts = false;
      inModel.insert(o);
    }
  }
  auto sourceOf = [&inModel](const TKpart* p) -> PMobject* {
    return (p->sourceObject && inModel.count(p->sourceObject)) ? p->sourceObject : nullptr;
  };
  for (TKpart* p : doc.sheet->parts)
    if (PMobject* o = sourceOf(p)) ++o->index;
  for (PMobject* o : inModel) {
    o->severalParts = o->index > 1;
    o->index = 0;
  }
  for (TKpart* p : doc.sheet->parts) {
    PMobject* o = sourceOf(p);
    if (!o) continue;
    p->name = o->severalParts ? Suffixed(o->name, o->index + 1) : o->name;
    ++o->index;
  }
}

namespace {
void RemoveFromGroup(TKelement* e) {
  if (TKgroup* g = e->parent) {
    auto& members = g->children;
    members.erase(std::remove(members.begin(), members.end(), e), members.end());
    e->parent = nullptr;
  }
}
}  // namespace

void GroupSelection(PMdoc& doc) {
  TKsheet* sheet = doc.sheet;
  if (!sheet) return;
  auto* group = new TKgroup();
  sheet->groups.push_back(group);
  // A member of two groups would be moved twice and freed from the wrong one; each element is
  // taken out of the group that held it. Repeated entries of the list are taken once.
  std::unordered_set<TKelement*> taken;
  for (TKelement* e : doc.selection) {
    if (!e || e == group || !taken.insert(e).second) continue;
    RemoveFromGroup(e);
    group->children.push_back(e);
    e->parent = group;
  }
  group->UpdateBounds();
  ClearSelection(doc.selection, true);
  AddToSelection(doc.selection, group, false);
  group->selected = true;
}

void UngroupSelection(PMdoc& doc) {
  TKsheet* sheet = doc.sheet;
  std::vector<TKgroup*> groups;
  std::unordered_set<TKelement*> seen;
  if (sheet) {
    for (TKelement* e : doc.selection)
      if (e && e->type == TKelement::kGroup && seen.insert(e).second) groups.push_back(static_cast<TKgroup*>(e));
  }
  ClearSelection(doc.selection, true);
  for (TKgroup* g : groups) {
    TKgroup* outer = g->parent;
    // The group may have become a member of a group dissolved earlier in this loop; its
    // members take whatever holds the group now.
    for (TKelement* member : g->children) {
      member->parent = outer;
      if (outer) outer->children.push_back(member);
      AddToSelection(doc.selection, member, true);
    }
    g->children.clear();
    RemoveFromGroup(g);
    doc.selection.remove(g);
    auto& list = sheet->groups;
    list.erase(std::remove(list.begin(), list.end(), static_cast<TKgroup*>(g)), list.end());
    delete g;
  }
}

bool IsSourceModelNewer(const PMdoc& doc) {
  const std::wstring& path = doc.importedModelPath;
  if (!CMyFilePath::FileExists(path)) return false;
  if (CStringEqualsText(CMyFilePath::GetExtension(path), ".tvd")) return false;
  return CMyFilePath::GetModifiedTime(path) > doc.sourceModelTime;
}

/*
 * Builds slow reference versions of the model clean-up steps for tests to compare the core
 * against. ReferenceCleanUpModel drops near-coincident corners, degenerate faces, unused vertices
 * and empty objects, then rebuilds edges through ReferenceBuildEdges. ReferenceJoinIsolatedEdges
 * welds open edges that run opposite ways over the same two points, then re-pairs mirror edges
 * through ReferencePairMirrorEdges. DescribeModel prints every record and link of a model with
 * floating values written bit-exactly. FirstDifference reports the first line where two such
 * descriptions disagree.
 */
#include "support/CleanUpReference.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "core/PMdoc.h"
#include "core/material/PMmaterial.h"
#include "core/Settings.h"
#include "core/mesh/DeletePointerVector.h"
#include "core/mesh/EdgeWelding.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"
#include "platform/ConsoleLine.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"

namespace tvtest {

namespace {

Point3 At(const PMvertex* v) { return Point3(v->x, v->y, v->z); }

std::wstring Filled(std::wstring pattern, std::initializer_list<int> values) {
  for (int v : values) {
    const std::size_t at = pattern.find(L"%d");
    if (at == std::wstring::npos) break;
    pattern.replace(at, 2, std::to_wstring(v));
  }
  return pattern;
}

}  // namespace

// Every corner gets an Item, even a degenerate one, so it can still receive a boundary edge in the
// second pass. Example: faces (0,1,2) and (1,0,3) pair 1->0 with the earlier 0->1 into one edge
// with v1 = vertex 1 and v2 = vertex 0, then append five boundary edges in entry order.
void ReferenceBuildEdges(PMobject* object) {
  struct Item {
    PMhalfedge* corner;
    bool consumed;
  };
  // start vertex -> end vertex -> the corners entered with them, in order
  std::map<const PMvertex*, std::multimap<const PMvertex*, Item*>> map;
  std::vector<std::unique_ptr<Item>> entered;
  for (PMface* f : object->faces)
    for (PMhalfedge* corner : f->corners) {
      const PMvertex* u = corner->vertex;
      const PMvertex* v = corner->next->vertex;
      entered.push_back(std::make_unique<Item>(Item{corner, false}));
      // A corner whose ends coincide or are null is never put into the map, so it can never pair
      // and always ends up with a boundary edge.
      if (u == v || !u || !v) continue;
      // The corner is entered before the reverse lookup, but under its own start vertex, so it can
      // never find itself.
      map[u].insert({v, entered.back().get()});
      auto from = map.find(v);
      if (from == map.end()) continue;
      auto other = from->second.find(u);  // the first entered of equal keys
      // Only the one corner returned by find is checked; if it is consumed, this corner stays
      // unpaired even when another reverse corner on the same vertices is still free.
      if (other == from->second.end() || other->second->consumed) continue;
      PMhalfedge* e = other->second->corner;
      corner->twin = e;
      e->twin = corner;
      auto* edge = new PMedge(corner, e, corner->vertex, e->vertex);
      corner->edge = edge;
      e->edge = edge;
      object->edges.push_back(edge);
      other->second->consumed = true;
      // Marks the corner that find returns under u -> v, so that entry is skipped by later lookups
      // and by the boundary pass.
      map[u].find(v)->second->consumed = true;
      if (std::next(other) != from->second.end() && std::next(other)->first == u)
        ConsoleLine("Warning: two or more halfedges are assigned to one halfedge\n");
    }
  // Runs after every pairing, so boundary edges always follow the paired ones in the object's edge
  // list.
  for (const auto& item : entered) {
    if (item->consumed) continue;
    PMhalfedge* c = item->corner;
    auto* edge = new PMedge(c, nullptr, c->vertex, c->next->vertex);
    c->edge = edge;
    object->edges.push_back(edge);
  }
}

void ReferenceCleanUpModel(PMdoc& doc, bool warnManyFaces) {
  PMmodel* model = doc.model;
  if (!model) return;
  model->UpdateBoundingBox();
  double s = model->size;
  // A NaN or negative size falls back to the largest extent over all vertices; a model with no
  // vertices gets 0.
  if (!std::isfinite(s) || s < 0.0) {
    Point3 lo(DBL_MAX, DBL_MAX, DBL_MAX), hi(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    bool any = false;
    for (const PMobject* o : model->objects)
      for (const PMvertex* v : o->vertices) {
        lo = Point3(std::min(lo.x, v->x), std::min(lo.y, v->y), std::min(lo.z, v->z));
        hi = Point3(std::max(hi.x, v->x), std::max(hi.y, v->y), std::max(hi.z, v->z));
        any = true;
      }
    s = any ? std::max(hi.x - lo.x, std::max(hi.y - lo.y, hi.z - lo.z)) : 0.0;
    if (!std::isfinite(s)) s = 0.0;
  }
  // Example: s = 10 gives minDistance 0.001 and minArea 1e-6. With s = 0 both are 0, so only
  // exactly coincident corners and zero-area faces are dropped.
  const double minDistance = s * 1e-4;
  const double minArea = s * s * 1e-8;
  auto close = [minDistance](const PMhalfedge* a, const PMhalfedge* b) {
    if (a->vertex == b->vertex || !a->vertex || !b->vertex) return true;
    const double d = Distance(At(a->vertex), At(b->vertex));
    // The negated comparisons make a NaN distance count as close, so such a corner is dropped.
    return !(d >= minDistance) || !(d > 0.0);
  };

  int removedVertices = 0, removedFaces = 0, removedObjects = 0;
  std::vector<PMobject*> keptObjects;
  for (PMobject* o : model->objects) {
    // Old edges and twins are discarded because they are rebuilt from scratch once the corners
    // have been filtered.
    if (!o->edges.empty()) {
      for (PMface* f : o->faces)
        for (PMhalfedge* h : f->corners) {
          h->edge = nullptr;
          h->twin = nullptr;
        }
      DeletePointerVector(o->edges);
    }
    // Corner lists are rebuilt from the kept faces only, so a vertex used only by dropped faces
    // ends up with an empty list.
    for (PMvertex* v : o->vertices) v->corners.clear();
    std::vector<PMface*> keptFaces;
    for (PMface* f : o->faces) {
      std::vector<PMhalfedge*>& corners = f->corners;
      if (!corners.empty()) {
        std::vector<PMhalfedge*> kept{corners[0]};
        for (std::size_t i = 1; i < corners.size(); ++i) {
          PMhalfedge* c = corners[i];
          // Each corner is tested against the last kept corner; the final corner is also tested
          // against the first, to close the ring. Example: A, B, B', C with B' at B keeps A, B, C.
          if (close(c, kept.back()) || (i == corners.size() - 1 && close(c, corners[0])))
            delete c;
          else
            kept.push_back(c);
        }
        corners = kept;
      }
      // Fewer than three corners cannot span an area; otherwise the ring is relinked first,
      // because Area reads the new ring. A NaN area also removes the face.
      bool remove = corners.size() < 3;
      if (!remove) {
        f->LinkCorners();
        const double area = f->Area();
        remove = !(area >= minArea) || !(area > 0.0);
      }
      if (remove) {
        delete f;
        ++removedFaces;
        continue;
      }
      f->ComputeNormal();
      f->ComputeCentroid();
      for (PMhalfedge* h : f->corners) h->vertex->corners.push_back(h);
      keptFaces.push_back(f);
    }
    o->faces = keptFaces;
    std::vector<PMvertex*> keptVertices;
    for (PMvertex* v : o->vertices) {
      // A vertex is kept only if some kept face of its own object uses it.
      if (v->corners.empty()) {
        delete v;
        ++removedVertices;
      } else {
        keptVertices.push_back(v);
      }
    }
    o->vertices = keptVertices;
    // An object with no faces has already had all of its vertices deleted by the loop above.
    if (o->faces.empty()) {
      delete o;
      ++removedObjects;
      continue;
    }
    ReferenceBuildEdges(o);
    for (PMedge* e : o->edges) e->UpdateGeometry();
    keptObjects.push_back(o);
  }
  model->objects = keptObjects;
  // The report is shown only when something was removed.
  if (removedVertices != 0 || removedFaces != 0 || removedObjects != 0)
    ShowMessage(Filled(LoadResString(170), {removedVertices, removedFaces, removedObjects}), MB_ICONINFORMATION);
  const int faceCount = model->CountFaces(false);
  // The count dialog appears only when warnManyFaces is set, the model has more than 500 faces and
  // the global flag still allows it; ticking the check box turns the flag off for later calls.
  if (warnManyFaces && faceCount > 500 && bDispFirstFaceNumCheckAlartDialog) {
    bool checked = false;
    Ui().MessageBoxWithCheckBox(Filled(LoadResString(171), {faceCount}), false, checked);
    if (checked) bDispFirstFaceNumCheckAlartDialog = false;
  }
}

void ReferencePairMirrorEdges(PMmodel* model) {
  if (!model) return;
  struct Item {
    double key;
    PMedge* edge;
    Point3 r1, r2;
  };
  const double s = model->size;
  std::vector<Item> list;
  for (PMobject* o : model->objects)
    for (PMedge* e : o->edges) {
      // Every edge's link is cleared, including edges that are skipped below, so a skipped edge is
      // left with no partner.
      e->linked = nullptr;
      const PMhalfedge* a = e->halfA;
      if (!a || !a->vertex || !a->next || !a->next->vertex) continue;
      Item it{0.0, e, At(a->vertex), At(a->next->vertex)};
      Point3 m = (it.r1 + it.r2) * 0.5;
      // processed records which side of x = 0 the midpoint lies on. Folding x to its absolute
      // value gives mirror images equal midpoints, so they get equal keys.
      e->processed = m.x < 0.0;
      if (e->processed) m.x = -m.x;
      // The key is the squared distance from the folded midpoint to (s,s,s). stable_sort keeps the
      // edge scan order among equal keys, which fixes which partner is found first.
      it.key = (m.x - s) * (m.x - s) + (m.y - s) * (m.y - s) + (m.z - s) * (m.z - s);
      list.push_back(it);
    }
  if (list.size() < 2 || !std::isfinite(s)) return;
  std::stable_sort(list.begin(), list.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  // b is a squared tolerance: s = 2 gives (0.01)^2 = 1e-4, and it also bounds how far apart two
  // keys may be. A zero size gives b = 0, and the function returns with links cleared and sides
  // set.
  const double b = (0.005 * s) * (0.005 * s);
  if (!(b > 0.0)) return;
  auto d2 = [](const Point3& u, const Point3& v) { return Dot(u - v, u - v); };
  auto match = [&](const Item& r, const Item& j) {
    // The candidate's ends are mirrored in x and compared with r's ends in both orders, since a
    // mirrored edge may run either way.
    const Point3 j1(-j.r1.x, j.r1.y, j.r1.z), j2(-j.r2.x, j.r2.y, j.r2.z);
    return (d2(r.r1, j1) < b && d2(r.r2, j2) < b) || (d2(r.r1, j2) < b && d2(r.r2, j1) < b);
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Item& r = list[i];
    const Item* partner = nullptr;
    // Scans backwards from the nearest earlier key and stops at the first key more than b away;
    // the first match on the opposite side wins.
    for (std::size_t j = i; j-- > 0 && !(std::fabs(r.key - list[j].key) > b);)
      if (list[j].edge->processed != r.edge->processed && match(r, list[j])) {
        partner = &list[j];
        break;
      }
    // Scans forwards only when nothing was found behind. A later edge can overwrite a link already
    // set on its partner.
    for (std::size_t j = i + 1; !partner && j < list.size() && !(std::fabs(r.key - list[j].key) > b); ++j)
      if (list[j].edge->processed != r.edge->processed && match(r, list[j])) partner = &list[j];
    if (partner) {
      r.edge->linked = partner->edge;
      partner->edge->linked = r.edge;
    }
  }
}

int ReferenceJoinIsolatedEdges(PMmodel* model, bool alwaysReport) {
  if (!model) return 0;
  model->UpdateBoundingBox();
  const double size = model->size;
  // tol is a millionth of the size; an unusable size gives 0, so only exactly equal points count
  // as together.
  const double tol = (std::isfinite(size) && size > 0.0) ? size * 1e-6 : 0.0;
  auto within = [](const PMvertex* a, const PMvertex* b, double t) { return Distance(At(a), At(b)) <= t; };
  auto weldable = [&](const PMedge* e) {
    // An edge is weldable only if it is open (halfA set, no halfB) and has two distinct ends that
    // are more than tol apart.
    return e && e->halfA && !e->halfB && e->v1 && e->v2 && e->v1 != e->v2 && !within(e->v1, e->v2, tol);
  };
  std::set<const PMvertex*> removedVertices;
  // Replaces gone with kept in the corners and edge ends of every face of every object, visible or
  // not, that has a corner on gone. Deletion is deferred by recording gone in removedVertices.
  auto merge = [&](PMvertex* gone, PMvertex* kept) {
    if (gone == kept) return;
    removedVertices.insert(gone);
    for (PMobject* o : model->objects)
      for (PMface* f : o->faces) {
        if (std::none_of(f->corners.begin(), f->corners.end(), [&](const PMhalfedge* h) { return h->vertex == gone; }))
          continue;
        for (PMhalfedge* h : f->corners)
          if (h->vertex == gone) h->vertex = kept;
        for (PMhalfedge* h : f->corners) {
          PMedge* e = h->edge;
          if (!e) continue;
          if (e->v1 == gone) e->v1 = kept;
          if (e->v2 == gone) e->v2 = kept;
        }
      }
  };
  int count = 0;
  for (PMobject* o : model->objects) {
    if (!o->visible) continue;
    std::vector<PMedge*>& edges = o->edges;
    const std::size_t m = edges.size();
    std::vector<char> removed(m, 0);
    for (std::size_t i = 0; i < m; ++i) {
      PMedge* w = edges[i];
      if (removed[i] || !weldable(w)) continue;
      std::size_t best = m;
      // Takes the first later open edge running the opposite way, its v2 at w's v1 and its v1 at
      // w's v2.
      for (std::size_t j = i + 1; j < m && best == m; ++j)
        if (!removed[j] && weldable(edges[j]) && within(w->v1, edges[j]->v2, tol) && within(w->v2, edges[j]->v1, tol))
          best = j;
      if (best == m) continue;
      PMedge* a = edges[best];
      PMvertex* aEnd = a->v2;
      PMvertex* aStart = a->v1;
      // a's ends merge into w's ends, so afterwards w's vertices are the ones that remain.
      merge(aEnd, w->v1);
      merge(aStart, w->v2);
      removed[best] = 1;
      // a's half-edge becomes w's second side and the two half-edges become twins; edge a itself
      // is deleted below.
      w->halfB = a->halfA;
      w->halfB->edge = w;
      w->halfA->twin = w->halfB;
      w->halfB->twin = w->halfA;
      w->UpdateGeometry();
      ++count;
    }
    std::vector<PMedge*> keptEdges;
    for (std::size_t i = 0; i < m; ++i) {
      if (removed[i])
        delete edges[i];
      else
        keptEdges.push_back(edges[i]);
    }
    edges = keptEdges;
    std::vector<PMvertex*> keptVertices;
    for (PMvertex* v : o->vertices) {
      // removedVertices collects vertices from every object, so each object's list is filtered
      // against all merges made so far.
      if (removedVertices.count(v))
        delete v;
      else
        keptVertices.push_back(v);
    }
    o->vertices = keptVertices;
  }
  // Corner lists, mirror pairs and pattern edges are redone for every object, because merges may
  // reach into invisible objects.
  for (PMobject* o : model->objects) RebuildVertexHalfedgeLists(o);
  ReferencePairMirrorEdges(model);
  if (model->doc) RepointPatternEdges(*model->doc);
  if (alwaysReport || count > 0) ShowMessage(Filled(LoadResString(236), {count}), MB_ICONINFORMATION);
  return count;
}

namespace {

// Numbers written exactly (hexadecimal floating point), so that a last-bit difference shows.
std::string Exact(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%a", v);
  return buf;
}
std::string Exact(const Point3& p) { return Exact(p.x) + " " + Exact(p.y) + " " + Exact(p.z); }
std::string Exact(const float* f) {
  return Exact(static_cast<double>(f[0])) + " " + Exact(static_cast<double>(f[1])) + " " + Exact(static_cast<double>(f[2]));
}

}  // namespace

std::string DescribeModel(const PMmodel& model) {
  // Places of every record.
  std::unordered_map<const void*, std::string> name;
  for (std::size_t oi = 0; oi < model.objects.size(); ++oi) {
    const PMobject* o = model.objects[oi];
    const std::string on = "o" + std::to_string(oi);
    for (std::size_t vi = 0; vi < o->vertices.size(); ++vi) name[o->vertices[vi]] = on + "v" + std::to_string(vi);
    for (std::size_t fi = 0; fi < o->faces.size(); ++fi) {
      name[o->faces[fi]] = on + "f" + std::to_string(fi);
      for (std::size_t ci = 0; ci < o->faces[fi]->corners.size(); ++ci)
        name[o->faces[fi]->corners[ci]] = on + "f" + std::to_string(fi) + "c" + std::to_string(ci);
    }
    for (std::size_t ei = 0; ei < o->edges.size(); ++ei) name[o->edges[ei]] = on + "e" + std::to_string(ei);
  }
  // Null prints as "-", and a pointer that is in none of the model's lists prints as "?".
  auto nameOf = [&name](const void* p) -> std::string {
    if (!p) return "-";
    auto it = name.find(p);
    return it == name.end() ? "?" : it->second;
  };
  std::ostringstream out;
  out << "box " << Exact(model.bbMin) << " / " << Exact(model.bbMax) << " size " << Exact(model.size) << " up "
      << model.upAxis << "\n";
  for (const PMmaterial* m : model.materials) out << "material " << (m ? std::string(m->name.begin(), m->name.end()) : "-") << "\n";
  for (const PMobject* o : model.objects) {
    std::string n;
    // Non-ASCII characters become '#', and the name length is printed too.
    for (wchar_t c : o->name) n += c < 0x80 ? static_cast<char>(c) : '#';
    out << "object " << n << " " << o->name.size() << " visible " << o->visible << " shown " << o->shown << " vertices "
        << o->vertices.size() << " faces " << o->faces.size() << " edges " << o->edges.size() << "\n";
    for (const PMvertex* v : o->vertices) {
      out << nameOf(v) << " " << Exact(Point3(v->x, v->y, v->z)) << " corners";
      // Corner lists are printed in stored order, so a difference in order alone shows up.
      for (const PMhalfedge* h : v->corners) out << " " << nameOf(h);
      out << "\n";
    }
    for (const PMface* f : o->faces) {
      out << nameOf(f) << " material " << f->material << " normal " << Exact(f->normal) << " d " << Exact(f->planeD)
          << " centroid " << Exact(f->centroid) << "\n";
      for (const PMhalfedge* h : f->corners)
        out << " " << nameOf(h) << " v " << nameOf(h->vertex) << " uv " << Exact(h->u) << " " << Exact(h->v) << " next "
            << nameOf(h->next) << " prev " << nameOf(h->prev) << " twin " << nameOf(h->twin) << " edge " << nameOf(h->edge)
            << " face " << nameOf(h->face) << " shade " << Exact(h->shade) << "\n";
    }
    for (const PMedge* e : o->edges)
      out << nameOf(e) << " a " << nameOf(e->halfA) << " b " << nameOf(e->halfB) << " v " << nameOf(e->v1) << " "
          << nameOf(e->v2) << " length " << Exact(e->length) << " angle " << Exact(e->angle) << " mountain " << e->mountain
          << " linked " << nameOf(e->linked) << "\n";
  }
  return out.str();
}

std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream a(expected), b(actual);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ha = static_cast<bool>(std::getline(a, la));
    const bool hb = static_cast<bool>(std::getline(b, lb));
    // Both texts ending on the same line means they are equal, and the empty string is returned.
    if (!ha && !hb) return {};
    if (!ha || !hb || la != lb)
      return "line " + std::to_string(line) + ":\n  expected: " + (ha ? la : "(end)") + "\n  actual:   " + (hb ? lb : "(end)");
  }
}

}  // namespace tvtest

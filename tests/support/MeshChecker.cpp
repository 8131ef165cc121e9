/*
 * Checks one object's half-edge mesh in three passes: faces with their corner rings, then
 * vertices, then edges. The first broken rule becomes a gtest failure that names the object and
 * the face, corner or edge index. Sets of the object's own vertices and edges let each pass check
 * that a pointer stays within the object, and the face pass records the corners that start at each
 * vertex so the vertex pass can compare lists. CheckModel runs CheckMesh on each object and stops
 * at the first failure.
 */
#include "support/MeshChecker.h"

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "platform/codepage.h"

namespace tvtest {
namespace {

bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

::testing::AssertionResult Fail(const std::wstring& objectName, const std::string& what) {
  std::ostringstream s;
  s << "object \"" << WideToUtf8(objectName) << "\": " << what;
  // The failure carries the object's name converted to UTF-8, then the description.
  return ::testing::AssertionFailure() << s.str();
}

}  // namespace

::testing::AssertionResult CheckMesh(const PMobject& object, const MeshCheckOptions& options) {
  const std::wstring& name = object.name;
  const std::set<const PMvertex*> vertexSet(object.vertices.begin(), object.vertices.end());
  const std::set<const PMedge*> edgeSet(object.edges.begin(), object.edges.end());
  // A set smaller than its list means some pointer appears in the list twice.
  if (vertexSet.size() != object.vertices.size()) return Fail(name, "a vertex is listed twice");
  if (edgeSet.size() != object.edges.size()) return Fail(name, "an edge is listed twice");

  // Multisets, so a corner recorded twice, or listed twice by its vertex, still shows up as a
  // mismatch.
  std::map<const PMvertex*, std::multiset<const PMhalfedge*>> startingAt;
  std::map<const PMhalfedge*, int> edgeUses;
  for (size_t fi = 0; fi < object.faces.size(); ++fi) {
    const PMface* f = object.faces[fi];
    const std::string where = "face " + std::to_string(fi);
    if (f->object != &object) return Fail(name, where + " has another owner");
    const size_t n = f->corners.size();
    if (n < 3) return Fail(name, where + " has fewer than three corners");
    if (!Finite(f->normal) || !std::isfinite(f->planeD) || !Finite(f->centroid))
      return Fail(name, where + " has a non-finite normal, plane or centroid");
    for (size_t i = 0; i < n; ++i) {
      const PMhalfedge* c = f->corners[i];
      const std::string at = where + " corner " + std::to_string(i);
      if (c->face != f) return Fail(name, at + " belongs to another face");
      // Modular indices close the ring: with three corners, corner 2's next must be corner 0 and
      // corner 0's prev must be corner 2.
      if (c->next != f->corners[(i + 1) % n]) return Fail(name, at + ": next is not the following corner");
      if (c->prev != f->corners[(i + n - 1) % n]) return Fail(name, at + ": prev is not the preceding corner");
      if (c->next->prev != c) return Fail(name, at + ": next's prev is not this corner");
      if (c->flap.owner != c) return Fail(name, at + ": its flap belongs to another corner");
      if (!c->vertex || !vertexSet.count(c->vertex)) return Fail(name, at + " has a vertex outside the object");
      // Recorded whatever the options, and before the twin and edge checks, so the vertex pass
      // sees every corner reached.
      startingAt[c->vertex].insert(c);
      if (!std::isfinite(c->pos2d.x) || !std::isfinite(c->pos2d.y) ||
          !std::isfinite(c->flap.outer1.x) || !std::isfinite(c->flap.outer1.y) ||
          !std::isfinite(c->flap.outer2.x) || !std::isfinite(c->flap.outer2.y) ||
          !std::isfinite(c->flap.width) || !std::isfinite(c->shade[0]) ||
          !std::isfinite(c->shade[1]) || !std::isfinite(c->shade[2]))
        return Fail(name, at + " has a non-finite 2D position, flap or shade");
      if (c->twin) {
        const PMhalfedge* t = c->twin;
        if (t == c) return Fail(name, at + " is its own twin");
        if (t->twin != c) return Fail(name, at + ": twin of twin is not this corner");
        // The twin must start where this corner ends and end where it starts.
        if (t->vertex != c->next->vertex || t->next->vertex != c->vertex)
          return Fail(name, at + ": twin does not run the other way along the same edge");
        if (t->edge != c->edge) return Fail(name, at + ": twin has another edge");
      }
      // Turned off to check meshes whose edges have not been built yet; twins are still checked.
      if (options.edgesBuilt) {
        if (!c->edge || !edgeSet.count(c->edge)) return Fail(name, at + " has no edge of this object");
        if (c->edge->halfA != c && c->edge->halfB != c) return Fail(name, at + ": its edge does not hold it");
      }
    }
  }
  for (const PMvertex* v : object.vertices) {
    if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z))
      return Fail(name, "a vertex has a non-finite position");
    if (options.vertexLists) {
      const std::multiset<const PMhalfedge*> listed(v->corners.begin(), v->corners.end());
      // operator[] gives an empty multiset for a vertex no corner starts at, so such a vertex
      // passes only with an empty list.
      if (listed != startingAt[v]) return Fail(name, "a vertex's corner list is not the corners starting there");
    }
  }
  if (options.edgesBuilt) {
    for (size_t ei = 0; ei < object.edges.size(); ++ei) {
      const PMedge* e = object.edges[ei];
      const std::string at = "edge " + std::to_string(ei);
      if (!e->halfA) return Fail(name, at + " has no half-edge A");
      if (e->halfA->edge != e) return Fail(name, at + ": half-edge A points at another edge");
      // For a border edge with no half-edge B this requires half-edge A to have no twin.
      if (e->halfA->twin != e->halfB) return Fail(name, at + ": half-edge A's twin is not half-edge B");
      if (e->halfB && e->halfB->edge != e) return Fail(name, at + ": half-edge B points at another edge");
      // v1 to v2 must follow half-edge A's direction.
      if (e->v1 != e->halfA->vertex || e->v2 != e->halfA->next->vertex)
        return Fail(name, at + ": its vertices are not half-edge A's ends");
      if (!std::isfinite(e->length) || !std::isfinite(e->angle))
        return Fail(name, at + " has a non-finite length or fold angle");
      // Counts how many edges claim each half-edge; a second claim fails. Half-edge B is counted
      // only when half-edge A passed.
      if (++edgeUses[e->halfA] > 1 || (e->halfB && ++edgeUses[e->halfB] > 1))
        return Fail(name, at + " shares a half-edge with another edge");
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult CheckModel(const PMmodel& model, const MeshCheckOptions& options) {
  for (const PMobject* o : model.objects) {
    if (o->model != &model) return Fail(o->name, "belongs to another model");
    auto r = CheckMesh(*o, options);
    // The first failing object's result is returned unchanged, with its message.
    if (!r) return r;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tvtest

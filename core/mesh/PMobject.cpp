#include "core/mesh/PMobject.h"

#include "core/mesh/DeletePointerVector.h"
#include "core/mesh/HalfedgePairingMap.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMvertex.h"
#include "platform/ConsoleLine.h"

PMobject::PMobject(PMmodel* owner) : model(owner) {}

PMobject::PMobject(PMmodel* newOwner, PMobject* source)
    : model(newOwner), name(source->name), visible(source->visible), shown(source->shown) {
  try {
    vertices.reserve(source->vertices.size());
    for (PMvertex* v : source->vertices) vertices.push_back(new PMvertex(v));
    faces.reserve(source->faces.size());
    for (PMface* f : source->faces) faces.push_back(new PMface(this, f));
    edges.reserve(source->edges.size());
    for (PMedge* e : source->edges) edges.push_back(new PMedge(e));
  } catch (...) {
    DeletePointerVector(faces);
    DeletePointerVector(edges);
    DeletePointerVector(vertices);
    throw;
  }
  // Mirror partners inside this object are copied now. A partner in another object has no
  // valid clone yet; the model copy relinks those once every object is copied
  // (RelinkCopiedMirrorEdges), and they stay null otherwise rather than pointing at an old copy.
  for (size_t i = 0; i < source->edges.size(); ++i) {
    const PMedge* linked = source->edges[i]->linked;
    if (linked && linked->halfA && linked->halfA->face && linked->halfA->face->object == source)
      edges[i]->linked = linked->clone;
  }
}

PMobject::~PMobject() {
  DeletePointerVector(faces);
  DeletePointerVector(edges);
  DeletePointerVector(vertices);
}

void PMobject::PairHalfedges(PMhalfedge* corner, HalfedgePairingMap& map) {
  const PMvertex* u = corner->vertex;
  const PMvertex* v = corner->next->vertex;
  const auto index = static_cast<std::uint32_t>(map.entries.size());
  map.entries.push_back({corner, false});
  // A corner that starts and ends at the same vertex would find itself as its own opposite; it
  // is never paired and becomes a boundary edge.
  if (u == v || !u || !v) return;

  HalfedgePairingMap::Slot& self = map.FindOrInsert(u, v, index);
  self.count++;
  const std::uint32_t selfFirst = self.first;

  const HalfedgePairingMap::Slot* other = map.Find(v, u);
  if (!other) return;
  HalfedgePairingMap::Entry& first = map.entries[other->first];
  if (first.consumed) return;

  PMhalfedge* e = first.corner;
  corner->twin = e;
  e->twin = corner;
  PMedge* edge = new PMedge(corner, e, corner->vertex, e->vertex);
  corner->edge = edge;
  e->edge = edge;
  edges.push_back(edge);
  first.consumed = true;
  map.entries[selfFirst].consumed = true;
  if (other->count > 1)
    ConsoleLine("Warning: two or more halfedges are assigned to one halfedge\n");
}

void PMobject::BuildEdges() {
  size_t cornerCount = 0;
  for (const PMface* f : faces) cornerCount += f->corners.size();
  HalfedgePairingMap map;
  map.Reserve(cornerCount);
  edges.reserve(edges.size() + cornerCount / 2 + 16);
  for (PMface* f : faces)
    for (PMhalfedge* c : f->corners) PairHalfedges(c, map);
  // Boundary edges follow every paired edge, in the order their corners were entered.
  for (const HalfedgePairingMap::Entry& entry : map.entries) {
    if (entry.consumed) continue;
    PMhalfedge* c = entry.corner;
    PMedge* edge = new PMedge(c, nullptr, c->vertex, c->next->vertex);
    c->edge = edge;
    edges.push_back(edge);
  }
}

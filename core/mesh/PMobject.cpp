#include "core/mesh/PMobject.h"

#include "core/mesh/CornerMap.h"
#include "core/mesh/DeletePointerVector.h"
#include "core/mesh/HalfedgePairingMap.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMvertex.h"
#include "platform/ConsoleLine.h"

PMobject::PMobject(PMmodel* owner) : model(owner) {}

PMobject::PMobject(PMmodel* newOwner, PMobject* source, CornerMap* copies)
    : model(newOwner), name(source->name), visible(source->visible), shown(source->shown) {
  CornerMap own;
  if (!copies) copies = &own;
  try {
    vertices.reserve(source->vertices.size());
    for (PMvertex* v : source->vertices) vertices.push_back(new PMvertex(v));
    faces.reserve(source->faces.size());
    for (PMface* f : source->faces) faces.push_back(new PMface(this, f, *copies));
    edges.reserve(source->edges.size());
    for (PMedge* e : source->edges) edges.push_back(new PMedge(e, *copies));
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
  const HalfedgePairingMap::Step step = map.Next();
  if (!step.partner) return;
  PMhalfedge* e = step.partner;
  corner->twin = e;
  e->twin = corner;
  PMedge* edge = new PMedge(corner, e, corner->vertex, e->vertex);
  corner->edge = edge;
  e->edge = edge;
  edges.push_back(edge);
  if (step.crowded) ConsoleLine("Warning: two or more halfedges are assigned to one halfedge\n");
}

void PMobject::BuildEdges() {
  HalfedgePairingMap map(faces);
  edges.reserve(edges.size() + map.size() / 2 + 16);
  for (PMface* f : faces)
    for (PMhalfedge* c : f->corners) PairHalfedges(c, map);
  // Boundary edges follow every paired edge, in the order their corners were entered.
  for (std::size_t i = 0; i < map.size(); ++i) {
    if (map.paired(i)) continue;
    PMhalfedge* c = map.corner(i);
    PMedge* edge = new PMedge(c, nullptr, c->vertex, c->next->vertex);
    c->edge = edge;
    edges.push_back(edge);
  }
}

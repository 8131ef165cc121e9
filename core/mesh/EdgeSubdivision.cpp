/*
 * Refines chains of marked edges in rounds: vertices inside a chain move toward their two chain
 * neighbours, long marked edges between triangles get midpoints, and the object's faces and edges
 * are rebuilt from a plan. The plan is gathered as flat corner and face lists while the old faces
 * still exist; then every old face and edge is deleted, new ones are made, and each corner's flags
 * set the mark and cut or keep designation of the edge built on it. Because every edge is
 * replaced, mirror pairing is redone afterwards.
 */
#include "core/mesh/EdgeSubdivision.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/PMdoc.h"
#include "core/geometry/Point3.h"
#include "core/mesh/DeletePointerVector.h"
#include "core/mesh/EdgeSwap.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/QuadSplit.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/MirrorPairing.h"

// Percent of the model's size a marked edge must exceed to be split, clamped to 1..25 when read:
// with size 200 and the default 5 the limit is 10.
int g_subdivSplitLimitPercent = 5;

namespace {

// Flags a new corner hands to the edge built on it.
enum : std::uint8_t { kMarked = 1, kCut = 2, kKeep = 4 };

// A corner of a planned face; its flags go to the edge running from this corner to the next one in
// its face.
struct CornerPlan {
  PMvertex* vertex;
  double u, v;
  std::uint8_t flags;
};

// The faces of a round, built only after every old face has been read.
struct FacePlan {
  int material;
  std::size_t first;  // into the corner plans
  std::size_t count;
};

std::uint8_t DesignationFlags(const PMedge* e) {
  if (!e) return 0;
  if (e->designation == 1) return kCut;
  if (e->designation == 2) return kKeep;
  return 0;
}

bool OnlyTriangles(const PMedge* e) {
  if (!e->halfA || !e->halfA->face || e->halfA->face->corners.size() != 3) return false;
  return !e->halfB || (e->halfB->face && e->halfB->face->corners.size() == 3);
}

bool RoundOnObject(PMobject* object) {
  const double size = object->model ? object->model->size : 0.0;
  // Without a model the size and so the limit are 0, and every marked edge of positive length
  // passes the length test.
  const double limit = std::clamp(g_subdivSplitLimitPercent, 1, 25) * size * 0.01;

  // 1. Marked edges per vertex and the sum of their other ends. The vertices are numbered for
  // the working arrays; each gets its count of marked edges back in step 5.
  const std::size_t vertexCount = object->vertices.size();
  for (std::size_t i = 0; i < vertexCount; ++i) object->vertices[i]->index = static_cast<int>(i);
  std::vector<int> marked(vertexCount, 0);
  std::vector<Point3> work(vertexCount);
  // A vertex's number, or vertexCount for one that is not the object's.
  auto slot = [&](const PMvertex* v) {
    const auto i = static_cast<std::size_t>(v->index);
    // Rejects an index that is out of range or names another vertex, so an edge ending outside
    // this object's vertex list is skipped.
    return v->index >= 0 && i < vertexCount && object->vertices[i] == v ? i : vertexCount;
  };
  for (PMedge* e : object->edges) {
    if (!e->subdivMark || !e->v1 || !e->v2) continue;
    const std::size_t a = slot(e->v1), b = slot(e->v2);
    if (a == vertexCount || b == vertexCount) continue;
    marked[a]++;
    marked[b]++;
    work[a].x += e->v2->x;
    work[a].y += e->v2->y;
    work[a].z += e->v2->z;
    work[b].x += e->v1->x;
    work[b].y += e->v1->y;
    work[b].z += e->v1->z;
  }
  // 2. New positions: inside a chain, 3/4 of itself and 1/8 of each chain neighbour.
  for (std::size_t i = 0; i < vertexCount; ++i) {
    const PMvertex* v = object->vertices[i];
    // Exactly two marked edges: v at (0,0,0) with chain neighbours (2,0,0) and (0,2,0) sums to
    // (2,2,0) and moves to (0.25,0.25,0); chain ends and branch points stay.
    if (marked[i] == 2) {
      work[i].x = 0.75 * v->x + 0.125 * work[i].x;
      work[i].y = 0.75 * v->y + 0.125 * work[i].y;
      work[i].z = 0.75 * v->z + 0.125 * work[i].z;
    } else {
      work[i] = Point3(v->x, v->y, v->z);
    }
  }
  // 3. Midpoints of the long marked edges that touch a chain's inside.
  std::unordered_map<const PMedge*, PMvertex*> midpoint;
  for (PMedge* e : object->edges) {
    // Strictly longer than the limit; a NaN length fails the test.
    if (!e->subdivMark || !e->v1 || !e->v2 || !(e->length > limit)) continue;
    const std::size_t a = slot(e->v1), b = slot(e->v2);
    // Skipped when neither end is inside a chain.
    if ((a == vertexCount || marked[a] != 2) && (b == vertexCount || marked[b] != 2)) continue;
    // Only edges between triangles get midpoints, since step 4 splits only triangles; quads stay
    // whole in this round.
    if (!OnlyTriangles(e)) continue;
    auto* m = new PMvertex((e->v1->x + e->v2->x) / 2, (e->v1->y + e->v2->y) / 2, (e->v1->z + e->v2->z) / 2);
    object->vertices.push_back(m);
    midpoint.emplace(e, m);
  }
  auto midOf = [&](const PMhalfedge* h) -> PMvertex* {
    auto it = midpoint.find(h->edge);
    return it == midpoint.end() ? nullptr : it->second;
  };

  // 4. The new faces.
  std::vector<CornerPlan> corners;
  std::vector<FacePlan> faces;
  corners.reserve(object->faces.size() * 6);
  faces.reserve(object->faces.size() * 2);
  bool changed = false;
  auto face = [&](int material, std::initializer_list<CornerPlan> cs) {
    faces.push_back({material, corners.size(), cs.size()});
    corners.insert(corners.end(), cs);
  };
  for (PMface* f : object->faces) {
    const std::size_t n = f->corners.size();
    std::vector<std::uint8_t> flags(n);
    std::vector<bool> split(n);
    int splits = 0;
    for (std::size_t i = 0; i < n; ++i) {
      PMhalfedge* h = f->corners[i];
      const bool marked = h->edge && h->edge->subdivMark;
      flags[i] = static_cast<std::uint8_t>((marked ? kMarked : 0) | DesignationFlags(h->edge));
      split[i] = marked && midOf(h);
      if (marked && !split[i]) h->edge->subdivMark = false;
      if (split[i]) ++splits;
    }
    // Other polygons and triangles without a split side are copied corner for corner with their
    // flags, so their edges keep their marks.
    if (splits == 0 || n != 3) {
      faces.push_back({f->material, corners.size(), n});
      for (std::size_t i = 0; i < n; ++i)
        corners.push_back({f->corners[i]->vertex, f->corners[i]->u, f->corners[i]->v, flags[i]});
      continue;
    }
    changed = true;
    // Rotated so the first split side runs from at[0] to at[1]; the other sides follow through
    // next and prev.
    const std::size_t k = split[0] ? 0 : (split[1] ? 1 : 2);  // the first split corner
    PMhalfedge* hAB = f->corners[k];
    PMhalfedge* hBC = hAB->next;
    PMhalfedge* hCA = hAB->prev;
    const std::uint8_t fAB = flags[k], fBC = flags[(k + 1) % 3], fCA = flags[(k + 2) % 3];
    const bool sBC = split[(k + 1) % 3], sCA = split[(k + 2) % 3];
    PMvertex* a = hAB->vertex;
    PMvertex* b = hBC->vertex;
    PMvertex* c = hCA->vertex;
    const CornerPlan at[3] = {{a, hAB->u, hAB->v, 0}, {b, hBC->u, hBC->v, 0}, {c, hCA->u, hCA->v, 0}};
    auto mid = [](const CornerPlan& p, const CornerPlan& q, PMvertex* m) {
      return CornerPlan{m, (p.u + q.u) / 2, (p.v + q.v) / 2, 0};
    };
    const CornerPlan m1 = mid(at[0], at[1], midOf(hAB));
    const CornerPlan m2 = sBC ? mid(at[1], at[2], midOf(hBC)) : CornerPlan{};
    const CornerPlan m3 = sCA ? mid(at[2], at[0], midOf(hCA)) : CornerPlan{};
    auto with = [](CornerPlan p, std::uint8_t fl) {
      p.flags = fl;
      return p;
    };
    // With one split both halves keep all the side's flags; with two or three, halves keep only
    // the mark and lose any cut or keep designation.
    const std::uint8_t halfMark = kMarked;  // halves of a split side in the two- and three-split cases
    const int mat = f->material;
    // Triangles (M1, B, C) and (C, A, M1); the new inner side C-M1 carries no flags.
    if (!sBC && !sCA) {
      face(mat, {with(m1, fAB), with(at[1], fBC), with(at[2], 0)});
      face(mat, {with(at[2], fCA), with(at[0], fAB), with(m1, 0)});
    } else if (sBC && !sCA) {
      // The unsplit side keeps its cut or keep designation but loses its mark.
      const std::uint8_t keepCA = fCA & (kCut | kKeep);
      face(mat, {with(m1, halfMark), with(at[1], halfMark), with(m2, 0)});
      face(mat, {with(m2, halfMark), with(at[2], 0), with(m1, 0)});
      face(mat, {with(at[2], keepCA), with(at[0], halfMark), with(m1, 0)});
    } else if (!sBC && sCA) {
      const std::uint8_t keepBC = fBC & (kCut | kKeep);
      face(mat, {with(m1, halfMark), with(at[1], keepBC), with(at[2], 0)});
      face(mat, {with(at[2], halfMark), with(m3, 0), with(m1, 0)});
      face(mat, {with(m3, halfMark), with(at[0], halfMark), with(m1, 0)});
    } else {
      face(mat, {with(m1, halfMark), with(at[1], halfMark), with(m2, 0)});
      face(mat, {with(m2, halfMark), with(at[2], halfMark), with(m3, 0)});
      face(mat, {with(m3, halfMark), with(at[0], halfMark), with(m1, 0)});
      // The middle triangle of the three midpoints, whose sides carry no flags.
      face(mat, {with(m1, 0), with(m2, 0), with(m3, 0)});
    }
  }

  // 5. Replace faces and edges, move the chain vertices, build the new edges.
  DeletePointerVector(object->faces);
  // Freed only now that the whole plan is read; vertices stay, and the new midpoints lie past
  // vertexCount so the loop below leaves them.
  DeletePointerVector(object->edges);
  for (std::size_t i = 0; i < vertexCount; ++i) {
    PMvertex* v = object->vertices[i];
    v->index = marked[i];
    // Branch points hold their own position in work, so only chain insides actually move.
    if (marked[i] >= 2) {
      v->x = work[i].x;
      v->y = work[i].y;
      v->z = work[i].z;
    }
  }
  object->faces.reserve(faces.size());
  std::vector<std::uint8_t> cornerFlags;
  cornerFlags.reserve(corners.size());
  std::unordered_map<const PMhalfedge*, std::uint8_t> flagOf;
  flagOf.reserve(corners.size());
  for (const FacePlan& fp : faces) {
    auto* nf = new PMface(object);
    nf->material = fp.material;
    nf->corners.reserve(fp.count);
    for (std::size_t i = 0; i < fp.count; ++i) {
      const CornerPlan& cp = corners[fp.first + i];
      auto* h = new PMhalfedge(cp.vertex, nf);
      h->u = cp.u;
      h->v = cp.v;
      nf->corners.push_back(h);
      if (cp.flags) flagOf.emplace(h, cp.flags);
    }
    object->faces.push_back(nf);
    nf->LinkCorners();
    nf->ComputeNormal();
    nf->ComputeCentroid();
  }
  object->BuildEdges();
  auto flags = [&](const PMhalfedge* h) -> std::uint8_t {
    if (!h) return 0;
    auto it = flagOf.find(h);
    return it == flagOf.end() ? 0 : it->second;
  };
  for (PMedge* e : object->edges) {
    e->UpdateGeometry();
    // Both sides' flags are combined: kCut on one side and kMarked on the other give a marked edge
    // with designation 1; cut wins over keep.
    const std::uint8_t fl = flags(e->halfA) | flags(e->halfB);
    e->subdivMark = (fl & kMarked) != 0;
    e->designation = (fl & kCut) ? 1 : ((fl & kKeep) ? 2 : 0);
  }
  RebuildVertexHalfedgeLists(object);
  return changed;
}

// Quads with a marked side become two triangles each, since a round splits only triangles; the new
// triangles are listed after the kept faces.
void SplitMarkedQuads(PMobject* object) {
  std::vector<PMface*> kept, added;
  kept.reserve(object->faces.size());
  for (PMface* f : object->faces) {
    const bool marked = f->corners.size() == 4 &&
                        std::any_of(f->corners.begin(), f->corners.end(),
                                    [](const PMhalfedge* h) { return h->edge && h->edge->subdivMark; });
    PMface* f1 = nullptr;
    PMface* f2 = nullptr;
    if (marked && SplitQuadDetached(f, f1, f2)) {
      added.push_back(f1);
      added.push_back(f2);
    } else {
      kept.push_back(f);
    }
  }
  kept.insert(kept.end(), added.begin(), added.end());
  object->faces = std::move(kept);
  RebuildVertexHalfedgeLists(object);
}

// Edges were freed: links from any object of the model may point at them.
void RepairMirrorLinks(PMmodel* model) {
  if (model) PairMirrorEdges(model);
}

}  // namespace

bool SubdivideEdgesOnce(PMobject* object) {
  if (!object) return false;
  if (object->model && object->model->doc && object->model->doc->sheet) return false;
  const bool changed = RoundOnObject(object);
  // Runs even when nothing was split, because the round replaced every edge.
  RepairMirrorLinks(object->model);
  return changed;
}

bool SubdivideMarkedEdges(PMmodel* model) {
  if (!model) return false;
  // Parts of a pattern refer to the faces that are about to be replaced.
  if (model->doc && model->doc->sheet) return false;
  for (PMobject* object : model->objects) {
    if (!object->visible) continue;
    SplitMarkedQuads(object);
    // At most 11 rounds, ending after one that splits nothing.
    for (int round = 0; round < 11; ++round) {
      const bool changed = RoundOnObject(object);
      // Still-marked edges become cut edges after every round, the last included.
      for (PMedge* e : object->edges)
        if (e->subdivMark) e->designation = 1;
      if (!changed) break;
      SmoothByEdgeSwaps(object);
    }
  }
  RepairMirrorLinks(model);
  // True whenever the model is accepted, even if no edge was split.
  return true;
}

/*
 * Edits a whole model in place: it reverses face orientation, mirrors along an axis, flips or
 * derives texture coordinates, merges objects into the first, deletes an object, joins two pattern
 * parts across an edge, and flips or resamples 24-bit RGB rows. FlipFaces and Mirror both go
 * through FlipObject, which rebuilds an object's half-edges and edges from the reversed corner
 * order. It then carries nonzero designations over by vertex pair. MergeObjects and DeleteObject
 * keep the edges' linked pointers within the objects that remain. AttachPartToEdge lays one part's
 * 2D corners against the other's across the shared edge, and hands over its faces and edge
 * records.
 */
#include "core/mesh/ModelEdits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/PMdoc.h"
#include "core/material/RGBImage.h"
#include "core/mesh/CornerMap.h"
#include "core/mesh/DeletePointerVector.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"

namespace {
// Mixes the two addresses as first times 31 plus second. Keys are built through Unordered, so both
// orders of one vertex pair land on the same key.
struct VertexPairHash {
  std::size_t operator()(const std::pair<const PMvertex*, const PMvertex*>& p) const {
    const auto a = reinterpret_cast<std::uintptr_t>(p.first);
    const auto b = reinterpret_cast<std::uintptr_t>(p.second);
    return std::hash<std::uintptr_t>()(a * 31u + b);
  }
};

std::pair<const PMvertex*, const PMvertex*> Unordered(const PMvertex* a, const PMvertex* b) {
  return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

// Reverses every face of the object and rebuilds its edges from scratch. The old edges are set
// aside so their designations can still be read, and are deleted only afterwards.
void FlipObject(PMobject* o) {
  std::vector<PMedge*> oldEdges;
  oldEdges.swap(o->edges);
  for (PMface* f : o->faces) {
    f->normal = f->normal * -1.0;
    f->planeD = -f->planeD;
    // Every corner link is cleared before the reversal, so LinkCorners and BuildEdges see no link
    // left from the old winding.
    for (PMhalfedge* h : f->corners) {
      h->edge = nullptr;
      h->twin = nullptr;
      h->next = nullptr;
      h->prev = nullptr;
      h->partner = nullptr;
    }
    std::reverse(f->corners.begin(), f->corners.end());
    f->LinkCorners();
  }
  o->BuildEdges();
  for (PMedge* e : o->edges) e->UpdateGeometry();

  // Designations follow the vertex pair: the first new edge joining the same two vertices.
  std::unordered_map<std::pair<const PMvertex*, const PMvertex*>, PMedge*, VertexPairHash> byEnds;
  byEnds.reserve(o->edges.size());
  // emplace keeps the first edge found for a vertex pair; a later edge on the same pair does not
  // replace it.
  for (PMedge* e : o->edges) byEnds.emplace(Unordered(e->v1, e->v2), e);
  for (PMedge* old : oldEdges) {
    // Only nonzero designations are carried over. An old edge whose vertex pair has no new edge
    // passes nothing on.
    if (old->designation != 0) {
      auto it = byEnds.find(Unordered(old->v1, old->v2));
      if (it != byEnds.end()) it->second->designation = old->designation;
    }
    delete old;
  }
}
}  // namespace

void FlipFaces(PMmodel& model, bool visibleOnly) {
  // Toggled on every call, even when only visible objects are flipped, so two calls restore the
  // flag.
  model.facesFlipped = !model.facesFlipped;
  for (PMobject* o : model.objects)
    if (!visibleOnly || o->visible) FlipObject(o);
}

void Mirror(PMmodel& model, char axis) {
  // k is the index of the negated coordinate, and -1 for any other axis letter.
  const int k = axis == 'x' ? 0 : axis == 'y' ? 1 : axis == 'z' ? 2 : -1;
  if (k >= 0) {
    for (PMobject* o : model.objects) {
      for (PMvertex* v : o->vertices) {
        double* c[3] = {&v->x, &v->y, &v->z};
        *c[k] = -*c[k];
      }
      for (PMface* f : o->faces) {
        double* n[3] = {&f->normal.x, &f->normal.y, &f->normal.z};
        for (int i = 0; i < 3; ++i)
          if (i != k) *n[i] = -*n[i];
        // With the two other components negated the normal is the reversed mirror image, and
        // the plane constant of the mirrored positions is the old one negated; the reversal
        // below turns both back.
        f->planeD = -f->planeD;
        f->ComputeCentroid();
      }
    }
  }
  // Every object was mirrored, so every object is flipped, whether it is visible or not.
  FlipFaces(model, false);
  model.UpdateBoundingBox();
}

void FlipTextureAxis(PMmodel& model, char axis) {
  if (axis != 'u' && axis != 'v') return;
  const bool u = axis == 'u';
  if (u)
    model.uFlipped = !model.uFlipped;
  else
    model.vFlipped = !model.vFlipped;
  for (PMobject* o : model.objects)
    for (PMface* f : o->faces)
      for (PMhalfedge* h : f->corners) {
        double& value = u ? h->u : h->v;
        // For example, 0.25 becomes 0.75. Applying it twice restores the value, as the toggled
        // flag does.
        value = 1.0 - value;
      }
}

void SetTextureCoordsFromPattern(PMmodel& model, bool keepAspect) {
  // Falls back to the global document when the model has none.
  const PMdoc* doc = model.doc ? model.doc : g_pmdoc;
  const TKsheet* sheet = doc ? doc->sheet : nullptr;
  if (!sheet) return;
  // A box of zero (or no) extent along an axis maps that axis to 0 instead of dividing by 0.
  auto usable = [](double v) { return std::isfinite(v) && v > 0.0; };
  const double x0 = std::isfinite(sheet->x) ? sheet->x : 0.0;
  const double y0 = std::isfinite(sheet->y) ? sheet->y : 0.0;
  const double w = usable(sheet->width) ? sheet->width : 0.0;
  const double h = usable(sheet->height) ? sheet->height : 0.0;
  double du = w, dv = h;
  // With keepAspect both axes share the longer side, so the pattern is not stretched.
  if (keepAspect) du = dv = std::max(w, h);
  if (!(du > 0.0)) du = 1.0;
  if (!(dv > 0.0)) dv = 1.0;
  for (PMobject* o : model.objects)
    for (PMface* f : o->faces) {
      // Every face loses its material. Faces without a part get (0, 0) at each corner.
      f->material = 0;
      const TKpart* part = f->part;
      for (PMhalfedge* c : f->corners) {
        if (!part) {
          c->u = 0.0;
          c->v = 0.0;
          continue;
        }
        // Worked example: sheet at x 0 with width 200, a corner at 2D x 50 in a part at x 50,
        // gives u = 100 / 200 = 0.5.
        c->u = (c->pos2d.x + part->x - x0) / du;
        c->v = (c->pos2d.y + part->y - y0) / dv;
      }
    }
}

void MergeObjects(PMmodel& model) {
  if (model.objects.empty()) return;
  PMobject* first = model.objects.front();
  // Clone links are set only by the copies below, so a stale one from an earlier copy cannot
  // be followed.
  for (PMobject* o : model.objects)
    for (PMedge* e : o->edges) e->clone = nullptr;
  std::vector<std::pair<PMedge*, PMedge*>> copied;  // (source, copy)
  // Shared across all face copies, so each PMedge copy can look up the copied corners of its
  // half-edges.
  CornerMap cornerCopies;
  for (std::size_t i = 1; i < model.objects.size(); ++i) {
    PMobject* o = model.objects[i];
    for (PMvertex* v : o->vertices) first->vertices.push_back(new PMvertex(v));
    for (PMface* f : o->faces) first->faces.push_back(new PMface(first, f, cornerCopies));
    for (PMedge* e : o->edges) {
      auto* copy = new PMedge(e, cornerCopies);
      first->edges.push_back(copy);
      copied.emplace_back(e, copy);
    }
  }
  auto resolve = [first](PMedge* linked) -> PMedge* {
    if (!linked) return nullptr;
    const PMobject* owner = (linked->halfA && linked->halfA->face) ? linked->halfA->face->object : nullptr;
    // A link into the first object stays as it is. A link into a merged object is redirected to
    // that edge's copy.
    return owner == first ? linked : linked->clone;
  };
  for (auto& [source, copy] : copied) copy->linked = resolve(source->linked);
  // The second pass reaches edges that were already in the first object and linked into an object
  // now merged.
  for (PMedge* e : first->edges)
    if (e->linked && e->linked->clone && e->linked->halfA && e->linked->halfA->face &&
        e->linked->halfA->face->object != first)
      e->linked = e->linked->clone;
  // Deleted only after every link has been redirected. The vertex corner lists are rebuilt last,
  // over the merged object.
  for (std::size_t i = 1; i < model.objects.size(); ++i) delete model.objects[i];
  model.objects.resize(1);
  RebuildVertexHalfedgeLists(first);
}

void DeleteObject(PMmodel& model, PMobject* object) {
  auto it = std::find(model.objects.begin(), model.objects.end(), object);
  // A null object, or one not in the model, leaves the model untouched.
  if (!object || it == model.objects.end()) return;
  for (PMedge* e : object->edges)
    if (e->linked && e->linked->linked == e) e->linked->linked = nullptr;
  // The pairing leaves one-sided links (an edge whose partner was taken over keeps its own), so
  // an edge elsewhere may point here without being pointed back at: no link may outlive it.
  const std::unordered_set<const PMedge*> going(object->edges.begin(), object->edges.end());
  for (PMobject* other : model.objects) {
    if (other == object) continue;
    for (PMedge* e : other->edges)
      if (e->linked && going.count(e->linked) != 0) e->linked = nullptr;
  }
  model.objects.erase(it);
  delete object;
}

// Joins the part of the twin's face onto the part of h's face. Part q's corners are moved by the
// rotation and scaling that lays t's 2D edge onto h's, reversed. In s, r coordinates, t0 (s = 0)
// lands on h->next and t->next (s = 1, r = 0) lands on h.
void AttachPartToEdge(TKsheet& sheet, PMhalfedge* h) {
  if (!h || !h->twin || !h->next || !h->face || !h->twin->face || !h->twin->next) return;
  PMhalfedge* t = h->twin;
  TKpart* p = h->face->part;
  TKpart* q = t->face->part;
  if (!p || !q || p == q) return;
  auto& parts = sheet.parts;
  auto qIt = std::find(parts.begin(), parts.end(), q);
  if (qIt == parts.end() || std::find(parts.begin(), parts.end(), p) == parts.end()) return;

  const Point2 t0 = t->pos2d;
  const Point2 d(t->next->pos2d.x - t0.x, t->next->pos2d.y - t0.y);
  const double dd = d.x * d.x + d.y * d.y;
  // A twin edge of zero 2D length gives no direction to align with, so nothing changes.
  if (!(dd > 0.0)) return;
  const Point2 base = h->next->pos2d;
  const Point2 a(h->pos2d.x - base.x, h->pos2d.y - base.y);
  const Point2 aPerp(-a.y, a.x);
  for (PMface* f : q->faces)
    for (PMhalfedge* x : f->corners) {
      const double rx = x->pos2d.x - t0.x, ry = x->pos2d.y - t0.y;
      const double s = (rx * d.x + ry * d.y) / dd;
      // r is the signed offset across the edge, in units of the edge's length. aPerp keeps that
      // offset on the same turned side.
      const double r = (d.x * ry - d.y * rx) / dd;
      x->pos2d = Point2(base.x + s * a.x + r * aPerp.x, base.y + s * a.y + r * aPerp.y);
    }

  for (PMface* f : q->faces) {
    f->part = p;
    p->faces.push_back(f);
  }
  q->faces.clear();
  // The pattern edge records of the moved faces stay valid and move along, so their corners
  // keep their records; the two outline records of the joined edge become one fold record.
  for (TKedge* e : q->edges) p->edges.push_back(e);
  q->edges.clear();
  TKedge* kept = h->tkedge;
  TKedge* dropped = t->tkedge;
  // The two records merge only when each one is the first half of its own record, that is, an
  // outline record of its own side.
  if (kept && dropped && kept != dropped && kept->halfedgeA == h && dropped->halfedgeA == t) {
    kept->halfedgeB = t;
    t->tkedge = kept;
    p->edges.erase(std::remove(p->edges.begin(), p->edges.end(), dropped), p->edges.end());
    delete dropped;
  }
  // Partnered corners are no longer part of the outline, so NextOutline now turns across this
  // edge.
  h->partner = t;
  t->partner = h;

  if (TKgroup* g = q->parent) {
    g->children.erase(std::remove(g->children.begin(), g->children.end(), q), g->children.end());
    q->parent = nullptr;
  }
  // q is still listed here, because membership was checked above.
  parts.erase(std::find(parts.begin(), parts.end(), q));
  delete q;
}

void FlipRGB24Vertical(int width, int height, unsigned char* pixels) {
  if (!pixels || width <= 0 || height <= 1) return;
  const std::size_t row = static_cast<std::size_t>(width) * 3u;
  std::vector<unsigned char> tmp(row);
  // Swaps row i with row height - 1 - i through a one-row buffer. The middle row of an odd height
  // stays where it is.
  for (int i = 0, j = height - 1; i < j; ++i, --j) {
    unsigned char* a = pixels + row * static_cast<std::size_t>(i);
    unsigned char* b = pixels + row * static_cast<std::size_t>(j);
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
}

void FlipRGBImageVertical(RGBImage& image) {
  if (!image.IsConsistent()) return;
  FlipRGB24Vertical(image.width, image.height, image.pixels.data());
}

// Each target pixel copies the source pixel at the floored scaled position. For example, a source
// 4 wide read into a target 3 wide reads columns 0, 1 and 2 (0*4/3, 4/3, 8/3).
void ResampleRGB24Nearest(int sourceWidth, int sourceHeight, const unsigned char* source,
                          int targetWidth, int targetHeight, unsigned char* target,
                          bool flipVertically) {
  if (!source || !target || sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0)
    return;
  // The products are taken in 64 bits, so large images do not overflow int.
  const std::int64_t sw = sourceWidth, sh = sourceHeight, tw = targetWidth, th = targetHeight;
  for (std::int64_t i = 0; i < th; ++i) {
    // When flipping, target row 0 reads the scaled position of the last row, (th - 1) * sh / th.
    const std::int64_t sy = (flipVertically ? (th - 1 - i) : i) * sh / th;
    const unsigned char* srcRow = source + static_cast<std::size_t>(sy * sw * 3);
    unsigned char* dst = target + static_cast<std::size_t>(i * tw * 3);
    for (std::int64_t j = 0; j < tw; ++j) {
      const unsigned char* s = srcRow + static_cast<std::size_t>((j * sw / tw) * 3);
      dst[0] = s[0];
      dst[1] = s[1];
      dst[2] = s[2];
      dst += 3;
    }
  }
}

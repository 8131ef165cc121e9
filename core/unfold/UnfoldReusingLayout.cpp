// Unfolding a newer version of a model onto the pattern of the document it replaces: faces
// found unchanged in the old model keep their places, folds, flaps and colours; the rest is
// unfolded, laid out and put below the old places.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "core/PMdoc.h"
#include "core/PostLoad.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/CornerMap.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/PartSplitJoin.h"
#include "core/pattern/PatternDoc.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "core/pattern/WholeTransforms.h"
#include "core/unfold/CUnfolder.h"
#include "core/unfold/PartLayout.h"

namespace {

// Puts the layout options back on every way out.
struct LayoutOptionsGuard {
  bool fit = g_layoutFitToPage;
  bool keep = g_layoutKeepInPages;
  ~LayoutOptionsGuard() {
    g_layoutFitToPage = fit;
    g_layoutKeepInPages = keep;
  }
};

double ModelSize(const PMmodel& m) {
  double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  for (const PMobject* o : m.objects)
    for (const PMvertex* v : o->vertices) {
      const double p[3] = {v->x, v->y, v->z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
  double size = 0.0;
  for (int k = 0; k < 3; ++k)
    if (hi[k] >= lo[k]) size = std::max(size, hi[k] - lo[k]);
  return size;
}

double VertexDistance2(const PMvertex* a, const PMvertex* b) {
  const double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  return dx * dx + dy * dy + dz * dz;
}

// The old model's faces that are shown on the old sheet, hashed by centroid on cells of the
// tolerance, each with its place in model order, so that the first passing face in that order
// is found without a scan of the whole model.
class CentroidIndex {
 public:
  CentroidIndex(const PMmodel& old, double cell) : cell_(cell > 0.0 ? cell : 1.0) {
    std::size_t order = 0;
    for (PMobject* o : old.objects)
      for (PMface* f : o->faces) {
        ++order;
        if (!f->part) continue;
        cells_[Key(Cell(f->centroid.x), Cell(f->centroid.y), Cell(f->centroid.z))].push_back({f, order});
      }
  }

  template <typename Accept>
  PMface* FindFirst(const Point3& c, Accept accept) const {
    PMface* best = nullptr;
    std::size_t bestOrder = SIZE_MAX;
    const long long cx = Cell(c.x), cy = Cell(c.y), cz = Cell(c.z);
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy)
        for (long long dz = -1; dz <= 1; ++dz) {
          auto it = cells_.find(Key(cx + dx, cy + dy, cz + dz));
          if (it == cells_.end()) continue;
          for (const Entry& e : it->second)
            if (e.order < bestOrder && accept(e.face)) {
              best = e.face;
              bestOrder = e.order;
            }
        }
    return best;
  }

 private:
  struct Entry {
    PMface* face;
    std::size_t order;
  };
  long long Cell(double v) const {
    return static_cast<long long>(std::clamp(std::floor(v / cell_), -1e15, 1e15));
  }
  static std::uint64_t Key(long long x, long long y, long long z) {
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return h;
  }
  double cell_;
  std::unordered_map<std::uint64_t, std::vector<Entry>> cells_;
};

// Whether K is the same face as F within `t`: same corner count, centroids within t, and
// walking both rings from corner 0 of F and the corner of K nearest to it, every pair of
// vertices within t. When it is and `pairs` is given, the two faces are matched and their
// corners paired (both ways) in `pairs`.
bool TryMatch(PMface* F, PMface* K, double t, CornerMap* pairs) {
  const std::size_t n = F->corners.size();
  if (K->corners.size() != n || n == 0) return false;
  const Point3 d = F->centroid - K->centroid;
  if (Dot(d, d) > t * t) return false;
  const PMvertex* v0 = F->corners[0]->vertex;
  std::size_t k0 = 0;
  double best = DBL_MAX;
  for (std::size_t i = 0; i < n; ++i) {
    const double d2 = VertexDistance2(v0, K->corners[i]->vertex);
    if (d2 < best) {
      best = d2;
      k0 = i;
    }
  }
  PMhalfedge* a = F->corners[0];
  PMhalfedge* b = K->corners[k0];
  for (std::size_t i = 0; i < n; ++i, a = a->next, b = b->next)
    if (VertexDistance2(a->vertex, b->vertex) > t * t) return false;
  if (!pairs) return true;
  F->matched = K;
  K->matched = F;
  a = F->corners[0];
  b = K->corners[k0];
  for (std::size_t i = 0; i < n; ++i, a = a->next, b = b->next) {
    pairs->Set(a, b);
    pairs->Set(b, a);
  }
  F->unfolded = true;
  return true;
}

void CopyFlap(PMflap& to, const PMflap& from) {
  to.width = from.width;
  to.angleA = from.angleA;
  to.angleB = from.angleB;
  to.present = from.present;
  to.outer1 = from.outer1;
  to.outer2 = from.outer2;
  std::copy(std::begin(from.color), std::end(from.color), std::begin(to.color));
  to.shapeMark = false;
  to.squareStart = from.squareStart;
  to.squareEnd = from.squareEnd;
}

void CopyCornerState(PMhalfedge* to, const PMhalfedge* from) {
  CopyFlap(to->flap, from->flap);
  std::copy(std::begin(from->edgeColor), std::end(from->edgeColor), std::begin(to->edgeColor));
}

// The smaller face carries the flap of a cut edge.
void GiveFlapToSmallerFace(PMhalfedge* p, PMhalfedge* q) {
  if (p->face->Area() > q->face->Area()) {
    q->flap.present = true;
    p->flap.present = false;
  } else {
    p->flap.present = true;
    q->flap.present = false;
  }
}

}  // namespace

bool CUnfolder::UnfoldReusingLayout(PMdoc& newDoc, PMdoc& oldDoc) {
  LayoutOptionsGuard guard;
  PMmodel* nm = newDoc.model;
  PMmodel* om = oldDoc.model;
  TKsheet* oldSheet = oldDoc.sheet;
  if (!sheet_ || !nm) return false;
  // 1. The new document holds the sheet from now on.
  if (newDoc.sheet && newDoc.sheet != sheet_) delete newDoc.sheet;
  newDoc.sheet = sheet_;
  TKsheet* sheet = sheet_;  // still filled through the unfolder until the end
  if (!om || !oldSheet) {
    sheet_ = nullptr;
    return false;
  }

  // 2, 3.
  matchedCorners_.Clear();
  for (PMmodel* m : {nm, om})
    for (PMobject* o : m->objects)
      for (PMface* f : o->faces) {
        f->ComputeCentroid();
        f->matched = nullptr;
        if (m == nm) f->unfolded = false;
      }
  const CornerMap& pairs = matchedCorners_;
  auto match = [&pairs](const PMhalfedge* c) { return pairs.Get(c); };
  ComputeFaceUpVectors(nm);

  // 4. Matching.
  const double t = ModelSize(*om) * 1e-10;
  bool any = false;
  {
    CentroidIndex index(*om, std::max(t, DBL_MIN) * 2.0);
    for (PMobject* o : nm->objects)
      for (PMface* F : o->faces) {
        if (F->matched) continue;
        PMface* K = index.FindFirst(F->centroid, [&](PMface* k) { return !k->matched && TryMatch(F, k, t, nullptr); });
        if (K) {
          TryMatch(F, K, t, &matchedCorners_);
          any = true;
        }
      }
  }
  // 5.
  if (!any) {
    sheet_ = nullptr;
    return false;
  }
  // 6. Edges between a matched and an unmatched face are cut.
  for (PMobject* o : nm->objects)
    for (PMedge* e : o->edges)
      if (e->halfA && e->halfB && e->halfA->face && e->halfB->face &&
          (e->halfA->face->matched != nullptr) != (e->halfB->face->matched != nullptr))
        e->designation = 1;

  // 7. Unmatched faces laid flat.
  Begin(nm);
  for (PMobject* o : nm->objects)
    for (PMface* f : o->faces)
      if (!f->matched) LayFlat(f, false);

  // 8, 9. Priorities that keep the faces' up directions aligned; the joins.
  std::vector<PMedge*> edges;
  for (PMobject* o : nm->objects) {
    if (!o->visible) continue;
    for (PMedge* e : o->edges) {
      e->processed = false;
      const PMhalfedge* a = e->halfA;
      const PMhalfedge* b = e->halfB;
      if (!a || !b || e->designation == 1 || !a->face || !b->face || a->face->matched || b->face->matched ||
          a->face->material != b->face->material) {
        e->priority = -1.0;
      } else if (e->angle > 170.0 || e->designation == 2) {
        e->priority = 0.0;
      } else {
        const double d = FacePatternUpAngle(a->face) - FacePatternUpAngleAfterJoin(b->face, a);
        e->priority = std::fabs(std::remainder(d, 2.0 * std::numbers::pi)) * 180.0 / std::numbers::pi;
      }
      edges.push_back(e);
      NoteCollected(e);
    }
  }
  std::stable_sort(edges.begin(), edges.end(), [](const PMedge* x, const PMedge* y) {
    if (std::isnan(x->priority)) return false;
    if (std::isnan(y->priority)) return true;
    return x->priority < y->priority;
  });
  progress_ = nullptr;
  JoinAlongEdges(edges);

  // 10.
  CreatePatternEdges();
  for (TKpart* part : sheet->parts) OrientPart(part);
  // 11. The old scale; the default flap width is the one the caller copied over.
  const double flapWidth = newDoc.defaultFlapWidth;
  sheet->SetScale(oldSheet->scale, false, &newDoc);
  newDoc.defaultFlapWidth = flapWidth;
  // 12.
  ResetPartOrigins(&newDoc);
  // 13. Flaps of the new parts.
  const bool flapsShown = PatternFlapsShown(&newDoc);
  for (TKpart* part : sheet->parts) {
    for (PMface* f : part->faces)
      for (PMhalfedge* p : f->corners) {
        p->flap.width = newDoc.defaultFlapWidth;
        PMhalfedge* q = p->twin;
        if (!q || !q->face) continue;
        if (q->face->matched) {
          if (const PMhalfedge* oq = match(q)) p->flap.present = !oq->flap.present;
        } else if (!q->flap.present) {
          GiveFlapToSmallerFace(p, q);
        }
      }
    part->UpdateBoundsShowingFlaps(flapsShown);
    part->x = 0.0;
    part->y = 0.0;
  }
  // 14. The new parts laid out on their own.
  {
    g_layoutFitToPage = false;
    g_layoutKeepInPages = false;
    PartLayout(sheet, &newDoc).ArrangeByMaterial(&newDoc);
    g_layoutFitToPage = guard.fit;
    g_layoutKeepInPages = guard.keep;
  }
  const std::vector<TKpart*> newParts = sheet->parts;
  // 15.
  const double size = nm->size > 0.0 ? nm->size : std::max(ModelSize(*nm), 1e-300);
  const double base = g_autoJoinNearEdges ? g_autoJoinDistance : g_autoJoinDistanceOff;
  JoinNearEdges(sheet, std::min(base, 1e-4 * size * sheet->scale));
  // 16.
  if (oldSheet->flipped) FlipPatternHorizontally(sheet, &newDoc);
  // 17.
  ClassifyPatternEdges(sheet, &newDoc);
  for (TKpart* part : sheet->parts) part->index = 0;

  // 18. The old places of the matched faces, one part each.
  double maxY = 0.0;
  for (PMobject* o : nm->objects)
    for (PMface* F : o->faces) {
      if (!F->matched) continue;
      auto* part = new TKpart(sheet, F->object);
      part->index = 1;
      part->faces.push_back(F);
      F->part = part;
      for (PMhalfedge* c : F->corners) {
        const PMhalfedge* oc = match(c);
        const TKpart* op = oc && oc->face ? oc->face->part : nullptr;
        Point2 p = oc ? oc->pos2d : Point2{};
        if (op) {
          p.x += op->x;
          p.y += op->y;
        }
        c->pos2d = p;
        maxY = std::max(maxY, p.y);
      }
      sheet->parts.push_back(part);
    }
  // 19. The new parts below them.
  for (TKpart* part : newParts) part->y += maxY;

  // 20. Old folds joined again. Joins only ever make further joins impossible, so the scan
  // goes on from where it joined instead of starting over.
  {
    auto rejoinable = [&match](PMhalfedge* R) {
      PMhalfedge* S = R->twin;
      if (!S || R->partner || !S->face || S->face->part == R->face->part) return false;
      const PMhalfedge* oldR = match(R);
      return oldR && oldR->partner && oldR->partner->face && oldR->partner->face->matched == S->face;
    };
    // Absorbed parts leave a hole in the list, closed once at the end, so that every join
    // costs only the faces it moves.
    std::unordered_map<const TKpart*, std::size_t> slot;
    for (std::size_t i = 0; i < sheet->parts.size(); ++i) slot[sheet->parts[i]] = i;
    for (std::size_t pi = 0; pi < sheet->parts.size(); ++pi) {
      TKpart* part = sheet->parts[pi];
      if (!part || part->index != 1) continue;
      for (std::size_t fi = 0; fi < part->faces.size(); ++fi) {
        PMface* f = part->faces[fi];
        for (PMhalfedge* R : f->corners) {
          if (!rejoinable(R)) continue;
          TKpart* gone = R->twin->face->part;
          // The joined faces keep their old places: every part of old places is in the
          // sheet's frame.
          for (PMface* g : gone->faces) {
            g->part = part;
            part->faces.push_back(g);
          }
          gone->faces.clear();
          sheet->parts[slot.at(gone)] = nullptr;
          delete gone;
          R->partner = R->twin;
          R->twin->partner = R;
        }
      }
    }
    sheet->parts.erase(std::remove(sheet->parts.begin(), sheet->parts.end(), nullptr), sheet->parts.end());
  }
  // 21. Old folds inside one part.
  for (TKpart* part : sheet->parts) {
    if (part->index != 1) continue;
    for (PMface* f : part->faces)
      for (PMhalfedge* R : f->corners) {
        PMhalfedge* S = R->twin;
        if (R->partner || !S) continue;
        const PMhalfedge* oldR = match(R);
        if (!oldR || !oldR->partner || !S->face || S->face->part != part) continue;
        R->partner = S;
        S->partner = R;
      }
  }
  // 22.
  for (TKpart* part : sheet->parts) part->UpdateBoundsShowingFlaps(flapsShown);
  CreatePatternEdges();
  // 23. The old edge state.
  for (TKpart* part : sheet->parts) {
    if (part->index != 1) continue;
    for (TKedge* E : part->edges) {
      PMhalfedge* A = E->halfedgeA;
      const PMhalfedge* P = match(A);
      if (!P) continue;
      if (P->tkedge) {
        E->foldHidden = P->tkedge->foldHidden;
        E->boundaryFlapMode = P->tkedge->boundaryFlapMode;
      }
      CopyCornerState(A, P);
      if (E->halfedgeB && P->twin) CopyCornerState(E->halfedgeB, P->twin);
      if (!E->halfedgeB && P->partner)
        if (PMhalfedge* partnerNow = match(P->partner)) GiveFlapToSmallerFace(A, partnerNow);
    }
  }
  // 24.
  ClassifyPatternEdges(sheet, &newDoc);
  UpdateExplodedView(nm);
  // 25. Texts.
  for (TKstring* text : oldSheet->texts) {
    auto* copy = new TKstring(*text);
    copy->selected = false;
    copy->parent = nullptr;
    sheet->texts.push_back(copy);
  }
  // 26. Pictures with their own copies of the images; the views create the textures.
  auto copyPictures = [&](const std::vector<TKimage*>& from, std::vector<TKimage*>& to) {
    for (TKimage* image : from) {
      auto* copy = new TKimage(*image);
      copy->selected = false;
      copy->parent = nullptr;
      auto* material = new PMmaterial();
      if (image->texture) material->CopyFrom(*image->texture);
      sheet->textures.push_back(material);
      copy->texture = material;
      to.push_back(copy);
    }
  };
  copyPictures(oldSheet->imagesAbove, sheet->imagesAbove);
  copyPictures(oldSheet->imagesBelow, sheet->imagesBelow);
  // 27.
  NamePartsFromObjects(newDoc);
  sheet_ = nullptr;
  return true;
}

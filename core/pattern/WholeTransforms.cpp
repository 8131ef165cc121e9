#include "core/pattern/WholeTransforms.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "core/FontNames.h"
#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "platform/gdi/FontResolver.h"

namespace {
constexpr unsigned kIdsDefaultFont = 158;   // "ＭＳ ゴシック"
constexpr unsigned kIdsFontsReplaced = 186;

const PMdoc* DocumentOr(const PMdoc* doc) { return doc ? doc : g_pmdoc; }

// What a corner carries for the edge it runs along; it moves to the corner that runs along that
// edge after the face's ring is reversed.
struct EdgeBound {
  PMhalfedge* corner = nullptr;
  PMface* face = nullptr;
  PMflap flap;
  TKedge* tkedge = nullptr;
  bool visited = false;
  float edgeColor[3] = {0, 0, 0};
  float shade[3] = {0, 0, 0};
};

void MirrorFace(PMface* f) {
  const bool inPart = f->part != nullptr;
  const double w = inPart ? f->part->width : 0.0;
  std::vector<EdgeBound> saved(f->corners.size());
  for (std::size_t i = 0; i < f->corners.size(); ++i) {
    PMhalfedge* e = f->corners[i];
    EdgeBound& s = saved[i];
    s.corner = e;
    s.face = e->face;
    s.flap = e->flap;
    s.tkedge = e->tkedge;
    s.visited = e->visited;
    std::copy(e->edgeColor, e->edgeColor + 3, s.edgeColor);
    std::copy(e->shade, e->shade + 3, s.shade);
    if (inPart) e->pos2d.x = w - e->pos2d.x;
    e->exploded.x = -e->exploded.x;
  }
  std::reverse(f->corners.begin(), f->corners.end());
  f->LinkCorners();
  f->ComputeCentroid();
  f->ComputeNormal();
  // Each corner takes what its new next corner carried: that corner ran along this edge before.
  for (PMhalfedge* e : f->corners) {
    const PMhalfedge* from = e->next;
    const EdgeBound* s = nullptr;
    for (const EdgeBound& candidate : saved)
      if (candidate.corner == from) s = &candidate;
    if (!s) continue;
    e->face = s->face;
    PMflap& fl = e->flap;
    fl.width = s->flap.width;
    fl.kind = s->flap.kind;
    fl.present = s->flap.present;
    std::copy(s->flap.color, s->flap.color + 3, fl.color);
    fl.shapeMark = s->flap.shapeMark;
    // The base runs the other way now: its two ends exchange their angles, merges and corners.
    fl.squareStart = s->flap.squareEnd;
    fl.squareEnd = s->flap.squareStart;
    fl.owner = e;
    fl.angleA = s->flap.angleB;
    fl.angleB = s->flap.angleA;
    if (inPart) {
      fl.outer1 = Point2(w - s->flap.outer2.x, s->flap.outer2.y);
      fl.outer2 = Point2(w - s->flap.outer1.x, s->flap.outer1.y);
    } else {
      fl.outer1 = s->flap.outer2;
      fl.outer2 = s->flap.outer1;
    }
    e->tkedge = s->tkedge;
    e->visited = s->visited;
    std::copy(s->edgeColor, s->edgeColor + 3, e->edgeColor);
    std::copy(s->shade, s->shade + 3, e->shade);
  }
}
}  // namespace

void FlipPatternHorizontally(TKsheet* sheet, const PMdoc* doc) {
  if (!sheet) return;
  sheet->flipped = !sheet->flipped;
  for (TKpart* p : sheet->parts)
    for (PMface* f : p->faces)
      for (PMhalfedge* h : f->corners) h->pos2d.x = p->width - h->pos2d.x;
  const PMdoc* d = DocumentOr(doc);
  sheet->UpdateBounds(true, d ? d->bDrawFlap : true);
}

void MirrorModelAndPattern(PMdoc& doc) {
  PMmodel* model = doc.model;
  if (!model) return;
  // 1. The centre and the box follow the vertices.
  model->center.x = -model->center.x;
  const double minX = model->bbMin.x;
  model->bbMin.x = -model->bbMax.x;
  model->bbMax.x = -minX;

  for (PMobject* o : model->objects) {
    // 2a-b. Vertices, then every face with its corners.
    for (PMvertex* v : o->vertices) v->x = -v->x;
    for (PMface* f : o->faces) MirrorFace(f);
    // 2c. Each edge now runs along the corners before its old ones, and the other way.
    std::vector<char> wasFold(o->edges.size(), 0);
    for (std::size_t i = 0; i < o->edges.size(); ++i) {
      PMedge* e = o->edges[i];
      if (e->halfA && e->halfB) wasFold[i] = e->halfA->partner != nullptr;
      if (e->halfA) e->halfA = e->halfA->prev;
      if (e->halfB) e->halfB = e->halfB->prev;
      std::swap(e->v1, e->v2);
    }
    // 2d. Links between the edge's new corners.
    for (std::size_t i = 0; i < o->edges.size(); ++i) {
      PMedge* e = o->edges[i];
      if (e->halfA) e->halfA->edge = e;
      if (e->halfB) e->halfB->edge = e;
      if (e->halfA && e->halfB) {
        e->halfA->twin = e->halfB;
        e->halfB->twin = e->halfA;
        e->halfA->partner = wasFold[i] ? e->halfB : nullptr;
        e->halfB->partner = wasFold[i] ? e->halfA : nullptr;
      } else {
        for (PMhalfedge* h : {e->halfA, e->halfB})
          if (h) {
            h->twin = nullptr;
            h->partner = nullptr;
          }
      }
    }
  }

  if (TKsheet* sheet = doc.sheet) {
    // 3. Pattern edges name the corners that now run along their edges.
    for (TKpart* p : sheet->parts)
      for (TKedge* e : p->edges) {
        if (e->halfedgeA) e->halfedgeA = e->halfedgeA->prev;
        if (e->halfedgeB) e->halfedgeB = e->halfedgeB->prev;
      }
    // 4. Parts across the vertical centre line of the sheet's box.
    for (TKpart* p : sheet->parts) p->x = sheet->x + sheet->width - p->x - p->width;
  }

  // 5. Shades and merged flap ends.
  model->ComputeCornerShades();
  if (doc.sheet)
    for (TKpart* p : doc.sheet->parts) UpdatePartFlapMerging(p);
}

void AlignElements(const std::vector<TKelement*>& elements, int mode) {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool first = true;
  for (const TKelement* e : elements) {
    if (!e) continue;
    if (first) {
      left = e->x;
      top = e->y;
      right = e->x + e->width;
      bottom = e->y + e->height;
      first = false;
      continue;
    }
    left = std::min(left, e->x);
    top = std::min(top, e->y);
    right = std::max(right, e->x + e->width);
    bottom = std::max(bottom, e->y + e->height);
  }
  if (first || mode < 0 || mode > 5) return;
  for (TKelement* e : elements) {
    if (!e) continue;
    double dx = 0, dy = 0;
    switch (mode) {
      case 0: dx = left - e->x; break;
      case 1: dx = right - e->width - e->x; break;
      case 2: dy = top - e->y; break;
      case 3: dy = bottom - e->height - e->y; break;
      case 4: dx = (left + right) / 2 - e->width / 2 - e->x; break;
      case 5: dy = (top + bottom) / 2 - e->height / 2 - e->y; break;
    }
    e->Move(dx, dy);
  }
}

void AlignSelectedParts(PMdoc& doc, int mode) {
  AlignElements(std::vector<TKelement*>(doc.selection.begin(), doc.selection.end()), mode);
  doc.PushLayoutUndo(0);
}

void AppendDocument(PMdoc& target, PMdoc& other) {
  if (&target == &other || !target.model || !other.model) return;
  PMmodel* to = target.model;
  PMmodel* from = other.model;
  const int materialOffset = static_cast<int>(to->materials.size());
  const bool patterns = target.sheet && other.sheet;

  // 1-2. Objects and materials.
  for (PMobject* o : from->objects) {
    o->model = to;
    for (PMface* f : o->faces) {
      if (f->material != -1) f->material += materialOffset;
      if (!patterns) {
        // A pattern that does not come along leaves no links behind.
        f->part = nullptr;
        for (PMhalfedge* h : f->corners) {
          h->tkedge = nullptr;
          h->partner = nullptr;
        }
      }
    }
    to->objects.push_back(o);
  }
  from->objects.clear();
  for (PMmaterial* m : from->materials) to->materials.push_back(m);
  from->materials.clear();
  if (from->highlightedMaterial) from->highlightedMaterial = nullptr;

  if (!patterns) return;
  TKsheet* ts = target.sheet;
  TKsheet* os = other.sheet;
  // 3a. One scale for both patterns; the other document's default flap width follows its own.
  os->SetScale(ts->scale, true, &other);
  // 3b. Below a sheet wider than tall, beside one taller than wide; an empty target sheet has
  // no box to go beside.
  double dx = 0, dy = 0;
  const double right = ts->x + ts->width, bottom = ts->y + ts->height;
  if (std::isfinite(right) && std::isfinite(bottom) && (!ts->parts.empty() || !ts->texts.empty() ||
                                                        !ts->imagesAbove.empty() || !ts->imagesBelow.empty())) {
    if (right > bottom)
      dy = bottom;
    else
      dx = right;
  }
  // 3c. Everything moves over, shifted; groups follow their members at the next bounding.
  for (PMmaterial* m : os->textures) ts->textures.push_back(m);
  os->textures.clear();
  for (TKpart* p : os->parts) {
    p->sheet = ts;
    p->TKelement::Move(dx, dy);
    ts->parts.push_back(p);
  }
  os->parts.clear();
  for (TKstring* t : os->texts) {
    t->TKelement::Move(dx, dy);
    ts->texts.push_back(t);
  }
  os->texts.clear();
  for (TKimage* i : os->imagesAbove) {
    i->TKelement::Move(dx, dy);
    ts->imagesAbove.push_back(i);
  }
  os->imagesAbove.clear();
  for (TKimage* i : os->imagesBelow) {
    i->TKelement::Move(dx, dy);
    ts->imagesBelow.push_back(i);
  }
  os->imagesBelow.clear();
  for (TKgroup* g : os->groups) ts->groups.push_back(g);
  os->groups.clear();
  other.selection.clear();
}

bool IsFontInstalled(const std::wstring& faceName) {
  if (std::find(g_fontNames.begin(), g_fontNames.end(), faceName) != g_fontNames.end()) return true;
  return gdi::IsFaceMapped(faceName);
}

int ReplaceMissingFonts(TKsheet* sheet) {
  if (!sheet) return 0;
  int changed = 0;
  const std::wstring fallback = LoadResString(kIdsDefaultFont);
  for (TKstring* t : sheet->texts) {
    if (!t || IsFontInstalled(t->font)) continue;
    t->font = fallback;
    ++changed;
  }
  if (changed > 0) ShowMessage(kIdsFontsReplaced, MB_OK);
  return changed;
}

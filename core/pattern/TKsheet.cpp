#include "core/pattern/TKsheet.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "core/material/PMmaterial.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/PatternDoc.h"

TKsheet::TKsheet(TKsheet& source, bool restore)
    : scale(source.scale),
      x(source.x),
      y(source.y),
      width(source.width),
      height(source.height),
      flipped(source.flipped) {
  // A member that is in none of the source's lists is not copied; clearing the links first
  // keeps it from being found through a link left by an earlier copy.
  for (TKgroup* g : source.groups)
    for (TKelement* member : g->children)
      if (member) member->cloneLink = nullptr;
  parts.reserve(source.parts.size());
  for (TKpart* p : source.parts) parts.push_back(new TKpart(this, *p, restore));
  for (TKstring* t : source.texts) texts.push_back(new TKstring(*t));
  for (TKimage* i : source.imagesAbove) imagesAbove.push_back(new TKimage(*i));
  for (TKimage* i : source.imagesBelow) imagesBelow.push_back(new TKimage(*i));
  for (TKgroup* g : source.groups) groups.push_back(new TKgroup(*g));
  // Relink groups through the members' clone links, set by the copies above.
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    TKgroup* copy = groups[gi];
    for (TKelement* member : source.groups[gi]->children) {
      TKelement* memberCopy = member ? member->cloneLink : nullptr;
      if (!memberCopy) continue;
      memberCopy->parent = copy;
      copy->children.push_back(memberCopy);
    }
  }
}

TKsheet::~TKsheet() {
  for (TKpart* p : parts) delete p;
  for (TKstring* t : texts) delete t;
  for (TKimage* i : imagesAbove) delete i;
  for (TKimage* i : imagesBelow) delete i;
  for (TKgroup* g : groups) delete g;
  for (PMmaterial* m : textures) delete m;
}

void TKsheet::DissolveSmallGroups() {
  // Each round removes one group, so the loop ends after at most as many rounds as groups.
  for (;;) {
    auto it = std::find_if(groups.begin(), groups.end(),
                           [](const TKgroup* g) { return g->children.size() == 1; });
    if (it == groups.end()) break;
    TKgroup* group = *it;
    TKelement* member = group->children.front();
    member->parent = group->parent;
    if (TKgroup* outer = group->parent) {
      outer->children.push_back(member);
      auto& siblings = outer->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), group), siblings.end());
    }
    groups.erase(it);
    group->children.clear();
    delete group;
  }
  UpdateBounds(true);
}

bool TKsheet::IsImageAbove(const TKimage* image) const {
  return std::find(imagesAbove.begin(), imagesAbove.end(), image) != imagesAbove.end();
}

namespace {
struct Extremes {
  double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
  void Add(double px, double py) {
    minX = std::min(minX, px);
    maxX = std::max(maxX, px);
    minY = std::min(minY, py);
    maxY = std::max(maxY, py);
  }
};
}  // namespace

namespace {
// Groups bound their members again on the way, with the flap display given.
void BoundTopLevelGroups(const std::vector<TKgroup*>& groups, bool flapsShown) {
  std::vector<TKgroup*> top;
  for (TKgroup* g : groups)
    if (!g->parent) top.push_back(g);
  for (TKgroup* g : top) g->UpdateBoundsShowingFlaps(flapsShown);
}
}  // namespace

void TKsheet::BoundParts(bool flapsShown, bool outlinesCurrent, std::size_t threadedEdges) {
  // A part large enough to be bounded on several threads is taken alone, the others in turn.
  std::vector<std::size_t> others;
  std::size_t edges = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i]->BoundedOnThreads()) {
      parts[i]->UpdateBoundsShowingFlaps(flapsShown, outlinesCurrent);
    } else {
      others.push_back(i);
      edges += parts[i]->edges.size();
    }
  }
  ForEachItem(others.size(), edges >= threadedEdges,
              [&](std::size_t k) { parts[others[k]]->UpdateBoundsShowingFlaps(flapsShown, outlinesCurrent); });
}

void TKsheet::UpdateBounds(bool elementsToo) {
  if (elementsToo) {
    const bool flapsShown = PatternFlapsShown(nullptr);
    BoundParts(flapsShown);
    BoundTopLevelGroups(groups, flapsShown);
  }
  UpdateBounds(false, false);
}

void TKsheet::UpdateBounds(bool elementsToo, bool flapsShown, bool outlinesCurrent) {
  if (elementsToo) {
    BoundParts(flapsShown, outlinesCurrent);
    BoundTopLevelGroups(groups, flapsShown);
  }
  // Parts and texts never have negative sizes; pictures may, so both ends are taken.
  Extremes e;
  for (const TKpart* p : parts) {
    e.Add(p->x, p->y);
    e.Add(p->x + p->width, p->y + p->height);
  }
  for (const TKstring* t : texts) {
    e.Add(t->x, t->y);
    e.Add(t->x + t->width, t->y + t->height);
  }
  for (const auto* list : {&imagesBelow, &imagesAbove}) {
    for (const TKimage* i : *list) {
      e.Add(i->x, i->y);
      e.Add(i->x + i->width, i->y + i->height);
    }
  }
  x = e.minX;
  y = e.minY;
  width = e.maxX - e.minX;
  height = e.maxY - e.minY;
}

void TKsheet::UpdateFlapOutlines() {
  for (TKpart* p : parts)
    for (PMface* f : p->faces)
      for (PMhalfedge* h : f->corners)
        if (h->next) h->flap.ComputeOutline();
}

namespace {
// Truncates towards zero into the int range (a huge factor must not overflow the conversion).
int TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}
}  // namespace

void TKsheet::ScalePlaces(double k) {
  for (TKpart* p : parts) {
    p->x *= k;
    p->y *= k;
    p->width *= k;
    p->height *= k;
    for (PMface* f : p->faces)
      for (PMhalfedge* h : f->corners) {
        h->pos2d.x *= k;
        h->pos2d.y *= k;
      }
  }
  width *= k;
  height *= k;
  scale *= k;
}

void TKsheet::Scale(double k, bool scaleTexts, bool scalePictures, PMdoc* doc) {
  ScalePlaces(k);
  for (TKpart* p : parts)
    for (PMface* f : p->faces)
      for (PMhalfedge* h : f->corners) {
        h->flap.width *= k;
        if (h->next) h->flap.ComputeOutline();
      }
  if (PMdoc* d = PatternDocument(doc)) d->defaultFlapWidth *= k;
  if (scalePictures) {
    for (auto* list : {&imagesAbove, &imagesBelow})
      for (TKimage* i : *list) {
        i->x *= k;
        i->y *= k;
        i->width *= k;
        i->height *= k;
      }
  }
  if (scaleTexts) {
    for (TKstring* t : texts) {
      t->x *= k;
      t->y *= k;
      t->size = std::max(5, TruncToInt(t->size * k));
      // The gap to the nearest tenth, then truncated to whole millimetres.
      t->lineGap = TruncToInt(TruncToInt(t->lineGap * 10.0 * k + 0.5) * 0.1);
      t->width *= k;
      t->height *= k;
    }
  }
}

void TKsheet::SetScale(double target, bool scaleTexts, PMdoc* doc) {
  // A sheet without a usable scale cannot be brought to another one by a factor.
  if (!(scale > 0.0) || !std::isfinite(scale) || !(target > 0.0) || !std::isfinite(target)) return;
  Scale(target / scale, scaleTexts, false, doc);
}

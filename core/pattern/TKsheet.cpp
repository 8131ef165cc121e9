#include "core/pattern/TKsheet.h"

#include <algorithm>
#include <cfloat>

#include "core/material/PMmaterial.h"

TKsheet::TKsheet(TKsheet& source, bool restore)
    : scale(source.scale),
      x(source.x),
      y(source.y),
      width(source.width),
      height(source.height),
      flipped(source.flipped) {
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
// Groups bound their members again on the way.
void BoundTopLevelGroups(const std::vector<TKgroup*>& groups) {
  std::vector<TKgroup*> top;
  for (TKgroup* g : groups)
    if (!g->parent) top.push_back(g);
  for (TKgroup* g : top) g->UpdateBounds();
}
}  // namespace

void TKsheet::UpdateBounds(bool elementsToo) {
  if (elementsToo) {
    for (TKpart* p : parts) p->UpdateBounds();
    BoundTopLevelGroups(groups);
  }
  UpdateBounds(false, false);
}

void TKsheet::UpdateBounds(bool elementsToo, bool flapsShown) {
  if (elementsToo) {
    for (TKpart* p : parts) p->UpdateBoundsShowingFlaps(flapsShown);
    BoundTopLevelGroups(groups);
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

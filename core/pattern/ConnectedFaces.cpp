#include "core/pattern/ConnectedFaces.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/PatternDoc.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"

namespace {

// The flood of MarkConnectedFaces; with `reached` it also lists the faces it marked.
void Flood(PMface* face, PMhalfedge* leftOut, std::vector<PMface*>* reached) {
  if (!face || face->visited) return;
  // Each face is marked before it is pushed, so it enters the stack at most once.
  std::vector<PMface*> stack{face};
  face->visited = true;
  if (reached) reached->push_back(face);
  while (!stack.empty()) {
    PMface* f = stack.back();
    stack.pop_back();
    for (PMhalfedge* h : f->corners) {
      if (h == leftOut || !h->partner) continue;
      PMface* g = h->partner->face;
      if (!g || g->visited) continue;
      g->visited = true;
      if (reached) reached->push_back(g);
      stack.push_back(g);
    }
  }
}

}  // namespace

void MarkConnectedFaces(PMface* face, PMhalfedge* leftOut) { Flood(face, leftOut, nullptr); }

void SplitDisconnectedPart(TKsheet* sheet, TKpart* part, const PMdoc* doc) {
  if (!sheet || !part || part->faces.empty()) return;
  for (PMface* f : part->faces) f->visited = false;
  TKgroup* group = part->parent;
  MarkConnectedFaces(part->faces.front(), nullptr);

  std::vector<PMface*> loose;
  for (PMface* f : part->faces)
    if (!f->visited) loose.push_back(f);
  if (loose.empty()) return;

  // The loose faces leave the part in one pass; so do the pattern edges of their corners
  // (an edge moves with the piece its corners belong to).
  std::unordered_set<TKedge*> moving;
  for (PMface* f : loose)
    for (PMhalfedge* h : f->corners)
      if (h->tkedge) moving.insert(h->tkedge);
  std::erase_if(part->faces, [](const PMface* f) { return !f->visited; });
  std::erase_if(part->edges, [&](TKedge* e) { return moving.count(e) != 0; });

  std::unordered_map<const PMface*, std::size_t> order;
  order.reserve(loose.size());
  for (std::size_t i = 0; i < loose.size(); ++i) order.emplace(loose[i], i);

  const bool flapsShown = PatternFlapsShown(doc);
  std::vector<PMface*> piece;
  for (PMface* first : loose) {
    if (first->visited) continue;  // already in an earlier piece
    piece.clear();
    Flood(first, nullptr, &piece);
    // Only faces of the old part's loose list join the piece, in the old part's order.
    std::erase_if(piece, [&](const PMface* f) { return order.count(f) == 0; });
    std::sort(piece.begin(), piece.end(),
              [&](const PMface* a, const PMface* b) { return order.at(a) < order.at(b); });

    auto* added = new TKpart(sheet, part->sourceObject);
    added->parent = group;
    if (group) group->children.push_back(added);
    sheet->parts.push_back(added);
    for (PMface* f : piece) {
      added->faces.push_back(f);
      f->part = added;
      for (PMhalfedge* h : f->corners)
        if (h->tkedge && moving.erase(h->tkedge)) added->edges.push_back(h->tkedge);
    }
    added->x = part->x;
    added->y = part->y;
    added->UpdateBoundsShowingFlaps(flapsShown);
  }
  // Every moving record was reached through a corner of its piece; anything left (a damaged
  // pattern) stays owned by the old part rather than leaking or being freed under a corner.
  for (TKedge* e : moving) part->edges.push_back(e);
}

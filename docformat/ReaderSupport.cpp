/*
 * Helps readers resolve corner references by searching a face's ring. CornerFinder answers three
 * queries: the corner on a vertex, a free corner running from one vertex to another, and a free
 * corner for a pattern edge. Small faces are walked directly. Larger ones use a sorted table per
 * face and lookup kind, built on first use and kept until Clear. DiscardDocumentContent deletes a
 * document's sheet, objects and materials.
 */
#include "docformat/ReaderSupport.h"

#include <algorithm>
#include <vector>

#include "core/PMdoc.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"

namespace tvd {

namespace {

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A corner whose edge is set never loses it while a document is read.
bool FreeOfEdge(const PMhalfedge* h) { return !h->edge; }

// A corner (and its pattern partner) whose pattern edge is set never loses it while a document
// is read.
bool FreeOfPatternEdge(const PMhalfedge* h) { return !h->tkedge && !(h->partner && h->partner->tkedge); }

}  // namespace

// Keys by lookup kind: the vertex alone; the vertex and the next corner's vertex; or the vertex
// with the partner's face and vertex. A corner without a partner gets zeros, matching the key used
// when no fold face is given.
CornerFinder::Key CornerFinder::KeyOf(Lookup lookup, const PMhalfedge* h) {
  switch (lookup) {
    case kByVertex:
      return {Address(h->vertex), 0, 0};
    case kRunning:
      return {Address(h->vertex), Address(h->next ? h->next->vertex : nullptr), 0};
    case kPatternEdge:
    case kLookups:
      break;
  }
  const PMhalfedge* p = h->partner;
  return {Address(h->vertex), Address(p ? p->face : nullptr), Address(p ? p->vertex : nullptr)};
}

CornerFinder::SortedCorners& CornerFinder::SortedFor(Lookup lookup, PMface* face) {
  // The table is built once per face and lookup kind, so later changes to the ring are not seen
  // until Clear.
  auto [it, added] = sorted_[lookup].try_emplace(face);
  SortedCorners& s = it->second;
  if (!added) return s;
  s.entries.reserve(face->corners.size());
  for (PMhalfedge* h : face->corners) s.entries.emplace_back(KeyOf(lookup, h), h);
  // Stable: corners with the same key stay in ring order.
  std::stable_sort(s.entries.begin(), s.entries.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  // Only the cursor at each key group's first entry is used; it remembers how far that group's
  // unavailable corners have been passed.
  s.cursor.resize(s.entries.size());
  for (std::size_t i = 0; i < s.cursor.size(); ++i) s.cursor[i] = static_cast<std::uint32_t>(i);
  return s;
}

template <typename Available>
PMhalfedge* CornerFinder::FirstAvailable(Lookup lookup, PMface* face, const Key& key, const PMhalfedge* skip,
                                         Available available) {
  SortedCorners& s = SortedFor(lookup, face);
  const auto group = std::lower_bound(s.entries.begin(), s.entries.end(), key,
                                      [](const auto& entry, const Key& k) { return entry.first < k; });
  if (group == s.entries.end() || !(group->first == key)) return nullptr;
  const std::size_t first = static_cast<std::size_t>(group - s.entries.begin());
  auto inGroup = [&](std::size_t i) { return i < s.entries.size() && s.entries[i].first == key; };
  // Corners no longer available stay so: the cursor moves past them for good.
  std::size_t i = s.cursor[first];
  while (inGroup(i) && !available(s.entries[i].second)) ++i;
  // Saving the cursor means later calls skip unavailable corners for good. This relies on a corner
  // never becoming available again, as the predicates' comments state.
  s.cursor[first] = static_cast<std::uint32_t>(i);
  for (; inGroup(i); ++i) {
    PMhalfedge* h = s.entries[i].second;
    // The skipped corner is excluded only from the result, not from the cursor, so it stays
    // available to later calls.
    if (h != skip && available(h)) return h;
  }
  return nullptr;
}

PMhalfedge* CornerFinder::WithVertex(PMface* face, const PMvertex* vertex) {
  if (face->corners.size() <= kLinearSearchCorners) {
    for (PMhalfedge* h : face->corners)
      if (h->vertex == vertex) return h;
    return nullptr;
  }
  // Because the sort is stable, this returns the first corner on the vertex in ring order, as the
  // linear walk does.
  return FirstAvailable(kByVertex, face, {Address(vertex), 0, 0}, nullptr, [](const PMhalfedge*) { return true; });
}

PMhalfedge* CornerFinder::FreeRunning(PMface* face, const PMvertex* from, const PMvertex* to, const PMhalfedge* taken) {
  if (face->corners.size() <= kLinearSearchCorners) {
    for (PMhalfedge* h : face->corners)
      if (h->vertex == from && h->next && h->next->vertex == to && !h->edge && h != taken) return h;
    return nullptr;
  }
  return FirstAvailable(kRunning, face, {Address(from), Address(to), 0}, taken, FreeOfEdge);
}

PMhalfedge* CornerFinder::FreeForPatternEdge(PMface* face, const PMvertex* vertex, const PMface* foldFace,
                                             const PMvertex* foldVertex) {
  if (face->corners.size() <= kLinearSearchCorners) {
    for (PMhalfedge* h : face->corners) {
      if (h->vertex != vertex || h->tkedge) continue;
      const PMhalfedge* p = h->partner;
      // Without a fold face only corners with no partner qualify; with one, the partner must be on
      // that face and vertex and have no pattern edge.
      if (!foldFace) {
        if (!p) return h;
      } else if (p && p->face == foldFace && p->vertex == foldVertex && !p->tkedge) {
        return h;
      }
    }
    return nullptr;
  }
  const Key key = foldFace ? Key{Address(vertex), Address(foldFace), Address(foldVertex)} : Key{Address(vertex), 0, 0};
  return FirstAvailable(kPatternEdge, face, key, nullptr, FreeOfPatternEdge);
}

void CornerFinder::Clear() {
  // Drops every table, so the next query rebuilds from the rings as they are then.
  for (auto& map : sorted_) map.clear();
}

void DiscardDocumentContent(PMdoc& doc) {
  // The sheet is deleted first; the model itself is kept but emptied, and with no model only the
  // sheet is cleared.
  delete doc.sheet;
  doc.sheet = nullptr;
  if (!doc.model) return;
  for (PMobject* o : doc.model->objects) delete o;
  doc.model->objects.clear();
  for (PMmaterial* m : doc.model->materials) delete m;
  doc.model->materials.clear();
}

}  // namespace tvd

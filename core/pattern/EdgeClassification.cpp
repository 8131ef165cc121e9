#include "core/pattern/EdgeClassification.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/PatternDoc.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "platform/codepage.h"

void ClassifyPatternEdges(TKsheet* sheet, const PMdoc* doc) {
  const PMdoc* d = PatternDocument(doc);
  constexpr std::size_t kLeastPerThread = 30000;
  if (d && d->model) {
    for (PMobject* o : d->model->objects)
      ForEachRange(o->edges.size(), kLeastPerThread, [o](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) o->edges[i]->number = -1;
      });
  }
  if (!sheet) return;
  const bool flapsShown = d ? d->bDrawFlap : true;
  const bool cull = d ? d->bCullEdge : kDocDefaultCullEdge;
  const double angleEps = d ? static_cast<double>(d->iAngleEps) : kDocDefaultAngleEps;
  // Each pattern edge's class depends on its own corners alone: the parts are classified side
  // by side, each counting the flap-carrying cut edges it meets; those are then listed side by
  // side (into one list made here: the worker threads allocate nothing) and numbered in the
  // order of the parts and their edges, as one pass would number them.
  const std::size_t partCount = sheet->parts.size();
  std::vector<std::size_t> flapStart(partCount + 1, 0);
  std::size_t edges = 0;
  for (const TKpart* part : sheet->parts) edges += part->edges.size();
  const bool threaded = RangeCount(edges, kLeastPerThread) > 1;
  auto carriesFlap = [](const PMhalfedge* a) { return a->twin && !a->partner && a->flap.present && a->edge; };
  ForEachItem(partCount, threaded, [&](std::size_t i) {
    std::size_t flaps = 0;
    for (TKedge* te : sheet->parts[i]->edges) {
      const PMhalfedge* a = te->halfedgeA;
      if (!a) continue;
      const PMedge* me = a->edge;
      if (!a->twin) {
        switch (te->boundaryFlapMode) {
          case 0: te->lineType = TKedge::kCut; break;
          case 1: te->lineType = TKedge::kFlapMountain; break;
          case 2: te->lineType = TKedge::kFlapValley; break;
          case 3: te->lineType = TKedge::kFlapNoFold; break;
          default: break;
        }
      } else if (a->partner) {
        if (te->foldHidden || (cull && me && me->angle > angleEps)) {
          te->lineType = TKedge::kHiddenFold;
        } else {
          te->lineType = (!me || me->mountain) ? TKedge::kMountain : TKedge::kValley;
        }
      } else {
        const bool carries = a->flap.present;
        flaps += carriesFlap(a);
        if (carries && flapsShown && me) {
          te->lineType = me->mountain ? TKedge::kFlapMountain : TKedge::kFlapValley;
        } else {
          te->lineType = TKedge::kCut;
        }
      }
    }
    flapStart[i + 1] = flaps;
  });
  for (std::size_t i = 0; i < partCount; ++i) flapStart[i + 1] += flapStart[i];
  std::vector<PMedge*> flapEdges(flapStart[partCount]);
  ForEachItem(partCount, threaded, [&](std::size_t i) {
    std::size_t at = flapStart[i];
    for (const TKedge* te : sheet->parts[i]->edges)
      if (te->halfedgeA && carriesFlap(te->halfedgeA)) flapEdges[at++] = te->halfedgeA->edge;
  });
  int n = 1;
  for (PMedge* me : flapEdges)
    if (me->number == -1) me->number = n++;
}

bool PartNameLess(const TKpart* a, const TKpart* b) { return CompareUtf16(a->name, b->name) < 0; }

void SortAndNumberParts(PMdoc* doc) {
  PMdoc* d = PatternDocument(doc);
  if (!d || !d->sheet) return;
  auto& parts = d->sheet->parts;
  // Stable, so that parts with equal names keep their running numbers between refreshes.
  std::stable_sort(parts.begin(), parts.end(), PartNameLess);
  std::wstring previous;
  int k = 1;
  for (TKpart* p : parts) {
    k = (p->name == previous) ? k + 1 : 1;
    previous = p->name;
    if (p->name.find(L'#') == std::wstring::npos) {
      p->displayName = p->name;
      continue;
    }
    const std::wstring number = std::to_wstring(k);
    std::wstring shown;
    shown.reserve(p->name.size() + 8);
    for (wchar_t c : p->name) {
      if (c == L'#') {
        shown += number;
      } else {
        shown += c;
      }
    }
    p->displayName = std::move(shown);
  }
}

namespace {
unsigned long long g_highlightRevision = 0;
}  // namespace

unsigned long long FaceHighlightRevision() { return g_highlightRevision; }

void ClearFaceHighlights(TKsheet* sheet) {
  if (!sheet) return;
  // The revision tells the views that what they show changed: not when no face was checked.
  bool cleared = false;
  for (TKpart* p : sheet->parts)
    for (PMface* f : p->faces)
      if (f->highlighted) {
        f->highlighted = false;
        cleared = true;
      }
  if (cleared) ++g_highlightRevision;
}

void HighlightFace(PMface* face) {
  if (!face) return;
  ++g_highlightRevision;
  face->highlighted = true;
}

namespace {

// The lists one by one, each sized once for its corners (counted first in the vertices'
// working numbers), instead of growing by doubling: one allocation a vertex, each written once.
void RebuildListsInOrder(PMobject* object) {
  for (PMvertex* v : object->vertices) {
    v->corners.clear();
    v->index = 0;
  }
  for (PMface* f : object->faces)
    for (PMhalfedge* h : f->corners)
      if (h->vertex) ++h->vertex->index;
  for (PMvertex* v : object->vertices) {
    if (v->corners.capacity() < static_cast<std::size_t>(v->index) || v->corners.capacity() > 2 * static_cast<std::size_t>(v->index) + 8)
      std::vector<PMhalfedge*>().swap(v->corners);
    v->corners.reserve(static_cast<std::size_t>(v->index));
  }
  for (PMface* f : object->faces)
    for (PMhalfedge* h : f->corners)
      if (h->vertex) h->vertex->corners.push_back(h);
}

constexpr std::size_t kLeastFacesPerThread = 40000;

// The same lists built from ranges of the faces side by side: each range counts the corners it
// holds on each vertex, so that it knows where its corners go in every list (after those of the
// ranges before it) and writes them there in face order. False, with nothing built, when a
// corner stands on a vertex outside the object's list; the lists are then built one by one.
bool RebuildListsInRanges(PMobject* object) {
  const std::size_t vertexCount = object->vertices.size();
  const std::size_t ranges = RangeCount(object->faces.size(), kLeastFacesPerThread);
  if (ranges < 2 || vertexCount >= static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  ForEachRange(vertexCount, 4 * kLeastFacesPerThread, [object](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) object->vertices[i]->index = static_cast<int>(i);
  });
  // counts[t][i]: corners of range t on vertex i, then where range t writes its next one.
  // Allocated here, not on the worker threads: memory a worker thread takes stays in an arena
  // of its own, which the rest of the program does not reuse.
  std::vector<std::vector<std::uint32_t>> counts(ranges, std::vector<std::uint32_t>(vertexCount, 0));
  std::atomic<bool> foreign{false};
  const std::size_t faceCount = object->faces.size();
  auto rangeOf = [&](std::size_t begin) {
    std::size_t t = 0;
    while (RangeBegin(faceCount, ranges, t) != begin) ++t;
    return t;
  };
  ForEachRange(faceCount, kLeastFacesPerThread, [&](std::size_t begin, std::size_t end) {
    std::vector<std::uint32_t>& count = counts[rangeOf(begin)];
    for (std::size_t i = begin; i < end; ++i)
      for (const PMhalfedge* h : object->faces[i]->corners) {
        const PMvertex* v = h->vertex;
        if (!v) continue;
        const auto at = static_cast<std::size_t>(v->index);
        if (v->index < 0 || at >= vertexCount || object->vertices[at] != v) {
          foreign.store(true, std::memory_order_relaxed);
          return;
        }
        ++count[at];
      }
  });
  if (foreign.load()) return false;
  for (std::size_t i = 0; i < vertexCount; ++i) {
    PMvertex* v = object->vertices[i];
    std::size_t total = 0;
    for (std::vector<std::uint32_t>& count : counts) {
      const std::uint32_t mine = count[i];
      count[i] = static_cast<std::uint32_t>(total);
      total += mine;
    }
    if (v->corners.capacity() < total || v->corners.capacity() > 2 * total + 8) std::vector<PMhalfedge*>().swap(v->corners);
    v->corners.clear();
    v->corners.reserve(total);
    v->corners.resize(total);
  }
  ForEachRange(faceCount, kLeastFacesPerThread, [&](std::size_t begin, std::size_t end) {
    std::vector<std::uint32_t>& next = counts[rangeOf(begin)];
    for (std::size_t i = begin; i < end; ++i)
      for (PMhalfedge* h : object->faces[i]->corners) {
        PMvertex* v = h->vertex;
        if (!v) continue;
        v->corners[next[static_cast<std::size_t>(v->index)]++] = h;
      }
  });
  // The working numbers end as the corner counts, as when the lists are built one by one.
  ForEachRange(vertexCount, 4 * kLeastFacesPerThread, [object](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      PMvertex* v = object->vertices[i];
      v->index = static_cast<int>(v->corners.size());
    }
  });
  return true;
}

}  // namespace

void RebuildVertexHalfedgeLists(PMobject* object) {
  if (!object) return;
  if (!RebuildListsInRanges(object)) RebuildListsInOrder(object);
}

void RebuildModelVertexHalfedgeLists(PMmodel* model) {
  if (!model) return;
  for (PMobject* o : model->objects) RebuildVertexHalfedgeLists(o);
}

void MarkFacesAcrossHiddenFolds(PMface* face, const PMdoc* doc) {
  if (!face || face->highlighted) return;
  ++g_highlightRevision;
  const PMdoc* d = PatternDocument(doc);
  const bool cull = d ? d->bCullEdge : kDocDefaultCullEdge;
  const double angleEps = d ? static_cast<double>(d->iAngleEps) : kDocDefaultAngleEps;
  // An explicit stack: a part may hold many faces. Each face is highlighted before it is
  // pushed, so every face enters the stack at most once.
  std::vector<PMface*> stack{face};
  face->highlighted = true;
  while (!stack.empty()) {
    PMface* f = stack.back();
    stack.pop_back();
    for (PMhalfedge* h : f->corners) {
      PMhalfedge* partner = h->partner;
      if (!partner || !partner->face || partner->face->highlighted) continue;
      const bool hidden = (cull && h->edge && h->edge->angle > angleEps) ||
                          (h->tkedge && h->tkedge->foldHidden);
      if (!hidden) continue;
      partner->face->highlighted = true;
      stack.push_back(partner->face);
    }
  }
}

bool VertexOnCutOrBoundary(const PMvertex* vertex) {
  if (!vertex) return false;
  for (const PMhalfedge* h : vertex->corners) {
    if (h->edge && h->edge->designation == 1) return true;
    if (!h->twin) return true;
  }
  return false;
}

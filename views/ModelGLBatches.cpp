#include "views/ModelGLBatches.h"

#include "core/PMdoc.h"
#include "core/geometry/Matrix4.h"
#include "core/Settings.h"
#include "core/geometry/Fingerprinter.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "views/CColorHolder.h"
#include "views/DisplayState.h"
#include "views/ModelViewCore.h"

namespace {

float F(double v) { return static_cast<float>(v); }

// A face that the fold animation has placed (an unplaced face's matrix is all zeros).
bool Posed(const PMface* f) { return f->pose.m[15] != 0.0; }

// The point p moved by the face's pose, as the animation draws it.
void Pose(const Matrix4* pose, double x, double y, double z, double out[3]) {
  if (!pose) {
    out[0] = x, out[1] = y, out[2] = z;
    return;
  }
  const double* m = pose->m;
  out[0] = m[0] * x + m[1] * y + m[2] * z + m[3];
  out[1] = m[4] * x + m[5] * y + m[6] * z + m[7];
  out[2] = m[8] * x + m[9] * y + m[10] * z + m[11];
}
// A direction turned by the pose (its linear part: poses are rigid).
void Turn(const Matrix4* pose, double x, double y, double z, double out[3]) {
  if (!pose) {
    out[0] = x, out[1] = y, out[2] = z;
    return;
  }
  const double* m = pose->m;
  out[0] = m[0] * x + m[1] * y + m[2] * z;
  out[1] = m[4] * x + m[5] * y + m[6] * z;
  out[2] = m[8] * x + m[9] * y + m[10] * z;
}

// Asks for the memory of a record before it is read.
void Prefetch(const void* p, std::size_t size) {
  const char* c = static_cast<const char*>(p);
  for (std::size_t at = 0; at < size; at += 64) __builtin_prefetch(c + at);
}

// The groups of a frame (the sheet's parts, or the displayed objects) and their faces in
// drawing order, each with whether its group is drawn opaque; `onFace` also gets a face a few
// places ahead in the same group (or null), to fetch early.
template <class GroupFn, class FaceFn>
void ForEachGroup(const PMdoc& doc, ModelGLBatches::Layout layout, bool anySelected, GroupFn onGroup, FaceFn onFace) {
  auto faces = [&](const std::vector<PMface*>& list, const void* group, bool opaque, bool posedOnly) {
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (i + 4 < n) __builtin_prefetch(list[i + 4]);
      const PMface* f = list[i];
      if (posedOnly && !Posed(f)) continue;
      onFace(f, group, opaque, i + 2 < n ? list[i + 2] : nullptr);
    }
  };
  if (layout == ModelGLBatches::Layout::Pattern) {
    for (const TKpart* p : doc.sheet->parts) {
      const bool opaque = !anySelected || ModelViewCore::PartSelected(p);
      onGroup(opaque);
      faces(p->faces, p, opaque, false);
    }
    return;
  }
  for (const PMobject* o : doc.model->objects) {
    if (!o->IsDisplayed()) continue;
    onGroup(true);
    faces(o->faces, o, true, layout == ModelGLBatches::Layout::Animation);
  }
}

template <class Fn>
void ForEachFace(const PMdoc& doc, ModelGLBatches::Layout layout, bool anySelected, Fn fn) {
  ForEachGroup(doc, layout, anySelected, [](bool) {},
               [&](const PMface* f, const void* g, bool opaque, const PMface*) { fn(f, g, opaque); });
}

bool AnySelected(const PMdoc& doc, ModelGLBatches::Layout layout) {
  if (layout != ModelGLBatches::Layout::Pattern) return false;
  for (const TKpart* p : doc.sheet->parts)
    if (ModelViewCore::PartSelected(p)) return true;
  return false;
}

void AddPoint(Fingerprinter& f, double x, double y, double z) {
  f.Add(x);
  f.Add(y);
  f.Add(z);
}

}  // namespace

void ModelGLBatches::Clear() {
  facesMade_ = edgesMade_ = false;
  std::vector<ModelCorner>().swap(corners_);
  std::vector<float>().swap(backShades_);
  for (auto* v : {&front_, &back_, &translucent_, &checked_}) std::vector<unsigned>().swap(*v);
  std::vector<FrontStep>().swap(frontSteps_);
  std::vector<int>().swap(checkedCorners_);
  std::vector<ModelLineVertex>().swap(lines_);
  std::vector<WidthRun>().swap(lineRuns_);
}

void ModelGLBatches::Keys(const PMdoc& doc, Layout layout, bool edges, std::uint64_t& faceKey,
                          std::uint64_t& edgeKey) const {
  // One walk over the corners for both: each corner's memory is read once.
  Fingerprinter f, e;
  f.Add(&doc);
  f.Add(static_cast<std::uint64_t>(layout));
  const bool separated = layout == Layout::Pattern;
  const bool animation = layout == Layout::Animation;
  const bool anySelected = AnySelected(doc, layout);
  f.Add(static_cast<std::uint64_t>(anySelected));
  if (separated) {
    for (const TKpart* p : doc.sheet->parts) {
      f.Add(p);
      f.Add(static_cast<std::uint64_t>(ModelViewCore::PartSelected(p)));
    }
  } else {
    for (const PMobject* o : doc.model->objects) {
      f.Add(o);
      f.Add(static_cast<std::uint64_t>(o->IsDisplayed()));
    }
  }
  if (edges) {
    const bool pattern = doc.sheet != nullptr;
    e.Add(static_cast<std::uint64_t>(pattern) | static_cast<std::uint64_t>(doc.animRunning) << 1 |
          static_cast<std::uint64_t>(doc.bCullEdge) << 2 | static_cast<std::uint64_t>(bUseEdgeColor) << 3 |
          static_cast<std::uint64_t>(g_emphasizeFoldLines) << 4 | static_cast<std::uint64_t>(g_faceDisplayMode == 2) << 5 |
          static_cast<std::uint64_t>(iPartsSeparateIndex != 0) << 6 | static_cast<std::uint64_t>(g_patternTool == 8) << 7);
    e.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(doc.iAngleEps)) |
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(g_modelTool)) << 32);
    for (int i : {kColorMountainEdge, kColorValleyEdge, kColorBoundaryEdge, kColorCutEdge})
      e.Add(static_cast<std::uint64_t>(g_colorTable[i]));
  }
  // The corners give what they hold and where their vertex, edge and pattern edge are; the
  // values of those are read below in the order they lie in memory, not corner by corner.
  ForEachGroup(doc, layout, anySelected, [](bool) {}, [&](const PMface* face, const void* group, bool opaque, const PMface* ahead) {
    // The corners of a face a little ahead are fetched while this one is read: the walk waits
    // on memory, not on arithmetic.
    if (ahead)
      for (const PMhalfedge* c : ahead->corners) Prefetch(c, sizeof(PMhalfedge));
    f.Add(face);
    f.Add(group);
    f.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(face->material)) |
          static_cast<std::uint64_t>(face->highlighted) << 32 | static_cast<std::uint64_t>(opaque) << 33 |
          static_cast<std::uint64_t>(face->corners.size()) << 34);
    AddPoint(f, face->normal.x, face->normal.y, face->normal.z);
    if (animation)
      for (double m : face->pose.m) f.Add(m);
    const bool lines = edges && opaque;
    for (const PMhalfedge* c : face->corners) {
      f.Add(c);
      if (separated)
        AddPoint(f, c->exploded.x, c->exploded.y, c->exploded.z);
      else
        f.Add(c->vertex);
      f.Add(c->u);
      f.Add(c->v);
      f.Add(c->shade);
      if (!lines) continue;
      // A line runs from a corner to the next of the same face, whose place this walk reads
      // when it comes to it.
      e.Add(c->edge);
      e.Add(c->next);
      e.Add(c->twin);
      e.Add(c->partner);
      e.Add(c->tkedge);
      if (separated) e.Add(c->vertex);
    }
  });
  Fingerprinter& v = separated ? e : f;
  for (const PMobject* o : doc.model->objects) {
    for (const PMvertex* p : o->vertices) {
      v.Add(p);
      AddPoint(v, p->x, p->y, p->z);
    }
    if (!edges) continue;
    for (const PMedge* edge : o->edges) {
      e.Add(edge);
      e.Add(edge->angle);
      e.Add(edge->halfA);
      e.Add(static_cast<std::uint64_t>(edge->mountain) | static_cast<std::uint64_t>(edge->subdivMark) << 1 |
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(edge->designation)) << 32);
    }
  }
  if (edges && doc.sheet)
    for (const TKpart* p : doc.sheet->parts)
      for (const TKedge* t : p->edges) {
        e.Add(t);
        e.Add(static_cast<std::uint64_t>(t->foldHidden));
      }
  if (separated) {
    // The checked faces of every object, wherever they belong.
    for (const PMobject* o : doc.model->objects)
      for (const PMface* face : o->faces) {
        if (!face->highlighted) continue;
        f.Add(face);
        AddPoint(f, face->normal.x, face->normal.y, face->normal.z);
        for (const PMhalfedge* c : face->corners) AddPoint(f, c->exploded.x, c->exploded.y, c->exploded.z);
      }
  }
  faceKey = f.Result();
  e.Add(faceKey);
  edgeKey = e.Result();
}

unsigned ModelGLBatches::AddCorners(const PMface* f, bool separated, bool posed) {
  const unsigned first = static_cast<unsigned>(corners_.size());
  const Matrix4* pose = posed ? &f->pose : nullptr;
  double n[3];
  Turn(pose, f->normal.x, f->normal.y, f->normal.z, n);
  // The reverse normal as the back side gives it (negating is exact, so this is -n).
  double b[3];
  Turn(pose, -f->normal.x, -f->normal.y, -f->normal.z, b);
  for (const PMhalfedge* c : f->corners) {
    double p[3];
    if (separated)
      Pose(nullptr, c->exploded.x, c->exploded.y, c->exploded.z, p);
    else
      Pose(pose, c->vertex->x, c->vertex->y, c->vertex->z, p);
    corners_.push_back({F(p[0]), F(p[1]), F(p[2]), F(n[0]), F(n[1]), F(n[2]), F(b[0]), F(b[1]), F(b[2]), F(c->u),
                        F(c->v), c->shade[0], c->shade[1], c->shade[2]});
  }
  return first;
}

void ModelGLBatches::AddFan(std::vector<unsigned>& out, unsigned first, std::size_t n, bool reversed) {
  if (n < 3) return;
  auto at = [&](std::size_t k) { return first + static_cast<unsigned>(reversed ? n - 1 - k : k); };
  if (n == 3) {
    for (std::size_t k = 0; k < 3; ++k) out.push_back(at(k));
    return;
  }
  // A polygon goes to the rasteriser as the triangles (k, k + 1, 0) of its corners, in this
  // order: the same triangles with their corners in the same places give the same pixels, to
  // the rounding of each value interpolated across them.
  for (std::size_t k = 1; k + 1 < n; ++k) {
    out.push_back(at(k));
    out.push_back(at(k + 1));
    out.push_back(at(0));
  }
}

void ModelGLBatches::BuildFaces(const PMdoc& doc, Layout layout) {
  corners_.clear();
  backShades_.clear();
  for (auto* v : {&front_, &back_, &translucent_, &checked_}) v->clear();
  frontSteps_.clear();
  checkedCorners_.clear();
  const bool separated = layout == Layout::Pattern;
  const bool posed = layout == Layout::Animation;
  anySelected_ = AnySelected(doc, layout);
  auto onGroup = [&](bool opaque) {
    if (opaque) frontSteps_.push_back({-1, 0, static_cast<int>(front_.size()), 0});
  };
  ForEachGroup(doc, layout, anySelected_, onGroup, [&](const PMface* f, const void*, bool opaque, const PMface*) {
    const unsigned first = AddCorners(f, separated, posed);
    // The animation draws every placed face; the others leave the checked ones to their own pass
    // (the model view without a pattern leaves them out).
    if (f->highlighted && !posed) return;
    const std::size_t n = f->corners.size();
    if (!opaque) {
      AddFan(translucent_, first, n, false);
      return;
    }
    const int at = static_cast<int>(front_.size());
    AddFan(front_, first, n, false);
    AddFan(back_, first, n, true);
    frontSteps_.push_back({static_cast<int>(n), f->material, at, static_cast<int>(front_.size()) - at});
  });
  if (layout == Layout::Pattern) {
    for (const PMobject* o : doc.model->objects)
      for (const PMface* f : o->faces) {
        if (!f->highlighted) continue;
        const unsigned first = AddCorners(f, true, false);
        AddFan(checked_, first, f->corners.size(), false);
        AddFan(checked_, first, f->corners.size(), true);
        checkedCorners_.push_back(static_cast<int>(f->corners.size()));
      }
  } else {
    backShades_.reserve(corners_.size() * 3);
    ForEachFace(doc, layout, false, [&](const PMface* f, const void*, bool) {
      for (const PMhalfedge* c : f->corners)
        for (int i = 0; i < 3; ++i) backShades_.push_back(static_cast<float>(c->shade[i] * 0.7));
    });
  }
  anyGroup_ = false;
  for (const FrontStep& step : frontSteps_)
    if (step.corners < 0) anyGroup_ = true;
  facesMade_ = true;
}

void ModelGLBatches::SetWidth(float width) {
  if (width == width_) return;
  width_ = width;
  const int at = static_cast<int>(lines_.size());
  if (!lineRuns_.empty() && lineRuns_.back().count == 0) lineRuns_.pop_back();
  lineRuns_.push_back({width, at, 0, 0});
  runOpened_ = false;
}

void ModelGLBatches::SetColour(float r, float g, float b) {
  colour_[0] = r, colour_[1] = g, colour_[2] = b;
  for (int i = 0; i < 3; ++i) lastLineColour_[i] = colour_[i];
  setsLineColour_ = true;
}

void ModelGLBatches::AddEdge(const PMdoc& doc, const PMhalfedge* corner, bool animation, const Matrix4* pose) {
  const PMedge* e = corner->edge;
  if (!e || !corner->next) return;
  const bool pattern = doc.sheet != nullptr;
  auto table = [&](int index) {
    const COLORREF c = g_colorTable[index];
    // As glColor3ub gives them.
    SetColour(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);
  };
  bool styled = false;
  if (!animation && !pattern) {
    if (g_modelTool == 3 && e->subdivMark) {
      SetWidth(3);
      SetColour(1, 0, 1);
      styled = true;
    } else if ((g_modelTool == 0 || g_modelTool == 1 || g_modelTool == 2 || g_modelTool == 4) && e->designation == 1) {
      SetWidth(3);
      table(kColorCutEdge);
      styled = true;
    }
  }
  if (!styled) {
    if (doc.bCullEdge && e->angle > doc.iAngleEps && (!pattern || corner->partner)) return;
    if (pattern && corner->partner && corner->tkedge && corner->tkedge->foldHidden) return;
    if (g_faceDisplayMode != 2) {
      if (!bUseEdgeColor) {
        SetWidth(1);
        SetColour(0, 0, 0);
      } else if (corner->twin) {
        SetWidth(g_emphasizeFoldLines ? 3 : 1);
        table(e->mountain ? kColorMountainEdge : kColorValleyEdge);
      } else {
        SetWidth(animation ? 1 : 3);
        table(kColorBoundaryEdge);
      }
    } else {
      SetWidth(1);
      SetColour(0.6f, 0.6f, 0.5f);
    }
  }
  const PMhalfedge* next = corner->next;
  // The first edge of a width begins its lines; its colour was set before them.
  const bool first = !runOpened_;
  runOpened_ = true;
  auto push = [&](const double p[3]) {
    lines_.push_back({F(p[0]), F(p[1]), F(p[2]), colour_[0], colour_[1], colour_[2]});
    WidthRun& run = lineRuns_.back();
    ++run.count;
    if (first) ++run.ownColour;
  };
  double a[3], b[3];
  if (pattern && iPartsSeparateIndex != 0 && g_patternTool != 8 && !doc.animRunning) {
    Pose(nullptr, corner->exploded.x, corner->exploded.y, corner->exploded.z, a);
    Pose(nullptr, next->exploded.x, next->exploded.y, next->exploded.z, b);
  } else if (!corner->twin || doc.animRunning || !corner->edge || corner->edge->halfA == corner) {
    Pose(pose, corner->vertex->x, corner->vertex->y, corner->vertex->z, a);
    Pose(pose, next->vertex->x, next->vertex->y, next->vertex->z, b);
  } else {
    return;
  }
  push(a);
  push(b);
}

void ModelGLBatches::BuildEdges(const PMdoc& doc, Layout layout) {
  lines_.clear();
  lineRuns_.clear();
  width_ = -1;
  setsLineColour_ = false;
  const bool animation = layout == Layout::Animation;
  ForEachFace(doc, layout, AnySelected(doc, layout), [&](const PMface* f, const void*, bool opaque) {
    if (!opaque) return;
    for (const PMhalfedge* c : f->corners) AddEdge(doc, c, animation, animation ? &f->pose : nullptr);
  });
  if (!lineRuns_.empty() && lineRuns_.back().count == 0) lineRuns_.pop_back();
  edgesMade_ = true;
}

void ModelGLBatches::Update(const PMdoc& doc, Layout layout, bool edges) {
  std::uint64_t faceKey = 0, edgeKey = 0;
  Keys(doc, layout, edges, faceKey, edgeKey);
  if (!facesMade_ || faceKey != faceKey_) {
    BuildFaces(doc, layout);
    faceKey_ = faceKey;
    edgesMade_ = false;
  }
  if (!edges) {
    lines_.clear();
    lineRuns_.clear();
    setsLineColour_ = false;
    edgesMade_ = false;
    return;
  }
  if (!edgesMade_ || edgeKey != edgeKey_) {
    BuildEdges(doc, layout);
    edgeKey_ = edgeKey;
  }
}

#include "views/ModelGLBatches.h"

#include <algorithm>

#include "core/PMdoc.h"
#include "core/mesh/WorkerThreads.h"
#include "core/Settings.h"
#include "core/geometry/Fingerprinter.h"
#include "core/geometry/Matrix4.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "views/CColorHolder.h"
#include "views/DisplayState.h"
#include "views/ModelViewCore.h"

namespace {

float F(double v) { return static_cast<float>(v); }

// A face that the fold animation has placed (an unplaced face's matrix is all zeros).
bool Posed(const PMface* f) { return f->pose.matrix().m[15] != 0.0; }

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

// The faces of a group a few places ahead are fetched while one is read: the walks over the
// document wait on memory, not on arithmetic.
void PrefetchAhead(const std::vector<PMface*>& list, std::size_t i) {
  if (i + 4 < list.size()) __builtin_prefetch(list[i + 4]);
}

std::uint64_t Bits(bool a, bool b = false, bool c = false, bool d = false, bool e = false, bool f = false,
                   bool g = false, bool h = false) {
  return static_cast<std::uint64_t>(a) | static_cast<std::uint64_t>(b) << 1 | static_cast<std::uint64_t>(c) << 2 |
         static_cast<std::uint64_t>(d) << 3 | static_cast<std::uint64_t>(e) << 4 | static_cast<std::uint64_t>(f) << 5 |
         static_cast<std::uint64_t>(g) << 6 | static_cast<std::uint64_t>(h) << 7;
}

std::uint64_t Int(int v) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)); }

// The arrays of a large model are made a range of faces at a time, on a few threads: each range
// writes its own places, so the arrays are the same whatever the number of threads. Models of
// fewer faces than kThreadedFaces are made on the calling thread alone.
constexpr std::size_t kThreadedFaces = 32768, kFacesARange = 8192;

std::size_t FacesARange() { return LeastPerThread(kFacesARange); }

std::size_t FaceRangeCount(std::size_t faces) { return (faces + FacesARange() - 1) / FacesARange(); }

// Runs work(i) once for every i < count, on this thread and, for a model of more `faces` than
// makes it pay, on a few more.
template <class Work>
void ForEachOfModel(std::size_t count, std::size_t faces, const Work& work) {
  ForEachIndex(count, ThreadsForWork(faces, kThreadedFaces), work);
}

// Runs work(r, first, end) once for every range r of `faces` faces, [first, end).
template <class Work>
void ForEachFaceRange(std::size_t faces, const Work& work) {
  const std::size_t size = FacesARange();
  ForEachOfModel(FaceRangeCount(faces), faces, [&](std::size_t r) {
    work(r, r * size, std::min(faces, (r + 1) * size));
  });
}

}  // namespace

void ModelGLBatches::Clear() {
  stale_ = true;
  facesMade_ = edgesMade_ = listsMade_ = false;
  std::vector<FaceRecord>().swap(faces_);
  std::vector<Group>().swap(groups_);
  std::vector<EdgeStep>().swap(steps_);
  std::vector<float>().swap(palette_);
  for (auto* v : {&front_, &back_, &translucent_, &checked_}) std::vector<unsigned>().swap(*v);
  frontCount_ = 0;
  std::vector<FrontStep>().swap(frontSteps_);
  std::vector<int>().swap(checkedCorners_);
  std::vector<LineRun>().swap(lineRuns_);
  std::vector<LineRange>().swap(lineRanges_);
  cornerCount_ = backCount_ = translucentCount_ = 0;
  for (GlArrayBuffer* b : {&cornerBuffer_, &backShadeBuffer_, &lineBuffer_, &frontBuffer_, &backBuffer_,
                           &translucentBuffer_, &checkedBuffer_, &checkedCornerBuffer_})
    b->Forget();
  ++generation_;
}

void ModelGLBatches::Release() {
  for (GlArrayBuffer* b : {&cornerBuffer_, &backShadeBuffer_, &lineBuffer_, &frontBuffer_, &backBuffer_,
                           &translucentBuffer_, &checkedBuffer_, &checkedCornerBuffer_})
    b->Release();
  Clear();
}

void ModelGLBatches::WriteCorners(ModelCorner* out, const PMface* f, bool separated, bool posed) {
  const Matrix4* pose = posed ? &f->pose.matrix() : nullptr;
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
    *out++ = {F(p[0]), F(p[1]), F(p[2]), F(n[0]), F(n[1]), F(n[2]), F(b[0]), F(b[1]), F(b[2]), F(c->u), F(c->v),
              c->shade[0], c->shade[1], c->shade[2]};
  }
}

std::size_t ModelGLBatches::FanSize(int corners) {
  return corners < 3 ? 0 : 3 * static_cast<std::size_t>(corners - 2);
}

unsigned* ModelGLBatches::WriteFan(unsigned* out, unsigned first, std::size_t n, bool reversed) {
  if (n < 3) return out;
  auto at = [&](std::size_t k) { return first + static_cast<unsigned>(reversed ? n - 1 - k : k); };
  if (n == 3) {
    for (std::size_t k = 0; k < 3; ++k) *out++ = at(k);
    return out;
  }
  // A polygon goes to the rasteriser as the triangles (k, k + 1, 0) of its corners, in this
  // order: the same triangles with their corners in the same places give the same pixels, to
  // the rounding of each value interpolated across them.
  for (std::size_t k = 1; k + 1 < n; ++k) {
    *out++ = at(k);
    *out++ = at(k + 1);
    *out++ = at(0);
  }
  return out;
}

void ModelGLBatches::AddFan(std::vector<unsigned>& out, unsigned first, std::size_t n, bool reversed) {
  const std::size_t at = out.size();
  out.resize(at + FanSize(static_cast<int>(n)));
  WriteFan(out.data() + at, first, n, reversed);
}

void ModelGLBatches::BuildFaces(const PMdoc& doc, Layout layout) {
  faces_.clear();
  groups_.clear();
  const bool separated = layout == Layout::Pattern;
  const bool posed = layout == Layout::Animation;
  std::size_t faceCount = 0;
  if (layout == Layout::Pattern) {
    for (const TKpart* p : doc.sheet->parts) faceCount += p->faces.size();
  } else {
    for (const PMobject* o : doc.model->objects)
      if (o->IsDisplayed()) faceCount += o->faces.size();
  }
  faces_.reserve(faceCount);
  // Where each face's corners go; the corners are then written straight into the buffer's
  // storage, a range of faces at a time.
  std::size_t corners = 0;
  auto group = [&](const TKpart* part, const std::vector<PMface*>& list, bool posedOnly) {
    Group g{part, static_cast<unsigned>(faces_.size()), 0, 0, 0};
    for (std::size_t i = 0; i < list.size(); ++i) {
      PrefetchAhead(list, i);
      const PMface* f = list[i];
      if (posedOnly && !Posed(f)) continue;
      faces_.push_back({f, static_cast<unsigned>(corners), static_cast<int>(f->corners.size()), f->material});
      corners += f->corners.size();
    }
    g.facesEnd = static_cast<unsigned>(faces_.size());
    groups_.push_back(g);
  };
  if (layout == Layout::Pattern) {
    for (const TKpart* p : doc.sheet->parts) group(p, p->faces, false);
  } else {
    for (const PMobject* o : doc.model->objects)
      if (o->IsDisplayed()) group(nullptr, o->faces, posed);
  }
  cornerCount_ = corners;
  auto* out = static_cast<ModelCorner*>(cornerBuffer_.Map(corners * sizeof(ModelCorner)));
  float* shades = nullptr;
  if (layout == Layout::Pattern)
    backShadeBuffer_.Fill(nullptr, 0);
  else
    shades = static_cast<float*>(backShadeBuffer_.Map(corners * 3 * sizeof(float)));
  ForEachFaceRange(faces_.size(), [&](std::size_t, std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
      if (i + 4 < end) __builtin_prefetch(faces_[i + 4].face);
      const FaceRecord& r = faces_[i];
      ModelCorner* at = out + r.firstCorner;
      WriteCorners(at, r.face, separated, posed);
      if (!shades) continue;
      float* s = shades + 3 * static_cast<std::size_t>(r.firstCorner);
      for (int k = 0; k < r.corners; ++k)
        for (float v : {at[k].r, at[k].g, at[k].b}) *s++ = static_cast<float>(v * 0.7);
    }
  });
  bool kept = cornerBuffer_.Unmap();
  if (layout != Layout::Pattern) kept = backShadeBuffer_.Unmap() && kept;
  // Lost by the driver (it may, rarely): made again at the next update.
  facesMade_ = kept;
  ++counts_.faces;
}

int ModelGLBatches::PaletteIndex(std::vector<float>& palette, float r, float g, float b) {
  for (std::size_t i = 0; i + 2 < palette.size(); i += 3)
    if (palette[i] == r && palette[i + 1] == g && palette[i + 2] == b) return static_cast<int>(i / 3);
  palette.insert(palette.end(), {r, g, b});
  return static_cast<int>(palette.size() / 3 - 1);
}

bool ModelGLBatches::StepOf(const PMdoc& doc, const PMhalfedge* corner, bool animation, std::vector<float>& palette,
                            EdgeStep& step, bool& line) {
  const PMedge* e = corner->edge;
  if (!e || !corner->next) return false;
  const bool pattern = doc.sheet != nullptr;
  float width = 1;
  float colour[3] = {0, 0, 0};
  auto set = [&](float w, float r, float g, float b) {
    width = w;
    colour[0] = r, colour[1] = g, colour[2] = b;
  };
  // As glColor3ub gives them.
  auto table = [&](float w, int index) {
    const COLORREF c = g_colorTable[index];
    set(w, GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);
  };
  bool styled = false, folds = false;
  if (!animation && !pattern) {
    if (g_modelTool == 3 && e->subdivMark) {
      set(3, 1, 0, 1);
      styled = true;
    } else if ((g_modelTool == 0 || g_modelTool == 1 || g_modelTool == 2 || g_modelTool == 4) && e->designation == 1) {
      table(3, kColorCutEdge);
      styled = true;
    }
  }
  if (!styled) {
    if (doc.bCullEdge && e->angle > doc.iAngleEps && (!pattern || corner->partner)) return false;
    if (pattern && corner->partner && corner->tkedge && corner->tkedge->foldHidden) return false;
    if (g_faceDisplayMode != 2) {
      if (!bUseEdgeColor)
        set(1, 0, 0, 0);
      else if (corner->twin) {
        table(g_emphasizeFoldLines ? 3 : 1, e->mountain ? kColorMountainEdge : kColorValleyEdge);
        folds = true;
      }
      else
        table(animation ? 1 : 3, kColorBoundaryEdge);
    } else {
      set(1, 0.6f, 0.6f, 0.5f);
    }
  }
  step = {-1, static_cast<std::uint16_t>(PaletteIndex(palette, colour[0], colour[1], colour[2])),
          static_cast<std::uint8_t>(width), folds};
  // Drawn here, or by the edge's other corner (its width and colour are still set).
  line = LinesApart(doc) || !corner->twin || doc.animRunning || !corner->edge || corner->edge->halfA == corner;
  return true;
}

bool ModelGLBatches::LinesApart(const PMdoc& doc) {
  return doc.sheet != nullptr && iPartsSeparateIndex != 0 && g_patternTool != 8 && !doc.animRunning;
}

void ModelGLBatches::WriteLine(ModelLineVertex* out, const PMhalfedge* corner, bool apart, const Matrix4* pose,
                               const float* colour) {
  const PMhalfedge* next = corner->next;
  double a[3], b[3];
  if (apart) {
    Pose(nullptr, corner->exploded.x, corner->exploded.y, corner->exploded.z, a);
    Pose(nullptr, next->exploded.x, next->exploded.y, next->exploded.z, b);
  } else {
    Pose(pose, corner->vertex->x, corner->vertex->y, corner->vertex->z, a);
    Pose(pose, next->vertex->x, next->vertex->y, next->vertex->z, b);
  }
  out[0] = {F(a[0]), F(a[1]), F(a[2]), colour[0], colour[1], colour[2]};
  out[1] = {F(b[0]), F(b[1]), F(b[2]), colour[0], colour[1], colour[2]};
}

void ModelGLBatches::BuildEdges(const PMdoc& doc, Layout layout) {
  palette_.clear();
  const bool animation = layout == Layout::Animation;
  const bool apart = LinesApart(doc);
  // First every corner's step in the corner's own place, with its colour in its range's palette
  // and its line counted in its range; then, once the ranges' counts place their lines, the
  // lines straight into the buffer's storage; last the steps closed up, group by group.
  constexpr std::uint16_t kNoStep = 0xFFFF;
  steps_.assign(cornerCount_, EdgeStep{-1, kNoStep, 0, false});
  struct Range {
    std::vector<float> palette;
    std::vector<int> colours;  // the index in palette_ of each colour of the range's palette
    int vertices = 0;          // of its lines
    int firstVertex = 0;
  };
  const std::size_t faceCount = faces_.size();
  std::vector<Range> ranges(FaceRangeCount(faceCount));
  ForEachFaceRange(faceCount, [&](std::size_t ri, std::size_t first, std::size_t end) {
    Range& range = ranges[ri];
    for (std::size_t i = first; i < end; ++i) {
      if (i + 2 < end) __builtin_prefetch(faces_[i + 2].face);
      EdgeStep* slot = &steps_[faces_[i].firstCorner];
      for (const PMhalfedge* c : faces_[i].face->corners) {
        bool line = false;
        if (StepOf(doc, c, animation, range.palette, *slot, line) && line) {
          slot->line = range.vertices;
          range.vertices += 2;
        }
        ++slot;
      }
    }
  });
  int vertices = 0;
  for (Range& range : ranges) {
    for (std::size_t k = 0; k + 2 < range.palette.size(); k += 3)
      range.colours.push_back(PaletteIndex(palette_, range.palette[k], range.palette[k + 1], range.palette[k + 2]));
    range.firstVertex = vertices;
    vertices += range.vertices;
  }
  auto* lines = static_cast<ModelLineVertex*>(lineBuffer_.Map(static_cast<std::size_t>(vertices) * sizeof(ModelLineVertex)));
  ForEachFaceRange(faceCount, [&](std::size_t ri, std::size_t first, std::size_t end) {
    const Range& range = ranges[ri];
    for (std::size_t i = first; i < end; ++i) {
      if (i + 2 < end) __builtin_prefetch(faces_[i + 2].face);
      const PMface* f = faces_[i].face;
      EdgeStep* slot = &steps_[faces_[i].firstCorner];
      for (const PMhalfedge* c : f->corners) {
        EdgeStep& step = *slot++;
        if (step.colour == kNoStep) continue;
        step.colour = static_cast<std::uint16_t>(range.colours[step.colour]);
        if (step.line < 0) continue;
        step.line += range.firstVertex;
        WriteLine(lines + step.line, c, apart, animation ? &f->pose.matrix() : nullptr, &palette_[3 * static_cast<std::size_t>(step.colour)]);
      }
    }
  });
  const bool kept = lineBuffer_.Unmap();
  std::size_t keptSteps = 0;
  for (Group& g : groups_) {
    g.stepsBegin = static_cast<unsigned>(keptSteps);
    const std::size_t from = g.facesBegin < faceCount ? faces_[g.facesBegin].firstCorner : cornerCount_;
    const std::size_t to = g.facesEnd < faceCount ? faces_[g.facesEnd].firstCorner : cornerCount_;
    for (std::size_t k = from; k < to; ++k)
      if (steps_[k].colour != kNoStep) steps_[keptSteps++] = steps_[k];
    g.stepsEnd = static_cast<unsigned>(keptSteps);
  }
  steps_.resize(keptSteps);
  // Lost by the driver (it may, rarely): made again at the next update.
  edgesMade_ = kept;
  ++counts_.edges;
}

std::uint64_t ModelGLBatches::ListKey(const PMdoc& doc, Layout layout) {
  Fingerprinter k;
  if (layout == Layout::Animation) return 0;
  // The checked faces are skipped by the front passes of both layouts.
  k.Add(static_cast<std::uint64_t>(FaceHighlightRevision()));
  if (layout == Layout::Pattern) {
    // One flag a part: walking the parts touches no face.
    std::uint64_t word = 0;
    int bits = 0;
    for (const TKpart* p : doc.sheet->parts) {
      word = word << 1 | static_cast<std::uint64_t>(ModelViewCore::PartSelected(p));
      if (++bits == 64) {
        k.Add(word);
        word = 0;
        bits = 0;
      }
    }
    k.Add(word);
    k.Add(Int(bits));
  }
  return k.Result();
}

void ModelGLBatches::BuildLists(const PMdoc& doc, Layout layout) {
  for (auto* v : {&front_, &back_, &translucent_, &checked_}) v->clear();
  frontCount_ = 0;
  frontSteps_.clear();
  checkedCorners_.clear();
  const bool pattern = layout == Layout::Pattern;
  const bool posed = layout == Layout::Animation;
  anySelected_ = false;
  std::vector<char> opaque(groups_.size(), 1);
  if (pattern) {
    for (std::size_t i = 0; i < groups_.size(); ++i)
      if (ModelViewCore::PartSelected(groups_[i].part)) anySelected_ = true;
    if (anySelected_)
      for (std::size_t i = 0; i < groups_.size(); ++i) opaque[i] = ModelViewCore::PartSelected(groups_[i].part);
  }
  // Each group's share of the lists first, then each group's faces written in its own places: the
  // groups of a large model on a few threads, the lists the same whatever their number.
  struct Share {
    std::size_t front = 0, translucent = 0, steps = 0;
  };
  std::vector<Share> shares(groups_.size());
  ForEachOfModel(groups_.size(), faces_.size(), [&](std::size_t gi) {
    const Group& g = groups_[gi];
    Share& share = shares[gi];
    if (opaque[gi]) share.steps = 1;
    for (unsigned i = g.facesBegin; i < g.facesEnd; ++i) {
      const FaceRecord& r = faces_[i];
      if (i + 8 < g.facesEnd) __builtin_prefetch(faces_[i + 8].face);
      // The animation draws every placed face; the others leave the checked ones to their own
      // pass (the model view without a pattern leaves them out).
      if (!posed && r.face->highlighted) continue;
      if (!opaque[gi]) {
        share.translucent += FanSize(r.corners);
        continue;
      }
      share.front += FanSize(r.corners);
      ++share.steps;
    }
  });
  Share total;
  for (Share& share : shares) {
    const Share count = share;
    share = total;
    total.front += count.front;
    total.translucent += count.translucent;
    total.steps += count.steps;
  }
  front_.resize(total.front);
  back_.resize(total.front);
  translucent_.resize(total.translucent);
  frontSteps_.resize(total.steps);
  ForEachOfModel(groups_.size(), faces_.size(), [&](std::size_t gi) {
    const Group& g = groups_[gi];
    const Share& share = shares[gi];
    unsigned* front = front_.data() + share.front;
    unsigned* back = back_.data() + share.front;
    unsigned* translucent = translucent_.data() + share.translucent;
    FrontStep* step = frontSteps_.data() + share.steps;
    if (opaque[gi]) *step++ = {-1, 0, static_cast<int>(share.front), 0, 0};
    for (unsigned i = g.facesBegin; i < g.facesEnd; ++i) {
      const FaceRecord& r = faces_[i];
      if (i + 8 < g.facesEnd) __builtin_prefetch(faces_[i + 8].face);
      if (!posed && r.face->highlighted) continue;
      const std::size_t n = static_cast<std::size_t>(r.corners);
      if (!opaque[gi]) {
        translucent = WriteFan(translucent, r.firstCorner, n, false);
        continue;
      }
      const auto at = static_cast<int>(front - front_.data());
      front = WriteFan(front, r.firstCorner, n, false);
      back = WriteFan(back, r.firstCorner, n, true);
      *step++ = {r.corners, r.material, at, static_cast<int>(front - front_.data()) - at, r.firstCorner};
    }
  });
  anyGroup_ = false;
  for (const FrontStep& step : frontSteps_)
    if (step.corners < 0) anyGroup_ = true;
  std::vector<ModelCorner> checkedCorners;
  if (pattern) {
    // The checked faces of every object, wherever they belong, in the objects' order.
    for (const PMobject* o : doc.model->objects)
      for (std::size_t i = 0; i < o->faces.size(); ++i) {
        PrefetchAhead(o->faces, i);
        const PMface* f = o->faces[i];
        if (!f->highlighted) continue;
        const auto first = static_cast<unsigned>(checkedCorners.size());
        checkedCorners.resize(first + f->corners.size());
        WriteCorners(checkedCorners.data() + first, f, true, false);
        AddFan(checked_, first, f->corners.size(), false);
        AddFan(checked_, first, f->corners.size(), true);
        checkedCorners_.push_back(static_cast<int>(f->corners.size()));
      }
  }
  frontBuffer_.Fill(front_);
  // Every list is drawn from its buffer alone (the steps tell which corners a face's indices
  // name).
  frontCount_ = front_.size();
  std::vector<unsigned>().swap(front_);
  backCount_ = back_.size();
  translucentCount_ = translucent_.size();
  backBuffer_.Fill(back_);
  translucentBuffer_.Fill(translucent_);
  std::vector<unsigned>().swap(back_);
  std::vector<unsigned>().swap(translucent_);
  checkedBuffer_.Fill(checked_);
  checkedCornerBuffer_.Fill(checkedCorners);

  // The edge pass over the opaque groups, as drawing each corner's edge in turn sets widths and
  // colours.
  lineRuns_.clear();
  lineRanges_.clear();
  setsLineColour_ = false;
  if (edgesMade_) {
    float width = -1;
    bool opened = false;  // an edge of the current width has begun its lines
    auto empty = [](const LineRun& run) { return run.ownColour == 0 && run.rangeBegin == run.rangeEnd; };
    for (std::size_t gi = 0; gi < groups_.size(); ++gi) {
      if (!opaque[gi]) continue;
      const Group& g = groups_[gi];
      for (unsigned s = g.stepsBegin; s < g.stepsEnd; ++s) {
        const EdgeStep& step = steps_[s];
        if (static_cast<float>(step.width) != width) {
          width = step.width;
          if (!lineRuns_.empty() && empty(lineRuns_.back())) lineRuns_.pop_back();
          const int at = static_cast<int>(lineRanges_.size());
          lineRuns_.push_back({width, 0, 0, {0, 0, 0}, at, at});
          opened = false;
        }
        const float* colour = &palette_[3 * static_cast<std::size_t>(step.colour)];
        for (int k = 0; k < 3; ++k) lastLineColour_[k] = colour[k];
        setsLineColour_ = true;
        const bool first = !opened;
        opened = true;
        if (step.line < 0) continue;
        LineRun& run = lineRuns_.back();
        if (first) {
          run.ownColour = 2;
          run.ownColourFirst = step.line;
          for (int k = 0; k < 3; ++k) run.colour[k] = colour[k];
        } else if (run.rangeEnd > run.rangeBegin && lineRanges_.back().first + lineRanges_.back().count == step.line) {
          lineRanges_.back().count += 2;
        } else {
          lineRanges_.push_back({step.line, 2});
          run.rangeEnd = static_cast<int>(lineRanges_.size());
        }
      }
    }
    if (!lineRuns_.empty() && empty(lineRuns_.back())) lineRuns_.pop_back();
  }
  listsMade_ = true;
  ++counts_.lists;
}

void ModelGLBatches::Update(const PMdoc& doc, Layout layout, bool edges, const std::function<void()>& beforeMaking) {
  // What the corners are made from besides the document's content, which only a notice says
  // changed: which document, layout and groups, and the switches that place the corners.
  Fingerprinter f;
  f.Add(&doc);
  f.Add(doc.model);
  f.Add(doc.sheet);
  f.Add(static_cast<std::uint64_t>(layout));
  f.Add(Int(iPartsSeparateIndex));
  if (layout == Layout::Animation) f.Add(doc.animPos);
  if (layout == Layout::Pattern) {
    for (const TKpart* p : doc.sheet->parts) f.Add(p);
  } else {
    for (const PMobject* o : doc.model->objects) {
      f.Add(o);
      f.Add(static_cast<std::uint64_t>(o->IsDisplayed()));
    }
  }
  const std::uint64_t faceKey = f.Result();
  bool listsDue = false, prepared = false;
  auto prepare = [&] {
    if (!prepared && beforeMaking) beforeMaking();
    prepared = true;
  };
  if (stale_ || !facesMade_ || faceKey != faceKey_) {
    prepare();
    BuildFaces(doc, layout);
    faceKey_ = faceKey;
    edgesMade_ = false;
    listsDue = true;
    stale_ = false;
  }
  if (edges) {
    // The switches and colours that choose each edge's width and colour; fold-line emphasis
    // only widens the folds, which the steps made already know.
    Fingerprinter e;
    e.Add(faceKey);
    e.Add(Bits(doc.sheet != nullptr, doc.animRunning, doc.bCullEdge, bUseEdgeColor, false,
               g_faceDisplayMode == 2, iPartsSeparateIndex != 0, g_patternTool == 8));
    e.Add(Int(doc.iAngleEps) | Int(g_modelTool) << 32);
    for (int i : {kColorMountainEdge, kColorValleyEdge, kColorBoundaryEdge, kColorCutEdge})
      e.Add(static_cast<std::uint64_t>(g_colorTable[i]));
    const std::uint64_t edgeKey = e.Result();
    if (!edgesMade_ || edgeKey != edgeKey_) {
      prepare();
      BuildEdges(doc, layout);
      edgeKey_ = edgeKey;
      edgesEmphasized_ = g_emphasizeFoldLines;
      listsDue = true;
    } else if (edgesEmphasized_ != g_emphasizeFoldLines) {
      // The lines stay: only the folds' width changes, and with it how the lines run.
      const float width = g_emphasizeFoldLines ? 3.0f : 1.0f;
      for (EdgeStep& step : steps_)
        if (step.folds) step.width = static_cast<std::uint8_t>(width);
      edgesEmphasized_ = g_emphasizeFoldLines;
      listsDue = true;
    }
  } else if (edgesMade_) {
    steps_.clear();
    lineBuffer_.Fill(nullptr, 0);
    edgesMade_ = false;
    listsDue = true;
  }
  const std::uint64_t listKey = ListKey(doc, layout);
  if (listsDue || !listsMade_ || listKey != listKey_) {
    BuildLists(doc, layout);
    listKey_ = listKey;
    ++generation_;
  }
}

#include "views/PatternGLRenderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/geometry/Fingerprinter.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "views/CColorHolder.h"
#include "views/DisplayState.h"
#include "views/PatternViewport.h"

namespace {

bool PairCounts(const double pattern[6], int i) {
  const double on = pattern[i], off = pattern[i + 1];
  return std::isfinite(on) && on >= 0.01 && std::isfinite(off) && off >= 0.0;
}

// How far past its vertices a primitive may colour pixels: smoothed lines up to 3 pixels wide,
// with room to spare.
constexpr int kCullMarginPixels = 8;

// Cuts the draws (firsts, counts) of independent lines into draws of at most `run` vertices (an
// even number), in the same order: the same lines, drawn the same way.
void SplitDraws(std::vector<GLint>& firsts, std::vector<GLsizei>& counts, int run) {
  run &= ~1;
  if (run <= 0) return;
  std::size_t pieces = 0;
  for (GLsizei c : counts) pieces += static_cast<std::size_t>((c + run - 1) / run);
  if (pieces == counts.size()) return;
  std::vector<GLint> f;
  std::vector<GLsizei> n;
  f.reserve(pieces);
  n.reserve(pieces);
  for (std::size_t i = 0; i < firsts.size(); ++i)
    for (GLsizei done = 0; done < counts[i]; done += run) {
      f.push_back(firsts[i] + done);
      n.push_back(std::min<GLsizei>(run, counts[i] - done));
    }
  firsts.swap(f);
  counts.swap(n);
}

// The arrays of a batch for OpenGL, from its buffer object (or its copy in client memory where
// the context has no buffer objects): positions and texture coordinates, or positions and
// colours.
template <class V>
std::uintptr_t BatchBase(const PatternBatch<V>& b) {
  b.buffer.Bind();
  return reinterpret_cast<std::uintptr_t>(b.buffer.Pointer(0));
}
const void* At(std::uintptr_t base, std::size_t offset) { return reinterpret_cast<const void*>(base + offset); }
void Point(const PatternBatch<PatternVertex>& b) {
  const std::uintptr_t base = BatchBase(b);
  glDisableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (b.positionsOnly) {
    // Fills drawn without a texture: nothing reads texture coordinates.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(PatternPoint), At(base, offsetof(PatternPoint, x)));
    return;
  }
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(PatternVertex), At(base, offsetof(PatternVertex, x)));
  glTexCoordPointer(2, GL_FLOAT, sizeof(PatternVertex), At(base, offsetof(PatternVertex, u)));
}
void Point(const PatternBatch<PatternLineVertex>& b) {
  const std::uintptr_t base = BatchBase(b);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (b.positionsOnly) {
    // Every vertex has this colour: given once, it reaches each fragment as the same floats.
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4fv(b.sharedColour);
    if (b.flat)
      glVertexPointer(2, GL_FLOAT, sizeof(PatternFlatPoint), At(base, offsetof(PatternFlatPoint, x)));
    else
      glVertexPointer(3, GL_FLOAT, sizeof(PatternPoint), At(base, offsetof(PatternPoint, x)));
    return;
  }
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(PatternLineVertex), At(base, offsetof(PatternLineVertex, x)));
  glColorPointer(4, GL_FLOAT, sizeof(PatternLineVertex), At(base, offsetof(PatternLineVertex, r)));
}
// A flat batch's depth, given through the modelview matrix while it is drawn (see
// PatternBatch::flat); false for any other.
template <class V>
bool Lift(const PatternBatch<V>& b) {
  if (!b.flat) return false;
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(0, 0, b.sharedZ);
  glMatrixMode(static_cast<GLenum>(mode));
  return true;
}
void Lower() {
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(mode));
}
void Unpoint() {
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  GlArrayBuffer::UnbindAll();
}

// Draws the ranges [begin, end) of `batch` (end < 0: to the last) whose part is visible, in their
// order, calling `apply` with each new state; neighbouring ranges of one state and mode go out in
// one call. Lines go as draws of at most `lineRun` vertices within that call (0: no bound).
template <class V, class Apply>
void DrawBatch(const PatternBatch<V>& batch, const std::vector<char>& visible, int lineRun, Apply apply, int begin = 0,
               int end = -1) {
  if (batch.vertexCount() == 0) return;
  if (end < 0 || end > static_cast<int>(batch.ranges.size())) end = static_cast<int>(batch.ranges.size());
  if (begin >= end) return;
  Point(batch);
  const bool lifted = Lift(batch);
  std::vector<GLint> firsts;
  std::vector<GLsizei> counts;
  bool any = false;
  int state = 0;
  unsigned mode = 0;
  auto flush = [&] {
    if (!firsts.empty()) {
      if (mode == GL_LINES && lineRun > 0) SplitDraws(firsts, counts, lineRun);
      glMultiDrawArrays(mode, firsts.data(), counts.data(), static_cast<GLsizei>(firsts.size()));
    }
    firsts.clear();
    counts.clear();
  };
  for (int i = begin; i < end; ++i) {
    const PatternRange& r = batch.ranges[i];
    if (r.count <= 0 || r.part < 0 || static_cast<std::size_t>(r.part) >= visible.size() || !visible[r.part]) continue;
    if (!any || r.state != state || r.mode != mode) {
      flush();
      apply(r.state);
      any = true;
      state = r.state;
      mode = r.mode;
    }
    // Polygons and loops are each their own; other primitives joined end to end stay the same
    // primitives.
    if (mode != GL_POLYGON && mode != GL_LINE_LOOP && !firsts.empty() && firsts.back() + counts.back() == r.first)
      counts.back() += r.count;
    else {
      firsts.push_back(r.first);
      counts.push_back(r.count);
    }
  }
  flush();
  if (lifted) Lower();
  Unpoint();
}

}  // namespace

void ComputeDashSegments(double x1, double y1, double x2, double y2, const double pattern[6],
                         std::vector<DashSegment>& out) {
  out.clear();
  if (!PairCounts(pattern, 0)) return;
  const double dx = x2 - x1, dy = y2 - y1;
  const double length = std::hypot(dx, dy);
  if (!std::isfinite(length) || !(length > 0)) return;
  const double ux = dx / length, uy = dy / length;
  double pos = 0.0;
  int pair = 0;
  while (pos < length) {
    if (static_cast<int>(out.size()) >= kMaxDashSegments) {
      out.push_back({x1 + ux * pos, y1 + uy * pos, x2, y2});
      return;
    }
    const double on = pattern[pair], off = pattern[pair + 1];
    const double end = std::min(pos + on, length);
    out.push_back({x1 + ux * pos, y1 + uy * pos, x1 + ux * end, y1 + uy * end});
    if (end >= length) return;
    pos = end + off;
    pair += 2;
    if (pair >= 6 || !PairCounts(pattern, pair)) pair = 0;
  }
}

void ComputeGridLines(double g, double zoom, double extent, double visibleFrom, double visibleTo,
                      std::vector<double>& out) {
  out.clear();
  if (!std::isfinite(g) || !(g > 0) || !std::isfinite(zoom) || !(g * zoom >= 2)) return;
  if (!std::isfinite(extent) || !std::isfinite(visibleFrom) || !std::isfinite(visibleTo)) return;
  const double from = std::max(visibleFrom, 0.0), to = std::min(visibleTo, extent);
  if (!(to >= from)) return;
  const double kFirst = std::max(1.0, std::ceil(from / g));
  for (double k = kFirst; k * g < extent && k * g <= to && out.size() < kMaxGridLines; k += 1.0)
    out.push_back(k * g);
}

PMdoc* PatternGLRenderer::Doc() const { return doc_ ? doc_ : g_pmdoc; }

void PatternGLRenderer::InitGL() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  const GLint filter = bTextureSmooth ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
}

void PatternGLRenderer::Render(const PatternViewport& viewport) {
  Prepare();
  DrawFrame(viewport);
}

void PatternGLRenderer::MakeTexture(PMmaterial* material) {
  if (material && material->HasGLImage() && !material->HasTexture()) material->CreateTexture();
}

void PatternGLRenderer::PatternChanged() { notice_ = PatternNotice::Any; }

void PatternGLRenderer::MarksChanged() {
  if (notice_ == PatternNotice::None) notice_ = PatternNotice::Marks;
}

void PatternGLRenderer::ReleaseGL() {
  batches_.ReleaseBuffers();
  notice_ = PatternNotice::Any;
}

void PatternGLRenderer::Prepare() {
  PMdoc* doc = Doc();
  switches_ = PatternSwitches{};
  if (!doc || !doc->sheet) {
    batches_.Clear();
    return;
  }
  PatternSwitches& s = switches_;
  s.offsetFill = doc->overlapPaint && g_faceDisplayMode == 0 && !bPaintFlapWithNeighboringFaceInsteadOfOffsetFill &&
                 !g_emphasizeFoldLines;
  s.neighbourFill = doc->overlapPaint && g_faceDisplayMode == 0 && bPaintFlapWithNeighboringFaceInsteadOfOffsetFill;
  s.flaps = doc->bDrawFlap;
  s.checkCollision = g_checkCollisionOnMove;
  s.whiteFaces = g_faceDisplayMode != 0;
  s.emphasize = g_emphasizeFoldLines;
  s.wash = g_emphasizeFoldLines && g_faceDisplayMode == 0;
  // The guides and the registration marks leave the depth test on for the pattern.
  s.depthTestOn = g_showGuides || cutTomboType != 0;
  // The arrays go to buffer objects once, as each is made, so a frame sends no vertices.
  batches_.Update(*doc, s, notice_, true);
  notice_ = PatternNotice::None;
  batches_.MoveToBuffers();

  // Every texture the frame binds is made here, before anything is drawn.
  auto make = [&](const PatternBatch<PatternVertex>& batch) {
    int last = PatternGLBatches::kStateWhite;
    for (const PatternRange& r : batch.ranges) {
      if (r.state == last || r.state == PatternGLBatches::kStateEdit || r.state == PatternGLBatches::kStateWhite ||
          r.state == PatternGLBatches::kStateRed)
        continue;
      last = r.state;
      MakeTexture(MaterialOf(r.state));
    }
  };
  make(batches_.faces());
  if (s.offsetFill) make(batches_.band());
  if (s.flaps) make(batches_.flapFills());
  for (const std::vector<TKimage*>* list : {&doc->sheet->imagesBelow, &doc->sheet->imagesAbove})
    for (TKimage* picture : *list)
      if (picture) MakeTexture(picture->texture);
}

namespace {

// What drawing with a material reads of it: its texture (which a texture made again may give the
// same name) or its colours.
void AddMaterial(Fingerprinter& key, const PMmaterial* m) {
  key.Add(m);
  if (!m) return;
  key.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(m->textureId)) |
          (static_cast<std::uint64_t>(m->HasGLImage()) << 32));
  key.Add(m->textureContext);
  for (const float* values : {m->ambient, m->diffuse, m->emission, m->specular}) {
    key.Add(values);
    key.Add(static_cast<double>(values[3]));
  }
  key.Add(static_cast<double>(m->shininess));
  key.Add(m->baseColor);
}

}  // namespace

std::uint64_t PatternGLRenderer::FrameKey(const PatternViewport& viewport) const {
  Fingerprinter key;
  // The window and the pages.
  key.Add(viewport.Doc());
  key.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(viewport.clientWidth)) << 32 |
          static_cast<std::uint32_t>(viewport.clientHeight));
  for (double v : {viewport.zoom, viewport.panX, viewport.panY}) key.Add(v);
  const PMdoc* doc = Doc();
  for (const PMdoc* d : {viewport.Doc(), doc}) {
    const PageGrid g = PageGridOf(d);
    for (double v : {g.W, g.H, g.GW, g.GH, double(g.ms), double(g.mt), double(g.nc), double(g.nr)}) key.Add(v);
  }
  // The settings the passes read.
  key.Add(static_cast<std::uint64_t>(g_showGrid) | std::uint64_t(g_showGuides) << 1 |
          std::uint64_t(g_emphasizeFoldLines) << 2 | std::uint64_t(g_checkCollisionOnMove) << 3 |
          std::uint64_t(bPaintFlapWithNeighboringFaceInsteadOfOffsetFill) << 4 |
          std::uint64_t(bApplyTransparencyToEdgeDraw) << 5 | std::uint64_t(bLineAlpha) << 6 |
          std::uint64_t(bTextureSmooth) << 7);
  key.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(g_faceDisplayMode)) << 32 |
          static_cast<std::uint32_t>(cutTomboType));
  for (double v : {dGridSizeMM, g_guidePos.x, g_guidePos.y, CutTomboLeftMM, CutTomboRightMM, CutTomboTopMM,
                   CutTomboButtomMM, CutTomboSizeMM, dLineAlphaValue, double(iVirtualFlapHeightMM)})
    key.Add(v);
  for (COLORREF c : g_colorTable) key.Add(static_cast<std::uint64_t>(c));
  key.Add(g_materialTexturesMade);
  // The rotation tool's line.
  key.Add(static_cast<std::uint64_t>(rotationLineShown));
  key.Add(rotationPart);
  for (const Point2& p : rotationLine) key.Add(p);
  key.Add(doc);
  if (!doc) return key.Result();
  // The document's display fields and the pattern as the arrays were made from it.
  const PatternSwitches& s = switches_;
  key.Add(std::uint64_t(s.offsetFill) | std::uint64_t(s.neighbourFill) << 1 | std::uint64_t(s.flaps) << 2 |
          std::uint64_t(s.checkCollision) << 3 | std::uint64_t(s.whiteFaces) << 4 | std::uint64_t(s.emphasize) << 5 |
          std::uint64_t(s.wash) << 6 | std::uint64_t(s.depthTestOn) << 7 | std::uint64_t(doc->overlapPaint) << 8 |
          std::uint64_t(doc->bDrawFlap) << 9);
  key.Add(doc->sheet);
  if (doc->sheet) key.Add(batches_.Key(*doc, s));
  AddMaterial(key, &doc->plainMaterial);
  key.Add(doc->model);
  if (doc->model) {
    const PMmodel& model = *doc->model;
    key.Add(model.highlightedMaterial);
    AddMaterial(key, &model.defaultMaterial);
    key.Add(static_cast<std::uint64_t>(model.materials.size()));
    for (const PMmaterial* m : model.materials) AddMaterial(key, m);
  }
  if (doc->sheet)
    for (const std::vector<TKimage*>* list : {&doc->sheet->imagesBelow, &doc->sheet->imagesAbove}) {
      key.Add(static_cast<std::uint64_t>(list->size()));
      for (const TKimage* picture : *list) {
        key.Add(picture);
        if (!picture) continue;
        for (double v : {picture->x, picture->y, picture->width, picture->height}) key.Add(v);
        AddMaterial(key, picture->texture);
      }
    }
  return key.Result();
}

void PatternGLRenderer::VisibleParts(const PatternViewport& viewport, std::vector<char>& visible) const {
  const auto& boxes = batches_.partBoxes();
  visible.assign(boxes.size(), 0);
  const Point2 a = viewport.ScreenToPattern(-kCullMarginPixels, -kCullMarginPixels);
  const Point2 b = viewport.ScreenToPattern(viewport.clientWidth + kCullMarginPixels, viewport.clientHeight + kCullMarginPixels);
  const double reach = batches_.bandReach();
  const double x0 = std::min(a.x, b.x) - reach, x1 = std::max(a.x, b.x) + reach;
  const double y0 = std::min(a.y, b.y) - reach, y1 = std::max(a.y, b.y) + reach;
  const bool finite = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const PatternGLBatches::Box& box = boxes[i];
    visible[i] = !finite || (box.x1 >= x0 && box.x0 <= x1 && box.y1 >= y0 && box.y0 <= y1);
  }
}

void PatternGLRenderer::DrawFrame(const PatternViewport& viewport) const {
  DrawPaper(viewport);
  std::vector<char> visible;
  VisibleParts(viewport, visible);
  DrawPattern(visible);
  glFlush();
}

void PatternGLRenderer::DrawPaper(const PatternViewport& viewport) const {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);

  // Background: grey 0.8 at the top shading to 0.5 at the bottom.
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_QUADS);
  glColor3f(0.5f, 0.5f, 0.5f);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glColor3f(0.8f, 0.8f, 0.8f);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
  glEnable(GL_DEPTH_TEST);

  double mv[16], pr[16];
  int vp[4];
  viewport.ModelviewMatrix(mv);
  viewport.ProjectionMatrix(pr);
  viewport.Viewport(vp);
  glViewport(vp[0], vp[1], vp[2], vp[3]);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(pr);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(mv);

  DrawPages(viewport);
  if (cutTomboType != 0) DrawCutRegistrationMarks();
}

void PatternGLRenderer::DrawPages(const PatternViewport& viewport) const {
  const PageGrid g = viewport.Grid();
  const double z = viewport.zoom;
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_LINE_STIPPLE);
  glLineWidth(1);
  glPushMatrix();
  glTranslated(-g.ms, -g.mt, 0);

  // Shadow, 3 pixels right and down.
  const double s = 3.0 / z;
  glColor3f(0, 0, 0);
  glRectd(s, s, g.GW + s, g.GH + s);
  // Paper and its outline.
  glColor3f(1, 1, 1);
  glRectd(0, 0, g.GW, g.GH);
  glColor3f(0, 0, 0);
  glBegin(GL_LINE_LOOP);
  glVertex2d(0, 0);
  glVertex2d(g.GW, 0);
  glVertex2d(g.GW, g.GH);
  glVertex2d(0, g.GH);
  glEnd();

  const double pw = g.PrintableWidth(), ph = g.PrintableHeight();
  const double gridW = g.nc * pw, gridH = g.nr * ph;
  if (g_showGrid) {
    // Only the lines on screen: a tiny grid size at a large zoom stays a few hundred lines.
    const Point2 topLeft = viewport.ScreenToPattern(0, 0);
    const Point2 bottomRight = viewport.ScreenToPattern(viewport.clientWidth, viewport.clientHeight);
    std::vector<double> xs, ys;
    ComputeGridLines(dGridSizeMM, z, gridW, topLeft.x, bottomRight.x, xs);
    ComputeGridLines(dGridSizeMM, z, gridH, topLeft.y, bottomRight.y, ys);
    glColor3f(0.8f, 0.8f, 0.8f);
    glBegin(GL_LINES);
    for (double x : xs) {
      glVertex2d(g.ms + x, g.mt);
      glVertex2d(g.ms + x, g.mt + gridH);
    }
    for (double y : ys) {
      glVertex2d(g.ms, g.mt + y);
      glVertex2d(g.ms + gridW, g.mt + y);
    }
    glEnd();
  }

  auto borders = [&] {
    glBegin(GL_LINES);
    for (int i = 0; i <= g.nc; ++i) {
      glVertex2d(g.ms + i * pw, g.mt);
      glVertex2d(g.ms + i * pw, g.mt + gridH);
    }
    for (int j = 0; j <= g.nr; ++j) {
      glVertex2d(g.ms, g.mt + j * ph);
      glVertex2d(g.ms + gridW, g.mt + j * ph);
    }
    glEnd();
  };
  if (g_showGrid) {
    // Solid white under the stippled borders, so the grid does not show through the gaps.
    glColor3f(1, 1, 1);
    borders();
  }
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(1, 0x0F0F);
  glColor3f(0.6f, 0.6f, 0.6f);
  borders();
  glDisable(GL_LINE_STIPPLE);

  glPopMatrix();

  if (g_showGuides) {
    glEnable(GL_DEPTH_TEST);
    glColor3f(0.2f, 0.6f, 0.2f);
    DrawGuides(g);
  }
}

void PatternGLRenderer::DrawGuides(const PageGrid& g) const {
  const double gridW = g.nc * g.PrintableWidth(), gridH = g.nr * g.PrintableHeight();
  glPushMatrix();
  glTranslated(-g.ms, -g.mt, 0);
  glLineWidth(2);
  glBegin(GL_LINES);
  glVertex3d(g.ms + g_guidePos.x, g.mt, 25);
  glVertex3d(g.ms + g_guidePos.x, g.mt + gridH, 25);
  glVertex3d(g.ms, g.mt + g_guidePos.y, 25);
  glVertex3d(g.ms + gridW, g.mt + g_guidePos.y, 25);
  glEnd();
  glLineWidth(1);
  glPopMatrix();
}

void PatternGLRenderer::DrawCutRegistrationMarks() const {
  const PageGrid g = PageGridOf(Doc());
  const double L = CutTomboLeftMM, R = CutTomboRightMM, T = CutTomboTopMM, B = CutTomboButtomMM;
  const double S = CutTomboSizeMM;
  glColor3f(0, 0, 0);
  glLineWidth(2);
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glPushMatrix();
  glTranslated(-g.ms, -g.mt, 0);
  if (cutTomboType == 1) {
    glRectd(L, T, L + 5, T + 5);
  } else if (cutTomboType == 2) {
    glBegin(GL_LINE_STRIP);
    glVertex2d(L + S, T);
    glVertex2d(L, T);
    glVertex2d(L, T + S);
    glEnd();
  }
  glBegin(GL_LINE_STRIP);
  glVertex2d(g.W - R - S, T);
  glVertex2d(g.W - R, T);
  glVertex2d(g.W - R, T + S);
  glEnd();
  glBegin(GL_LINE_STRIP);
  glVertex2d(L, g.H - B - S);
  glVertex2d(L, g.H - B);
  glVertex2d(L + S, g.H - B);
  glEnd();
  glPopMatrix();
  glLineWidth(1);
  glEnable(GL_DEPTH_TEST);
}

PMmaterial* PatternGLRenderer::MaterialOf(int index) const {
  PMdoc* doc = Doc();
  if (!doc || !doc->model) return nullptr;
  PMmodel& model = *doc->model;
  if (index >= 0 && index < static_cast<int>(model.materials.size()) && model.materials[index])
    return model.materials[index];
  return &model.defaultMaterial;
}

void PatternGLRenderer::BindMaterial(const PMmaterial* material) const {
  if (!material) return;
  if (material->HasGLImage() && material->HasTexture()) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(material->textureId));
    return;
  }
  glDisable(GL_TEXTURE_2D);
  material->Apply();
}

void PatternGLRenderer::BindMaterialIndex(int index) const { BindMaterial(MaterialOf(index)); }

void PatternGLRenderer::DrawDashedLine(double x1, double y1, double x2, double y2, const double pattern[6]) const {
  std::vector<DashSegment> dashes;
  ComputeDashSegments(x1, y1, x2, y2, pattern, dashes);
  if (dashes.empty()) return;
  glBegin(GL_LINES);
  for (const DashSegment& d : dashes) {
    glVertex3d(d.x1, d.y1, 10);
    glVertex3d(d.x2, d.y2, 10);
  }
  glEnd();
}

void PatternGLRenderer::DrawImageList(const std::vector<TKimage*>& pictures, double z) const {
  for (TKimage* picture : pictures) {
    if (!picture) continue;
    BindMaterial(picture->texture);
    if (!picture->texture) glDisable(GL_TEXTURE_2D);
    const double x = picture->x, y = picture->y, w = picture->width, h = picture->height;
    glBegin(GL_QUADS);
    glTexCoord2d(0, 1);
    glVertex3d(x, y + h, z);
    glTexCoord2d(1, 1);
    glVertex3d(x + w, y + h, z);
    glTexCoord2d(1, 0);
    glVertex3d(x + w, y, z);
    glTexCoord2d(0, 0);
    glVertex3d(x, y, z);
    glEnd();
  }
  glDisable(GL_TEXTURE_2D);
}

void PatternGLRenderer::RebuildImageTextures() {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  for (PMmaterial* m : doc->sheet->textures)
    if (m && m->HasGLImage() && !m->HasTexture()) m->CreateTexture();
}

namespace {

// The colour a run of faces or band pieces leaves current: that of the last state that sets one
// (a material with a texture sets none).
template <class MaterialOfFn>
bool LastStateColour(const PatternBatch<PatternVertex>& batch, MaterialOfFn materialOf, float out[4]) {
  for (auto it = batch.ranges.rbegin(); it != batch.ranges.rend(); ++it) {
    const int state = it->state;
    if (state == PatternGLBatches::kStateEdit) {
      const COLORREF c = g_colorTable[kColorEditElement];
      out[0] = GetRValue(c) / 255.0f;
      out[1] = GetGValue(c) / 255.0f;
      out[2] = GetBValue(c) / 255.0f;
      out[3] = 1.0f;
      return true;
    }
    if (state == PatternGLBatches::kStateWhite) {
      out[0] = out[1] = out[2] = out[3] = 1.0f;
      return true;
    }
    const PMmaterial* m = materialOf(state);
    if (!m || (m->HasGLImage() && m->HasTexture())) continue;
    out[0] = m->baseColor[0];
    out[1] = m->baseColor[1];
    out[2] = m->baseColor[2];
    out[3] = 1.0f;
    return true;
  }
  return false;
}

template <class V>
void KeepLastColour(const PatternBatch<V>& batch) {
  if (batch.setsColour) glColor4fv(batch.lastColour);
}

}  // namespace

void PatternGLRenderer::DrawMaterialFaceOutlines(const std::vector<char>& visible) const {
  glLineWidth(3);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  DrawBatch(batches_.materialOutlines(), visible, lineRun_, [](int) {});
  KeepLastColour(batches_.materialOutlines());
  glLineWidth(1);
}

void PatternGLRenderer::DrawFlaps(const std::vector<char>& visible) const {
  const PatternGLBatches& b = batches_;
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LINE_STIPPLE);
  auto applyFill = [&](int state) {
    if (state == PatternGLBatches::kStateRed || state == PatternGLBatches::kStateWhite) {
      // Opaque colours blend to exactly themselves: drawn with blending on as the outlines
      // need it, or off, the fill is the same.
      glEnable(GL_BLEND);
      glDisable(GL_TEXTURE_2D);
      if (state == PatternGLBatches::kStateRed)
        glColor3f(1, 0, 0);
      else
        glColor3f(1, 1, 1);
    } else {
      // A material may be translucent: drawn as it is.
      glDisable(GL_BLEND);
      BindMaterialIndex(state);
    }
  };
  auto outlines = [] {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glEnable(GL_LINE_SMOOTH);
  };
  // Every flap of a group a step nearer than the one before: the fills first, then the outlines,
  // give the picture of each flap's fill and outline drawn in turn.
  glEnable(GL_DEPTH_TEST);
  const std::vector<PatternGLBatches::FlapGroup>& groups = b.flapGroups();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) ResetFlapDepths(groups[g - 1], visible);
    DrawBatch(b.flapFills(), visible, lineRun_, applyFill, groups[g].fillBegin, groups[g].fillEnd);
    outlines();
    DrawBatch(b.flapOutlines(), visible, lineRun_, [](int) {}, groups[g].outlineBegin, groups[g].outlineEnd);
  }
  if (!b.flapsDepthTested()) {
    // The depth test was off for the pattern: the depths the flaps left go again.
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
  }
  glDisable(GL_TEXTURE_2D);
  KeepLastColour(b.flapOutlines());
}

void PatternGLRenderer::ResetFlapDepths(const PatternGLBatches::FlapGroup& group, const std::vector<char>& visible) const {
  const PatternGLBatches& b = batches_;
  if (!b.flapsDepthTested()) {
    // Nothing but the flaps is in the depth buffer.
    glClear(GL_DEPTH_BUFFER_BIT);
    return;
  }
  const double z = b.flapResetZ();
  const PMdoc* doc = Doc();
  if (!doc || !doc->sheet || doc->sheet->imagesBelow.empty()) {
    // Only the pictures below the pattern tell the depths under the flaps from the depths
    // beside them: without them every depth may go to the reset depth at once (the band's and
    // the empty paper's lie below every flap, face and picture above, as it does).
    GLdouble mv[16], pr[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    const double ez = mv[10] * z + mv[14], ew = mv[11] * z + mv[15];
    const double cz = pr[10] * ez + pr[14] * ew, cw = pr[11] * ez + pr[15] * ew;
    glClearDepth(std::clamp((cz / cw + 1) / 2, 0.0, 1.0));
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1);
  } else {
    // The group's fills and outlines again, covering the same pixels, writing only the depth
    // below the flaps: the z of every vertex goes to the reset depth, x and y stay as they were.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthFunc(GL_ALWAYS);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 4; ++i) {
      m[12 + i] += z * m[8 + i];
      m[8 + i] = 0;
    }
    glLoadMatrixd(m);
    glDisable(GL_TEXTURE_2D);
    DrawBatch(b.flapFills(), visible, lineRun_, [](int) {}, group.fillBegin, group.fillEnd);
    // Smoothed lines cover the pixels they blended into.
    glEnable(GL_BLEND);
    glEnable(GL_LINE_SMOOTH);
    DrawBatch(b.flapOutlines(), visible, lineRun_, [](int) {}, group.outlineBegin, group.outlineEnd);
    glPopMatrix();
    glDepthFunc(GL_LEQUAL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  // The guides were nearer than anything of the pattern: their depths come back.
  if (g_showGuides) {
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    DrawGuides(PageGridOf(Doc()));
    glDepthFunc(GL_LEQUAL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
}

void PatternGLRenderer::DrawPattern(const std::vector<char>& visible) const {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  TKsheet& sheet = *doc->sheet;
  const PatternSwitches& s = switches_;
  const PatternGLBatches& b = batches_;
  auto materialOf = [this](int index) { return MaterialOf(index); };
  glDisable(GL_LIGHTING);
  glLineWidth(1);
  float colour[4];

  // 1. Overlap band.
  if (s.offsetFill) {
    DrawBatch(b.band(), visible, lineRun_, [this](int state) { BindMaterialIndex(state); });
    glDisable(GL_TEXTURE_2D);
    if (LastStateColour(b.band(), materialOf, colour)) glColor4fv(colour);
  }

  // 2. Flaps.
  if (s.flaps) {
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    DrawFlaps(visible);
  }

  // 3. Faces.
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  DrawBatch(b.faces(), visible, lineRun_, [this](int state) {
    if (state == PatternGLBatches::kStateEdit) {
      glDisable(GL_TEXTURE_2D);
      CColorHolder::GLColor(kColorEditElement);
    } else if (state == PatternGLBatches::kStateWhite) {
      glDisable(GL_TEXTURE_2D);
      glColor3f(1, 1, 1);
    } else {
      BindMaterialIndex(state);
    }
  });
  glDisable(GL_TEXTURE_2D);
  if (LastStateColour(b.faces(), materialOf, colour)) glColor4fv(colour);

  // 4. Fold-line emphasis: unselected parts washed with the translucent default material.
  if (s.wash) {
    glPolygonOffset(0, -1);
    const GLfloat lightPos[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPos);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glColor3f(1, 1, 1);
    doc->plainMaterial.Apply();
    glDisable(GL_TEXTURE_2D);
    DrawBatch(b.wash(), visible, lineRun_, [](int) {});
    glPolygonOffset(0, 0);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
  }

  // 5. Cut and fold lines.
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glEnable(GL_LINE_SMOOTH);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  DrawBatch(b.lines(), visible, lineRun_, [](int) {});
  KeepLastColour(b.lines());

  // 6. Emphasis lines.
  if (s.emphasize) {
    glLineWidth(3);
    DrawBatch(b.emphasis(), visible, lineRun_, [](int) {});
    KeepLastColour(b.emphasis());
    glLineWidth(1);
  }

  // 7. Rotation tool line.
  if (rotationLineShown && rotationPart) {
    glDisable(GL_LINE_STIPPLE);
    CColorHolder::GLColor(kColorEditElement);
    glLineWidth(2);
    glBegin(GL_LINES);
    glVertex3d(rotationLine[0].x, rotationLine[0].y, 10);
    glVertex3d(rotationLine[1].x, rotationLine[1].y, 10);
    glEnd();
    glLineWidth(1);
  }

  // 8. Outlines of the faces of the material chosen in the material list.
  if (doc->model && doc->model->highlightedMaterial) DrawMaterialFaceOutlines(visible);

  // 9. Pictures.
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  glEnable(GL_DEPTH_TEST);
  DrawImageList(sheet.imagesBelow, 1);
  DrawImageList(sheet.imagesAbove, 20);
}

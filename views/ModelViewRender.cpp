// What the 3D view draws in one frame.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/geometry/Fingerprinter.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/FoldPose.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "platform/gdi/CairoDrawContext.h"
#include "views/CColorHolder.h"
#include "views/CarriedAttributes.h"
#include "views/DisplayState.h"
#include "views/ModelViewCore.h"
#include "views/SizeLabelText.h"

namespace {

// What the frame being drawn sends, counted as it goes.
ModelViewCore::FrameCounts* g_counts = nullptr;

void Vertex(const Point3& p) { glVertex3d(p.x, p.y, p.z); }

bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The material a face is drawn with: its own, or the default for an index out of range.
PMmaterial* ResolveMaterial(PMmodel* model, int index) {
  // Negative or too large indices and empty slots resolve to the model's default material, so the
  // result is never null.
  if (index < 0 || index >= static_cast<int>(model->materials.size()) || !model->materials[index])
    return &model->defaultMaterial;
  return model->materials[index];
}

// The texture of a material with an image, made now (the context is current) when it does not
// exist yet. False when there is none to bind: the material is then drawn without texture
// instead of binding a name that was never made (which draws black).
bool EnsureTexture(PMmaterial* m) {
  if (!m->HasGLImage()) return false;
  if (!m->HasTexture()) m->CreateTexture();
  return m->HasTexture();
}

// Packs six flags into the low six bits, a in bit 0 and f in bit 5.
std::uint64_t Bits(bool a, bool b, bool c, bool d, bool e, bool f) {
  return static_cast<std::uint64_t>(a) | static_cast<std::uint64_t>(b) << 1 | static_cast<std::uint64_t>(c) << 2 |
         static_cast<std::uint64_t>(d) << 3 | static_cast<std::uint64_t>(e) << 4 | static_cast<std::uint64_t>(f) << 5;
}

// What of the materials the face passes depend on: which has a texture and the colours drawn.
std::uint64_t MaterialsKey(PMdoc* doc) {
  // The pointer is added even when null, so the number and order of slots count. For each
  // material, whether it has an image and a texture follows, then its base colour.
  Fingerprinter k;
  auto add = [&k](const PMmaterial* m) {
    k.Add(m);
    if (!m) return;
    k.Add(static_cast<std::uint64_t>(m->HasGLImage()) | static_cast<std::uint64_t>(m->HasTexture()) << 1);
    k.Add(m->baseColor);
  };
  for (const PMmaterial* m : doc->model->materials) add(m);
  add(&doc->model->defaultMaterial);
  add(&doc->plainMaterial);
  return k.Result();
}

// Materials without a texture are passed over; the texture of the last one set stays bound.
void SetFilter(PMmaterial* m, GLint filter) {
  if (!m || !m->HasTexture()) return;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m->textureId));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

// A cone along +z from its base at the origin, closed at the base.
void Cone(GLUquadric* q, double base, double height, int slices) {
  // The side narrows to a point at the given height; the disk is turned over to face -z, closing
  // the base.
  gluCylinder(q, base, 0.0, height, slices, 1);
  glPushMatrix();
  glRotated(180, 1, 0, 0);
  gluDisk(q, 0.0, base, slices, 1);
  glPopMatrix();
}

}  // namespace

// A part counts as selected through its own flag or through the root element it belongs to.
bool ModelViewCore::PartSelected(const TKpart* part) {
  if (!part) return false;
  if (part->selected) return true;
  const TKelement* root = GetRootElement(const_cast<TKpart*>(part));
  return root && root->selected;
}

// Sets state every frame relies on. Back faces are culled, with counter-clockwise fronts. LEQUAL
// depth lets a pass redrawn over the same triangles (the veil) still show. Filled polygons are
// offset, by amounts set per frame. Textures are multiplied with the lit colour.
void ModelViewCore::InitGL() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glClearColor(1, 1, 1, 1);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glEnable(GL_DEPTH_TEST);
  const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 1}, diffuse[4] = {1, 1, 1, 1}, specular[4] = {1, 1, 1, 1};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDepthFunc(GL_LEQUAL);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  UpdateMaxTextureSizeFromContext();
}

std::uint64_t ModelViewCore::FrameKey() const {
  Fingerprinter k;
  PMdoc* doc = Doc();
  k.Add(notices_);
  // Width fills the low 32 bits and height the high ones: 800 by 600 gives 800 | 600 << 32.
  k.Add(static_cast<std::uint64_t>(clientWidth) | static_cast<std::uint64_t>(clientHeight) << 32);
  k.Add(static_cast<std::uint64_t>(projectionValid));
  for (double v : projectionMatrix) k.Add(v);
  k.Add(camera.angleY);  // the size box turns its labels by it
  k.Add(Bits(g_showFaces, g_showEdges, g_lighting, g_emphasizeFoldLines, bUseEdgeColor, bShowAssembledSizeOnScreen));
  // Each int goes through uint32 first, so a negative value such as an axis step of -1 becomes
  // 0xFFFFFFFF rather than spreading sign bits over 64.
  for (int v : {g_faceDisplayMode, iPartsSeparateIndex, g_modelTool, g_patternTool, g_edgePickMode, g_shapeEditMode,
                g_axisChangeStep, iLengthUnitID})
    k.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)));
  for (COLORREF c : g_colorTable) k.Add(static_cast<std::uint64_t>(c));
  k.Add(static_cast<std::uint64_t>(FaceHighlightRevision()));
  k.Add(doc);
  // Without a model nothing below is drawn, so the key stops here.
  if (!doc || !doc->model) return k.Result();
  k.Add(doc->model);
  k.Add(doc->sheet);
  k.Add(static_cast<std::uint64_t>(doc->animRunning) | static_cast<std::uint64_t>(doc->bCullEdge) << 1);
  k.Add(doc->animPos);
  k.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(doc->iAngleEps)));
  k.Add(doc->patternScale);
  k.Add(doc->model->highlightedMaterial);
  k.Add(MaterialsKey(doc));
  for (const PMobject* o : doc->model->objects) k.Add(static_cast<std::uint64_t>(o->IsDisplayed()));
  if (doc->sheet) {
    k.Add(ModelGLBatches::ListKey(*doc, ModelGLBatches::Layout::Pattern));
  } else {
    // Only the frame without a pattern marks the hovered and picked places.
    k.Add(ModelGLBatches::ListKey(*doc, ModelGLBatches::Layout::Model));
    k.Add(hoveredCorner);
    k.Add(hoveredVertex);
    k.Add(pickedVertex);
  }
  return k.Result();
}

// sizeBoxDrawn is cleared first, so DrawSizeLabels puts no labels on a frame whose box was not
// drawn.
void ModelViewCore::Render() {
  sizeBoxDrawn = false;
  // An empty pane, or a projection not built yet, gives a plain white frame.
  if (clientWidth <= 0 || clientHeight <= 0 || !projectionValid) {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  // The camera is the truth: the matrices are loaded anew, whatever an earlier frame left.
  glViewport(0, 0, clientWidth, clientHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(projectionMatrix);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  RenderScene();
  // The guide and the size box come after the scene, so they draw into its depth.
  if (g_axisChangeStep != -1) DrawAxisChangeGuide();
  if (bShowAssembledSizeOnScreen) DrawSizeBox();
  glFlush();
}

// One colour is a plain clear. Two colours draw a quad over the whole viewport in normalised
// coordinates, with identity matrices pushed over the camera's, bottom colour at y = -1 and top at
// y = 1. The depth test is off, so the depth buffer stays untouched. Lighting, texturing and
// blending are left off.
void ModelViewCore::DrawViewBackground() {
  const COLORREF top = CColorHolder::GetColor(kColorBackgroundTop);
  const COLORREF bottom = CColorHolder::GetColor(kColorBackgroundBottom);
  if (top == bottom) {
    glClearColor(GetRValue(top) / 255.0f, GetGValue(top) / 255.0f, GetBValue(top) / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  CColorHolder::GLColor(kColorBackgroundBottom);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  CColorHolder::GLColor(kColorBackgroundTop);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void ModelViewCore::RenderScene() {
  frameCounts_ = FrameCounts{};
  // g_counts lets the free drawing functions count into this frame; Done resets it on every
  // return, including the early one without a model.
  g_counts = &frameCounts_;
  struct Done {
    ~Done() { g_counts = nullptr; }
  } done;
  DrawViewBackground();
  PMdoc* doc = Doc();
  if (!doc || !doc->model) return;
  // A headlight: the direction towards the viewer in model coordinates.
  GLdouble m[16];
  // Render loaded the camera into the projection matrix and identity into the model-view, so the
  // negated elements 2, 6 and 10 give the headlight direction. w = 0 makes it a direction, stored
  // as given because the model-view is identity.
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  const GLfloat light[4] = {static_cast<GLfloat>(-m[2]), static_cast<GLfloat>(-m[6]), static_cast<GLfloat>(-m[10]), 0};
  glMatrixMode(GL_MODELVIEW);
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glEnable(GL_LIGHT0);
  glClearDepth(1);
  glClear(GL_DEPTH_BUFFER_BIT);
  // Reset so that the frame's first ApplyFaceMaterial always applies.
  lastMaterial_ = nullptr;
  glEnable(GL_BLEND);
  glEnable(GL_LINE_SMOOTH);
  // Filled polygons are pushed back by (2, 5), so edge lines and points at the same depth draw
  // over them; the veil uses (2, 2).
  glPolygonOffset(2, 5);
  // The fold animation needs a sheet too; without one, animRunning is ignored and the plain model
  // is drawn.
  if (doc->animRunning && doc->sheet)
    RenderFoldAnimation();
  else if (doc->sheet)
    RenderWithPattern();
  else
    RenderModel();
}

// Applies the resolved material unless it was the last one applied. A textured material gets the
// plain material's colours plus its texture, which GL_MODULATE multiplies in. An untextured one
// turns texturing off, unbinds, and applies its own colours.
void ModelViewCore::ApplyFaceMaterial(int materialIndex) {
  PMdoc* doc = Doc();
  PMmaterial* m = ResolveMaterial(doc->model, materialIndex);
  if (m == lastMaterial_) return;
  lastMaterial_ = m;
  if (EnsureTexture(m)) {
    doc->plainMaterial.Apply();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m->textureId));
  } else {
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    m->Apply();
  }
}

namespace {

void SetLighting(int mode) {
  // Mode 2 is never lit; its colour comes from the corners' shade.
  if (g_lighting && mode != 2)
    glEnable(GL_LIGHTING);
  else
    glDisable(GL_LIGHTING);
}

// What a pass of faces gives OpenGL with each corner besides its position.
enum CornerAttributes : unsigned {
  kFrontNormal = 1,   // the face's normal
  kBackNormal = 2,    // its reverse
  kTexCoords = 4,
  kShade = 8,         // the corner's shade as colour
  kColours = 16,      // a colour of each corner from a buffer of its own (the back shade, or
                      // the current colour given with every vertex: CarriedAttributes)
};

// Draws the triangles of `indices` from index `first`, `count` of them, over the corners of
// `corners` with the attributes asked for; `colours` gives kColours.
void DrawCorners(const GlArrayBuffer& corners, const GlArrayBuffer& indices, std::size_t first, std::size_t count,
                 unsigned attributes, const GlArrayBuffer* colours = nullptr) {
  // count counts indices, three per triangle, and first is an index position made into a byte
  // offset. kShade wins over kColours, and kColours without a buffer draws in the current colour.
  // All arrays are disabled and buffers unbound afterwards, so the next draw starts from nothing.
  if (count == 0) return;
  corners.Bind();
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(ModelCorner), corners.Pointer(offsetof(ModelCorner, x)));
  if (attributes & (kFrontNormal | kBackNormal)) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, sizeof(ModelCorner),
                    corners.Pointer((attributes & kBackNormal) ? offsetof(ModelCorner, bx) : offsetof(ModelCorner, nx)));
  }
  if (attributes & kTexCoords) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(ModelCorner), corners.Pointer(offsetof(ModelCorner, u)));
  }
  if (attributes & kShade) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, sizeof(ModelCorner), corners.Pointer(offsetof(ModelCorner, r)));
  } else if ((attributes & kColours) && colours) {
    colours->Bind();
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, 0, colours->Pointer());
  }
  if (g_counts) {
    ++g_counts->draws;
    g_counts->triangles += count / 3;
  }
  indices.Bind();
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, indices.Pointer(first * sizeof(unsigned)));
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  GlArrayBuffer::UnbindAll();
}

void DrawAll(const GlArrayBuffer& corners, const GlArrayBuffer& indices, std::size_t count, unsigned attributes) {
  DrawCorners(corners, indices, 0, count, attributes);
}

// Smoothed lines go in draws of at most this many vertices: the software renderer's line
// smoothing walks the vertices of the draw it is in each time its small output buffer fills.
constexpr GLsizei kLineDrawVertices = 256;

// The edge lines, run by run of one width, and the colour of the last edge left current.
void DrawEdgeLines(const ModelGLBatches& b) {
  // For each run: first the edges in the run's own colour, drawn with the colour array off and
  // glColor, then the run's ranges with the buffer's per-vertex colours.
  if (!b.lineRuns().empty()) {
    b.lineBuffer().Bind();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(ModelLineVertex), b.lineBuffer().Pointer(offsetof(ModelLineVertex, x)));
    glColorPointer(3, GL_FLOAT, sizeof(ModelLineVertex), b.lineBuffer().Pointer(offsetof(ModelLineVertex, r)));
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    for (const ModelGLBatches::LineRun& run : b.lineRuns()) {
      glLineWidth(run.width);
      if (run.ownColour > 0) {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor3fv(run.colour);
        glDrawArrays(GL_LINES, run.ownColourFirst, run.ownColour);
        if (g_counts) {
          ++g_counts->draws;
          g_counts->lines += static_cast<std::size_t>(run.ownColour / 2);
        }
        glEnableClientState(GL_COLOR_ARRAY);
      }
      firsts.clear();
      counts.clear();
      for (int r = run.rangeBegin; r < run.rangeEnd; ++r) {
        const ModelGLBatches::LineRange& range = b.lineRanges()[static_cast<std::size_t>(r)];
        // Ranges are cut into pieces of at most 256 vertices. 256 is even, so no GL_LINES pair is
        // split. Example: a range of 600 gives 256, 256 and 88.
        for (GLsizei done = 0; done < range.count; done += kLineDrawVertices) {
          firsts.push_back(range.first + done);
          counts.push_back(std::min(kLineDrawVertices, range.count - done));
        }
      }
      if (!firsts.empty())
        glMultiDrawArrays(GL_LINES, firsts.data(), counts.data(), static_cast<GLsizei>(firsts.size()));
      if (g_counts) {
        // Each piece counts as a draw, and half its vertices as lines.
        g_counts->draws += static_cast<int>(firsts.size());
        for (GLsizei c : counts) g_counts->lines += static_cast<std::size_t>(c / 2);
      }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    GlArrayBuffer::UnbindAll();
  }
  if (b.setsLineColour()) glColor3fv(b.lastLineColour());
}

}  // namespace

void ModelViewCore::UpdateBatches(int layout, bool edges) {
  PMdoc* doc = Doc();
  const auto l = static_cast<ModelGLBatches::Layout>(layout);
  // The poses are made where the arrays are: a frame that only turns the camera poses nothing.
  std::function<void()> pose;
  // The animation layout poses the faces for animPos only when its arrays are made.
  if (l == ModelGLBatches::Layout::Animation) pose = [doc] { PoseFoldAnimation(doc->animPos, doc); };
  batches_.Update(*doc, l, edges, pose);
}

// Replays, through CarriedAttributes, the calls a vertex-by-vertex drawing of this frame would
// make, in their order. This gives each front step's carried flag and the first back side's. Only
// the call pattern is followed; nothing is drawn.
void ModelViewCore::FollowCarriedColour(int layout, int mode, bool veil, std::vector<char>& carriedFront,
                                        bool& carriedBack) {
  using A = CarriedAttributes;
  using Layout = ModelGLBatches::Layout;
  const ModelGLBatches& b = batches_;
  PMdoc* doc = Doc();
  const std::vector<ModelGLBatches::FrontStep>& steps = b.frontSteps();
  carriedFront.assign(steps.size(), 0);
  A calls;  // a frame starts with nothing pending
  bool lighting = g_lighting && mode != 2;
  bool texture = false;  // the frame before ended with texturing off
  const PMmaterial* last = nullptr;
  bool batch = false;
  auto endBatch = [&] {
    if (!batch) return;
    calls.End();
    batch = false;
  };
  // A face as DrawFace gave it; whether its vertices carried the colour.
  auto face = [&](int n, bool texCoords, bool shade) {
    // Faces under three corners give nothing. Triangles share one open kTriangles batch until
    // something ends it, while larger faces end the batch and get a kPolygon of their own.
    if (n < 3) return false;
    if (n == 3) {
      if (!batch) calls.Begin(A::kTriangles);
      batch = true;
    } else {
      endBatch();
      calls.Begin(A::kPolygon);
    }
    calls.Set(A::kNormal, 3);
    if (texCoords) calls.Set(A::kTexCoord, 2);
    if (shade) calls.Set(A::kColour, 3);
    calls.Vertices(n);
    const bool carried = calls.Carries(A::kColour);
    if (n != 3) calls.End();
    return carried;
  };
  auto apply = [&] {  // PMmaterial::Apply: glColor3f, glMaterialfv
    calls.Set(A::kColour, 3);
    calls.Set(A::kMaterial, 4);
  };
  auto change = [&](bool real) {
    if (real) calls.StateChange();
  };
  const bool animation = layout == static_cast<int>(Layout::Animation);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const ModelGLBatches::FrontStep& step = steps[i];
    // A step with negative corners draws no face; in mode 1 it replays an apply, ending the batch
    // first in the animation layout.
    if (step.corners < 0) {
      if (mode == 1) {
        if (animation) endBatch();
        apply();
      }
      continue;
    }
    // In mode 0 a change of resolved material ends the batch. The texture switch and the binding
    // are then replayed as state changes around the apply, in the order of the textured or
    // untextured case.
    if (mode == 0) {
      PMmaterial* m = ResolveMaterial(doc->model, step.material);
      if (m != last) {
        endBatch();
        last = m;
        // Binding a texture changes state even when it is bound already: the contexts of the
        // two views share their textures.
        if (EnsureTexture(m)) {
          apply();
          change(!texture);
          texture = true;
          change(true);
        } else {
          change(texture);
          texture = false;
          change(true);
          apply();
        }
      }
    }
    carriedFront[i] = face(step.corners, true, mode == 2);
  }
  endBatch();
  // The veil replays the offset change, a colour, an apply and every face again without texture
  // coordinates, then the offset reset. Lighting afterwards is on in the pattern layout and as
  // SetLighting gives it otherwise, with texturing off.
  if (veil) {
    calls.StateChange();  // polygon offset (2, 2)
    calls.Set(A::kColour, 3);
    apply();
    for (const ModelGLBatches::FrontStep& step : steps)
      if (step.corners >= 0) face(step.corners, false, false);
    endBatch();
    calls.StateChange();  // polygon offset (2, 5)
    lighting = !animation && layout == static_cast<int>(Layout::Pattern) ? true : g_lighting && mode != 2;
    texture = false;
  }
  if (layout == static_cast<int>(Layout::Pattern)) {
    // The checked faces: lighting and texturing off, the edit colour (glColor3ub gives four
    // values), each face from the front and from behind.
    change(lighting);
    change(texture);
    calls.Set(A::kColour, 4);
    for (int n : b.checkedCorners()) {
      face(n, false, false);
      face(n, false, false);
    }
    endBatch();
    apply();  // the grey material
    calls.Set(A::kColour, 3);
  } else if (layout == static_cast<int>(Layout::Model)) {
    // The model and animation layouts end with texturing off and the grey material and colour
    // before the back sides, each in the order its drawing makes these calls.
    change(texture);
    apply();
    calls.Set(A::kColour, 3);
  } else {
    change(texture);
    calls.Set(A::kColour, 3);
    apply();
    calls.Set(A::kColour, 3);
  }
  // The back sides open a new kTriangles batch; whether it carries colour decides carriedBack.
  calls.Begin(A::kTriangles);  // the first back side
  carriedBack = calls.Carries(A::kColour);
}

// The plan is kept while its key holds. The key covers the arrays' generation, the document, and
// layout, mode, veil and lighting packed at bits 0, 8, 16 and 17, plus the materials.
void ModelViewCore::PlanFacePasses(int layout, int mode, bool veil) {
  PMdoc* doc = Doc();
  const ModelGLBatches& b = batches_;
  auto key = [&] {
    Fingerprinter k;
    k.Add(b.generation());
    k.Add(doc);
    k.Add(static_cast<std::uint64_t>(layout) | static_cast<std::uint64_t>(mode) << 8 |
          static_cast<std::uint64_t>(veil) << 16 | static_cast<std::uint64_t>(g_lighting) << 17);
    k.Add(MaterialsKey(doc));
    return k.Result();
  };
  if (plan_.made && plan_.key == key()) return;
  std::vector<char> carriedFront;
  FollowCarriedColour(layout, mode, veil, carriedFront, plan_.carriedBack);

  // The front draws: a run of faces ends where the material changes (mode 0) or where the faces
  // stop or start giving their colour with every vertex (only without light does the colour
  // show).
  plan_.front.clear();
  // Carried colour matters only when unlit: lit faces take the material's colour, and mode 2 has
  // its own shade array.
  const bool unlit = mode != 2 && !g_lighting;
  const std::vector<ModelGLBatches::FrontStep>& steps = b.frontSteps();
  std::vector<float> colours;
  // Carried faces take this colour until a material switch; modes other than 0 resolve no material
  // and keep the plain material's colour.
  float colour[3] = {doc->plainMaterial.baseColor[0], doc->plainMaterial.baseColor[1], doc->plainMaterial.baseColor[2]};
  const PMmaterial* last = nullptr;
  int pendingMaterial = -1;
  bool pendingApply = false;
  std::size_t runFirst = 0, runEnd = 0;
  bool runCarried = false;
  // A non-empty run becomes a draw and takes the pending material with it. A material applied
  // before faces with no triangles still becomes a zero-count draw that only applies. The next run
  // starts where this one ended.
  auto flush = [&] {
    if (runEnd > runFirst) {
      plan_.front.push_back({pendingMaterial, pendingApply, runFirst, runEnd - runFirst, runCarried});
      pendingApply = false;
    } else if (pendingApply) {
      // A material applied before faces that give no triangles is still applied.
      plan_.front.push_back({pendingMaterial, true, 0, 0, false});
      pendingApply = false;
    }
    runFirst = runEnd;
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const ModelGLBatches::FrontStep& step = steps[i];
    if (step.corners < 0) continue;
    const bool carried = unlit && carriedFront[i];
    // Only mode 0 switches material. A new resolved material ends the run, and its colour becomes
    // the carried colour: the plain material's for a textured one, as ApplyFaceMaterial applies.
    if (PMmaterial* m = mode == 0 ? ResolveMaterial(doc->model, step.material) : nullptr; m && m != last) {
      flush();
      last = m;
      pendingMaterial = step.material;
      pendingApply = true;
      const float* base = EnsureTexture(m) ? doc->plainMaterial.baseColor : m->baseColor;
      for (int k = 0; k < 3; ++k) colour[k] = base[k];
    }
    // A change between carried and uncarried faces also ends the run.
    if (carried != runCarried) {
      flush();
      runCarried = carried;
    }
    // A run spans from its first face's first index to its last face's end.
    if (runEnd == runFirst) runFirst = static_cast<std::size_t>(step.first);
    runEnd = static_cast<std::size_t>(step.first + step.count);
    // The corners a carried face's indices name take the colour its run is drawn in.
    if (carried && step.count > 0) {
      // The buffer holds three floats for every corner of the arrays; corners outside carried
      // faces stay 0.
      colours.resize(b.cornerCount() * 3);
      for (std::size_t c = step.firstCorner; c < step.firstCorner + static_cast<std::size_t>(step.corners); ++c)
        for (int k = 0; k < 3; ++k) colours[3 * c + k] = colour[k];
    }
  }
  flush();
  // Filled only when some face carries colour; no draw reads it otherwise.
  if (!colours.empty()) plan_.frontColours.Fill(colours);
  if (plan_.carriedBack) {
    // The grey matches the glColor3f(0.7) set before the back sides.
    const std::vector<float> grey(b.cornerCount() * 3, 0.7f);
    plan_.backGrey.Fill(grey);
  }
  // MaterialsKey reads HasTexture, and EnsureTexture may have made textures during planning; a key
  // taken before would differ next frame and replan.
  plan_.key = key();  // after the textures the plan made
  plan_.made = true;
}

// The front faces in the face display mode, material by material in mode 0.
void ModelViewCore::DrawFrontFaces(int mode) {
  // Outside mode 0 texturing is off for the whole pass; in mode 0, ApplyFaceMaterial switches it
  // per draw. lastMaterial_ is reset so the first applying draw takes effect. In mode 1 with
  // groups, the plain material is applied once first.
  PMdoc* doc = Doc();
  const ModelGLBatches& b = batches_;
  if (mode != 0) glDisable(GL_TEXTURE_2D);
  lastMaterial_ = nullptr;
  if (mode == 1 && b.anyGroup()) doc->plainMaterial.Apply();
  const unsigned attributes = kFrontNormal | kTexCoords | (mode == 2 ? kShade : 0u);
  for (const FacePlan::Draw& d : plan_.front) {
    if (d.applies) ApplyFaceMaterial(d.material);
    DrawCorners(b.cornerBuffer(), b.frontBuffer(), d.first, d.count, attributes | (d.carried ? kColours : 0u),
                &plan_.frontColours);
  }
}

// The back sides: grey, their colour given with every vertex where the drawing carried it.
void ModelViewCore::DrawBackFaces(int layout, int mode) {
  // In mode 2 outside the pattern, each corner gets its back shade. Otherwise the 0.7 grey buffer
  // is used when the plan found the back sides carrying colour and that colour shows: pattern
  // layout, unlit, or mode 2. Failing both, the current grey colour and material apply.
  const ModelGLBatches& b = batches_;
  unsigned attributes = kBackNormal;
  const GlArrayBuffer* colours = nullptr;
  const bool pattern = layout == static_cast<int>(ModelGLBatches::Layout::Pattern);
  if (mode == 2 && !pattern) {
    attributes |= kColours;
    colours = &b.backShadeBuffer();
  } else if (plan_.carriedBack && (pattern || !g_lighting || mode == 2)) {
    attributes |= kColours;
    colours = &plan_.backGrey;
  }
  DrawCorners(b.cornerBuffer(), b.backBuffer(), 0, b.backCount(), attributes, colours);
}

// The veil that lightens the faces so that the fold lines stand out.
void ModelViewCore::DrawEmphasisVeil() {
  // (2, 2) pushes the veil less far back than the faces' (2, 5), so with LEQUAL it passes over the
  // same triangles. The offset is set back for what follows.
  glPolygonOffset(2, 2);
  glEnable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor3f(1, 1, 1);
  Doc()->plainMaterial.Apply();
  glDisable(GL_TEXTURE_2D);
  DrawAll(batches_.cornerBuffer(), batches_.frontBuffer(), batches_.frontCount(), kFrontNormal);
  glPolygonOffset(2, 5);
}

void ModelViewCore::RenderWithPattern() {
  PMdoc* doc = Doc();
  const int mode = g_faceDisplayMode;
  const int layout = static_cast<int>(ModelGLBatches::Layout::Pattern);
  UpdateBatches(layout, g_showEdges);
  const ModelGLBatches& b = batches_;
  SetLighting(mode);
  glDisable(GL_BLEND);
  const bool anySelected = b.anySelected();
  // The veil is drawn only in mode 0 and only while nothing is selected.
  const bool veil = g_emphasizeFoldLines && mode == 0 && !anySelected;
  PlanFacePasses(layout, mode, veil);

  // Front faces of the parts drawn opaque (all, or the selected ones).
  DrawFrontFaces(mode);
  if (veil) DrawEmphasisVeil();
  // Faces checked from a view, from both sides.
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  CColorHolder::GLColor(kColorEditElement);
  DrawAll(b.checkedCornerBuffer(), b.checkedBuffer(), b.checked().size(), kFrontNormal);
  // Back faces.
  glDisable(GL_TEXTURE_2D);
  doc->model->greyMaterial.Apply();
  glColor3f(0.7f, 0.7f, 0.7f);
  DrawBackFaces(layout, mode);
  // Edges.
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  if (g_showEdges) DrawEdgeLines(b);
  glLineWidth(1);
  glEnable(GL_LIGHTING);
  // Unselected parts, translucent, while something is selected.
  if (anySelected) {
    // The translucent pass comes last so that it blends over all the opaque drawing; culling is
    // off so both sides show at alpha 0.1.
    glDisable(GL_LIGHTING);
    glColor4f(0.5f, 0.5f, 0.8f, 0.1f);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    DrawCorners(b.cornerBuffer(), b.translucentBuffer(), 0, b.translucentCount(), kFrontNormal);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
  }
}

void ModelViewCore::RenderModel() {
  PMdoc* doc = Doc();
  PMmodel* model = doc->model;
  const int mode = g_faceDisplayMode;
  const int layout = static_cast<int>(ModelGLBatches::Layout::Model);
  UpdateBatches(layout, g_showEdges);
  const ModelGLBatches& b = batches_;
  // With faces hidden, only edges and marks are drawn.
  if (g_showFaces) {
    const bool veil = g_emphasizeFoldLines && mode == 0;
    PlanFacePasses(layout, mode, veil);
    SetLighting(mode);
    glDisable(GL_BLEND);
    DrawFrontFaces(mode);
    if (veil) {
      DrawEmphasisVeil();
      // The veil turned lighting and blending on, so the face state is restored for the back
      // sides.
      SetLighting(mode);
      glDisable(GL_BLEND);
    }
    glDisable(GL_TEXTURE_2D);
    model->greyMaterial.Apply();
    glColor3f(0.7f, 0.7f, 0.7f);
    DrawBackFaces(layout, mode);
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  if (g_showEdges) DrawEdgeLines(b);
  glLineWidth(1);
  // Tool 4 in shape mode 0, or tool 1 or 3 in edge pick mode 1, shows every vertex of each
  // displayed object as a 5-pixel black dot.
  if ((g_modelTool == 4 && g_shapeEditMode == 0) || ((g_modelTool == 1 || g_modelTool == 3) && g_edgePickMode == 1)) {
    glPointSize(5);
    glColor3f(0, 0, 0);
    glBegin(GL_POINTS);
    for (PMobject* o : model->objects) {
      if (!o->IsDisplayed()) continue;
      for (PMvertex* v : o->vertices) glVertex3d(v->x, v->y, v->z);
    }
    glEnd();
  }
  // Pattern tool 8 draws a red line from the picked to the hovered vertex.
  if (g_patternTool == 8 && pickedVertex && hoveredVertex) {
    glLineWidth(2);
    glColor3f(1, 0, 0);
    glBegin(GL_LINES);
    glVertex3d(pickedVertex->x, pickedVertex->y, pickedVertex->z);
    glVertex3d(hoveredVertex->x, hoveredVertex->y, hoveredVertex->z);
    glEnd();
    glLineWidth(1);
  }
  // Marks are 8 pixels. They sit at the faces' depth but show because filled faces are offset
  // back.
  glPointSize(8);
  if (hoveredVertex) {
    glColor3f(1, 0, 0);
    glBegin(GL_POINTS);
    glVertex3d(hoveredVertex->x, hoveredVertex->y, hoveredVertex->z);
    glEnd();
  }
  if (hoveredCorner && hoveredCorner->vertex) {
    glColor3f(0, 0.6f, 0);
    glBegin(GL_POINTS);
    glVertex3d(hoveredCorner->vertex->x, hoveredCorner->vertex->y, hoveredCorner->vertex->z);
    glEnd();
  }
  if (pickedVertex) {
    glColor3f(1, 0, 0);
    glBegin(GL_POINTS);
    glVertex3d(pickedVertex->x, pickedVertex->y, pickedVertex->z);
    glEnd();
    if (g_modelTool == 4 && g_shapeEditMode == 0)
      DrawMoveGizmo(Point3(pickedVertex->x, pickedVertex->y, pickedVertex->z));
  }
  glPointSize(1);
  if (model->highlightedMaterial) DrawMaterialHighlight();
}

// The animation draws edges whatever g_showEdges says, and never a veil.
void ModelViewCore::RenderFoldAnimation() {
  PMmodel* model = Doc()->model;
  const int mode = g_faceDisplayMode;
  const int layout = static_cast<int>(ModelGLBatches::Layout::Animation);
  // Faces that no part shows were never posed: not drawn.
  UpdateBatches(layout, true);
  const ModelGLBatches& b = batches_;
  PlanFacePasses(layout, mode, false);
  SetLighting(mode);
  glDisable(GL_BLEND);
  glMatrixMode(GL_MODELVIEW);
  DrawFrontFaces(mode);
  glDisable(GL_TEXTURE_2D);
  glColor3f(0.7f, 0.7f, 0.7f);
  model->greyMaterial.Apply();
  glColor3f(0.7f, 0.7f, 0.7f);
  DrawBackFaces(layout, mode);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  DrawEdgeLines(b);
  glLineWidth(1);
}

// Outlines each displayed face of the highlighted material 3 pixels wide: yellow when any corner
// has a non-zero texture coordinate, white otherwise.
void ModelViewCore::DrawMaterialHighlight() {
  PMdoc* doc = Doc();
  PMmodel* model = doc->model;
  const bool separated = doc->sheet != nullptr;
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glLineWidth(3);
  for (PMobject* o : model->objects) {
    if (!o->IsDisplayed()) continue;
    for (PMface* f : o->faces) {
      if (ResolveMaterial(model, f->material) != model->highlightedMaterial) continue;
      bool textured = false;
      for (const PMhalfedge* c : f->corners)
        if (c->u != 0 || c->v != 0) textured = true;
      if (textured)
        glColor3f(1, 1, 0);
      else
        glColor3f(1, 1, 1);
      glBegin(GL_LINE_LOOP);
      for (const PMhalfedge* c : f->corners) Vertex(CornerPosition(c, separated));
      glEnd();
    }
  }
  glLineWidth(1);
}

// k gives about 2 pixels per unit, so the 20-unit arrows are about 40 pixels long at any zoom; s =
// 10 and d = 50 give k = -0.4. A d of 0 gives a non-finite k, and then nothing is drawn.
void ModelViewCore::DrawMoveGizmo(const Point3& point) {
  PMdoc* doc = Doc();
  const double s = doc->model->size / 3.0;
  const double a = camera.angleY * M_PI / 180.0;
  Point3 w0, w1;
  projector.Project(w0, point.x, point.y, point.z, false);
  const Point3 q = point + Point3(std::cos(a), 0, std::sin(a)) * s;
  projector.Project(w1, q.x, q.y, q.z, false);
  const double d = std::hypot(w1.x - w0.x, w1.y - w0.y);
  const double k = -2 * s / d;
  if (!std::isfinite(k) || k == 0) return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslated(point.x, point.y, point.z);
  glScaled(k, k, k);
  glDisable(GL_LIGHTING);
  // k is negative, and a uniform negative scale reverses triangle winding. Clockwise is therefore
  // the front while the cones are drawn with culling on; counter-clockwise is restored after.
  glFrontFace(GL_CW);
  // With the depth test off, the gizmo stays over the model.
  glDisable(GL_DEPTH_TEST);
  glLineWidth(1);
  glColor3f(0, 0, 0);
  glBegin(GL_LINES);
  glVertex3d(0, 0, 0);
  glVertex3d(20, 0, 0);
  glVertex3d(0, 0, 0);
  glVertex3d(0, -20, 0);
  glVertex3d(0, 0, 0);
  glVertex3d(0, 0, 20);
  glEnd();
  GLUquadric* quad = gluNewQuadric();
  if (quad) {
    glColor3f(1, 0, 0);
    glPushMatrix();
    glTranslated(20, 0, 0);
    // Each cone is turned from +z onto its arrow: 90 about y gives +x, 90 about x gives -y, and
    // the z cone keeps +z.
    glRotated(90, 0, 1, 0);
    Cone(quad, 2, 8, 16);
    glPopMatrix();
    glColor3f(0, 1, 0);
    glPushMatrix();
    glTranslated(0, -20, 0);
    glRotated(90, 1, 0, 0);
    Cone(quad, 2, 8, 16);
    glPopMatrix();
    glColor3f(0, 0, 1);
    glPushMatrix();
    glTranslated(0, 0, 20);
    glRotated(-90, 0, 0, 1);
    Cone(quad, 2, 8, 16);
    glPopMatrix();
    gluDeleteQuadric(quad);
  }
  glFrontFace(GL_CCW);
  glPopMatrix();
  glEnable(GL_DEPTH_TEST);
}

// The guide is drawn in a cube from -1 to 1 on each axis, moved to the model's centre and scaled
// to half its size. A size that is not finite and positive, or a centre that is not finite, draws
// nothing.
void ModelViewCore::DrawAxisChangeGuide() {
  PMdoc* doc = Doc();
  if (!doc || !doc->model) return;
  const PMmodel* model = doc->model;
  const double half = model->size / 2;
  if (!std::isfinite(half) || half <= 0 || !Finite(model->center)) return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glTranslated(model->center.x, model->center.y, model->center.z);
  glScaled(half, half, half);
  auto quad = [](float r, float g, float b, float a, const double (*p)[3]) {
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) glVertex3dv(p[i]);
    glEnd();
  };
  const int step = g_axisChangeStep;
  // Steps 1 and 2 draw a red arrow in the plane y = 0, from z = 1 to 1.5, with a cross at z = 1;
  // step 2 turns it 90 about x so it points along -y. Translucent faces follow: +x red, -x green,
  // +y blue, and in step 1 also -y yellow and -z magenta.
  if (step == 1 || step == 2) {
    glColor3f(1, 0, 0);
    glLineWidth(1);
    glPushMatrix();
    if (step == 2) glRotated(90, 1, 0, 0);
    glBegin(GL_POLYGON);
    glVertex3d(-0.1, 0, 1);
    glVertex3d(-0.1, 0, 1.21);
    glVertex3d(0.1, 0, 1.21);
    glVertex3d(0.1, 0, 1);
    glEnd();
    glBegin(GL_POLYGON);
    glVertex3d(-0.25, 0, 1.2);
    glVertex3d(0, 0, 1.5);
    glVertex3d(0.25, 0, 1.2);
    glEnd();
    glBegin(GL_LINES);
    glVertex3d(-1, 0, 1);
    glVertex3d(1, 0, 1);
    glVertex3d(0, -1, 1);
    glVertex3d(0, 1, 1);
    glEnd();
    glPopMatrix();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    static const double xPlus[4][3] = {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}};
    static const double xMinus[4][3] = {{-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}};
    static const double yPlus[4][3] = {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}};
    quad(1, 0, 0, 0.5f, xPlus);
    quad(0, 1, 0, 0.5f, xMinus);
    quad(0, 0, 1, 0.5f, yPlus);
    if (step == 1) {
      static const double yMinus[4][3] = {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}};
      static const double zMinus[4][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
      quad(1, 1, 0, 0.5f, yMinus);
      quad(1, 0, 1, 0.5f, zMinus);
    }
  } else if (step == 3) {
    // Step 3 shows only a yellow translucent plane at x = 0.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    static const double xZero[4][3] = {{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}};
    quad(1, 1, 0, 0.5f, xZero);
  }
  // Blending goes off and culling back on, as the other passes expect.
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glPopMatrix();
}

// Extension lines run 0.2e from both ends along the offset. The dimension line sits at 0.1e, drawn
// as two pieces from 0.05e inside each end to 30% of the way, leaving the middle 40% open.
// Example: length 10 and e = 10 give pieces 0.5..3 and 7..9.5.
Point3 ModelViewCore::DrawDimensionLine(const Point3& p1, const Point3& p2, const Point3& offsetDirection) {
  const double nan = std::nan("");
  const Point3 none(nan, nan, nan);
  const double e = Doc()->model->size;
  const Point3 l = p2 - p1;
  const double dl = Length(l), dd = Length(offsetDirection);
  // A model flat on one axis gives a line or an offset of zero length: nothing to draw.
  if (!(dl > 0) || !(dd > 0) || !std::isfinite(dl) || !std::isfinite(dd) || !std::isfinite(e)) return none;
  const Point3 du = offsetDirection * (1 / dd), lu = l * (1 / dl);
  glBegin(GL_LINES);
  Vertex(p1);
  Vertex(p1 + du * (0.2 * e));
  Vertex(p2);
  Vertex(p2 + du * (0.2 * e));
  const Point3 a1 = p1 + du * (0.1 * e), a2 = p2 + du * (0.1 * e);
  Vertex(a1 + lu * (0.05 * e));
  Vertex(a1 + l * 0.3);
  Vertex(a2 - lu * (0.05 * e));
  Vertex(a2 - l * 0.3);
  glEnd();
  // Each arrowhead has its tip at an end of the dimension line, its base 0.05e inward, and a
  // half-width of 0.015e.
  glBegin(GL_TRIANGLES);
  Vertex(a1);
  Vertex(a1 + lu * (0.05 * e) + du * (0.015 * e));
  Vertex(a1 + lu * (0.05 * e) - du * (0.015 * e));
  Vertex(a2);
  Vertex(a2 - lu * (0.05 * e) + du * (0.015 * e));
  Vertex(a2 - lu * (0.05 * e) - du * (0.015 * e));
  glEnd();
  // The label point is the middle of the dimension line.
  return a1 + l * 0.5;
}

void ModelViewCore::DrawSizeBox() {
  PMdoc* doc = Doc();
  // Nothing is drawn with a negative pattern scale or while the fold animation runs.
  if (!doc || !doc->model || doc->patternScale < 0 || doc->animRunning) return;
  const PMmodel* model = doc->model;
  const Point3 size = model->bbMax - model->bbMin;
  const Point3 centre = (model->bbMax + model->bbMin) * 0.5;
  if (!Finite(size) || !Finite(centre)) return;
  sizeBoxDrawn = true;
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor3f(0, 0, 0);
  glLineWidth(1);
  const Point3 mn = centre - size * 0.5, mx = centre + size * 0.5;
  // The angle in whole degrees, 0..359; fmod keeps a huge angle from overflowing an int.
  const double turned = std::isfinite(camera.angleY) ? std::fmod(std::trunc(camera.angleY), 360.0) : 0.0;
  int q = static_cast<int>(turned);
  if (q < 0) q += 360;
  Point3 b, u, v;
  bool xOnFirst = true;
  // The turn picks the floor corner b, at minimum y, and the floor edges u and v. angleY -45 gives
  // 315 and the first case; 100 gives the third. In the first and third cases u runs along x.
  if (q == 0 || q >= 270) {
    b = Point3(mn.x, mn.y, mn.z), u = Point3(size.x, 0, 0), v = Point3(0, 0, size.z);
  } else if (q <= 90) {
    b = Point3(mx.x, mn.y, mn.z), u = Point3(0, 0, size.z), v = Point3(-size.x, 0, 0), xOnFirst = false;
  } else if (q <= 180) {
    b = Point3(mx.x, mn.y, mx.z), u = Point3(-size.x, 0, 0), v = Point3(0, 0, -size.z);
  } else {
    b = Point3(mn.x, mn.y, mx.z), u = Point3(0, 0, -size.z), v = Point3(size.x, 0, 0), xOnFirst = false;
  }
  const Point3 h(0, size.y, 0);
  glEnable(GL_POLYGON_SMOOTH);
  // The first line runs along u, the second up h, and the third along v at the top, each offset
  // away from the box.
  const Point3 first = DrawDimensionLine(b + v, b + u + v, v);
  const Point3 second = DrawDimensionLine(b + v, b + v + h, u * -1);
  const Point3 third = DrawDimensionLine(b + h, b + v + h, u * -1);
  glDisable(GL_POLYGON_SMOOTH);
  // Anchors are stored as x, y, z for DrawSizeLabels; where u runs along z, the first line
  // measures z and the third x.
  labelAnchor[0] = xOnFirst ? first : third;
  labelAnchor[1] = second;
  labelAnchor[2] = xOnFirst ? third : first;
  for (int i = 0; i < 3; ++i) labelsValid[i] = Finite(labelAnchor[i]);
  glBegin(GL_LINES);
  // Nine of the box's twelve edges: all but the three meeting at b + u + v + h.
  const Point3 segs[9][2] = {{b, b + u},         {b, b + h},         {b, b + v},
                             {b + u + v, b + v}, {b + u + v, b + u}, {b + u + h, b + h},
                             {b + u + h, b + u}, {b + v + h, b + h}, {b + v + h, b + v}};
  for (const auto& s : segs) {
    Vertex(s[0]);
    Vertex(s[1]);
  }
  glEnd();
  // Culling and lighting are turned back on after the lines.
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
}

// Draws on the read-back picture through cairo, only when this frame drew the box. Each valid
// anchor is projected to the window and labelled there, horizontally centred with its top at the
// point, giving its size times the pattern scale in the chosen unit.
void ModelViewCore::DrawSizeLabels(cairo_t* cr) {
  PMdoc* doc = Doc();
  if (!bShowAssembledSizeOnScreen || !sizeBoxDrawn || !doc || !doc->model) return;
  const PMmodel* model = doc->model;
  const double sizes[3] = {model->bbMax.x - model->bbMin.x, model->bbMax.y - model->bbMin.y,
                           model->bbMax.z - model->bbMin.z};
  gdi::CairoDrawContext dc(cr, gdi::DeviceCaps{});
  dc.SetTextColor(gdi::kBlack);
  dc.SetFont(gdi::PointFont(100, L"ＭＳ ゴシック", 96));
  dc.SetTextAlign(gdi::TextAlign{gdi::HAlign::Center, gdi::VAlign::Top});
  dc.SetBkMode(gdi::BkMode::Transparent);
  for (int i = 0; i < 3; ++i) {
    if (!labelsValid[i]) continue;
    Point3 w;
    projector.Project(w, labelAnchor[i].x, labelAnchor[i].y, labelAnchor[i].z, false);
    // Only places that fit an int comfortably reach the text call.
    if (!(std::fabs(w.x) < 1e6) || !(std::fabs(w.y) < 1e6)) continue;
    dc.TextOut(static_cast<int>(w.x), static_cast<int>(w.y), SizeLabelText(sizes[i] * doc->patternScale, iLengthUnitID));
  }
}

// Needs the view's context; without one, no texture is made.
void ModelViewCore::RebuildModelTextures() {
  PMdoc* doc = Doc();
  if (!doc || !doc->model || !MakeCurrent()) return;
  for (PMmaterial* m : doc->model->materials)
    if (m && m->HasGLImage() && !m->HasTexture()) m->CreateTexture();
  ReleaseContext();
}

// Smooth means linear filtering, otherwise nearest, for both magnification and minification. The
// final unbinding undoes the binding SetFilter leaves.
void ModelViewCore::ApplyTextureFilter() {
  PMdoc* doc = Doc();
  if (!doc || !MakeCurrent()) return;
  const GLint filter = bTextureSmooth ? GL_LINEAR : GL_NEAREST;
  if (doc->model) {
    for (PMmaterial* m : doc->model->materials) SetFilter(m, filter);
    SetFilter(&doc->model->defaultMaterial, filter);
  }
  if (doc->sheet)
    for (PMmaterial* m : doc->sheet->textures) SetFilter(m, filter);
  glBindTexture(GL_TEXTURE_2D, 0);
  ReleaseContext();
}

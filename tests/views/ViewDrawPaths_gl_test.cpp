// Both views draw the frame they always drew, pixel for pixel, however their primitives reach
// OpenGL. The 3D view is compared with the primitive-by-primitive drawing it used to do (below,
// kept as the reference: every corner, normal, texture coordinate and colour given to OpenGL
// one call at a time), the 2D view with its arrays drawn the long way (the overlap band a quad a
// piece, every run of lines in one draw), for every display switch, frame after frame in one
// context, on a textured sphere of quads unfolded into parts with flaps.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/ColorTable.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/FoldPose.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "output/OverlapBand.h"
#include "support/DocBuilder.h"
#include "support/EglTestContext.h"
#include "support/GlWithoutBufferObjects.h"
#include "support/LayoutGuard.h"
#include "support/PatternBuilder.h"
#include "support/SurfacePixels.h"
#include "views/CColorHolder.h"
#include "views/DisplayState.h"
#include "views/GlArrayBuffer.h"
#include "views/GlViewFrame.h"
#include "views/ModelViewCore.h"
#include "views/PatternGLBatches.h"
#include "views/PatternGLRenderer.h"
#include "views/PatternViewCore.h"
#include "views/UpdateHints.h"

// The passes the long way below draws in place of the view's own.
struct PatternGLBatchesTestAccess {
  static PatternBatch<PatternVertex>& Band(PatternGLBatches& b) { return b.band_; }
  static PatternBatch<PatternVertex>& Wash(PatternGLBatches& b) { return b.wash_; }
};

namespace {

using tvtest::DifferingPixels;

// Pixels that are neither of the background colours: the frame shows something.
int DrawnPixels(cairo_surface_t* s, std::uint32_t background) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int drawn = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      drawn += (*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF) != background;
  return drawn;
}

// A closed sphere of quads with triangles round the poles, two faces in three textured and the
// others in a plain colour (in runs, so the material changes within parts).
std::unique_ptr<PMdoc> TexturedSphere(int rings, int segments) {
  auto doc = tvtest::MakeDocument();
  PMobject* sphere = tvtest::AddQuadSphere(*doc->model, rings, segments);
  const int texture = tvtest::AddTexturedMaterial(*doc->model, L"texture", 64);
  const int colour = tvtest::AddMaterial(*doc->model, L"colour", 0.8f, 0.4f, 0.2f);
  for (std::size_t i = 0; i < sphere->faces.size(); ++i) sphere->faces[i]->material = (i / 5) % 3 ? texture : colour;
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 40.0;
  return doc;
}

// The textured sphere unfolded into parts with their flaps on pages.
std::unique_ptr<PMdoc> UnfoldedSphere(int rings, int segments) {
  tvtest::LayoutGuard layout;
  auto doc = TexturedSphere(rings, segments);
  g_layoutFitToPage = false;
  EXPECT_TRUE(UnfoldDocument(*doc));
  if (doc->sheet) {
    EXPECT_GE(doc->sheet->parts.size(), 2u);
  }
  return doc;
}

// ---------------------------------------------------------------------------------------------
// The 3D view's frame drawn primitive by primitive, one OpenGL call per corner, normal, texture
// coordinate and colour, with consecutive triangles and lines sharing one glBegin: the drawing
// the view did before its arrays. Background, light, guide, size box, gizmo and material
// highlight are the view's own (they draw the same way either way).
class ImmediateModelFrame {
 public:
  explicit ImmediateModelFrame(ModelViewCore& core) : core_(core) {}

  void Render() {
    ModelViewCore& c = core_;
    c.sizeBoxDrawn = false;
    if (c.clientWidth <= 0 || c.clientHeight <= 0 || !c.projectionValid) {
      glClearColor(1, 1, 1, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      return;
    }
    glViewport(0, 0, c.clientWidth, c.clientHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(c.projectionMatrix);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    RenderScene();
    if (g_axisChangeStep != -1) c.DrawAxisChangeGuide();
    if (bShowAssembledSizeOnScreen) c.DrawSizeBox();
    glFlush();
  }

 private:
  PMdoc* Doc() const { return core_.Doc(); }

  void RenderScene() {
    core_.DrawViewBackground();
    PMdoc* doc = Doc();
    if (!doc || !doc->model) return;
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    const GLfloat light[4] = {static_cast<GLfloat>(-m[2]), static_cast<GLfloat>(-m[6]), static_cast<GLfloat>(-m[10]), 0};
    glMatrixMode(GL_MODELVIEW);
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glEnable(GL_LIGHT0);
    glClearDepth(1);
    glClear(GL_DEPTH_BUFFER_BIT);
    batchMode_ = -1;
    lineWidth_ = -1;
    lastMaterial_ = nullptr;
    glEnable(GL_BLEND);
    glEnable(GL_LINE_SMOOTH);
    glPolygonOffset(2, 5);
    if (doc->animRunning && doc->sheet)
      RenderFoldAnimation();
    else if (doc->sheet)
      RenderWithPattern();
    else
      RenderModel();
  }

  void BeginBatch(unsigned mode) {
    if (batchMode_ == static_cast<int>(mode)) return;
    EndBatch();
    glBegin(mode);
    batchMode_ = static_cast<int>(mode);
  }
  void EndBatch() {
    if (batchMode_ == -1) return;
    glEnd();
    batchMode_ = -1;
  }
  void SetLineWidth(float width) {
    if (width == lineWidth_) return;
    EndBatch();
    glLineWidth(width);
    lineWidth_ = width;
  }
  void PosedVertex(double x, double y, double z) {
    if (!pose_) {
      glVertex3d(x, y, z);
      return;
    }
    const double* m = pose_->m;
    glVertex3d(m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
               m[8] * x + m[9] * y + m[10] * z + m[11]);
  }
  void PosedNormal(double x, double y, double z) {
    if (!pose_) {
      glNormal3d(x, y, z);
      return;
    }
    const double* m = pose_->m;
    glNormal3d(m[0] * x + m[1] * y + m[2] * z, m[4] * x + m[5] * y + m[6] * z, m[8] * x + m[9] * y + m[10] * z);
  }

  static bool PartSelected(const TKpart* part) {
    if (!part) return false;
    if (part->selected) return true;
    const TKelement* root = GetRootElement(const_cast<TKpart*>(part));
    return root && root->selected;
  }
  static void SetLighting(int mode) {
    if (g_lighting && mode != 2)
      glEnable(GL_LIGHTING);
    else
      glDisable(GL_LIGHTING);
  }

  void DrawFace(const PMface* f, bool separated, bool texCoords, bool shade, double shadeFactor, bool reversed) {
    const size_t n = f->corners.size();
    if (n < 3) return;
    if (n == 3) {
      BeginBatch(GL_TRIANGLES);
    } else {
      EndBatch();
      glBegin(GL_POLYGON);
    }
    if (reversed)
      PosedNormal(-f->normal.x, -f->normal.y, -f->normal.z);
    else
      PosedNormal(f->normal.x, f->normal.y, f->normal.z);
    for (size_t k = 0; k < n; ++k) {
      const PMhalfedge* c = f->corners[reversed ? n - 1 - k : k];
      if (texCoords) glTexCoord2d(c->u, c->v);
      if (shade)
        glColor3f(static_cast<float>(c->shade[0] * shadeFactor), static_cast<float>(c->shade[1] * shadeFactor),
                  static_cast<float>(c->shade[2] * shadeFactor));
      if (separated)
        PosedVertex(c->exploded.x, c->exploded.y, c->exploded.z);
      else
        PosedVertex(c->vertex->x, c->vertex->y, c->vertex->z);
    }
    if (n != 3) glEnd();
  }

  void ApplyFaceMaterial(int index) {
    PMdoc* doc = Doc();
    PMmodel* model = doc->model;
    PMmaterial* m = index < 0 || index >= static_cast<int>(model->materials.size()) || !model->materials[index]
                        ? &model->defaultMaterial
                        : model->materials[index];
    if (m == lastMaterial_) return;
    EndBatch();
    lastMaterial_ = m;
    bool textured = false;
    if (m->HasGLImage()) {
      if (!m->HasTexture()) m->CreateTexture();
      textured = m->HasTexture();
    }
    if (textured) {
      doc->plainMaterial.Apply();
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m->textureId));
    } else {
      glDisable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, 0);
      m->Apply();
    }
  }

  void DrawEdgeLine(PMhalfedge* corner) {
    PMdoc* doc = Doc();
    const PMhalfedge* next = corner->next;
    if (!next) return;
    BeginBatch(GL_LINES);
    if (doc->sheet && iPartsSeparateIndex != 0 && g_patternTool != 8 && !doc->animRunning) {
      glVertex3d(corner->exploded.x, corner->exploded.y, corner->exploded.z);
      glVertex3d(next->exploded.x, next->exploded.y, next->exploded.z);
    } else if (!corner->twin || doc->animRunning || !corner->edge || corner->edge->halfA == corner) {
      PosedVertex(corner->vertex->x, corner->vertex->y, corner->vertex->z);
      PosedVertex(next->vertex->x, next->vertex->y, next->vertex->z);
    }
  }

  void DrawModelEdge(PMhalfedge* corner, int animation) {
    PMdoc* doc = Doc();
    const PMedge* e = corner->edge;
    if (!e || !corner->next) return;
    const bool pattern = doc->sheet != nullptr;
    if (animation == 0 && !pattern) {
      if (g_modelTool == 3 && e->subdivMark) {
        SetLineWidth(3);
        glColor3f(1, 0, 1);
        DrawEdgeLine(corner);
        return;
      }
      if ((g_modelTool == 0 || g_modelTool == 1 || g_modelTool == 2 || g_modelTool == 4) && e->designation == 1) {
        SetLineWidth(3);
        CColorHolder::GLColor(kColorCutEdge);
        DrawEdgeLine(corner);
        return;
      }
    }
    if (doc->bCullEdge && e->angle > doc->iAngleEps && (!pattern || corner->partner)) return;
    if (pattern && corner->partner && corner->tkedge && corner->tkedge->foldHidden) return;
    if (g_faceDisplayMode != 2) {
      if (!bUseEdgeColor) {
        SetLineWidth(1);
        glColor3f(0, 0, 0);
      } else if (corner->twin) {
        SetLineWidth(g_emphasizeFoldLines ? 3 : 1);
        CColorHolder::GLColor(e->mountain ? kColorMountainEdge : kColorValleyEdge);
      } else {
        SetLineWidth(animation ? 1 : 3);
        CColorHolder::GLColor(kColorBoundaryEdge);
      }
    } else {
      SetLineWidth(1);
      glColor3f(0.6f, 0.6f, 0.5f);
    }
    DrawEdgeLine(corner);
  }

  void RenderWithPattern() {
    PMdoc* doc = Doc();
    TKsheet* sheet = doc->sheet;
    const int mode = g_faceDisplayMode;
    SetLighting(mode);
    glDisable(GL_BLEND);
    bool anySelected = false;
    for (TKpart* p : sheet->parts)
      if (PartSelected(p)) anySelected = true;
    auto opaque = [&](const TKpart* p) { return !anySelected || PartSelected(p); };
    if (mode != 0) glDisable(GL_TEXTURE_2D);
    lastMaterial_ = nullptr;
    for (TKpart* p : sheet->parts) {
      if (!opaque(p)) continue;
      if (mode == 1) doc->plainMaterial.Apply();
      for (PMface* f : p->faces) {
        if (f->highlighted) continue;
        if (mode == 0) ApplyFaceMaterial(f->material);
        DrawFace(f, true, true, mode == 2, 1.0, false);
      }
    }
    EndBatch();
    if (g_emphasizeFoldLines && mode == 0 && !anySelected) {
      glPolygonOffset(2, 2);
      glEnable(GL_LIGHTING);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColor3f(1, 1, 1);
      doc->plainMaterial.Apply();
      glDisable(GL_TEXTURE_2D);
      for (TKpart* p : sheet->parts)
        for (PMface* f : p->faces)
          if (!f->highlighted) DrawFace(f, true, false, false, 1.0, false);
      EndBatch();
      glPolygonOffset(2, 5);
    }
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    CColorHolder::GLColor(kColorEditElement);
    for (PMobject* o : doc->model->objects)
      for (PMface* f : o->faces)
        if (f->highlighted) {
          DrawFace(f, true, false, false, 1.0, false);
          DrawFace(f, true, false, false, 1.0, true);
        }
    EndBatch();
    glDisable(GL_TEXTURE_2D);
    doc->model->greyMaterial.Apply();
    glColor3f(0.7f, 0.7f, 0.7f);
    for (TKpart* p : sheet->parts) {
      if (!opaque(p)) continue;
      for (PMface* f : p->faces)
        if (!f->highlighted) DrawFace(f, true, false, false, 1.0, true);
    }
    EndBatch();
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    lineWidth_ = -1;
    if (g_showEdges)
      for (TKpart* p : sheet->parts) {
        if (!opaque(p)) continue;
        for (PMface* f : p->faces)
          for (PMhalfedge* c : f->corners) DrawModelEdge(c, 0);
      }
    EndBatch();
    glLineWidth(1);
    glEnable(GL_LIGHTING);
    if (anySelected) {
      glDisable(GL_LIGHTING);
      glColor4f(0.5f, 0.5f, 0.8f, 0.1f);
      glEnable(GL_BLEND);
      glDisable(GL_CULL_FACE);
      for (TKpart* p : sheet->parts) {
        if (opaque(p)) continue;
        for (PMface* f : p->faces)
          if (!f->highlighted) DrawFace(f, true, false, false, 1.0, false);
      }
      EndBatch();
      glDisable(GL_BLEND);
      glEnable(GL_CULL_FACE);
    }
  }

  void RenderModel() {
    PMdoc* doc = Doc();
    PMmodel* model = doc->model;
    const int mode = g_faceDisplayMode;
    if (g_showFaces) {
      SetLighting(mode);
      glDisable(GL_BLEND);
      if (mode != 0) glDisable(GL_TEXTURE_2D);
      lastMaterial_ = nullptr;
      for (PMobject* o : model->objects) {
        if (!o->IsDisplayed()) continue;
        if (mode == 1) doc->plainMaterial.Apply();
        for (PMface* f : o->faces) {
          if (f->highlighted) continue;
          if (mode == 0) ApplyFaceMaterial(f->material);
          DrawFace(f, false, true, mode == 2, 1.0, false);
        }
      }
      EndBatch();
      if (g_emphasizeFoldLines && mode == 0) {
        glPolygonOffset(2, 2);
        glEnable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor3f(1, 1, 1);
        doc->plainMaterial.Apply();
        glDisable(GL_TEXTURE_2D);
        for (PMobject* o : model->objects) {
          if (!o->IsDisplayed()) continue;
          for (PMface* f : o->faces)
            if (!f->highlighted) DrawFace(f, false, false, false, 1.0, false);
        }
        EndBatch();
        glPolygonOffset(2, 5);
        SetLighting(mode);
        glDisable(GL_BLEND);
      }
      glDisable(GL_TEXTURE_2D);
      model->greyMaterial.Apply();
      glColor3f(0.7f, 0.7f, 0.7f);
      for (PMobject* o : model->objects) {
        if (!o->IsDisplayed()) continue;
        for (PMface* f : o->faces)
          if (!f->highlighted) DrawFace(f, false, false, mode == 2, 0.7, true);
      }
      EndBatch();
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    lineWidth_ = -1;
    if (g_showEdges)
      for (PMobject* o : model->objects) {
        if (!o->IsDisplayed()) continue;
        for (PMface* f : o->faces)
          for (PMhalfedge* c : f->corners) DrawModelEdge(c, 0);
      }
    EndBatch();
    glLineWidth(1);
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
    glPointSize(8);
    glPointSize(1);
    if (model->highlightedMaterial) core_.DrawMaterialHighlight();
  }

  void RenderFoldAnimation() {
    PMdoc* doc = Doc();
    PMmodel* model = doc->model;
    PoseFoldAnimation(doc->animPos, doc);
    const int mode = g_faceDisplayMode;
    auto posed = [](const PMface* f) { return f->pose.matrix().m[15] != 0.0; };
    SetLighting(mode);
    glDisable(GL_BLEND);
    if (mode != 0) glDisable(GL_TEXTURE_2D);
    lastMaterial_ = nullptr;
    glMatrixMode(GL_MODELVIEW);
    for (PMobject* o : model->objects) {
      if (!o->IsDisplayed()) continue;
      if (mode == 1) {
        EndBatch();
        doc->plainMaterial.Apply();
      }
      for (PMface* f : o->faces) {
        if (!posed(f)) continue;
        if (mode == 0) ApplyFaceMaterial(f->material);
        pose_ = &f->pose.matrix();
        DrawFace(f, false, true, mode == 2, 1.0, false);
      }
    }
    EndBatch();
    glDisable(GL_TEXTURE_2D);
    glColor3f(0.7f, 0.7f, 0.7f);
    model->greyMaterial.Apply();
    glColor3f(0.7f, 0.7f, 0.7f);
    for (PMobject* o : model->objects) {
      if (!o->IsDisplayed()) continue;
      for (PMface* f : o->faces) {
        if (!posed(f)) continue;
        pose_ = &f->pose.matrix();
        DrawFace(f, false, false, mode == 2, 0.7, true);
      }
    }
    EndBatch();
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    lineWidth_ = -1;
    for (PMobject* o : model->objects) {
      if (!o->IsDisplayed()) continue;
      for (PMface* f : o->faces) {
        if (!posed(f)) continue;
        pose_ = &f->pose.matrix();
        for (PMhalfedge* c : f->corners) DrawModelEdge(c, 1);
      }
    }
    EndBatch();
    pose_ = nullptr;
    glLineWidth(1);
  }

  ModelViewCore& core_;
  int batchMode_ = -1;
  float lineWidth_ = -1;
  const PMmaterial* lastMaterial_ = nullptr;
  const Matrix4* pose_ = nullptr;
};

// The 3D view and its reference drawing the same document side by side, each in a context of
// its own, frame after frame.
class ModelPair {
 public:
  // The reference's context shares the view's textures, as the program's two views do.
  ModelPair(PMdoc* doc, int w, int h) {
    Open(view_, viewFrame_, doc, w, h, [this] { view_.Render(); }, {});
    Open(reference_, referenceFrame_, doc, w, h, [this] { immediate_.Render(); },
         [this] { return static_cast<const EglContext*>(viewFrame_->context()); });
  }
  // The document tells the views it changed, as the program's commands do.
  void Notify(int hint = kHintRedraw) {
    view_.OnUpdate(hint);
    reference_.OnUpdate(hint);
  }
  const ModelViewCore& view() const { return view_; }
  // Both frames drawn at the camera's angles; the number of pixels in which they differ.
  // The view's last frame, as pixels.
  std::vector<std::uint32_t> Picture() const {
    cairo_surface_t* s = viewFrame_->surface();
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<std::uint32_t> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out.push_back(*reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * stride + x * 4) & 0xFFFFFF);
    return out;
  }
  // `level`: the largest difference of a channel.
  int Compare(double angleX, double angleY, int* drawn = nullptr, int* level = nullptr) {
    for (ModelViewCore* c : {&view_, &reference_}) {
      c->camera.angleX = angleX;
      c->camera.angleY = angleY;
      c->UpdateProjection();
    }
    EXPECT_TRUE(viewFrame_->Draw());
    EXPECT_TRUE(referenceFrame_->Draw());
    if (drawn) *drawn = DrawnPixels(viewFrame_->surface(), 0xFFFFFF);
    const int d = DifferingPixels(viewFrame_->surface(), referenceFrame_->surface(), level);
    return d;
  }

 private:
  static void Open(ModelViewCore& core, std::unique_ptr<GlViewFrame>& frame, PMdoc* doc, int w, int h,
                   std::function<void()> render, GlViewFrame::ShareProvider share) {
    core.SetDocument(doc);
    GlViewFrame::Hooks hooks;
    hooks.initGL = [&core] { core.InitGL(); };
    hooks.render = std::move(render);
    hooks.updateProjection = [&core, &frame] {
      core.SetClientSize(frame->clientWidth(), frame->clientHeight());
      core.UpdateProjection();
    };
    hooks.report = [](const std::wstring&) { ADD_FAILURE() << "frame failure"; };
    frame = std::make_unique<GlViewFrame>(hooks, std::move(share));
    ModelViewCore::Host host;
    host.makeCurrent = [&frame] { return frame->MakeCurrent(); };
    host.releaseContext = [] { EglContext::ReleaseCurrent(); };
    core.SetHost(host);
    core.ResetView();
    frame->OnSize(w, h);
  }

  ModelViewCore view_, reference_;
  ImmediateModelFrame immediate_{reference_};
  std::unique_ptr<GlViewFrame> viewFrame_, referenceFrame_;
};

// The display switches of the 3D view, put back afterwards.
class ModelSwitches {
 public:
  ModelSwitches() {
    for (int i = 0; i < kColorCount; ++i) colours_[i] = g_colorTable[i];
  }
  ~ModelSwitches() {
    for (int i = 0; i < kColorCount; ++i) g_colorTable[i] = colours_[i];
    g_faceDisplayMode = mode_;
    g_lighting = lighting_;
    g_showEdges = edges_;
    g_showFaces = faces_;
    bUseEdgeColor = edgeColour_;
    bShowAssembledSizeOnScreen = sizeBox_;
    g_emphasizeFoldLines = emphasize_;
    iPartsSeparateIndex = separate_;
    g_modelTool = tool_;
    g_patternTool = patternTool_;
    g_axisChangeStep = axis_;
  }
  ModelSwitches(const ModelSwitches&) = delete;
  ModelSwitches& operator=(const ModelSwitches&) = delete;

 private:
  COLORREF colours_[kColorCount];
  int mode_ = g_faceDisplayMode;
  bool lighting_ = g_lighting, edges_ = g_showEdges, faces_ = g_showFaces, edgeColour_ = bUseEdgeColor;
  bool sizeBox_ = bShowAssembledSizeOnScreen, emphasize_ = g_emphasizeFoldLines;
  int separate_ = iPartsSeparateIndex, tool_ = g_modelTool, patternTool_ = g_patternTool, axis_ = g_axisChangeStep;
};

// One display setting of the 3D view and the way to switch it.
struct ModelToggle {
  const char* name;
  std::function<void(PMdoc&)> flip;
};

std::vector<ModelToggle> ModelToggles() {
  return {
      {"fold-line emphasis", [](PMdoc&) { g_emphasizeFoldLines = !g_emphasizeFoldLines; }},
      {"edges", [](PMdoc&) { g_showEdges = !g_showEdges; }},
      {"edge colours", [](PMdoc&) { bUseEdgeColor = !bUseEdgeColor; }},
      {"cut highlight",
       [](PMdoc& d) {
         iPartsSeparateIndex = iPartsSeparateIndex ? 0 : 3;
         if (d.model) UpdateExplodedView(d.model);
       }},
      {"assembled size", [](PMdoc&) { bShowAssembledSizeOnScreen = !bShowAssembledSizeOnScreen; }},
      {"flat folds hidden", [](PMdoc& d) { d.bCullEdge = !d.bCullEdge; }},
  };
}

// In every face mode (texture and colour, white, pseudo-shading), lit and unlit: the frame,
// then every other switch turned and turned back, each frame compared, in one context.
void CompareEveryToggle(PMdoc& doc, ModelPair& pair) {
  const std::vector<ModelToggle> toggles = ModelToggles();
  int frames = 0;
  for (int mode : {0, 1, 2})
    for (bool lit : {true, false}) {
      g_faceDisplayMode = mode;
      g_lighting = lit;
      const std::string state = "face mode " + std::to_string(mode) + (lit ? ", lit" : ", unlit");
      EXPECT_EQ(pair.Compare(20, 30 + 17 * (frames++ % 20)), 0) << state;
      for (const ModelToggle& t : toggles)
        for (const char* step : {" on", " back"}) {
          t.flip(doc);
              int drawn = 0;
          EXPECT_EQ(pair.Compare(20, 30 + 17 * (frames++ % 20), &drawn), 0) << t.name << step << " in " << state;
          EXPECT_GT(drawn, 100) << t.name;
        }
    }
}

class ModelDrawPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateTestEglContext(nullptr, nullptr);  // selects the software renderer once
    SetSettingsToDefaults();
    g_faceDisplayMode = 0;
    g_lighting = true;
    g_showEdges = true;
    g_showFaces = true;
    bUseEdgeColor = true;
    g_emphasizeFoldLines = false;
    iPartsSeparateIndex = 0;
    g_modelTool = 0;
    g_patternTool = 1;
    g_axisChangeStep = -1;
    // Mountain, valley, boundary and cut colours apart from each other and from black.
    g_colorTable[kColorMountainEdge] = 0x002060E0;
    g_colorTable[kColorValleyEdge] = 0x00E06020;
    g_colorTable[kColorBoundaryEdge] = 0x0020A020;
    g_colorTable[kColorCutEdge] = 0x00A020A0;
    g_colorTable[kColorBackgroundTop] = 0x00FFFFFF;
    g_colorTable[kColorBackgroundBottom] = 0x00FFFFFF;
  }
  void TearDown() override { SetSettingsToDefaults(); }
  ModelSwitches switches_;
};

TEST_F(ModelDrawPaths, PatternFramesMatchForEveryToggle) {
  auto doc = UnfoldedSphere(6, 10);
  ASSERT_TRUE(doc->sheet);
  // Some folds hidden as nearly flat, a pattern edge hidden by the user, some valleys.
  doc->iAngleEps = 150;
  int k = 0;
  for (PMobject* o : doc->model->objects)
    for (PMedge* e : o->edges)
      if (++k % 7 == 0) e->mountain = !e->mountain;
  for (TKpart* p : doc->sheet->parts)
    for (TKedge* e : p->edges)
      if (e->lineType == TKedge::kMountain) {
        e->foldHidden = true;
        break;
      }
  ModelPair pair(doc.get(), 160, 120);
  CompareEveryToggle(*doc, pair);
}

TEST_F(ModelDrawPaths, PatternFramesMatchWithAPartSelectedAndAFaceChecked) {
  auto doc = UnfoldedSphere(6, 10);
  ASSERT_TRUE(doc->sheet);
  ModelPair pair(doc.get(), 160, 120);
  HighlightFace(doc->sheet->parts[0]->faces[1]);
  EXPECT_EQ(pair.Compare(20, 30), 0) << "a face checked";
  doc->sheet->parts[1]->selected = true;
  CompareEveryToggle(*doc, pair);
  doc->sheet->parts[1]->selected = false;
  EXPECT_EQ(pair.Compare(20, 60), 0) << "nothing selected";
}

// The model without a pattern: a second object, an open strip, brings boundary edges.
std::unique_ptr<PMdoc> SphereAndStrip() {
  auto doc = TexturedSphere(6, 10);
  tvtest::AddOpenStrip(*doc->model, 3);
  tvtest::FinishModel(*doc->model);
  doc->model->objects[0]->faces[3]->highlighted = true;
  return doc;
}

TEST_F(ModelDrawPaths, ModelFramesMatchForEveryToggle) {
  auto doc = SphereAndStrip();
  ModelPair pair(doc.get(), 160, 120);
  CompareEveryToggle(*doc, pair);
  doc->model->highlightedMaterial = doc->model->materials[0];
  EXPECT_EQ(pair.Compare(30, 70), 0) << "material highlight";
}

// Edges marked as cut or for subdivision are drawn 3 pixels wide between the others, each width
// change starting a new run of lines. In pseudo-shading the grey (0.6, 0.6, 0.5) of the thin
// lines has its blue on a rounding edge, and a few pixels where a thin line meets a wide one
// come out a level apart (at most one pixel in a thousand); everything else is the same.
TEST_F(ModelDrawPaths, MarkedEdgesOfTheModelMatch) {
  auto doc = SphereAndStrip();
  int k = 0;
  for (PMobject* o : doc->model->objects)
    for (PMedge* e : o->edges) {
      ++k;
      if (k % 5 == 0) e->designation = 1;
      if (k % 4 == 0) e->subdivMark = true;
    }
  ModelPair pair(doc.get(), 160, 120);
  int frames = 0;
  for (int tool : {0, 3, 1})
    for (int mode : {0, 1, 2})
      for (bool lit : {true, false}) {
        g_modelTool = tool;
        g_faceDisplayMode = mode;
        g_lighting = lit;
        const double angleY = 30 + 17 * (frames++ % 20);
        const std::string state = "3D tool " + std::to_string(tool) + ", face mode " + std::to_string(mode);
        if (mode != 2) {
          EXPECT_EQ(pair.Compare(30, angleY), 0) << state;
          continue;
        }
        int level = 0;
        const int differing = pair.Compare(30, angleY, nullptr, &level);
        EXPECT_LE(differing, 160 * 120 / 1000) << state;
        EXPECT_LE(level, 1) << state;
      }
}

TEST_F(ModelDrawPaths, FoldAnimationFramesMatch) {
  auto doc = UnfoldedSphere(6, 10);
  ASSERT_TRUE(doc->sheet);
  doc->animRunning = true;
  ModelPair pair(doc.get(), 160, 120);
  for (double position : {0.0, 0.35, 0.7, 1.0}) {
    doc->animPos = position;
    for (int mode : {0, 1, 2}) {
      g_faceDisplayMode = mode;
      EXPECT_EQ(pair.Compare(20, 40), 0) << "at " << position << " in face mode " << mode;
    }
  }
  doc->animRunning = false;
}

// The 3D view keeps its arrays from frame to frame: after any change of what they are made from,
// told as the program tells it, its frame is still the one drawn afresh. A change the document
// announces comes with its notice; the selection, the checked faces and the switches are followed
// without one; a frame that only turns the camera makes nothing again.
TEST_F(ModelDrawPaths, KeptArraysFollowEveryChange) {
  struct Change {
    const char* name;
    std::function<void(PMdoc&)> apply;
    bool notice;  // the road that makes it sends an update notice
  };
  // Each change made to every face, corner or edge, so that it shows from anywhere.
  auto corners = [](PMdoc& d, const std::function<void(PMhalfedge*)>& fn) {
    for (TKpart* p : d.sheet->parts)
      for (PMface* f : p->faces)
        for (PMhalfedge* c : f->corners) fn(c);
  };
  const std::vector<Change> changes = {
      {"vertices moved",
       [&](PMdoc& d) {
         for (PMvertex* v : d.model->objects[0]->vertices) v->y += 0.05;
         UpdateExplodedView(d.model);
       },
       true},
      {"separated corners moved", [&](PMdoc& d) { corners(d, [](PMhalfedge* c) { c->exploded.x += 0.05; }); }, true},
      {"texture coordinates", [&](PMdoc& d) { corners(d, [](PMhalfedge* c) { c->u += 0.25; }); }, true},
      {"shades in pseudo-shading",
       [&](PMdoc& d) {
         g_faceDisplayMode = 2;
         corners(d, [](PMhalfedge* c) { c->shade[1] *= 0.5f; });
       },
       true},
      {"face normals",
       [](PMdoc& d) {
         for (TKpart* p : d.sheet->parts)
           for (PMface* f : p->faces) f->normal.x = -f->normal.x;
       },
       true},
      {"face materials",
       [](PMdoc& d) {
         for (TKpart* p : d.sheet->parts)
           for (PMface* f : p->faces) f->material = 1;
       },
       true},
      {"a face checked", [](PMdoc& d) { HighlightFace(d.sheet->parts[0]->faces[0]); }, false},
      {"the checks cleared",
       [](PMdoc& d) {
         HighlightFace(d.sheet->parts[0]->faces[0]);
         ClearFaceHighlights(d.sheet);
         HighlightFace(d.sheet->parts[1]->faces[0]);
       },
       false},
      {"a part selected", [](PMdoc& d) { d.sheet->parts[0]->selected = true; }, false},
      {"fold senses",
       [](PMdoc& d) {
         for (PMedge* e : d.model->objects[0]->edges) e->mountain = !e->mountain;
       },
       true},
      {"fold angles under the flat limit",
       [](PMdoc& d) {
         d.bCullEdge = true;
         for (PMedge* e : d.model->objects[0]->edges) e->angle = 179.9;
       },
       true},
      {"flat folds hidden",
       [](PMdoc& d) {
         d.bCullEdge = true;
         d.iAngleEps = 100;
       },
       false},
      {"folds hidden by the user",
       [](PMdoc& d) {
         for (TKpart* p : d.sheet->parts)
           for (TKedge* e : p->edges) e->foldHidden = true;
       },
       true},
      {"parts moved apart",
       [](PMdoc& d) {
         iPartsSeparateIndex = 3;
         UpdateExplodedView(d.model);
       },
       false},
      {"edge colours", [](PMdoc&) { g_colorTable[kColorMountainEdge] = 0x00FF0000; }, false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    ModelSwitches switches;
    auto doc = UnfoldedSphere(6, 10);
    ASSERT_TRUE(doc->sheet);
    doc->iAngleEps = 170;
    iPartsSeparateIndex = 0;
    g_faceDisplayMode = 0;
    UpdateExplodedView(doc->model);
    ModelPair pair(doc.get(), 160, 120);
    EXPECT_EQ(pair.Compare(20, 40), 0);
    const std::vector<std::uint32_t> before = pair.Picture();
    const ModelGLBatches::Counts made = pair.view().batchCounts();
    EXPECT_EQ(pair.Compare(30, 50), 0);
    EXPECT_EQ(pair.view().batchCounts().faces, made.faces) << "a turn of the camera makes nothing again";
    EXPECT_EQ(pair.view().batchCounts().lists, made.lists);
    c.apply(*doc);
    if (c.notice) pair.Notify();
    EXPECT_EQ(pair.Compare(20, 40), 0);
    EXPECT_NE(pair.Picture(), before) << "the change shows";
  }
  // Without the pattern, and during the fold animation.
  auto doc = SphereAndStrip();
  ModelPair pair(doc.get(), 160, 120);
  EXPECT_EQ(pair.Compare(20, 40), 0);
  doc->model->objects[1]->visible = false;
  pair.Notify(kHintObjectsChanged);
  EXPECT_EQ(pair.Compare(20, 40), 0) << "object hidden";
  doc->model->objects[0]->vertices[5]->x += 0.1;
  pair.Notify();
  EXPECT_EQ(pair.Compare(20, 40), 0) << "vertex moved";
  auto unfolded = UnfoldedSphere(6, 10);
  ModelPair animated(unfolded.get(), 160, 120);
  unfolded->animRunning = true;
  for (double position : {0.2, 0.6})
    for (int i = 0; i < 2; ++i) {
      unfolded->animPos = position + 0.1 * i;
      animated.Notify();
      EXPECT_EQ(animated.Compare(20, 40), 0) << "fold animation at " << unfolded->animPos;
    }
  // A turn of the camera during the animation poses nothing again.
  const int made = animated.view().batchCounts().faces;
  EXPECT_EQ(animated.Compare(25, 45), 0);
  EXPECT_EQ(animated.view().batchCounts().faces, made);
  unfolded->animRunning = false;
}

// Fold-line emphasis (a switch, no notice) widens the fold lines the arrays already hold: the
// lines are not made again, and every frame still matches the reference, with the folds drawn
// wide or thin, the lines made again while it is on, and the edge colours off (no fold widened).
TEST_F(ModelDrawPaths, EmphasisWidensTheKeptFoldLines) {
  auto doc = UnfoldedSphere(6, 10);
  ASSERT_TRUE(doc->sheet);
  ModelPair pair(doc.get(), 160, 120);
  ASSERT_EQ(pair.Compare(20, 40), 0);
  const int made = pair.view().batchCounts().edges;
  std::vector<std::uint32_t> last = pair.Picture();
  for (int i = 0; i < 4; ++i) {
    g_emphasizeFoldLines = !g_emphasizeFoldLines;
    EXPECT_EQ(pair.Compare(20, 40), 0) << "emphasis " << g_emphasizeFoldLines;
    EXPECT_NE(pair.Picture(), last) << "the emphasis shows";
    last = pair.Picture();
  }
  EXPECT_EQ(pair.view().batchCounts().edges, made) << "the lines were kept";
  // Lines made with emphasis on, then emphasis off over them.
  g_emphasizeFoldLines = true;
  for (PMedge* e : doc->model->objects[0]->edges) e->mountain = !e->mountain;
  pair.Notify();
  EXPECT_EQ(pair.Compare(20, 40), 0) << "made again with emphasis";
  g_emphasizeFoldLines = false;
  EXPECT_EQ(pair.Compare(20, 40), 0) << "emphasis off over lines made with it";
  // Without edge colours no fold is widened, whatever the emphasis.
  bUseEdgeColor = false;
  EXPECT_EQ(pair.Compare(20, 40), 0);
  g_emphasizeFoldLines = true;
  EXPECT_EQ(pair.Compare(20, 40), 0) << "emphasis without edge colours";
  EXPECT_EQ(pair.view().batchCounts().edges, made + 2);
}

// A frame sends each face's triangles once from the front and once from behind and each edge
// line at most once a corner, in a handful of draws, and a turn of the camera sends the same.
TEST_F(ModelDrawPaths, AFrameSendsEachFaceOnceFromEachSide) {
  auto doc = UnfoldedSphere(6, 10);
  ASSERT_TRUE(doc->sheet);
  std::size_t triangles = 0, corners = 0;
  for (TKpart* p : doc->sheet->parts)
    for (PMface* f : p->faces) {
      triangles += f->corners.size() - 2;
      corners += f->corners.size();
    }
  ModelPair pair(doc.get(), 160, 120);
  for (double angle : {30.0, 47.0}) {
    EXPECT_EQ(pair.Compare(20, angle), 0);
    const ModelViewCore::FrameCounts& sent = pair.view().frameCounts();
    EXPECT_EQ(sent.triangles, 2 * triangles) << angle;
    EXPECT_GT(sent.lines, 0u);
    EXPECT_LE(sent.lines, corners);
    EXPECT_GE(sent.draws, 3);
    EXPECT_LE(sent.draws, 12);
  }
}

// Where the context has no buffer objects the arrays are drawn from client memory, to the same
// pixels.
TEST_F(ModelDrawPaths, ArraysInClientMemoryDrawTheSameFrames) {
  tvtest::GlWithoutBufferObjects client;
  auto doc = UnfoldedSphere(6, 10);
  ASSERT_TRUE(doc->sheet);
  HighlightFace(doc->sheet->parts[0]->faces[1]);
  ModelPair pair(doc.get(), 160, 120);
  CompareEveryToggle(*doc, pair);
  doc->sheet->parts[1]->selected = true;
  EXPECT_EQ(pair.Compare(20, 60), 0) << "a part selected";
}

// With the parts drawn apart the back sides show. Their grey lies on a rounding edge, so
// whether it is given with each vertex shows; that depends on what came before it: the face
// mode, the light, and the faces checked from the 2D view (none, a triangle, a quad, two quads).
TEST_F(ModelDrawPaths, BackSidesMatchWhateverCameBeforeThem) {
  auto doc = UnfoldedSphere(8, 12);
  ASSERT_TRUE(doc->sheet);
  iPartsSeparateIndex = 3;
  UpdateExplodedView(doc->model);
  g_showEdges = false;
  ModelPair pair(doc.get(), 200, 150);
  std::vector<PMface*> triangles, quads;
  for (TKpart* p : doc->sheet->parts)
    for (PMface* f : p->faces) (f->corners.size() == 3 ? triangles : quads).push_back(f);
  ASSERT_GE(triangles.size(), 3u);
  ASSERT_GE(quads.size(), 8u);
  const std::vector<std::vector<PMface*>> checks = {{}, {triangles[2]}, {quads[5]}, {quads[5], quads[7]}};
  for (std::size_t c = 0; c < checks.size(); ++c) {
    ClearFaceHighlights(doc->sheet);
    for (PMface* f : checks[c]) HighlightFace(f);
    for (bool lit : {true, false})
      for (int mode : {0, 1, 2}) {
        g_lighting = lit;
        g_faceDisplayMode = mode;
        int drawn = 0;
        EXPECT_EQ(pair.Compare(25, 35, &drawn), 0)
            << checks[c].size() << " faces checked, face mode " << mode << (lit ? ", lit" : ", unlit");
        EXPECT_GT(drawn, 1000);
      }
  }
}

// ---------------------------------------------------------------------------------------------
// The overlap band of `sheet` `width` wide with each piece a quad, and the wash of its parts not
// selected with each face a polygon, each in a range of its own, in place of what `batches`
// made, handed to the current context: the pieces as the plain passes draw them.
void PiecesApart(const TKsheet& sheet, double width, PatternGLBatches& batches) {
  auto F = [](double v) { return static_cast<float>(v); };
  PatternBatch<PatternVertex>& band = PatternGLBatchesTestAccess::Band(batches);
  band.Drop();
  for (std::size_t pi = 0; std::isfinite(width) && pi < sheet.parts.size(); ++pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part || part->index == 1) continue;
    const int p = static_cast<int>(pi);
    for (const PMface* face : part->faces) {
      if (!face) continue;
      for (PMhalfedge* a : face->corners) {
        OverlapBandPiece piece;
        if (!ComputeOverlapBand(*part, a, width, sheet.flipped, piece)) continue;
        const PMhalfedge* e = piece.endCorner;
        band.Mark(p, face->material, GL_QUADS);
        band.Push({F(piece.outerStart.x), F(piece.outerStart.y), 5.0f, F(a->u), F(a->v)});
        band.Push({F(piece.start.x), F(piece.start.y), 5.0f, F(a->u), F(a->v)});
        band.Push({F(piece.end.x), F(piece.end.y), 5.0f, F(e->u), F(e->v)});
        band.Push({F(piece.outerEnd.x), F(piece.outerEnd.y), 5.0f, F(e->u), F(e->v)});
        band.Close();
        if (piece.fanCount == 0) continue;
        band.Mark(p, face->material, GL_TRIANGLES);
        const double ca = std::cos(piece.fanStep), sa = std::sin(piece.fanStep);
        double vx = piece.fanFirst.x, vy = piece.fanFirst.y;
        for (int k = 0; k < piece.fanCount; ++k) {
          const double nx = vx * ca - vy * sa, ny = vx * sa + vy * ca;
          band.Push({F(piece.end.x), F(piece.end.y), 5.0f, F(e->u), F(e->v)});
          band.Push({F(piece.end.x + vx), F(piece.end.y + vy), 5.0f, F(e->u), F(e->v)});
          band.Push({F(piece.end.x + nx), F(piece.end.y + ny), 5.0f, F(e->u), F(e->v)});
          vx = nx;
          vy = ny;
        }
        band.Close();
      }
    }
  }
  band.MoveToBuffer();
  PatternBatch<PatternVertex>& wash = PatternGLBatchesTestAccess::Wash(batches);
  wash.Drop();
  for (std::size_t pi = 0; pi < sheet.parts.size(); ++pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part || part->selected) continue;
    for (const PMface* face : part->faces) {
      if (!face) continue;
      const int first = wash.vertexCount();
      for (const PMhalfedge* c : face->corners)
        if (c) wash.Push({F(part->x + c->pos2d.x), F(part->y + c->pos2d.y), 10.0f, F(c->u), F(c->v)});
      if (wash.vertexCount() > first)
        wash.ranges.push_back({static_cast<int>(pi), 0, GL_POLYGON, first, wash.vertexCount() - first});
    }
  }
  wash.MoveToBuffer();
}

// The 2D view's frame from its arrays as they are drawn, and the same arrays drawn the long way:
// each piece of the overlap band a quad and each washed face a polygon, each in a draw of its
// own, and every run of lines in one draw.
class PatternPair {
 public:
  explicit PatternPair(PMdoc* doc) {
    core_.SetDocument(doc);
    core_.SetClientSize(kSide, kSide);
    core_.ZoomToFit();
    core_.UpdateProjection();
    longWay_.SetLineDrawVertices(0);
    Open(view_, viewFrame_, doc, {}, false);
    Open(longWay_, longWayFrame_, doc, [this] { return static_cast<const EglContext*>(viewFrame_->context()); }, true);
  }
  PatternViewCore& core() { return core_; }
  // Both frames drawn with the given number of vertices to a draw of lines; the number of
  // pixels in which they differ.
  int Compare(int lineDrawVertices = kLineDrawVertices, int* drawn = nullptr) {
    view_.SetLineDrawVertices(lineDrawVertices);
    // Every toggle comes with its command's notice.
    view_.PatternChanged();
    longWay_.PatternChanged();
    core_.UpdateProjection();
    EXPECT_TRUE(viewFrame_->Draw());
    EXPECT_TRUE(longWayFrame_->Draw());
    if (drawn) *drawn = DrawnPixels(viewFrame_->surface(), 0xFFFFFF);
    return DifferingPixels(viewFrame_->surface(), longWayFrame_->surface());
  }

 private:
  static constexpr int kSide = 400;
  // `apart`: the band and the wash drawn in pieces (see PiecesApart).
  void Open(PatternGLRenderer& r, std::unique_ptr<GlViewFrame>& frame, PMdoc* doc, GlViewFrame::ShareProvider share,
            bool apart) {
    r.SetDocument(doc);
    GlViewFrame::Hooks hooks;
    hooks.initGL = [&r] { r.InitGL(); };
    hooks.render = [this, &r, doc, apart] {
      r.Prepare();
      if (apart && doc->sheet) PiecesApart(*doc->sheet, iVirtualFlapHeightMM, r.batches());
      r.DrawFrame(core_.viewport);
    };
    hooks.report = [](const std::wstring&) { ADD_FAILURE() << "frame failure"; };
    frame = std::make_unique<GlViewFrame>(hooks, std::move(share));
    frame->OnSize(kSide, kSide);
  }
  PatternViewCore core_;
  PatternGLRenderer view_, longWay_;
  std::unique_ptr<GlViewFrame> viewFrame_, longWayFrame_;
};

// The 2D display settings, put back afterwards.
class PatternSettings {
 public:
  PatternSettings() { SetSettingsToDefaults(); }
  ~PatternSettings() {
    SetSettingsToDefaults();
    g_showGrid = g_showGuides = g_showPageNumbers = g_checkCollisionOnMove = g_emphasizeFoldLines = false;
    g_faceDisplayMode = 0;
  }
};

// Every display switch of the 2D view turned on and back, fitted and on one page, each frame
// compared; lines in draws of the program's size and of a single line.
TEST(PatternDrawPaths, FramesMatchForEveryToggle) {
  CreateTestEglContext(nullptr, nullptr);
  PatternSettings settings;
  auto doc = UnfoldedSphere(8, 12);
  ASSERT_TRUE(doc->sheet);
  tvtest::InstalledDocument installed(doc.get());
  doc->bDrawFlap = true;
  ClassifyPatternEdges(doc->sheet, doc.get());
  doc->UpdatePageCount(true);
  // Dashed valleys with white under them, and an overlapped part.
  doc->iTaniLineType = 2;
  doc->bDrawWhiteBkLine = true;
  doc->sheet->parts[1]->overlap = true;
  struct Toggle {
    const char* name;
    std::function<void(PMdoc&)> flip;
  };
  const std::vector<Toggle> toggles = {
      {"overlap paint", [](PMdoc& d) { d.overlapPaint = !d.overlapPaint; }},
      {"flaps",
       [](PMdoc& d) {
         d.bDrawFlap = !d.bDrawFlap;
         ClassifyPatternEdges(d.sheet, &d);
         d.sheet->UpdateBounds(true);
       }},
      {"texture and colour", [](PMdoc&) { g_faceDisplayMode = g_faceDisplayMode == 0 ? 1 : 0; }},
      {"pseudo-shading", [](PMdoc&) { g_faceDisplayMode = g_faceDisplayMode == 2 ? 0 : 2; }},
      {"fold-line emphasis", [](PMdoc&) { g_emphasizeFoldLines = !g_emphasizeFoldLines; }},
      {"grid", [](PMdoc&) { g_showGrid = !g_showGrid; }},
      {"guides", [](PMdoc&) { g_showGuides = !g_showGuides; }},
      {"registration marks", [](PMdoc&) { cutTomboType = cutTomboType ? 0 : 1; }},
      {"print line darkness", [](PMdoc&) { bApplyTransparencyToEdgeDraw = !bApplyTransparencyToEdgeDraw; }},
      {"collision check", [](PMdoc&) { g_checkCollisionOnMove = !g_checkCollisionOnMove; }},
      {"neighbour fill",
       [](PMdoc& d) {
         bPaintFlapWithNeighboringFaceInsteadOfOffsetFill = !bPaintFlapWithNeighboringFaceInsteadOfOffsetFill;
         d.overlapPaint = true;
       }},
  };
  PatternPair pair(doc.get());
  // Fitted, one page, and close on the outline of the first part, where the band is wide.
  const TKpart* first = doc->sheet->parts[0];
  const Point2 corner(first->x + first->faces[0]->corners[0]->pos2d.x, first->y + first->faces[0]->corners[0]->pos2d.y);
  for (int view : {0, 1, 2}) {
    const bool onePage = view > 0;
    if (view == 1) {
      pair.core().viewport.zoom *= 3;
      pair.core().viewport.panX += 20;
    } else if (view == 2) {
      PatternViewport& v = pair.core().viewport;
      const PageGrid g = v.Grid();
      v.zoom = 12;
      v.panX = 0.5 / v.zoom - (g.ms + corner.x - g.GW / 2);
      v.panY = 0.5 / v.zoom - (g.mt + corner.y - g.GH / 2);
    }
    int drawn = 0;
    EXPECT_EQ(pair.Compare(kLineDrawVertices, &drawn), 0) << "as opened";
    EXPECT_GT(drawn, 1000);
    for (const Toggle& t : toggles)
      for (const char* step : {" on", " back"}) {
        t.flip(*doc);
        EXPECT_EQ(pair.Compare(), 0) << t.name << step << (view == 2 ? ", close" : onePage ? ", one page" : ", fitted");
        EXPECT_EQ(pair.Compare(2), 0) << t.name << step << " with a line a draw";
      }
  }
}

}  // namespace

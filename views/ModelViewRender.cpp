// What the 3D view draws in one frame.

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/FoldPose.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "platform/gdi/CairoDrawContext.h"
#include "views/CColorHolder.h"
#include "views/DisplayState.h"
#include "views/ModelViewCore.h"
#include "views/SizeLabelText.h"

namespace {

void Vertex(const Point3& p) { glVertex3d(p.x, p.y, p.z); }

bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The material a face is drawn with: its own, or the default for an index out of range.
PMmaterial* ResolveMaterial(PMmodel* model, int index) {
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

void SetFilter(PMmaterial* m, GLint filter) {
  if (!m || !m->HasTexture()) return;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m->textureId));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

// A cone along +z from its base at the origin, closed at the base.
void Cone(GLUquadric* q, double base, double height, int slices) {
  gluCylinder(q, base, 0.0, height, slices, 1);
  glPushMatrix();
  glRotated(180, 1, 0, 0);
  gluDisk(q, 0.0, base, slices, 1);
  glPopMatrix();
}

}  // namespace

void ModelViewCore::BeginBatch(unsigned mode) {
  if (batchMode_ == static_cast<int>(mode)) return;
  EndBatch();
  glBegin(mode);
  batchMode_ = static_cast<int>(mode);
}

void ModelViewCore::PosedVertex(double x, double y, double z) {
  if (!pose_) {
    glVertex3d(x, y, z);
    return;
  }
  const double* m = pose_->m;
  glVertex3d(m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
             m[8] * x + m[9] * y + m[10] * z + m[11]);
}

// Poses are rigid (rotations and translations), so the linear part turns normals as the
// fixed-function pipeline's inverse transpose would.
void ModelViewCore::PosedNormal(double x, double y, double z) {
  if (!pose_) {
    glNormal3d(x, y, z);
    return;
  }
  const double* m = pose_->m;
  glNormal3d(m[0] * x + m[1] * y + m[2] * z, m[4] * x + m[5] * y + m[6] * z, m[8] * x + m[9] * y + m[10] * z);
}

void ModelViewCore::EndBatch() {
  if (batchMode_ == -1) return;
  glEnd();
  batchMode_ = -1;
}

void ModelViewCore::SetLineWidth(float width) {
  if (width == lineWidth_) return;
  EndBatch();
  glLineWidth(width);
  lineWidth_ = width;
}

bool ModelViewCore::PartSelected(const TKpart* part) {
  if (!part) return false;
  if (part->selected) return true;
  const TKelement* root = GetRootElement(const_cast<TKpart*>(part));
  return root && root->selected;
}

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

void ModelViewCore::Render() {
  sizeBoxDrawn = false;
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
  if (g_axisChangeStep != -1) DrawAxisChangeGuide();
  if (bShowAssembledSizeOnScreen) DrawSizeBox();
  glFlush();
}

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
  DrawViewBackground();
  PMdoc* doc = Doc();
  if (!doc || !doc->model) return;
  // A headlight: the direction towards the viewer in model coordinates.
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

void ModelViewCore::DrawFace(const PMface* f, bool separated, bool texCoords, bool shade, double shadeFactor,
                             bool reversed) {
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

void ModelViewCore::ApplyFaceMaterial(int materialIndex) {
  PMdoc* doc = Doc();
  PMmaterial* m = ResolveMaterial(doc->model, materialIndex);
  if (m == lastMaterial_) return;
  EndBatch();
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
  if (g_lighting && mode != 2)
    glEnable(GL_LIGHTING);
  else
    glDisable(GL_LIGHTING);
}
}  // namespace

void ModelViewCore::RenderWithPattern() {
  PMdoc* doc = Doc();
  TKsheet* sheet = doc->sheet;
  const int mode = g_faceDisplayMode;
  SetLighting(mode);
  glDisable(GL_BLEND);
  bool anySelected = false;
  for (TKpart* p : sheet->parts)
    if (PartSelected(p)) anySelected = true;
  auto opaque = [&](const TKpart* p) { return !anySelected || PartSelected(p); };

  // Front faces.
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
  // The veil that lightens the faces so that the fold lines stand out.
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
  // Faces checked from a view, from both sides.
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
  // Back faces.
  glDisable(GL_TEXTURE_2D);
  doc->model->greyMaterial.Apply();
  glColor3f(0.7f, 0.7f, 0.7f);
  for (TKpart* p : sheet->parts) {
    if (!opaque(p)) continue;
    for (PMface* f : p->faces)
      if (!f->highlighted) DrawFace(f, true, false, false, 1.0, true);
  }
  EndBatch();
  // Edges.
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
  // Unselected parts, translucent, while something is selected.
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

void ModelViewCore::RenderModel() {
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
  if (g_patternTool == 8 && pickedVertex && hoveredVertex) {
    glLineWidth(2);
    glColor3f(1, 0, 0);
    glBegin(GL_LINES);
    glVertex3d(pickedVertex->x, pickedVertex->y, pickedVertex->z);
    glVertex3d(hoveredVertex->x, hoveredVertex->y, hoveredVertex->z);
    glEnd();
    glLineWidth(1);
  }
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

void ModelViewCore::RenderFoldAnimation() {
  PMdoc* doc = Doc();
  PMmodel* model = doc->model;
  PoseFoldAnimation(doc->animPos, doc);
  const int mode = g_faceDisplayMode;
  // A face that no part shows was never posed (its matrix is all zeros): not drawn.
  auto posed = [](const PMface* f) { return f->pose.m[15] != 0.0; };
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
      pose_ = &f->pose;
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
      pose_ = &f->pose;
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
      pose_ = &f->pose;
      for (PMhalfedge* c : f->corners) DrawModelEdge(c, 1);
    }
  }
  EndBatch();
  pose_ = nullptr;
  glLineWidth(1);
}

void ModelViewCore::DrawModelEdge(PMhalfedge* corner, int animation) {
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

void ModelViewCore::DrawEdgeLine(PMhalfedge* corner) {
  PMdoc* doc = Doc();
  const PMhalfedge* next = corner->next;
  if (!next) return;
  BeginBatch(GL_LINES);
  if (doc->sheet && iPartsSeparateIndex != 0 && g_patternTool != 8 && !doc->animRunning) {
    Vertex(corner->exploded);
    Vertex(next->exploded);
  } else if (!corner->twin || doc->animRunning || !corner->edge || corner->edge->halfA == corner) {
    PosedVertex(corner->vertex->x, corner->vertex->y, corner->vertex->z);
    PosedVertex(next->vertex->x, next->vertex->y, next->vertex->z);
  }
}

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
  glFrontFace(GL_CW);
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
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    static const double xZero[4][3] = {{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}};
    quad(1, 1, 0, 0.5f, xZero);
  }
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glPopMatrix();
}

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
  glBegin(GL_TRIANGLES);
  Vertex(a1);
  Vertex(a1 + lu * (0.05 * e) + du * (0.015 * e));
  Vertex(a1 + lu * (0.05 * e) - du * (0.015 * e));
  Vertex(a2);
  Vertex(a2 - lu * (0.05 * e) + du * (0.015 * e));
  Vertex(a2 - lu * (0.05 * e) - du * (0.015 * e));
  glEnd();
  return a1 + l * 0.5;
}

void ModelViewCore::DrawSizeBox() {
  PMdoc* doc = Doc();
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
  const Point3 first = DrawDimensionLine(b + v, b + u + v, v);
  const Point3 second = DrawDimensionLine(b + v, b + v + h, u * -1);
  const Point3 third = DrawDimensionLine(b + h, b + v + h, u * -1);
  glDisable(GL_POLYGON_SMOOTH);
  labelAnchor[0] = xOnFirst ? first : third;
  labelAnchor[1] = second;
  labelAnchor[2] = xOnFirst ? third : first;
  for (int i = 0; i < 3; ++i) labelsValid[i] = Finite(labelAnchor[i]);
  glBegin(GL_LINES);
  const Point3 segs[9][2] = {{b, b + u},         {b, b + h},         {b, b + v},
                             {b + u + v, b + v}, {b + u + v, b + u}, {b + u + h, b + h},
                             {b + u + h, b + u}, {b + v + h, b + h}, {b + v + h, b + v}};
  for (const auto& s : segs) {
    Vertex(s[0]);
    Vertex(s[1]);
  }
  glEnd();
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
}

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

void ModelViewCore::RebuildModelTextures() {
  PMdoc* doc = Doc();
  if (!doc || !doc->model || !MakeCurrent()) return;
  for (PMmaterial* m : doc->model->materials)
    if (m && m->HasGLImage() && !m->HasTexture()) m->CreateTexture();
  ReleaseContext();
}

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

#include "views/PatternGLRenderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "output/OverlapBand.h"
#include "views/CColorHolder.h"
#include "views/DisplayState.h"
#include "views/PatternViewport.h"

namespace {

bool PairCounts(const double pattern[6], int i) {
  const double on = pattern[i], off = pattern[i + 1];
  return std::isfinite(on) && on >= 0.01 && std::isfinite(off) && off >= 0.0;
}

bool IsFlapLine(int lineType) {
  return lineType == TKedge::kFlapMountain || lineType == TKedge::kFlapValley ||
         lineType == TKedge::kFlapNoFold;
}

void Vertex(const TKpart& part, const Point2& p, double z) { glVertex3d(part.x + p.x, part.y + p.y, z); }

void LineColor(const float rgb[3]) {
  if (bApplyTransparencyToEdgeDraw && bLineAlpha)
    glColor4f(rgb[0], rgb[1], rgb[2], static_cast<float>(dLineAlphaValue));
  else
    glColor3f(rgb[0], rgb[1], rgb[2]);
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
  zoom_ = viewport.zoom;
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
  DrawPattern();
  glFlush();
}

void PatternGLRenderer::DrawPages(const PatternViewport& viewport) {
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

  if (g_showGuides) {
    glEnable(GL_DEPTH_TEST);
    glLineWidth(2);
    glColor3f(0.2f, 0.6f, 0.2f);
    glBegin(GL_LINES);
    glVertex3d(g.ms + g_guidePos.x, g.mt, 25);
    glVertex3d(g.ms + g_guidePos.x, g.mt + gridH, 25);
    glVertex3d(g.ms, g.mt + g_guidePos.y, 25);
    glVertex3d(g.ms + gridW, g.mt + g_guidePos.y, 25);
    glEnd();
    glLineWidth(1);
  }
  glPopMatrix();
}

void PatternGLRenderer::DrawCutRegistrationMarks() {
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

void PatternGLRenderer::BindMaterial(PMmaterial* material) {
  if (!material) return;
  if (material->HasGLImage()) {
    if (!material->HasTexture()) material->CreateTexture();
    if (material->HasTexture()) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(material->textureId));
      return;
    }
  }
  glDisable(GL_TEXTURE_2D);
  material->Apply();
}

void PatternGLRenderer::BindMaterialIndex(int index) {
  PMdoc* doc = Doc();
  if (!doc || !doc->model) return;
  PMmodel& model = *doc->model;
  if (index >= 0 && index < static_cast<int>(model.materials.size()) && model.materials[index])
    BindMaterial(model.materials[index]);
  else
    BindMaterial(&model.defaultMaterial);
}

void PatternGLRenderer::DrawDashedLine(double x1, double y1, double x2, double y2, const double pattern[6]) {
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

void PatternGLRenderer::DrawImageList(const std::vector<TKimage*>& pictures, double z) {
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

void PatternGLRenderer::DrawOverlapPaint() {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  const TKsheet& sheet = *doc->sheet;
  const double w = iVirtualFlapHeightMM;
  if (!std::isfinite(w)) return;
  for (const TKpart* part : sheet.parts) {
    if (!part || part->index == 1) continue;
    for (const PMface* face : part->faces) {
      if (!face) continue;
      bool bound = false;
      for (PMhalfedge* a : face->corners) {
        OverlapBandPiece band;
        if (!ComputeOverlapBand(*part, a, w, sheet.flipped, band)) continue;
        if (!bound) {
          BindMaterialIndex(face->material);
          bound = true;
        }
        const PMhalfedge* e = band.endCorner;
        glBegin(GL_QUADS);
        glTexCoord2d(a->u, a->v);
        glVertex3d(band.outerStart.x, band.outerStart.y, 5);
        glVertex3d(band.start.x, band.start.y, 5);
        glTexCoord2d(e->u, e->v);
        glVertex3d(band.end.x, band.end.y, 5);
        glVertex3d(band.outerEnd.x, band.outerEnd.y, 5);
        glEnd();
        if (band.fanCount > 0) {
          const double ca = std::cos(band.fanStep), sa = std::sin(band.fanStep);
          double vx = band.fanFirst.x, vy = band.fanFirst.y;
          glBegin(GL_TRIANGLES);
          glTexCoord2d(e->u, e->v);
          for (int k = 0; k < band.fanCount; ++k) {
            const double nx = vx * ca - vy * sa, ny = vx * sa + vy * ca;
            glVertex3d(band.end.x, band.end.y, 5);
            glVertex3d(band.end.x + vx, band.end.y + vy, 5);
            glVertex3d(band.end.x + nx, band.end.y + ny, 5);
            vx = nx;
            vy = ny;
          }
          glEnd();
        }
      }
    }
  }
  glDisable(GL_TEXTURE_2D);
}

void PatternGLRenderer::DrawMaterialFaceOutlines() {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet || !doc->model || !doc->model->highlightedMaterial) return;
  PMmodel& model = *doc->model;
  glLineWidth(3);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  for (const TKpart* part : doc->sheet->parts) {
    if (!part) continue;
    for (const PMface* face : part->faces) {
      if (!face) continue;
      const int m = face->material;
      PMmaterial* resolved = (m >= 0 && m < static_cast<int>(model.materials.size()) && model.materials[m])
                                 ? model.materials[m]
                                 : &model.defaultMaterial;
      if (resolved != model.highlightedMaterial) continue;
      bool mapped = false;
      for (const PMhalfedge* c : face->corners)
        if (c && (c->u != 0 || c->v != 0)) mapped = true;
      if (mapped)
        glColor3f(1, 1, 0);
      else
        glColor3f(1, 1, 1);
      glBegin(GL_LINE_LOOP);
      for (const PMhalfedge* c : face->corners)
        if (c) Vertex(*part, c->pos2d, 12);
      glEnd();
    }
  }
  glLineWidth(1);
}

void PatternGLRenderer::RebuildImageTextures() {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  for (PMmaterial* m : doc->sheet->textures)
    if (m && m->HasGLImage() && !m->HasTexture()) m->CreateTexture();
}

void PatternGLRenderer::DrawPattern() {
  PMdoc* doc = Doc();
  if (!doc || !doc->sheet) return;
  TKsheet& sheet = *doc->sheet;
  glDisable(GL_LIGHTING);
  glLineWidth(1);
  const bool offsetFill = doc->overlapPaint && g_faceDisplayMode == 0 &&
                          !bPaintFlapWithNeighboringFaceInsteadOfOffsetFill && !g_emphasizeFoldLines;
  const bool neighbourFill =
      doc->overlapPaint && g_faceDisplayMode == 0 && bPaintFlapWithNeighboringFaceInsteadOfOffsetFill;

  // 1. Overlap band.
  if (offsetFill) DrawOverlapPaint();

  // 2. Flaps.
  if (doc->bDrawFlap) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LINE_STIPPLE);
    // Each switch of blending ends the software renderer's batch of vertices, and a flap is only
    // a handful of them. Opaque flap colours (alpha 1) blend to exactly themselves, so those
    // quads are drawn with blending left on, as the outlines need it; only a material, which may
    // be translucent, is drawn with blending off.
    bool blending = false;
    auto setBlending = [&](bool on) {
      if (on == blending) return;
      blending = on;
      if (on) {
        glEnable(GL_BLEND);
        glEnable(GL_LINE_SMOOTH);
      } else {
        glDisable(GL_BLEND);
        glDisable(GL_LINE_SMOOTH);
      }
    };
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    for (TKpart* part : sheet.parts) {
      if (!part) continue;
      for (TKedge* edge : part->edges) {
        if (!edge || !IsFlapLine(edge->lineType)) continue;
        PMhalfedge* h = edge->halfedgeA;
        if (!h || !h->next) continue;
        const PMflap& flap = h->flap;
        const bool conflict = g_checkCollisionOnMove && part->overlap;
        if (conflict || !offsetFill) {
          setBlending(!conflict && neighbourFill && h->face ? false : blending);
          if (conflict) {
            glDisable(GL_TEXTURE_2D);
            glColor3f(1, 0, 0);
          } else if (neighbourFill && h->face) {
            BindMaterialIndex(h->face->material);
          } else {
            glDisable(GL_TEXTURE_2D);
            glColor3f(1, 1, 1);
          }
          glBegin(GL_QUADS);
          glTexCoord2d(h->u, h->v);
          Vertex(*part, h->pos2d, 5);
          glTexCoord2d(h->next->u, h->next->v);
          Vertex(*part, h->next->pos2d, 5);
          Vertex(*part, flap.outer1, 5);
          glTexCoord2d(h->u, h->v);
          Vertex(*part, flap.outer2, 5);
          glEnd();
          glDisable(GL_TEXTURE_2D);
        }
        // Outline.
        setBlending(true);
        LineColor(flap.color);
        const Point2 end = h->next->pos2d;
        glBegin(GL_LINES);
        if (!flap.squareEnd && !sheet.flipped) {
          Vertex(*part, end, 5);
          Vertex(*part, flap.outer1, 5);
        }
        const double gx = end.x - flap.outer1.x, gy = end.y - flap.outer1.y;
        if (gx * gx + gy * gy > 0.001) {
          Vertex(*part, flap.outer1, 5);
          Vertex(*part, flap.outer2, 5);
        }
        if (!flap.squareStart && !sheet.flipped) {
          Vertex(*part, flap.outer2, 5);
          Vertex(*part, h->pos2d, 5);
        }
        glEnd();
      }
    }
  }

  // 3. Faces.
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  int boundMaterial = -2;
  auto drawFace = [&](const TKpart& part, const PMface& face) {
    glBegin(GL_POLYGON);
    for (const PMhalfedge* c : face.corners) {
      if (!c) continue;
      glTexCoord2d(c->u, c->v);
      Vertex(part, c->pos2d, 10);
    }
    glEnd();
  };
  // Faces go out as triangle fans in one batch per run of equal state: the software renderer
  // ends its batch after a few dozen separate polygons, but joins triangles into one.
  std::vector<const PMhalfedge*> corners;
  auto fanFace = [&](const TKpart& part, const PMface& face) {
    corners.clear();
    for (const PMhalfedge* c : face.corners)
      if (c) corners.push_back(c);
    for (std::size_t i = 1; i + 1 < corners.size(); ++i)
      for (const PMhalfedge* c : {corners[0], corners[i], corners[i + 1]}) {
        glTexCoord2d(c->u, c->v);
        Vertex(part, c->pos2d, 10);
      }
  };
  bool inBatch = false;
  auto endBatch = [&] {
    if (inBatch) glEnd();
    inBatch = false;
  };
  for (TKpart* part : sheet.parts) {
    if (!part) continue;
    const bool overlapped = g_checkCollisionOnMove && part->overlap;
    for (PMface* face : part->faces) {
      if (!face) continue;
      if (face->highlighted || overlapped) {
        endBatch();
        glDisable(GL_TEXTURE_2D);
        CColorHolder::GLColor(kColorEditElement);
        boundMaterial = -2;
      } else if (g_faceDisplayMode != 0) {
        endBatch();
        glDisable(GL_TEXTURE_2D);
        glColor3f(1, 1, 1);
        boundMaterial = -2;
      } else if (face->material != boundMaterial) {
        endBatch();
        BindMaterialIndex(face->material);
        boundMaterial = face->material;
      }
      if (!inBatch) glBegin(GL_TRIANGLES);
      inBatch = true;
      fanFace(*part, *face);
    }
  }
  endBatch();
  glDisable(GL_TEXTURE_2D);

  // 4. Fold-line emphasis: unselected parts washed with the translucent default material.
  if (g_emphasizeFoldLines && g_faceDisplayMode == 0) {
    glPolygonOffset(0, -1);
    const GLfloat lightPos[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPos);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glColor3f(1, 1, 1);
    doc->plainMaterial.Apply();
    glDisable(GL_TEXTURE_2D);
    for (TKpart* part : sheet.parts) {
      if (!part || part->selected) continue;
      for (PMface* face : part->faces)
        if (face) drawFace(*part, *face);
    }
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
  for (TKpart* part : sheet.parts) {
    if (!part) continue;
    for (TKedge* edge : part->edges) {
      if (!edge || edge->foldHidden) continue;
      PMhalfedge* h = edge->halfedgeA;
      if (!h || !h->next) continue;
      int style;
      switch (edge->lineType) {
        case TKedge::kCut: style = doc->iCutLineType; break;
        case TKedge::kMountain:
        case TKedge::kFlapMountain: style = doc->iYamaLineType; break;
        case TKedge::kValley:
        case TKedge::kFlapValley: style = doc->iTaniLineType; break;
        default: continue;
      }
      const double x1 = part->x + h->pos2d.x, y1 = part->y + h->pos2d.y;
      const double x2 = part->x + h->next->pos2d.x, y2 = part->y + h->next->pos2d.y;
      if (style == kLineSolid) {
        LineColor(h->edgeColor);
        glBegin(GL_LINES);
        glVertex3d(x1, y1, 10);
        glVertex3d(x2, y2, 10);
        glEnd();
      } else if (style == kLineDashValley || style == kLineDashMountain) {
        if (doc->bDrawWhiteBkLine) {
          glColor3f(1, 1, 1);
          glBegin(GL_LINES);
          glVertex3d(x1, y1, 10);
          glVertex3d(x2, y2, 10);
          glEnd();
        }
        LineColor(h->edgeColor);
        DrawDashedLine(x1, y1, x2, y2, style == kLineDashValley ? doc->valleyDash : doc->mountainDash);
      }
    }
  }

  // 6. Emphasis lines.
  if (g_emphasizeFoldLines) {
    glLineWidth(3);
    for (TKpart* part : sheet.parts) {
      if (!part) continue;
      for (TKedge* edge : part->edges) {
        if (!edge || !edge->halfedgeA || !edge->halfedgeA->next) continue;
        int colour;
        if (edge->lineType == TKedge::kMountain || edge->lineType == TKedge::kFlapMountain)
          colour = kColorMountainEdge;
        else if (edge->lineType == TKedge::kValley || edge->lineType == TKedge::kFlapValley)
          colour = kColorValleyEdge;
        else
          continue;
        CColorHolder::GLColorAlpha(colour, 128);
        glBegin(GL_LINES);
        Vertex(*part, edge->halfedgeA->pos2d, 10);
        Vertex(*part, edge->halfedgeA->next->pos2d, 10);
        glEnd();
      }
    }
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
  if (doc->model && doc->model->highlightedMaterial) DrawMaterialFaceOutlines();

  // 9. Pictures.
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  glEnable(GL_DEPTH_TEST);
  DrawImageList(sheet.imagesBelow, 1);
  DrawImageList(sheet.imagesAbove, 20);
}

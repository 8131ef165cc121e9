// The 2D view draws, pixel for pixel, the frame of every primitive given to OpenGL one vertex at a
// time straight from the document: the reference below reads the pattern itself, never the
// view's arrays, so an element the arrays leave out, or draw in another order or state, shows.
// Translucent flap outlines are compared with each flap drawn and then flushed: what drawing
// the flaps in turn gives when nothing joins the primitives of neighbouring flaps.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ColorTable.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/material/RGBImage.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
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
#include "views/PatternGLRenderer.h"
#include "views/PatternViewCore.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The reference: the pattern drawn from the document, a vertex at a time.
class ReferenceFrame {
 public:
  ReferenceFrame(const PMdoc& doc, const PatternViewport& viewport, const PatternGLRenderer& view)
      : doc_(doc), viewport_(viewport), view_(view) {}

  // The paper and the pages as the view draws them (they were never drawn from arrays), then
  // the pattern a vertex at a time.
  void Draw() const {
    view_.DrawPaper(viewport_);
    Pattern();
    glFlush();
  }

 private:
  PMmaterial* MaterialOf(int index) const {
    PMmodel& model = *doc_.model;
    if (index >= 0 && index < static_cast<int>(model.materials.size()) && model.materials[index])
      return model.materials[index];
    return &model.defaultMaterial;
  }
  static void Bind(PMmaterial* m) {
    if (!m) return;
    if (m->HasGLImage() && !m->HasTexture()) m->CreateTexture();
    if (m->HasGLImage() && m->HasTexture()) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m->textureId));
      return;
    }
    glDisable(GL_TEXTURE_2D);
    m->Apply();
  }
  static void Vertex(const TKpart& part, const Point2& p, double z) { glVertex3d(part.x + p.x, part.y + p.y, z); }
  static void LineColour(const float rgb[3]) {
    const bool alpha = bApplyTransparencyToEdgeDraw && bLineAlpha;
    glColor4f(rgb[0], rgb[1], rgb[2], alpha ? static_cast<float>(dLineAlphaValue) : 1.0f);
  }
  static bool IsFlap(int type) {
    return type == TKedge::kFlapMountain || type == TKedge::kFlapValley || type == TKedge::kFlapNoFold;
  }

  void Pattern() const {
    const TKsheet* sheet = doc_.sheet;
    if (!sheet) return;
    const bool offsetFill = doc_.overlapPaint && g_faceDisplayMode == 0 &&
                            !bPaintFlapWithNeighboringFaceInsteadOfOffsetFill && !g_emphasizeFoldLines;
    const bool neighbourFill =
        doc_.overlapPaint && g_faceDisplayMode == 0 && bPaintFlapWithNeighboringFaceInsteadOfOffsetFill;
    glDisable(GL_LIGHTING);
    glLineWidth(1);

    // 1. The overlap band, a quad and a fan a piece.
    if (offsetFill) {
      for (const TKpart* part : sheet->parts) {
        if (part->index == 1) continue;
        for (const PMface* face : part->faces)
          for (PMhalfedge* a : face->corners) {
            OverlapBandPiece band;
            if (!ComputeOverlapBand(*part, a, iVirtualFlapHeightMM, sheet->flipped, band)) continue;
            const PMhalfedge* e = band.endCorner;
            Bind(MaterialOf(face->material));
            glBegin(GL_QUADS);
            glTexCoord2d(a->u, a->v);
            glVertex3d(band.outerStart.x, band.outerStart.y, 5);
            glVertex3d(band.start.x, band.start.y, 5);
            glTexCoord2d(e->u, e->v);
            glVertex3d(band.end.x, band.end.y, 5);
            glVertex3d(band.outerEnd.x, band.outerEnd.y, 5);
            glEnd();
            if (band.fanCount > 0) {
              glBegin(GL_TRIANGLES);
              const double ca = std::cos(band.fanStep), sa = std::sin(band.fanStep);
              double vx = band.fanFirst.x, vy = band.fanFirst.y;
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
      glDisable(GL_TEXTURE_2D);
    }

    // 2. The flaps, each one's fill (blending off) and then its outline (blending on), flushed
    // after each flap; texturing off, line smoothing on, no stipple.
    if (doc_.bDrawFlap) {
      glEnable(GL_BLEND);
      glEnable(GL_LINE_SMOOTH);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_LINE_STIPPLE);
      for (const TKpart* part : sheet->parts)
        for (const TKedge* edge : part->edges) {
          if (!IsFlap(edge->lineType)) continue;
          const PMhalfedge* h = edge->halfedgeA;
          const PMflap& flap = h->flap;
          const bool conflict = g_checkCollisionOnMove && part->overlap;
          if (conflict || !offsetFill) {
            glDisable(GL_BLEND);
            if (conflict) {
              glDisable(GL_TEXTURE_2D);
              glColor3f(1, 0, 0);
            } else if (neighbourFill && h->face) {
              Bind(MaterialOf(h->face->material));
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
          glEnable(GL_BLEND);
          LineColour(flap.color);
          const Point2 end = h->next->pos2d;
          glBegin(GL_LINES);
          if (!flap.squareEnd && !sheet->flipped) {
            Vertex(*part, end, 5);
            Vertex(*part, flap.outer1, 5);
          }
          const double gx = end.x - flap.outer1.x, gy = end.y - flap.outer1.y;
          if (gx * gx + gy * gy > 0.001) {
            Vertex(*part, flap.outer1, 5);
            Vertex(*part, flap.outer2, 5);
          }
          if (!flap.squareStart && !sheet->flipped) {
            Vertex(*part, flap.outer2, 5);
            Vertex(*part, h->pos2d, 5);
          }
          glEnd();
          glFlush();
        }
    }

    // 3. Faces.
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    int bound = -2;  // no material bound yet
    for (const TKpart* part : sheet->parts)
      for (const PMface* face : part->faces) {
        if (face->highlighted || (g_checkCollisionOnMove && part->overlap)) {
          glDisable(GL_TEXTURE_2D);
          CColorHolder::GLColor(kColorEditElement);
          bound = -2;
        } else if (g_faceDisplayMode != 0) {
          glDisable(GL_TEXTURE_2D);
          glColor3f(1, 1, 1);
          bound = -2;
        } else if (face->material != bound) {
          Bind(MaterialOf(face->material));
          bound = face->material;
        }
        glBegin(GL_POLYGON);
        for (const PMhalfedge* c : face->corners) {
          glTexCoord2d(c->u, c->v);
          Vertex(*part, c->pos2d, 10);
        }
        glEnd();
      }
    glDisable(GL_TEXTURE_2D);

    // 4. The wash of the parts not selected.
    if (g_emphasizeFoldLines && g_faceDisplayMode == 0) {
      glPolygonOffset(0, -1);
      const GLfloat lightPos[4] = {0, 0, 1, 0};
      glLightfv(GL_LIGHT0, GL_POSITION, lightPos);
      glEnable(GL_LIGHT0);
      glEnable(GL_LIGHTING);
      glEnable(GL_BLEND);
      glColor3f(1, 1, 1);
      doc_.plainMaterial.Apply();
      glDisable(GL_TEXTURE_2D);
      for (const TKpart* part : sheet->parts) {
        if (part->selected) continue;
        for (const PMface* face : part->faces) {
          glBegin(GL_POLYGON);
          for (const PMhalfedge* c : face->corners) {
            glTexCoord2d(c->u, c->v);
            Vertex(*part, c->pos2d, 10);
          }
          glEnd();
        }
      }
      glPolygonOffset(0, 0);
      glDisable(GL_LIGHT0);
      glDisable(GL_LIGHTING);
    }

    // 5. Cut and fold lines.
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glEnable(GL_LINE_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    std::vector<DashSegment> dashes;
    for (const TKpart* part : sheet->parts)
      for (const TKedge* edge : part->edges) {
        if (edge->foldHidden) continue;
        int style;
        switch (edge->lineType) {
          case TKedge::kCut: style = doc_.iCutLineType; break;
          case TKedge::kMountain:
          case TKedge::kFlapMountain: style = doc_.iYamaLineType; break;
          case TKedge::kValley:
          case TKedge::kFlapValley: style = doc_.iTaniLineType; break;
          default: continue;
        }
        const PMhalfedge* h = edge->halfedgeA;
        const double x1 = part->x + h->pos2d.x, y1 = part->y + h->pos2d.y;
        const double x2 = part->x + h->next->pos2d.x, y2 = part->y + h->next->pos2d.y;
        if (style == kLineSolid) {
          LineColour(h->edgeColor);
          glBegin(GL_LINES);
          glVertex3d(x1, y1, 10);
          glVertex3d(x2, y2, 10);
          glEnd();
        } else if (style == kLineDashValley || style == kLineDashMountain) {
          if (doc_.bDrawWhiteBkLine) {
            glColor3f(1, 1, 1);
            glBegin(GL_LINES);
            glVertex3d(x1, y1, 10);
            glVertex3d(x2, y2, 10);
            glEnd();
          }
          LineColour(h->edgeColor);
          ComputeDashSegments(x1, y1, x2, y2, style == kLineDashValley ? doc_.valleyDash : doc_.mountainDash, dashes);
          glBegin(GL_LINES);
          for (const DashSegment& d : dashes) {
            glVertex3d(d.x1, d.y1, 10);
            glVertex3d(d.x2, d.y2, 10);
          }
          glEnd();
        }
      }

    // 6. Emphasis.
    if (g_emphasizeFoldLines) {
      glLineWidth(3);
      for (const TKpart* part : sheet->parts)
        for (const TKedge* edge : part->edges) {
          const int t = edge->lineType;
          if (t == TKedge::kMountain || t == TKedge::kFlapMountain)
            CColorHolder::GLColorAlpha(kColorMountainEdge, 128);
          else if (t == TKedge::kValley || t == TKedge::kFlapValley)
            CColorHolder::GLColorAlpha(kColorValleyEdge, 128);
          else
            continue;
          const PMhalfedge* h = edge->halfedgeA;
          glBegin(GL_LINES);
          Vertex(*part, h->pos2d, 10);
          Vertex(*part, h->next->pos2d, 10);
          glEnd();
        }
      glLineWidth(1);
    }

    // 7. The rotation tool's line.
    if (view_.rotationLineShown && view_.rotationPart) {
      glDisable(GL_LINE_STIPPLE);
      CColorHolder::GLColor(kColorEditElement);
      glLineWidth(2);
      glBegin(GL_LINES);
      glVertex3d(view_.rotationLine[0].x, view_.rotationLine[0].y, 10);
      glVertex3d(view_.rotationLine[1].x, view_.rotationLine[1].y, 10);
      glEnd();
      glLineWidth(1);
    }

    // 8. Outlines of the faces of the material chosen in the material list.
    if (const PMmaterial* chosen = doc_.model->highlightedMaterial) {
      glLineWidth(3);
      glDisable(GL_TEXTURE_2D);
      for (const TKpart* part : sheet->parts)
        for (const PMface* face : part->faces) {
          if (MaterialOf(face->material) != chosen) continue;
          bool mapped = false;
          for (const PMhalfedge* c : face->corners) mapped = mapped || c->u != 0 || c->v != 0;
          glColor3f(1, 1, mapped ? 0 : 1);
          glBegin(GL_LINE_LOOP);
          for (const PMhalfedge* c : face->corners) Vertex(*part, c->pos2d, 12);
          glEnd();
        }
      glLineWidth(1);
    }

    // 9. Pictures: from their own pixels, without a texture. The picture's first row lies
    // along its top edge (y, the smaller y on the sheet), its first column along its left.
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    for (const auto& [list, z] : {std::pair{&sheet->imagesBelow, 1.0}, std::pair{&sheet->imagesAbove, 20.0}})
      for (const TKimage* picture : *list) Picture(*picture, z);
  }

  // A picture at depth `z`: each pixel of its image a rectangle of the pixel's colour; one whose
  // material has no texture a rectangle in the material's colour, one without a material in the
  // colour current.
  static void Picture(const TKimage& picture, double z) {
    const double x = picture.x, y = picture.y, w = picture.width, h = picture.height;
    glPushMatrix();
    glTranslated(0, 0, z);
    const PMmaterial* m = picture.texture;
    const RGBImage* image = m && m->HasGLImage() && m->HasTexture() ? m->sourceImage.get() : nullptr;
    if (!image && m) m->Apply();
    if (!image) {
      glRectd(x, y, x + w, y + h);
    } else {
      const int columns = image->width, rows = image->height;
      for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
          const unsigned char* p = &image->pixels[(std::size_t(row) * columns + column) * 3];
          glColor3ub(p[0], p[1], p[2]);
          glRectd(x + w * column / columns, y + h * row / rows, x + w * (column + 1) / columns,
                  y + h * (row + 1) / rows);
        }
    }
    glPopMatrix();
  }

  const PMdoc& doc_;
  const PatternViewport& viewport_;
  const PatternGLRenderer& view_;
};

// Pixels of `s` that are neither white nor the background grey: what the pattern covers.
int PatternPixels(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) n += (*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

// The view (the renderer drawing its arrays, keeping its picture while its frame key holds, as
// the window does) and the reference, each in a frame of its own, the two contexts sharing
// textures.
class ViewAndReference {
 public:
  // `flapsPerGroup`: see PatternGLRenderer.
  explicit ViewAndReference(PMdoc* doc, int flapsPerGroup = 0) : doc_(doc), view_(flapsPerGroup) {
    core_.SetDocument(doc);
    core_.SetClientSize(kSide, kSide);
    core_.ZoomToFit();
    core_.UpdateProjection();
    view_.SetDocument(doc);
    GlViewFrame::Hooks hooks;
    hooks.initGL = [this] { view_.InitGL(); };
    hooks.frameKey = [this] {
      view_.Prepare();
      return view_.FrameKey(core_.viewport);
    };
    hooks.render = [this] { view_.DrawFrame(core_.viewport); };
    hooks.report = [](const std::wstring&) { ADD_FAILURE() << "frame failure"; };
    viewFrame_ = std::make_unique<GlViewFrame>(hooks);
    viewFrame_->OnSize(kSide, kSide);
    GlViewFrame::Hooks ref;
    ref.initGL = [this] { view_.InitGL(); };
    ref.render = [this] { ReferenceFrame(*doc_, core_.viewport, view_).Draw(); };
    ref.report = hooks.report;
    referenceFrame_ = std::make_unique<GlViewFrame>(
        ref, [this] { return static_cast<const EglContext*>(viewFrame_->context()); });
    referenceFrame_->OnSize(kSide, kSide);
  }
  // The textures made in its contexts go before them.
  ~ViewAndReference() {
    if (doc_->model) {
      doc_->model->defaultMaterial.DeleteTexture();
      for (PMmaterial* m : doc_->model->materials)
        if (m) m->DeleteTexture();
    }
    if (doc_->sheet)
      for (PMmaterial* m : doc_->sheet->textures)
        if (m) m->DeleteTexture();
  }
  ViewAndReference(const ViewAndReference&) = delete;
  ViewAndReference& operator=(const ViewAndReference&) = delete;
  PatternViewCore& core() { return core_; }
  PatternGLRenderer& view() { return view_; }
  cairo_surface_t* picture() const { return viewFrame_->surface(); }
  cairo_surface_t* reference() const { return referenceFrame_->surface(); }
  // Both frames drawn (the view after the notice of a change); the pixels in which they differ.
  int Compare(bool notice = true) {
    if (notice) view_.PatternChanged();
    core_.UpdateProjection();
    EXPECT_TRUE(viewFrame_->Draw());
    EXPECT_TRUE(referenceFrame_->Draw());
    return tvtest::DifferingPixels(viewFrame_->surface(), referenceFrame_->surface());
  }
  static constexpr int kSide = 400;

 private:
  PMdoc* doc_;
  PatternViewCore core_;
  PatternGLRenderer view_;
  std::unique_ptr<GlViewFrame> viewFrame_, referenceFrame_;
};

// The display settings, put back afterwards.
class Settings {
 public:
  Settings() { Reset(); }
  ~Settings() { Reset(); }
  static void Reset() {
    SetSettingsToDefaults();
    g_showGrid = g_showGuides = g_showPageNumbers = g_checkCollisionOnMove = g_emphasizeFoldLines = false;
    g_faceDisplayMode = 0;
  }
};

// Rows of parts whose flaps (4 mm) reach over the 1 mm gaps between the parts, into the faces
// and the flaps of their neighbours; a picture below the pattern under a corner of it.
std::unique_ptr<PMdoc> OverlappingFlaps() {
  auto doc = tvtest::MakeDocument();
  tvtest::AddPartRowsPattern(*doc, 12, 2, 8.0, 1.0, 4.0);
  for (std::size_t i = 0; i < doc->sheet->parts.size(); ++i)
    for (TKedge* e : doc->sheet->parts[i]->edges) {
      // Flap outlines in colours of their own, so the one drawn last shows.
      float* c = e->halfedgeA->flap.color;
      c[0] = static_cast<float>(i % 3) / 2.0f;
      c[1] = static_cast<float>(i % 5) / 4.0f;
      c[2] = 0.8f;
    }
  auto* below = new TKimage();
  below->x = -5;
  below->y = -5;
  below->width = 40;
  below->height = 30;
  doc->sheet->imagesBelow.push_back(below);
  return doc;
}

// A sphere of quads with a texture on two faces in three, unfolded into parts with flaps.
std::unique_ptr<PMdoc> UnfoldedSphere() {
  tvtest::LayoutGuard layout;
  auto doc = tvtest::MakeDocument();
  PMobject* sphere = tvtest::AddQuadSphere(*doc->model, 10, 16);
  const int texture = tvtest::AddTexturedMaterial(*doc->model, L"texture", 64);
  const int colour = tvtest::AddMaterial(*doc->model, L"colour", 0.8f, 0.4f, 0.2f);
  for (std::size_t i = 0; i < sphere->faces.size(); ++i) sphere->faces[i]->material = (i / 5) % 3 ? texture : colour;
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 40.0;
  g_layoutFitToPage = false;
  EXPECT_TRUE(UnfoldDocument(*doc));
  if (doc->sheet) {
    doc->bDrawFlap = true;
    ClassifyPatternEdges(doc->sheet, doc.get());
    doc->UpdatePageCount(true);
  }
  return doc;
}

struct Toggle {
  const char* name;
  std::function<void(PMdoc&)> flip;
};

const std::vector<Toggle>& Toggles() {
  static const std::vector<Toggle> toggles = {
      {"texture and colour", [](PMdoc&) { g_faceDisplayMode = g_faceDisplayMode == 0 ? 1 : 0; }},
      {"pseudo-shading", [](PMdoc&) { g_faceDisplayMode = g_faceDisplayMode == 2 ? 0 : 2; }},
      {"fold-line emphasis", [](PMdoc&) { g_emphasizeFoldLines = !g_emphasizeFoldLines; }},
      {"overlap paint", [](PMdoc& d) { d.overlapPaint = !d.overlapPaint; }},
      {"neighbour fill",
       [](PMdoc& d) {
         bPaintFlapWithNeighboringFaceInsteadOfOffsetFill = !bPaintFlapWithNeighboringFaceInsteadOfOffsetFill;
         d.overlapPaint = true;
       }},
      {"flaps",
       [](PMdoc& d) {
         d.bDrawFlap = !d.bDrawFlap;
         ClassifyPatternEdges(d.sheet, &d);
         d.sheet->UpdateBounds(true);
       }},
      {"grid", [](PMdoc&) { g_showGrid = !g_showGrid; }},
      {"guides", [](PMdoc&) { g_showGuides = !g_showGuides; }},
      {"registration marks", [](PMdoc&) { cutTomboType = cutTomboType ? 0 : 1; }},
      {"print line darkness", [](PMdoc&) { bApplyTransparencyToEdgeDraw = !bApplyTransparencyToEdgeDraw; }},
      {"collision check", [](PMdoc&) { g_checkCollisionOnMove = !g_checkCollisionOnMove; }},
      {"dashed folds with white under them",
       [](PMdoc& d) {
         d.iTaniLineType = d.iTaniLineType == 2 ? 0 : 2;
         d.iYamaLineType = d.iYamaLineType == 3 ? 0 : 3;
         d.bDrawWhiteBkLine = !d.bDrawWhiteBkLine;
       }},
      {"material outlines",
       [](PMdoc& d) {
         d.model->highlightedMaterial = d.model->highlightedMaterial ? nullptr : d.model->materials.back();
       }},
  };
  return toggles;
}

// Every toggle on and back, each frame compared with the reference, fitted and close up.
void CompareEveryToggle(PMdoc& doc, ViewAndReference& pair, const std::string& where) {
  int pixels = 0;
  EXPECT_EQ(pair.Compare(), 0) << where << ", as opened";
  pixels = PatternPixels(pair.picture());
  EXPECT_GT(pixels, 1000) << where;
  for (const Toggle& t : Toggles())
    for (const char* step : {" on", " back"}) {
      t.flip(doc);
      EXPECT_EQ(pair.Compare(), 0) << where << ": " << t.name << step;
    }
}

class PatternReferenceFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context_ = CreateTestEglContext(nullptr, &error);
    ASSERT_TRUE(context_) << error;
  }
  Settings settings_;
  std::unique_ptr<EglContext> context_;
};

// Every display switch of the view, on a textured sphere unfolded into parts, with a part
// overlapped (red flaps and edit-colour faces under the collision check), a part selected (no
// wash on it), a face highlighted and the line darkness at half.
TEST_F(PatternReferenceFrame, EveryToggleMatchesOnAnUnfoldedSphere) {
  auto doc = UnfoldedSphere();
  ASSERT_TRUE(doc->sheet);
  tvtest::InstalledDocument installed(doc.get());
  doc->sheet->parts[1]->overlap = true;
  doc->sheet->parts[0]->selected = true;
  doc->sheet->parts.back()->faces[0]->highlighted = true;
  bLineAlpha = true;
  dLineAlphaValue = 0.5;
  ViewAndReference pair(doc.get());
  CompareEveryToggle(*doc, pair, "fitted");
  PatternViewport& v = pair.core().viewport;
  v.zoom *= 4;
  v.panX += 30;
  CompareEveryToggle(*doc, pair, "close up");
}

// Flaps over flaps and faces, their outlines translucent: the view's groups of layered flaps
// against each flap drawn in turn, with the guides (their depths kept through the groups), with
// a picture below the pattern (hidden under the flaps of every group) and without one, in groups
// of every size from one flap to all of them.
TEST_F(PatternReferenceFrame, FlapsInGroupsMatchEachFlapDrawnInTurn) {
  auto doc = OverlappingFlaps();
  tvtest::InstalledDocument installed(doc.get());
  int flaps = 0;
  for (const TKpart* part : doc->sheet->parts)
    for (const TKedge* e : part->edges) flaps += e->lineType == TKedge::kFlapMountain || e->lineType == TKedge::kFlapValley ||
                                                  e->lineType == TKedge::kFlapNoFold;
  ASSERT_GT(flaps, 150);
  struct Case {
    const char* name;
    std::function<void()> set;
  };
  const Case cases[] = {
      {"plain", [] {}},
      {"translucent",
       [] {
         bApplyTransparencyToEdgeDraw = bLineAlpha = true;
         dLineAlphaValue = 0.4;
       }},
      {"guides",
       [] {
         g_showGuides = true;
         g_guidePos = Point2(20, 20);
       }},
      {"registration marks off", [] { cutTomboType = 0; }},
      {"neighbour fill",
       [&] {
         doc->overlapPaint = true;
         bPaintFlapWithNeighboringFaceInsteadOfOffsetFill = true;
       }},
      {"overlap band",
       [&] {
         doc->overlapPaint = true;
         bPaintFlapWithNeighboringFaceInsteadOfOffsetFill = false;
       }},
      {"collision check",
       [&] {
         g_checkCollisionOnMove = true;
         doc->sheet->parts[3]->overlap = true;
       }},
  };
  TKimage* below = doc->sheet->imagesBelow.front();
  for (int limit : {0, 1, 7, 64}) {
    ViewAndReference pair(doc.get(), limit);
    PatternViewport& v = pair.core().viewport;
    v.zoom *= 2.5;
    v.panX += 45;
    v.panY += 50;
    // With a picture below the pattern, and without one.
    if (limit == 7) doc->sheet->imagesBelow.clear();
    if (limit == 64) doc->sheet->imagesBelow.push_back(below);
    for (const Case& c : cases) {
      Settings::Reset();
      doc->overlapPaint = false;
      doc->sheet->parts[3]->overlap = false;
      for (const Case& on : cases) {
        on.set();
        if (&on == &c) break;
      }
      EXPECT_EQ(pair.Compare(), 0) << c.name << " and the cases before it, groups of " << limit
                                   << (doc->sheet->imagesBelow.empty() ? "" : ", a picture below");
      if (limit > 0) {
        EXPECT_EQ(pair.view().batches().flapGroups().size(), static_cast<std::size_t>((flaps + limit - 1) / limit));
      }
    }
  }
}

// The colour of pixel (x, y) of `s` as 0xRRGGBB.
std::uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) + std::ptrdiff_t(y) * cairo_image_surface_get_stride(s);
  return *reinterpret_cast<const std::uint32_t*>(row + std::ptrdiff_t(x) * 4) & 0xFFFFFF;
}

// Within the blend that a smoothed texture gives a pixel near the middle of a texel; the four
// colours below lie far further apart.
bool Near(std::uint32_t rgb, const unsigned char expected[3]) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(static_cast<int>((rgb >> (16 - 8 * k)) & 0xFF) - expected[k]) > 24) return false;
  return true;
}

// A picture shows its image as it lies: its first row along its top edge (the smaller y on the
// sheet) and its first column along its left, above the pattern and below it. Each pixel of a
// picture of four shows at the middle of its quarter, in the view and in the reference alike.
TEST_F(PatternReferenceFrame, PicturesShowTheirImageAsItLies) {
  auto doc = OverlappingFlaps();
  tvtest::InstalledDocument installed(doc.get());
  const unsigned char colours[4][3] = {{230, 40, 40}, {40, 200, 40}, {40, 40, 220}, {220, 200, 30}};
  auto* material = new PMmaterial();
  auto* image = new RGBImage(2, 2);
  for (int i = 0; i < 4; ++i) std::copy(colours[i], colours[i] + 3, &image->pixels[std::size_t(i) * 3]);
  material->SetImage(image);
  doc->sheet->textures.push_back(material);
  // Above the parts of the first rows, and below the pattern beside it, where nothing covers it.
  auto addPicture = [material](std::vector<TKimage*>& list, double x, double y, double width, double height) {
    auto* p = new TKimage();
    p->x = x;
    p->y = y;
    p->width = width;
    p->height = height;
    p->texture = material;
    list.push_back(p);
    return p;
  };
  TKimage* above = addPicture(doc->sheet->imagesAbove, 20, 2, 24, 12);
  TKimage* below = addPicture(doc->sheet->imagesBelow, 115, 20, 16, 10);
  ViewAndReference pair(doc.get());
  // Both drawn; they differ where the texture is smoothed between its pixels.
  pair.Compare();
  for (const TKimage* picture : {above, below})
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 2; ++column) {
        const Point2 middle(picture->x + picture->width * (2 * column + 1) / 4,
                            picture->y + picture->height * (2 * row + 1) / 4);
        const gdi::Point at = pair.core().viewport.PatternToScreen(middle);
        ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < ViewAndReference::kSide && at.y < ViewAndReference::kSide);
        const unsigned char* expected = colours[row * 2 + column];
        const std::string where = (picture == above ? "above, row " : "below, row ") + std::to_string(row) +
                                  ", column " + std::to_string(column);
        EXPECT_TRUE(Near(PixelAt(pair.picture(), at.x, at.y), expected))
            << where << ": " << std::hex << PixelAt(pair.picture(), at.x, at.y);
        EXPECT_TRUE(Near(PixelAt(pair.reference(), at.x, at.y), expected))
            << where << ", reference: " << std::hex << PixelAt(pair.reference(), at.x, at.y);
      }
}

// Where the context has no buffer objects the arrays are drawn from client memory, with the
// same picture.
TEST_F(PatternReferenceFrame, ArraysInClientMemoryDrawTheSame) {
  auto doc = OverlappingFlaps();
  tvtest::InstalledDocument installed(doc.get());
  tvtest::GlWithoutBufferObjects clientMemory;
  ViewAndReference pair(doc.get(), 16);
  EXPECT_EQ(pair.Compare(), 0) << "as opened";
  g_emphasizeFoldLines = true;
  EXPECT_EQ(pair.Compare(), 0) << "fold-line emphasis";
  bApplyTransparencyToEdgeDraw = bLineAlpha = true;
  EXPECT_EQ(pair.Compare(), 0) << "print line darkness";
}

}  // namespace

/*
 * Tests of the 3D view's drawing. Each test builds a small document with the DocBuilder helpers,
 * opens it in a GlViewFrame whose hooks call the ModelViewCore's InitGL, Render, DrawSizeLabels
 * and projection update, draws it, and reads pixels back from the frame's Cairo surface. SetUp
 * saves the colour table and the display globals and sets a plain state (flat colours, faces only,
 * no size box, no axis guide). TearDown drops the frame and puts every saved value back. Window
 * positions come from the core's projector, so At gives pixels that match a frame only after Draw
 * has updated the projection.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/ColorTable.h"
#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/TKelement.h"
#include "support/DocBuilder.h"
#include "support/EglTestContext.h"
#include "support/PatternBuilder.h"
#include "views/DisplayState.h"
#include "views/GlViewFrame.h"
#include "views/ModelViewCore.h"

namespace {

// One pixel's channels, each 0 to 255, with alpha left out.
struct Rgb {
  int r, g, b;
};

// The flush makes any pending drawing reach the memory read below. Each pixel is one 32-bit word,
// found at row y times the stride plus x times 4 bytes. Red is bits 16 to 23, green 8 to 15 and
// blue 0 to 7; for example 0x00FA0000 gives (250, 0, 0). Nothing checks the bounds, so callers
// keep x and y inside the surface.
Rgb PixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance) {
  // Every channel must be within the tolerance, inclusive. With a tolerance of 3 and a wanted 255,
  // a 252 passes and a 251 fails.
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  // The failure message carries both colours, so a failed EXPECT shows what was drawn.
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                       << want.r << ", " << want.g << ", " << want.b << ")";
}

// The 3D view's core drawing through a real frame, with the display globals put back afterwards.
class ModelRenderTest : public ::testing::Test {
 protected:
  // The context is made before any GL work. The braced list assigns `saved` in the order its
  // fields are declared (mode, lighting, edges, faces, edgeColor, sizeBox, emphasize, separate,
  // axisStep), so the two lists must keep the same order.
  void SetUp() override {
    CreateTestEglContext(nullptr, nullptr);  // selects the software renderer once
    for (int i = 0; i < kColorCount; ++i) savedColors[i] = g_colorTable[i];
    saved = {g_faceDisplayMode, g_lighting, g_showEdges, g_showFaces, bUseEdgeColor, bShowAssembledSizeOnScreen,
             g_emphasizeFoldLines, iPartsSeparateIndex, g_axisChangeStep};
    // Without lighting a face shows its material colour as it is, which is what the exact colours
    // in the tests rely on. bUseEdgeColor and iPartsSeparateIndex are saved but left as they are;
    // tests that care set them.
    g_faceDisplayMode = 0;
    g_lighting = false;
    g_showEdges = false;
    g_showFaces = true;
    bShowAssembledSizeOnScreen = false;
    g_emphasizeFoldLines = false;
    g_axisChangeStep = -1;
  }
  // The frame goes first, while the colour table and display globals still hold the test's values;
  // then each global saved in SetUp is restored.
  void TearDown() override {
    frame.reset();
    for (int i = 0; i < kColorCount; ++i) g_colorTable[i] = savedColors[i];
    g_faceDisplayMode = saved.mode;
    g_lighting = saved.lighting;
    g_showEdges = saved.edges;
    g_showFaces = saved.faces;
    bUseEdgeColor = saved.edgeColor;
    bShowAssembledSizeOnScreen = saved.sizeBox;
    g_emphasizeFoldLines = saved.emphasize;
    iPartsSeparateIndex = saved.separate;
    g_axisChangeStep = saved.axisStep;
  }

  // A frame of w x h showing `doc` straight from the front (looking along -z).
  void Open(PMdoc* doc, int w = 120, int h = 100) {
    // The hooks reach the frame through `this`, so they work only once `frame` is assigned below.
    // updateProjection passes the frame's client size to the core before it recomputes the
    // matrices. Any failure the frame reports fails the test.
    core.SetDocument(doc);
    GlViewFrame::Hooks hooks;
    hooks.initGL = [this] { core.InitGL(); };
    hooks.render = [this] { core.Render(); };
    hooks.overlays = [this](cairo_t* cr) { core.DrawSizeLabels(cr); };
    hooks.updateProjection = [this] {
      core.SetClientSize(frame->clientWidth(), frame->clientHeight());
      core.UpdateProjection();
    };
    hooks.report = [](const std::wstring&) { ADD_FAILURE() << "frame failure"; };
    frame = std::make_unique<GlViewFrame>(hooks);
    ModelViewCore::Host host;
    host.makeCurrent = [this] { return frame->MakeCurrent(); };
    host.releaseContext = [] { EglContext::ReleaseCurrent(); };
    core.SetHost(host);
    // ResetView comes before the angles are zeroed, so the camera looks straight along -z whatever
    // ResetView chose.
    core.ResetView();
    core.camera.angleX = 0;
    core.camera.angleY = 0;
    // Sizing comes last, after the hooks and the host are in place.
    frame->OnSize(w, h);
  }
  // The projection is recomputed first, so camera changes made since the last draw take effect.
  // Tests take the surface again after each call.
  cairo_surface_t* Draw() {
    core.UpdateProjection();
    EXPECT_TRUE(frame->Draw());
    return frame->surface();
  }
  // Window position of a model point.
  void At(const Point3& p, int& x, int& y) {
    // The point is projected with the core's current matrices and rounded to the nearest pixel.
    Point3 w;
    core.projector.Project(w, p.x, p.y, p.z, false);
    x = static_cast<int>(std::lround(w.x));
    y = static_cast<int>(std::lround(w.y));
  }

  ModelViewCore core;
  std::unique_ptr<GlViewFrame> frame;
  COLORREF savedColors[kColorCount];
  // Display globals as they were before the test, restored field by field in TearDown.
  struct {
    int mode;
    bool lighting, edges, faces, edgeColor, sizeBox, emphasize;
    int separate, axisStep;
  } saved;
};

// A unit square in z = 0 facing +z, centred on the origin.
PMobject* AddSquare(PMmodel& model, double cx = 0, double cy = 0) {
  // The corners run counter-clockwise seen from +z, so the single quad's front faces the default
  // camera.
  return tvtest::AddMeshObject(model, {{cx - 0.5, cy - 0.5, 0}, {cx + 0.5, cy - 0.5, 0}, {cx + 0.5, cy + 0.5, 0},
                                       {cx - 0.5, cy + 0.5, 0}},
                               {{0, 1, 2, 3}});
}

// With the model deleted only the background is drawn. A height of 101 gives rows 0 to 100, so row
// 50 lies halfway between the two colours: (250, 0, 0) and (0, 0, 250) blend to about (125, 0,
// 125).
TEST_F(ModelRenderTest, BackgroundShadesFromColourSevenAtTheTopToEightAtTheBottom) {
  auto doc = tvtest::MakeDocument();
  delete doc->model;
  doc->model = nullptr;
  g_colorTable[kColorBackgroundTop] = RGB(250, 0, 0);
  g_colorTable[kColorBackgroundBottom] = RGB(0, 0, 250);
  Open(doc.get(), 64, 101);
  cairo_surface_t* s = Draw();
  EXPECT_TRUE(Near(PixelAt(s, 32, 0), {250, 0, 0}, 4));
  EXPECT_TRUE(Near(PixelAt(s, 32, 100), {0, 0, 250}, 4));
  EXPECT_TRUE(Near(PixelAt(s, 5, 50), {125, 0, 125}, 4));
  // Rows change monotonically.
  int previous = 256;
  // Sampling every tenth row from the top, red never rises as the colour moves towards the bottom
  // one.
  for (int y = 0; y <= 100; y += 10) {
    const Rgb p = PixelAt(s, 10, y);
    EXPECT_LE(p.r, previous);
    previous = p.r;
  }
  // Equal colours: a plain clear.
  g_colorTable[kColorBackgroundBottom] = RGB(250, 0, 0);
  s = Draw();
  EXPECT_TRUE(Near(PixelAt(s, 32, 100), {250, 0, 0}, 0));
}

// The expected matrix is built on GL's own stack in the order the test assumes: a frustum whose
// near plane is 0.1 times the perspective and whose half-height is 0.05 times the aspect 90/160, a
// step back of 3 times the perspective, the pan, the dolly, the rotation about x and then about y,
// the scale 2/size, and finally a move of the rotation centre to the origin. Push and pop leave
// the loaded matrix untouched, so the second read checks that UpdateProjection also loaded its
// matrix into GL_PROJECTION.
TEST_F(ModelRenderTest, ProjectionIsTheProductOfFrustumCameraAndModelScale) {
  auto doc = tvtest::MakeDocument();
  tvtest::AddCube(*doc->model, 4.0);
  tvtest::FinishModel(*doc->model);
  Open(doc.get(), 160, 90);
  core.camera.angleX = 20;
  core.camera.angleY = -50;
  core.camera.panX = 0.1;
  core.camera.panY = -0.2;
  core.camera.dolly = -2;
  core.camera.rotationCentre = Point3(1, 2, 3);
  core.UpdateProjection();
  // GL calls need the frame's context current; it is released again once both matrices are read.
  ASSERT_TRUE(frame->MakeCurrent());
  const double p = core.camera.perspective;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glFrustum(-0.05, 0.05, -0.05 * 90 / 160, 0.05 * 90 / 160, 0.1 * p, 2000);
  glTranslatef(0, 0, static_cast<float>(-3 * p));
  glTranslatef(0.1f, -0.2f, 0);
  glTranslatef(0, 0, -2);
  glRotated(20, 1, 0, 0);
  glRotated(-50, 0, 1, 0);
  glTranslatef(0, 0, 0);
  glScaled(2.0 / doc->model->size, 2.0 / doc->model->size, 2.0 / doc->model->size);
  glTranslatef(-1, -2, -3);
  double expected[16];
  glGetDoublev(GL_PROJECTION_MATRIX, expected);
  glPopMatrix();
  double loaded[16];
  glGetDoublev(GL_PROJECTION_MATRIX, loaded);
  EglContext::ReleaseCurrent();
  for (int i = 0; i < 16; ++i) {
    // The tolerance is relative, 1e-6 times (1 + |expected|), so large entries get more room.
    EXPECT_NEAR(core.projectionMatrix[i], expected[i], 1e-6 * (1 + std::fabs(expected[i]))) << i;
    EXPECT_NEAR(loaded[i], expected[i], 1e-6 * (1 + std::fabs(expected[i]))) << i;
  }
}

// In mode 0 the material colour shows (red). Mode 1 shows white. Mode 2 shows the corner shades
// scaled to bytes: 0.2, 0.4 and 0.6 give 51, 102 and 153.
TEST_F(ModelRenderTest, DisplayModesAtTheFaceCentre) {
  auto doc = tvtest::MakeDocument();
  PMobject* o = AddSquare(*doc->model);
  o->faces[0]->material = tvtest::AddMaterial(*doc->model, L"red", 1.0f, 0.0f, 0.0f);
  tvtest::FinishModel(*doc->model);
  for (PMhalfedge* c : o->faces[0]->corners) {
    c->shade[0] = 0.2f;
    c->shade[1] = 0.4f;
    c->shade[2] = 0.6f;
  }
  Open(doc.get());
  int x, y;
  struct Case {
    int mode;
    Rgb want;
  } cases[] = {{0, {255, 0, 0}}, {1, {255, 255, 255}}, {2, {51, 102, 153}}};
  for (const Case& c : cases) {
    g_faceDisplayMode = c.mode;
    cairo_surface_t* s = Draw();
    At(Point3(0, 0, 0), x, y);
    EXPECT_TRUE(Near(PixelAt(s, x, y), c.want, 3)) << "mode " << c.mode;
  }
}

// A material whose texture cannot be made (its GL image is damaged) draws in its colour
// rather than binding a texture that does not exist (which would draw black).
TEST_F(ModelRenderTest, MaterialWithoutUsableTextureDrawsItsColour) {
  // The copied image has no pixels, so no texture can be built from it. After drawing, the
  // material must report no texture and the face centre must show the material's green.
  auto doc = tvtest::MakeDocument();
  PMobject* o = AddSquare(*doc->model);
  const int t = tvtest::AddTexturedMaterial(*doc->model, L"tex", 64);
  PMmaterial* m = doc->model->materials[t];
  m->SetColor(0.0f, 1.0f, 0.0f);
  ASSERT_TRUE(m->HasGLImage());
  auto* broken = new RGBImage(*m->glImage);
  broken->pixels.clear();
  m->glImage = broken;
  o->faces[0]->material = t;
  tvtest::FinishModel(*doc->model);
  Open(doc.get());
  cairo_surface_t* s = Draw();
  EXPECT_FALSE(m->HasTexture());
  int x, y;
  At(Point3(0, 0, 0), x, y);
  EXPECT_TRUE(Near(PixelAt(s, x, y), {0, 255, 0}, 3));
}

// A textured material gets its texture on first use, in the view's context.
TEST_F(ModelRenderTest, TextureIsMadeLazilyAndShown) {
  // With every corner at u = v = 0.25 the whole face samples the same spot of the texture, so the
  // centre pixel does not depend on how the face is spread over the window.
  auto doc = tvtest::MakeDocument();
  PMobject* o = AddSquare(*doc->model);
  const int t = tvtest::AddTexturedMaterial(*doc->model, L"tex", 64);
  o->faces[0]->material = t;
  for (PMhalfedge* c : o->faces[0]->corners) {
    c->u = 0.25;  // one texel region: red and green ramps at a quarter, blue by the checker
    c->v = 0.25;
  }
  tvtest::FinishModel(*doc->model);
  Open(doc.get());
  cairo_surface_t* s = Draw();
  EXPECT_TRUE(doc->model->materials[t]->HasTexture());
  int x, y;
  At(Point3(0, 0, 0), x, y);
  const Rgb p = PixelAt(s, x, y);
  EXPECT_GT(p.r + p.g + p.b, 60) << p.r << "," << p.g << "," << p.b;  // not the black of an unbound name
}

// Each square is laid out as its own part, so the checked state applies in the pattern view. At
// angleY = 180 both squares are seen from behind: the checked one keeps the edit colour, while the
// other shows the grey used for back sides.
TEST_F(ModelRenderTest, CheckedFaceIsColourNineFromBothSidesOthersGreyFromBehind) {
  auto doc = tvtest::MakeDocument();
  AddSquare(*doc->model, -0.6);
  AddSquare(*doc->model, 0.6);
  tvtest::FinishModel(*doc->model);
  for (PMobject* o : doc->model->objects) tvtest::LayOutObject(*doc, o, {0});
  UpdateExplodedView(doc->model, 0);
  g_colorTable[kColorEditElement] = RGB(200, 30, 10);
  PMface* checked = doc->model->objects[0]->faces[0];
  checked->highlighted = true;
  Open(doc.get(), 160, 100);
  int x1, y1, x2, y2;
  cairo_surface_t* s = Draw();
  At(Point3(-0.6, 0, 0), x1, y1);
  EXPECT_TRUE(Near(PixelAt(s, x1, y1), {200, 30, 10}, 3));
  core.camera.angleY = 180;
  s = Draw();
  At(Point3(-0.6, 0, 0), x1, y1);
  At(Point3(0.6, 0, 0), x2, y2);
  EXPECT_TRUE(Near(PixelAt(s, x1, y1), {200, 30, 10}, 3));
  EXPECT_TRUE(Near(PixelAt(s, x2, y2), {179, 179, 179}, 3));
}

TEST_F(ModelRenderTest, UnselectedPartIsTranslucentWhileAnotherIsSelected) {
  auto doc = tvtest::MakeDocument();
  AddSquare(*doc->model, -0.6);
  AddSquare(*doc->model, 0.6);
  doc->model->objects[1]->faces[0]->material = tvtest::AddMaterial(*doc->model, L"red", 1.0f, 0.0f, 0.0f);
  tvtest::FinishModel(*doc->model);
  for (PMobject* o : doc->model->objects) tvtest::LayOutObject(*doc, o, {0});
  UpdateExplodedView(doc->model, 0);
  g_colorTable[kColorBackgroundTop] = g_colorTable[kColorBackgroundBottom] = RGB(0, 100, 0);
  Open(doc.get(), 160, 100);
  int x, y;
  At(Point3(0.6, 0, 0), x, y);
  EXPECT_TRUE(Near(PixelAt(Draw(), x, y), {255, 0, 0}, 3));
  AddToSelection(doc->selection, doc->model->objects[0]->faces[0]->part, false);
  // 0.1 of (0.5, 0.5, 0.8) over the background.
  EXPECT_TRUE(Near(PixelAt(Draw(), x, y), {13, 103, 20}, 4));
}

// Only edges are drawn, on a white background, and the square's four edges are all boundary edges.
// The seven rows around the bottom edge's middle are sampled to measure the line's width.
TEST_F(ModelRenderTest, BoundaryEdgeColourAndWidth) {
  auto doc = tvtest::MakeDocument();
  AddSquare(*doc->model);
  tvtest::FinishModel(*doc->model);
  g_colorTable[kColorBoundaryEdge] = RGB(0, 0, 255);
  g_colorTable[kColorBackgroundTop] = g_colorTable[kColorBackgroundBottom] = RGB(255, 255, 255);
  g_showEdges = true;
  g_showFaces = false;
  Open(doc.get(), 200, 200);
  int x, y;
  At(Point3(0, -0.5, 0), x, y);  // middle of the bottom edge
  bUseEdgeColor = true;
  cairo_surface_t* s = Draw();
  // Three pixels wide: the rows next to the line are blue as well.
  int blueRows = 0;
  for (int dy = -3; dy <= 3; ++dy) {
    const Rgb p = PixelAt(s, x, y + dy);
    if (p.b > 200 && p.r < 110 && p.g < 110) ++blueRows;
  }
  // With edge colours on, the line takes the boundary colour and covers 2 to 4 rows, allowing for
  // rasterisation around the three-pixel width.
  EXPECT_GE(blueRows, 2);
  EXPECT_LE(blueRows, 4);
  bUseEdgeColor = false;
  s = Draw();
  int darkRows = 0, blue = 0;
  for (int dy = -3; dy <= 3; ++dy) {
    const Rgb p = PixelAt(s, x, y + dy);
    if (p.r < 128 && p.g < 128 && p.b < 128) ++darkRows;
    if (p.b > 200 && p.r < 110) ++blue;
  }
  // With edge colours off, the line is dark, at most 2 rows thick, and no longer blue.
  EXPECT_GE(darkRows, 1);
  EXPECT_LE(darkRows, 2);
  EXPECT_EQ(blue, 0);
}

// A drawing flat on one axis (every z = 0) and a model with every object hidden draw their
// frame without a NaN reaching a conversion or a Cairo call (UBSan stops the test on one).
TEST_F(ModelRenderTest, FlatAndFullyHiddenModelsDrawWithoutNaN) {
  // The size box and the edges are switched on so that the label and line code runs for a strip
  // with no depth. The hidden case draws with no visible object at all. Every projection entry
  // must stay finite, even at angles of ±1e300.
  bShowAssembledSizeOnScreen = true;
  g_showEdges = true;
  for (bool hidden : {false, true}) {
    auto doc = tvtest::MakeDocument();
    PMobject* o = tvtest::AddOpenStrip(*doc->model, 3);
    if (hidden) o->visible = false;
    tvtest::FinishModel(*doc->model);
    doc->patternScale = 10;
    Open(doc.get());
    for (double angle : {0.0, 1e300, -1e300}) {
      core.camera.angleY = angle;  // a huge angle: the size box takes it modulo 360
      cairo_surface_t* s = Draw();
      ASSERT_NE(s, nullptr);
      for (double v : core.projectionMatrix) EXPECT_TRUE(std::isfinite(v));
      if (!hidden && angle == 0.0) {
        // The strip has no depth: the two lines along z have no length and no offset, their
        // labels are skipped; the height line keeps its label.
        EXPECT_TRUE(core.sizeBoxDrawn);
        EXPECT_FALSE(core.labelsValid[0]);
        EXPECT_TRUE(core.labelsValid[1]);
        EXPECT_FALSE(core.labelsValid[2]);
      }
    }
  }
}

// Hint 14 sets both filters of every texture, not only of the one that happens to be bound.
TEST_F(ModelRenderTest, TextureFilterHintReachesEveryTexture) {
  // Both materials get textures at once through RebuildModelTextures, although only t1 is on the
  // face. The host is replaced so that hint-0 updates can be counted: each OnUpdate(14) must post
  // exactly one, giving 2 for the two passes.
  auto doc = tvtest::MakeDocument();
  PMobject* o = AddSquare(*doc->model);
  const int t1 = tvtest::AddTexturedMaterial(*doc->model, L"a", 32);
  const int t2 = tvtest::AddTexturedMaterial(*doc->model, L"b", 32);
  o->faces[0]->material = t1;
  tvtest::FinishModel(*doc->model);
  const bool savedSmooth = bTextureSmooth;
  bTextureSmooth = true;
  Open(doc.get());
  core.RebuildModelTextures();
  PMmaterial* m1 = doc->model->materials[t1];
  PMmaterial* m2 = doc->model->materials[t2];
  ASSERT_TRUE(m1->HasTexture() && m2->HasTexture());
  int updates = 0;
  ModelViewCore::Host host;
  host.makeCurrent = [this] { return frame->MakeCurrent(); };
  host.releaseContext = [] { EglContext::ReleaseCurrent(); };
  host.updateAllViews = [&](int hint) { updates += hint == 0; };
  core.SetHost(host);
  for (bool smooth : {false, true}) {
    bTextureSmooth = smooth;
    core.OnUpdate(14);
    ASSERT_TRUE(frame->MakeCurrent());
    for (PMmaterial* m : {m1, m2}) {
      // Each texture is bound in turn, so the filters read back belong to that texture and not to
      // whichever one was bound last.
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m->textureId));
      GLint mag = 0, min = 0;
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
      const GLint want = smooth ? GL_LINEAR : GL_NEAREST;
      EXPECT_EQ(mag, want);
      EXPECT_EQ(min, want);
    }
    EglContext::ReleaseCurrent();
  }
  EXPECT_EQ(updates, 2);
  bTextureSmooth = savedSmooth;
}

// The size labels are written on the finished frame next to their dimension lines.
TEST_F(ModelRenderTest, SizeLabelsAreDrawnOnTheFrame) {
  // Faces and edges are off and the background is white, so the two frames differ only by the size
  // box and its labels.
  auto doc = tvtest::MakeDocument();
  tvtest::AddCube(*doc->model, 2.0);
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 50;
  g_colorTable[kColorBackgroundTop] = g_colorTable[kColorBackgroundBottom] = RGB(255, 255, 255);
  g_showFaces = false;
  g_showEdges = false;
  Open(doc.get(), 300, 300);
  core.camera.angleX = 30;
  core.camera.angleY = -30;
  bShowAssembledSizeOnScreen = false;
  cairo_surface_t* s = Draw();
  // The frame without the box is kept pixel by pixel, indexed y times 300 plus x, so that pixels
  // darkened by the box alone are not counted as text.
  std::vector<Rgb> without;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) without.push_back(PixelAt(s, x, y));
  bShowAssembledSizeOnScreen = true;
  s = Draw();
  ASSERT_TRUE(core.sizeBoxDrawn);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(core.labelsValid[i]);
    int x, y;
    At(core.labelAnchor[i], x, y);
    // Dark text pixels below the anchor (centred, top aligned) that the box alone does not have.
    int dark = 0;
    // The search area is 41 pixels wide and the 13 rows below the anchor, clipped to the window. A
    // pixel counts when it is dark now but was light without the box.
    for (int yy = y + 1; yy < y + 14 && yy < 300; ++yy)
      for (int xx = x - 20; xx <= x + 20; ++xx) {
        if (xx < 0 || xx >= 300 || yy < 0) continue;
        const Rgb p = PixelAt(s, xx, yy);
        const Rgb q = without[yy * 300 + xx];
        if (p.r < 100 && q.r > 200) ++dark;
      }
    EXPECT_GT(dark, 10) << "label " << i;
  }
}

// During the fold animation at position 1 every face is posed at its place in the model.
TEST_F(ModelRenderTest, FoldAnimationAtTheEndShowsTheModel) {
  // At position 1 the face's pose must have a last matrix entry of exactly 1, and the face centre
  // must show the material's blue at its place in the model.
  auto doc = tvtest::MakeDocument();
  PMobject* o = AddSquare(*doc->model);
  o->faces[0]->material = tvtest::AddMaterial(*doc->model, L"blue", 0.0f, 0.0f, 1.0f);
  tvtest::FinishModel(*doc->model);
  tvtest::LayOutObject(*doc, o, {0});
  UpdateExplodedView(doc->model, 0);
  doc->animRunning = true;
  doc->animPos = 1.0;
  Open(doc.get());
  cairo_surface_t* s = Draw();
  int x, y;
  At(Point3(0, 0, 0), x, y);
  EXPECT_TRUE(Near(PixelAt(s, x, y), {0, 0, 255}, 3));
  EXPECT_EQ(o->faces[0]->pose.matrix().m[15], 1.0);
}

// Mid-way and at the start the face is drawn where its pose puts it, lit from its posed normal.
TEST_F(ModelRenderTest, FoldAnimationDrawsEachFaceWhereItsPosePutsIt) {
  // This square lies in the y = 0 plane, so the camera sees it edge-on at rest; the blue pixel can
  // only appear where the pose moves it.
  for (double pos : {0.0, 0.5}) {
    SCOPED_TRACE(pos);
    auto doc = tvtest::MakeDocument();
    PMobject* o = tvtest::AddMeshObject(*doc->model, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 2, 3}});
    o->faces[0]->material = tvtest::AddMaterial(*doc->model, L"blue", 0.0f, 0.0f, 1.0f);
    tvtest::FinishModel(*doc->model);
    tvtest::LayOutObject(*doc, o, {0});
    UpdateExplodedView(doc->model, 0);
    doc->animRunning = true;
    doc->animPos = pos;
    Open(doc.get());
    // This first draw fills in the poses. The posed centre is then projected using the matrices
    // from this draw, and the second draw produces the frame that is checked.
    Draw();  // poses the faces
    PMface* f = o->faces[0];
    ASSERT_NE(f->pose.matrix().m[15], 0.0);
    Point3 centre;
    f->pose.TransformPoint(Point3(0.5, 0, 0.5), centre);
    cairo_surface_t* s = Draw();
    int x, y;
    At(centre, x, y);
    ASSERT_TRUE(x >= 0 && y >= 0 && x < cairo_image_surface_get_width(s) && y < cairo_image_surface_get_height(s))
        << centre.x << " " << centre.y << " " << centre.z;
    const Rgb pixel = PixelAt(s, x, y);
    EXPECT_GT(pixel.b, 40) << "blue face expected at its posed centre";
    EXPECT_LT(pixel.r, 60);
  }
}

// The move gizmo (three arrows with GLU cones) and the orientation guide draw in their colours.
TEST_F(ModelRenderTest, GizmoAndOrientationGuideDraw) {
  // Tool 4 in shape edit mode 0, with a picked vertex, brings up the move gizmo, which the count
  // of strong red pixels detects.
  auto doc = tvtest::MakeDocument();
  PMobject* o = AddSquare(*doc->model);
  tvtest::FinishModel(*doc->model);
  g_colorTable[kColorBackgroundTop] = g_colorTable[kColorBackgroundBottom] = RGB(255, 255, 255);
  g_showFaces = false;
  const int savedTool = g_modelTool, savedMode = g_shapeEditMode;
  g_modelTool = 4;
  g_shapeEditMode = 0;
  Open(doc.get(), 200, 200);
  core.pickedVertex = o->vertices[0];
  auto count = [](cairo_surface_t* s, bool (*match)(Rgb)) {
    int n = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) n += match(PixelAt(s, x, y));
    return n;
  };
  auto red = [](Rgb p) { return p.r > 200 && p.g < 60 && p.b < 60; };
  cairo_surface_t* s = Draw();
  EXPECT_GT(count(s, red), 20);   // the x arrow head (and the picked vertex mark)
  core.pickedVertex = nullptr;
  // The tool is restored before the guide passes, so those frames show the orientation guide
  // without the gizmo. Each axis-change step must leave more than 100 pixels clearly off the white
  // background.
  g_modelTool = savedTool;
  g_shapeEditMode = savedMode;
  core.camera.angleX = 30;  // seen at an angle: the guide's planes are not edge-on
  core.camera.angleY = -30;
  for (int step : {1, 2, 3}) {
    g_axisChangeStep = step;
    s = Draw();
    EXPECT_GT(count(s, [](Rgb p) { return p.r + p.g + p.b < 700; }), 100) << step;
  }
}

// A pane the splitter hides (0 wide) computes no projection and draws nothing.
TEST_F(ModelRenderTest, EmptyPaneKeepsItsProjection) {
  // A width of 0 must leave the matrices from the last draw untouched, even after the camera has
  // turned 90 degrees.
  auto doc = tvtest::MakeDocument();
  AddSquare(*doc->model);
  tvtest::FinishModel(*doc->model);
  Open(doc.get());
  double before[16];
  for (int i = 0; i < 16; ++i) before[i] = core.projectionMatrix[i];
  core.SetClientSize(0, 100);
  core.camera.angleY = 90;
  core.UpdateProjection();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(core.projectionMatrix[i], before[i]);
}

}  // namespace

#include <gtest/gtest.h>

#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/DisplayState.h"
#include "views/ModelViewCore.h"

namespace {

// Window of 200 x 200 with identity matrices: model (x, y, z) shows at
// ((x + 1) 100, 200 - (y + 1) 100) with depth (z + 1) / 2.
void FixedProjector(GLProjector& p) {
  double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int vp[4] = {0, 0, 200, 200};
  p.SetMatrices(id, id, vp);
}

// Squares of side 1 centred on the window centre at the given z, one object each, in order.
struct Stack {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  std::vector<PMface*> faces;
  explicit Stack(const std::vector<double>& zs) {
    for (double z : zs) {
      PMobject* o = tvtest::AddMeshObject(*doc->model, {{-0.5, -0.5, z}, {0.5, -0.5, z}, {0.5, 0.5, z}, {-0.5, 0.5, z}},
                                          {{0, 1, 2, 3}});
      faces.push_back(o->faces[0]);
    }
    tvtest::FinishModel(*doc->model);
  }
  // Every face its own part; separated positions at the vertices.
  void WithPattern() {
    for (PMobject* o : doc->model->objects) tvtest::LayOutObject(*doc, o, {0});
    UpdateExplodedView(doc->model, 0);
  }
};

struct PickTest : ::testing::Test {
  void SetUp() override {
    savedTool = g_patternTool;
    savedModelTool = g_modelTool;
    savedPrevTool = g_prevModelTool;
    g_patternTool = 6;
    g_modelTool = 0;
  }
  void TearDown() override {
    g_patternTool = savedTool;
    g_modelTool = savedModelTool;
    g_prevModelTool = savedPrevTool;
  }
  void Attach(ModelViewCore& core, PMdoc* doc) {
    core.SetDocument(doc);
    FixedProjector(core.projector);
    ModelViewCore::Host host;
    host.updateAllViews = [this](int hint) { hints.push_back(hint); };
    core.SetHost(host);
  }
  int savedTool = 6, savedModelTool = 0, savedPrevTool = 0;
  std::vector<int> hints;
};

TEST_F(PickTest, FrontFaceWinsAndEqualDepthsGoToTheFirst) {
  struct Case {
    std::vector<double> zs;
    int expected;
  } cases[] = {
      {{0.5, -0.5}, 1},  // the second is nearer
      {{-0.5, 0.5}, 0},
      {{0.2, 0.2}, 0},   // same depth: document order
      {{0.3, -0.1, -0.1}, 1},
  };
  for (const Case& c : cases) {
    Stack s(c.zs);
    ModelViewCore core;
    Attach(core, s.doc.get());
    EXPECT_EQ(core.PickFace(100, 100, false), s.faces[c.expected]);
    EXPECT_EQ(core.PickFace(100, 100, true), s.faces[c.expected]);
    EXPECT_EQ(core.PickFace(10, 10, false), nullptr);  // beside every square
  }
}

TEST_F(PickTest, HiddenObjectsAreNotSearched) {
  Stack s({0.5, -0.5});
  s.doc->model->objects[1]->visible = false;
  ModelViewCore core;
  Attach(core, s.doc.get());
  EXPECT_EQ(core.PickFace(100, 100, false), s.faces[0]);
  s.doc->model->objects[0]->shown = false;
  EXPECT_EQ(core.PickFace(100, 100, false), nullptr);
  EXPECT_EQ(core.PickCorner(50, 150), nullptr);
}

// With a pattern the faces are drawn at their separated positions: the pick looks there too,
// whatever the 2D tool, so it finds what is under the cursor and not a neighbour.
TEST_F(PickTest, FacePickUsesTheSeparatedPositionsWithAPattern) {
  Stack s({0.0});
  s.WithPattern();
  for (PMhalfedge* c : s.faces[0]->corners) c->exploded.x += 0.8;  // drawn to the right
  ModelViewCore core;
  Attach(core, s.doc.get());
  for (int tool : {6, 1, 8}) {
    g_patternTool = tool;
    EXPECT_EQ(core.PickFace(100, 100, false), nullptr) << tool;  // the vertices, not drawn here
    EXPECT_EQ(core.PickFace(180, 100, false), s.faces[0]) << tool;
  }
}

TEST_F(PickTest, CornerAndVertexPicksTakeTheNearestWithinTenPixels) {
  Stack s({0.5, -0.5});
  ModelViewCore core;
  Attach(core, s.doc.get());
  // Corner (-0.5, -0.5) shows at (50, 150).
  PMvertex* v = core.PickVertex(55, 155);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->z, -0.5);
  EXPECT_EQ(core.PickVertex(57, 158), nullptr);  // 10.6 pixels away
  PMhalfedge* c = core.PickCorner(50, 141);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->face, s.faces[1]);
  EXPECT_EQ(core.PickCorner(50, 140), nullptr);  // exactly 10: not below
}

TEST_F(PickTest, ClickSelectionRules) {
  Stack s({0.0, 0.0});
  // Side by side: face 0 left, face 1 right.
  for (PMvertex* v : s.doc->model->objects[0]->vertices) v->x -= 0.5;
  for (PMvertex* v : s.doc->model->objects[1]->vertices) v->x += 0.5;
  s.WithPattern();
  TKpart* a = s.faces[0]->part;
  TKpart* b = s.faces[1]->part;
  ASSERT_TRUE(a && b);
  ModelViewCore core;
  Attach(core, s.doc.get());
  ModelMouse plain, ctrl, shift;
  ctrl.control = true;
  shift.shift = true;
  const int ax = 50, bx = 150, on = 100, off = 5;
  struct Step {
    ModelMouse m;
    int x, y;
    std::vector<TKelement*> after;
  } steps[] = {
      {plain, ax, on, {a}},     {ctrl, bx, on, {a, b}}, {shift, ax, on, {b}}, {shift, ax, on, {b, a}},
      {plain, bx, on, {b}},     {plain, ax, off, {}},   {ctrl, bx, off, {}},
  };
  for (const Step& st : steps) {
    s.faces[0]->highlighted = s.faces[1]->highlighted = true;
    hints.clear();
    core.OnLButtonDown(st.m, st.x, st.y);
    core.OnLButtonUp(st.m, st.x, st.y);
    std::vector<TKelement*> sel(s.doc->selection.begin(), s.doc->selection.end());
    EXPECT_EQ(sel, st.after) << st.x;
    EXPECT_EQ(a->selected, s.doc->selection.contains(a));
    EXPECT_EQ(b->selected, s.doc->selection.contains(b));
    EXPECT_FALSE(s.faces[0]->highlighted);  // every click clears the checked faces
    EXPECT_EQ(hints, std::vector<int>{0});
  }
}

TEST_F(PickTest, ReleaseBeyondThreePixelsIsADrag) {
  Stack s({0.0});
  s.WithPattern();
  TKpart* a = s.faces[0]->part;
  ModelViewCore core;
  Attach(core, s.doc.get());
  struct Case {
    int dx, dy;
    bool click;
  } cases[] = {{3, 0, true}, {0, -3, true}, {2, 2, true}, {3, 1, false}, {0, 4, false}};
  for (const Case& c : cases) {
    ClearSelection(s.doc->selection, false);
    core.OnLButtonDown(ModelMouse{}, 100, 100);
    core.OnLButtonUp(ModelMouse{}, 100 + c.dx, 100 + c.dy);
    EXPECT_EQ(a->selected, c.click) << c.dx << "," << c.dy;
  }
  // A release without a press (the second release of a double click) does nothing.
  ClearSelection(s.doc->selection, false);
  core.OnLButtonUp(ModelMouse{}, 100, 100);
  EXPECT_FALSE(a->selected);
}

TEST_F(PickTest, DoubleClickChecksTheFaceAndMissChangesNothing) {
  Stack s({0.0, -0.5});
  s.WithPattern();
  ModelViewCore core;
  Attach(core, s.doc.get());
  AddToSelection(s.doc->selection, s.faces[0]->part, false);
  core.OnLButtonDblClk(ModelMouse{}, 100, 100);
  EXPECT_TRUE(s.faces[1]->highlighted);
  EXPECT_FALSE(s.faces[0]->highlighted);
  std::vector<TKelement*> sel(s.doc->selection.begin(), s.doc->selection.end());
  EXPECT_EQ(sel, std::vector<TKelement*>{s.faces[1]->part});
  EXPECT_EQ(hints, std::vector<int>{0});
  hints.clear();
  core.OnLButtonDblClk(ModelMouse{}, 5, 5);
  EXPECT_TRUE(hints.empty());
  EXPECT_FALSE(s.faces[1]->highlighted);
  EXPECT_TRUE(s.faces[1]->part->selected);
}

TEST_F(PickTest, RotationCentreToolKeepsTheCentreOnAMissAndReturnsToTheTool) {
  Stack s({0.0});
  ModelViewCore core;
  Attach(core, s.doc.get());
  core.camera.rotationCentre = Point3(9, 9, 9);
  g_prevModelTool = 3;
  g_modelTool = 5;
  core.OnLButtonDown(ModelMouse{}, 5, 5);
  core.OnLButtonUp(ModelMouse{}, 5, 5);
  EXPECT_EQ(core.camera.rotationCentre, Point3(9, 9, 9));
  EXPECT_EQ(g_modelTool, 3);
  g_modelTool = 5;
  core.OnLButtonDown(ModelMouse{}, 148, 52);
  core.OnLButtonUp(ModelMouse{}, 148, 52);
  EXPECT_EQ(core.camera.rotationCentre, Point3(0.5, 0.5, 0));
  EXPECT_EQ(g_modelTool, 3);
}

TEST_F(PickTest, HoverFollowsTheCursorAndRedrawsOnlyOnAChange) {
  for (bool pattern : {true, false}) {
    Stack s({0.0});
    if (pattern) s.WithPattern();
    ModelViewCore core;
    Attach(core, s.doc.get());
    int redraws = 0;
    ModelViewCore::Host host;
    host.invalidate = [&] { ++redraws; };
    core.SetHost(host);
    g_modelTool = pattern ? 0 : 5;  // without a pattern only the rotation-centre tool hovers
    core.OnMouseMove(ModelMouse{}, 52, 148);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(core.hoveredCorner != nullptr, pattern);
    EXPECT_EQ(core.hoveredVertex != nullptr, !pattern);
    core.OnMouseMove(ModelMouse{}, 51, 149);  // same corner: no redraw
    EXPECT_EQ(redraws, 1);
    core.OnMouseMove(ModelMouse{}, 100, 100);  // nothing within 10 pixels
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(core.hoveredCorner, nullptr);
    EXPECT_EQ(core.hoveredVertex, nullptr);
    EXPECT_EQ(core.camera.angleY, -30);  // hovering never moves the camera
    core.hoveredCorner = s.faces[0]->corners[0];
    core.OnUpdate(13);  // tool changed: picks cleared
    EXPECT_EQ(core.hoveredCorner, nullptr);
  }
}

// Under a perspective, a triangle behind the eye projects folded over onto the screen; it must
// not count as a hit.
TEST(GLProjectorDepth, TriangleBehindTheEyeIsNoHit) {
  GLProjector p;
  double proj[16], id[16];
  glmath::Frustum(proj, -0.1, 0.1, -0.1, 0.1, 0.1, 100);
  glmath::Identity(id);
  const int vp[4] = {0, 0, 200, 200};
  p.SetMatrices(id, proj, vp);
  double depth = -1;
  // In front (z < 0 is in front of the eye).
  EXPECT_TRUE(p.HitTriangle(100, 100, Point3(-1, -1, -5), Point3(1, -1, -5), Point3(0, 1, -5), depth, false));
  EXPECT_GT(depth, 0);
  EXPECT_LT(depth, 1);
  // The same triangle mirrored behind the eye covers the centre of the window as well.
  EXPECT_FALSE(p.HitTriangle(100, 100, Point3(-1, -1, 5), Point3(1, -1, 5), Point3(0, 1, 5), depth, false));
  // One corner behind.
  EXPECT_FALSE(p.HitTriangle(100, 100, Point3(-1, -1, -5), Point3(1, -1, -5), Point3(0, 1, 5), depth, false));
}

}  // namespace

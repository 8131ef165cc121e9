#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/EglContext.h"
#include "views/GlViewFrame.h"

namespace {

std::uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
}

class GlViewFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { SelectSoftwareRenderer(); }
  std::vector<std::wstring> reports;
  GlViewFrame::Hooks HooksWith(std::function<void()> render = {}) {
    GlViewFrame::Hooks h;
    h.render = std::move(render);
    h.report = [this](const std::wstring& t) { reports.push_back(t); };
    return h;
  }
};

// Red in the upper half of GL's viewport, blue below: the upper half must become the surface's
// first rows, or every picture would come out upside down.
TEST_F(GlViewFrameTest, TopHalfOfGlLandsInTopRowsOfSurface) {
  GlViewFrame frame(HooksWith([] {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(-1, 0);
    glVertex2f(1, 0);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
  }));
  frame.OnSize(40, 30);
  ASSERT_TRUE(frame.Draw()) << (reports.empty() ? "" : std::string(reports[0].begin(), reports[0].end()));
  cairo_surface_t* s = frame.surface();
  ASSERT_EQ(cairo_image_surface_get_width(s), 40);
  ASSERT_EQ(cairo_image_surface_get_height(s), 30);
  EXPECT_EQ(PixelAt(s, 20, 2), 0xFF0000u);
  EXPECT_EQ(PixelAt(s, 20, 27), 0x0000FFu);
}

TEST_F(GlViewFrameTest, OverlaysAreDrawnOnTheFinishedFrame) {
  GlViewFrame::Hooks h = HooksWith([] {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  });
  h.overlays = [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_rectangle(cr, 0, 0, 5, 5);
    cairo_fill(cr);
  };
  GlViewFrame frame(std::move(h));
  frame.OnSize(20, 20);
  ASSERT_TRUE(frame.Draw());
  EXPECT_EQ(PixelAt(frame.surface(), 2, 2), 0x00FF00u);
  EXPECT_EQ(PixelAt(frame.surface(), 15, 15), 0xFFFFFFu);
}

// The 2D view draws with the 3D view's context: a texture made for one is usable in the other,
// even when the 2D view is sized first (the 3D context is then made for it, first).
TEST_F(GlViewFrameTest, TextureOfThe3DContextIsValidInThe2DContext) {
  std::vector<const char*> order;
  GlViewFrame::Hooks h3 = HooksWith();
  h3.contextCreated = [&](EglContext*) { order.push_back("3d"); };
  GlViewFrame view3d(std::move(h3));
  GlViewFrame::Hooks h2 = HooksWith();
  h2.contextCreated = [&](EglContext*) { order.push_back("2d"); };
  GlViewFrame view2d(std::move(h2), [&]() -> const EglContext* {
    return view3d.EnsureContext() ? view3d.context() : nullptr;
  });
  view2d.OnSize(16, 16);
  ASSERT_NE(view2d.context(), nullptr);
  ASSERT_EQ(order, (std::vector<const char*>{"3d", "2d"}));
  EXPECT_EQ(view2d.context(), view3d.context());

  ASSERT_TRUE(view3d.MakeCurrent());
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  const unsigned char pixel[4] = {255, 0, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  glFinish();
  EglContext::ReleaseCurrent();

  ASSERT_TRUE(view2d.MakeCurrent());
  EXPECT_EQ(glIsTexture(tex), GL_TRUE);
  EglContext::ReleaseCurrent();
}

TEST_F(GlViewFrameTest, ResizingKeepsTheContextAndItsObjects) {
  GlViewFrame frame(HooksWith([] { glClear(GL_COLOR_BUFFER_BIT); }));
  frame.OnSize(30, 20);
  EglContext* first = frame.context();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(frame.MakeCurrent());
  GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glEndList();
  EglContext::ReleaseCurrent();

  frame.OnSize(50, 60);
  EXPECT_EQ(frame.context(), first);
  ASSERT_TRUE(frame.Draw());
  EXPECT_EQ(cairo_image_surface_get_width(frame.surface()), 50);
  EXPECT_EQ(cairo_image_surface_get_height(frame.surface()), 60);
  ASSERT_TRUE(frame.MakeCurrent());
  EXPECT_EQ(glIsList(list), GL_TRUE);
  EglContext::ReleaseCurrent();
}

// A pane of no width (the pattern-only layout) makes nothing and draws nothing; drawing before
// any size does not fail either.
TEST_F(GlViewFrameTest, EmptyPaneCreatesAndDrawsNothing) {
  int renders = 0;
  GlViewFrame frame(HooksWith([&] { ++renders; }));
  EXPECT_FALSE(frame.Draw());
  for (auto [w, h] : {std::pair{0, 200}, std::pair{300, 0}, std::pair{0, 0}}) {
    frame.OnSize(w, h);
    EXPECT_EQ(frame.context(), nullptr);
    EXPECT_EQ(frame.surface(), nullptr);
    EXPECT_FALSE(frame.Draw());
  }
  EXPECT_EQ(renders, 0);
  EXPECT_TRUE(reports.empty());
}

// A window being shown passes through several sizes: each new size updates the projection at
// once, but only a size that is drawn gets its framebuffer and surface (and the GL set-up).
TEST_F(GlViewFrameTest, ProjectionFollowsEveryNewSizeAndOnlyADrawnSizeGetsASurface) {
  int inits = 0, projections = 0;
  GlViewFrame::Hooks h = HooksWith();
  h.initGL = [&] { ++inits; };
  h.updateProjection = [&] { ++projections; };
  GlViewFrame frame(std::move(h));
  frame.OnSize(10, 10);
  frame.OnSize(10, 10);
  frame.OnSize(12, 10);
  EXPECT_EQ(projections, 2);
  EXPECT_EQ(inits, 0);
  EXPECT_EQ(frame.surface(), nullptr);
  ASSERT_TRUE(frame.Draw());
  ASSERT_TRUE(frame.Draw());
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(cairo_image_surface_get_width(frame.surface()), 12);
  frame.OnSize(14, 9);
  ASSERT_TRUE(frame.Draw());
  EXPECT_EQ(inits, 2);
  EXPECT_EQ(cairo_image_surface_get_width(frame.surface()), 14);
  EXPECT_EQ(cairo_image_surface_get_height(frame.surface()), 9);
  EXPECT_TRUE(reports.empty());
}

// With a frame key, a frame whose key is the last one's takes the rendered picture of that frame
// and draws only the overlays on it, without the overlays of the frame before; a new key, a new
// size or a dropped picture render again.
TEST_F(GlViewFrameTest, AnUnchangedFrameKeyKeepsTheRenderedPictureUnderNewOverlays) {
  int renders = 0;
  float red = 1;
  std::uint64_t key = 1;
  int markX = 0;
  GlViewFrame::Hooks h = HooksWith([&] {
    ++renders;
    glClearColor(red, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  });
  h.frameKey = [&] { return key; };
  h.overlays = [&](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_rectangle(cr, markX, 0, 2, 2);
    cairo_fill(cr);
  };
  GlViewFrame frame(std::move(h));
  frame.OnSize(20, 10);
  EXPECT_FALSE(frame.HasFrame());
  ASSERT_TRUE(frame.Draw());
  EXPECT_TRUE(frame.HasFrame());

  struct Step {
    const char* what;
    std::function<void()> change;
    bool renders;
  };
  const Step steps[] = {
      {"overlays moved", [&] { markX = 10; }, false},
      {"the same again", [] {}, false},
      // A change the key does not tell is not drawn: the key is the whole truth.
      {"colour changed, key not", [&] { red = 0.5f; }, false},
      {"key changed", [&] { key = 2; }, true},
      {"new size", [&] { frame.OnSize(22, 10); }, true},
      {"picture dropped", [&] { frame.DropKeptPicture(); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int before = renders, reusedBefore = frame.reusedFrames();
    step.change();
    ASSERT_TRUE(frame.Draw());
    EXPECT_EQ(renders - before, step.renders ? 1 : 0);
    EXPECT_EQ(frame.reusedFrames() - reusedBefore, step.renders ? 0 : 1);
    // The overlay where it is now, and only there.
    EXPECT_EQ(PixelAt(frame.surface(), markX, 0), 0x00FF00u);
    const std::uint32_t background = PixelAt(frame.surface(), markX == 0 ? 12 : 1, 0);
    EXPECT_EQ(background & 0x00FFFF, 0u);
    EXPECT_GT(background >> 16, 100u);
  }
  // The colour change shows once the picture is rendered again.
  EXPECT_NEAR(static_cast<int>(PixelAt(frame.surface(), 5, 5) >> 16), 128, 1);
}

// Without a frame key every frame is rendered.
TEST_F(GlViewFrameTest, WithoutAFrameKeyEveryFrameIsRendered) {
  int renders = 0;
  GlViewFrame frame(HooksWith([&] {
    ++renders;
    glClear(GL_COLOR_BUFFER_BIT);
  }));
  frame.OnSize(8, 8);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame.Draw());
  EXPECT_EQ(renders, 3);
  EXPECT_EQ(frame.reusedFrames(), 0);
}

}  // namespace

namespace {

// A frame of a view whose set-up gives its own clear colour and whose frames leave behind the
// state the other view's frames would be spoiled by: a colour, blending, the depth test, a
// scissor box, a texture bound and enabled, a shifted projection.
struct LeakyView {
  float clear[3];
  float colour[3];
  bool leaves = true;
};

GlViewFrame::Hooks LeakyHooks(const LeakyView& v, std::vector<std::wstring>& reports) {
  GlViewFrame::Hooks h;
  h.initGL = [&v] { glClearColor(v.clear[0], v.clear[1], v.clear[2], 1); };
  h.render = [&v] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The quad in the current colour, over the middle of the window, as the state stands.
    glBegin(GL_QUADS);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.5f, 0.5f);
    glVertex2f(-0.5f, 0.5f);
    glEnd();
    if (!v.leaves) return;
    glColor3f(v.colour[0], v.colour[1], v.colour[2]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ONE);  // a quad drawn with it changes nothing
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_NEVER);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    const unsigned char black[4] = {0, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glTranslatef(5, 5, 0);
    glMatrixMode(GL_TEXTURE);
    glScalef(2, 2, 2);
  };
  h.report = [&reports](const std::wstring& t) { reports.push_back(t); };
  return h;
}

}  // namespace

// Both views draw with one context. Whatever state one view's frame leaves behind, the other
// view's next frame begins from the state its own set-up gives, as its first frame did: the
// pictures alternate as they would in two contexts, and a view drawing again in a row keeps
// what its last frame left (its quad then draws in the colour it set).
TEST_F(GlViewFrameTest, TheViewsShareOneContextAndEachFrameBeginsFromItsOwnSetUp) {
  LeakyView a{{1, 0, 0}, {0, 1, 0}}, b{{0, 0, 1}, {1, 1, 0}};
  GlViewFrame viewA(LeakyHooks(a, reports));
  GlViewFrame viewB(LeakyHooks(b, reports), [&]() -> const EglContext* {
    return viewA.EnsureContext() ? viewA.context() : nullptr;
  });
  viewA.OnSize(20, 20);
  viewB.OnSize(24, 16);
  ASSERT_EQ(viewA.context(), viewB.context());

  // Background at a corner, the quad (white: the default colour) in the middle.
  const auto expect = [](GlViewFrame& f, std::uint32_t background, std::uint32_t quad, const char* when) {
    cairo_surface_t* s = f.surface();
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    EXPECT_EQ(PixelAt(s, 1, h - 2), background) << when;
    EXPECT_EQ(PixelAt(s, w - 2, 1), background) << when;
    EXPECT_EQ(PixelAt(s, w / 2, h / 2), quad) << when;
  };
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(viewA.Draw());
    expect(viewA, 0xFF0000u, 0xFFFFFFu, "A after B");
    ASSERT_TRUE(viewB.Draw());
    expect(viewB, 0x0000FFu, 0xFFFFFFu, "B after A");
  }
  // Work outside a frame (a view making the context current) takes the state as well.
  ASSERT_TRUE(viewA.MakeCurrent());
  EglContext::ReleaseCurrent();
  ASSERT_TRUE(viewB.Draw());
  expect(viewB, 0x0000FFu, 0xFFFFFFu, "B after A's work");

  // In a row, a view's frame meets what its last frame left: here the scissor box of one pixel
  // keeps the clear and the quad out of the rest of the picture, so the last picture stays.
  b.leaves = false;
  ASSERT_TRUE(viewB.Draw());
  expect(viewB, 0x0000FFu, 0xFFFFFFu, "B twice");
  EXPECT_TRUE(reports.empty());
}

// A view that goes leaves the context to the other, which draws on.
TEST_F(GlViewFrameTest, TheContextOutlivesTheViewThatMadeIt) {
  LeakyView a{{1, 0, 0}, {0, 1, 0}}, b{{0, 1, 0}, {1, 1, 0}};
  auto viewA = std::make_unique<GlViewFrame>(LeakyHooks(a, reports));
  GlViewFrame viewB(LeakyHooks(b, reports), [&]() -> const EglContext* {
    return viewA && viewA->EnsureContext() ? viewA->context() : nullptr;
  });
  viewA->OnSize(20, 20);
  viewB.OnSize(20, 20);
  ASSERT_TRUE(viewA->Draw());
  viewA.reset();
  ASSERT_TRUE(viewB.Draw());
  EXPECT_EQ(PixelAt(viewB.surface(), 1, 1), 0x00FF00u);
  EXPECT_EQ(PixelAt(viewB.surface(), 10, 10), 0xFFFFFFu);
}

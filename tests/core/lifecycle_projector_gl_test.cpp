// Checks GLProjector against a frame that GL actually rendered offscreen. Each test binds a Target
// framebuffer, and DrawFrame draws one red triangle with fixed-function perspective matrices. The
// projector is then attached to the fixture's primary_ context. The first test checks that
// projected points fall on pixels the rasteriser coloured, and that the projected depth matches
// the depth buffer. The second checks that Update reads the primary context's state while a shared
// context is current, and afterwards leaves whichever binding was current, or none.
// GL_GLEXT_PROTOTYPES comes before the GL headers so that glext.h declares the framebuffer
// functions directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/GLProjector.h"
#include "support/EglTestContext.h"

namespace {

// Size of the render target and of the viewport; ReadAt also uses kH to turn window y into GL's
// bottom-up rows.
constexpr int kW = 200, kH = 100;

// A colour and depth render target the size of the viewport, bound while it lives.
class Target {
 public:
  // Leaves its framebuffer bound, so everything drawn and read afterwards goes to these
  // renderbuffers. The depth attachment is needed because DrawFrame depth-tests and the first test
  // reads depth back.
  Target() {
    glGenRenderbuffers(2, rb_);
    glBindRenderbuffer(GL_RENDERBUFFER, rb_[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kW, kH);
    glBindRenderbuffer(GL_RENDERBUFFER, rb_[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kW, kH);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb_[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb_[1]);
  }
  // Binds the default framebuffer before deleting, so the context is not left bound to a deleted
  // object; a context has to be current for these calls.
  ~Target() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(2, rb_);
  }
  bool complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

 private:
  GLuint fbo_ = 0;
  GLuint rb_[2] = {0, 0};
};

// Pixel under a window point (x from the left, y from the top).
void ReadAt(double wx, double wy, unsigned char rgba[4], float* depth) {
  // GL rows count up from the bottom: window y 0.5 gives floor(100 - 0.5) = 99, the top row.
  const int x = static_cast<int>(std::floor(wx));
  const int y = static_cast<int>(std::floor(kH - wy));
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  if (depth) glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
}

class ProjectorFrame : public EglTest {
 protected:
  // Draws one red triangle in perspective and leaves the matrices in the context.
  void DrawFrame() {
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Half-widths of 0.2 by 0.1 match the 2:1 viewport; the near plane is at 1 and the far plane
    // at 20.
    glFrustum(-0.2, 0.2, -0.1, 0.1, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Puts the triangle about 6 units in front of the eye, well between the near and far planes.
    glTranslated(0.2, -0.1, -6.0);
    glRotated(35.0, 0.3, 1.0, 0.2);
    glColor3f(1, 0, 0);
    glBegin(GL_TRIANGLES);
    glVertex3d(a.x, a.y, a.z);
    glVertex3d(b.x, b.y, b.z);
    glVertex3d(c.x, c.y, c.z);
    glEnd();
    // Waits for drawing to finish before pixels are read or the projector queries the context.
    glFinish();
  }
  const Point3 a{-0.5, -0.3, 0.15}, b{0.6, -0.2, -0.25}, c{0.05, 0.45, 0.1};
};

TEST_F(ProjectorFrame, ProjectionMatchesTheRenderedFrame) {
  Target target;
  ASSERT_TRUE(target.complete());
  DrawFrame();
  // Attached after DrawFrame, so the matrices and viewport it takes are the ones the triangle was
  // drawn with.
  GLProjector projector;
  projector.Attach(primary_.get());
  Point3 pa, pb, pc, centre;
  projector.Project(pa, a.x, a.y, a.z, true);
  projector.Project(pb, b.x, b.y, b.z, false);
  projector.Project(pc, c.x, c.y, c.z, false);
  EXPECT_EQ(projector.viewport[2], kW);
  EXPECT_EQ(projector.viewport[3], kH);

  // The centroid is drawn red at the depth the projection gives it.
  const Point3 m = (a + b + c) * (1.0 / 3.0);
  projector.Project(centre, m.x, m.y, m.z, false);
  unsigned char rgba[4];
  float depth = 0;
  ReadAt(centre.x, centre.y, rgba, &depth);
  EXPECT_GT(rgba[0], 200);
  // The tolerance allows for the 24-bit depth buffer and for the pixel centre not lying exactly at
  // the projected point.
  EXPECT_NEAR(depth, centre.z, 2e-3);
  double hitDepth = 0;
  EXPECT_TRUE(projector.HitTriangle(centre.x, centre.y, a, b, c, hitDepth, false));
  // HitTriangle reports the mean of the corners' window depths, not the depth at the hit point, so
  // it matches the mean of pa, pb and pc exactly.
  EXPECT_NEAR(hitDepth, (pa.z + pb.z + pc.z) / 3.0, 1e-12);

  // Just beyond each projected corner, away from the centroid, the frame is empty and no hit.
  int outside = 0;
  for (const Point3& p : {pa, pb, pc}) {
    const double dx = p.x - centre.x, dy = p.y - centre.y, len = std::hypot(dx, dy);
    // Steps 4 pixels outward along the line from the centroid through the corner.
    const double ox = p.x + 4.0 * dx / len, oy = p.y + 4.0 * dy / len;
    // Points off the window are skipped because no pixel can be read there.
    if (ox < 0 || oy < 0 || ox >= kW || oy >= kH) continue;
    ReadAt(ox, oy, rgba, nullptr);
    EXPECT_EQ(rgba[0], 0);
    EXPECT_FALSE(projector.HitTriangle(ox, oy, a, b, c, hitDepth, false));
    ++outside;
  }
  // At least two corners must be checked, so the loop cannot pass by skipping them all.
  EXPECT_GE(outside, 2);
}

TEST_F(ProjectorFrame, UpdateFromAnotherBindingPutsTheBindingBack) {
  Target target;
  ASSERT_TRUE(target.complete());
  DrawFrame();
  // Another context sharing the first becomes current; Update must still read the primary
  // context's state.
  auto other = CreateSharedContext();
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(other->MakeCurrent());

  GLProjector projector;
  projector.Attach(primary_.get());
  projector.Update();
  EXPECT_TRUE(other->IsCurrent());
  EXPECT_EQ(projector.viewport[2], kW);
  // For glFrustum the first element is 2 * near / (right - left) = 2 / 0.4 = 5.
  EXPECT_NE(projector.projection[0], 1.0);  // the frustum's, not the identity

  // With no context current, Update must also leave none current afterwards.
  EglContext::ReleaseCurrent();
  GLProjector fresh;
  fresh.Attach(primary_.get());
  fresh.Update();
  EXPECT_FALSE(primary_->IsCurrent());
  EXPECT_EQ(fresh.viewport[3], kH);
  // The primary context is made current again because Target's destructor issues GL calls at the
  // end of the scope.
  ASSERT_TRUE(primary_->MakeCurrent());
}

}  // namespace

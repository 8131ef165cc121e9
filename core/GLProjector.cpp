#include "core/GLProjector.h"

#include <EGL/egl.h>
#include <GL/gl.h>

#include "core/geometry/Matrix4.h"
#include "platform/EglContext.h"

GLProjector::GLProjector() {
  for (int i = 0; i < 16; ++i) {
    modelview[i] = (i % 5 == 0) ? 1.0 : 0.0;
    projection[i] = (i % 5 == 0) ? 1.0 : 0.0;
  }
}

namespace {
void ReadCurrent(double modelview[16], double projection[16], int viewport[4]) {
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
}
}  // namespace

void GLProjector::Update() {
  if (!context_) {
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) ReadCurrent(modelview, projection, viewport);
    return;
  }
  if (context_->IsCurrent()) {
    ReadCurrent(modelview, projection, viewport);
    return;
  }
  // Whatever the caller had bound goes back afterwards, so a view drawing in its own context
  // is not left without it.
  const EGLDisplay display = eglGetCurrentDisplay();
  const EGLContext previous = eglGetCurrentContext();
  const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
  const EGLSurface read = eglGetCurrentSurface(EGL_READ);
  if (!context_->MakeCurrent()) return;
  ReadCurrent(modelview, projection, viewport);
  if (previous != EGL_NO_CONTEXT)
    eglMakeCurrent(display, draw, read, previous);
  else
    EglContext::ReleaseCurrent();
}

void GLProjector::SetMatrices(const double modelviewMatrix[16], const double projectionMatrix[16],
                              const int viewportRect[4]) {
  for (int i = 0; i < 16; ++i) {
    modelview[i] = modelviewMatrix[i];
    projection[i] = projectionMatrix[i];
  }
  for (int i = 0; i < 4; ++i) viewport[i] = viewportRect[i];
}

Point3& GLProjector::Project(Point3& out, double x, double y, double z, bool refresh) {
  if (refresh) Update();
  const double v[4] = {x, y, z, 1.0};
  double e[4];
  double c[4];
  MultiplyGLMatrix(e, modelview, v);
  MultiplyGLMatrix(c, projection, e);
  const double vx = viewport[0], vy = viewport[1], vw = viewport[2], vh = viewport[3];
  out.x = (c[0] / c[3] + 1.0) * vw * 0.5 + vx;
  out.y = vh - ((c[1] / c[3] + 1.0) * vh * 0.5 + vy);
  out.z = (c[2] / c[3] + 1.0) * 0.5;
  return out;
}

bool GLProjector::HitSegmentBox(double px, double py, double x1, double y1, double x2, double y2, bool refresh) {
  if (refresh) Update();
  Point3 a, b;
  Project(a, x1, y1, 0.0, false);
  Project(b, x2, y2, 0.0, false);
  const double minX = a.x < b.x ? a.x : b.x, maxX = a.x < b.x ? b.x : a.x;
  const double minY = a.y < b.y ? a.y : b.y, maxY = a.y < b.y ? b.y : a.y;
  return px >= minX && px <= maxX && py >= minY && py <= maxY;
}

namespace {
// Same side of all three edges in either winding; a point on an edge (a zero side value) counts
// as inside for both windings.
bool InsideProjected(double px, double py, const Point3& a, const Point3& b, const Point3& c) {
  const double s1 = (b.x - a.x) * (b.y - py) - (b.y - a.y) * (b.x - px);
  const double s2 = (a.x - c.x) * (a.y - py) - (a.y - c.y) * (a.x - px);
  const double s3 = (c.x - b.x) * (c.y - py) - (c.y - b.y) * (c.x - px);
  return (s1 >= 0.0 && s2 >= 0.0 && s3 >= 0.0) || (s1 <= 0.0 && s2 <= 0.0 && s3 <= 0.0);
}
}  // namespace

bool GLProjector::HitTriangle(double px, double py, const Point3& p1, const Point3& p2, const Point3& p3,
                              double& depth, bool refresh) {
  if (refresh) Update();
  Point3 a, b, c;
  Project(a, p1.x, p1.y, p1.z, false);
  Project(b, p2.x, p2.y, p2.z, false);
  Project(c, p3.x, p3.y, p3.z, false);
  // A corner outside the depth range lies behind the eye or before the near plane, where the
  // projection folds over: the window triangle no longer shows what is drawn there, so it is
  // no hit. The test is also false for a NaN depth.
  auto inRange = [](double z) { return z >= 0.0 && z <= 1.0; };
  if (!inRange(a.z) || !inRange(b.z) || !inRange(c.z)) return false;
  if (!InsideProjected(px, py, a, b, c)) return false;
  depth = a.z / 3.0 + b.z / 3.0 + c.z / 3.0;
  return true;
}

bool GLProjector::HitTriangle2D(double px, double py, const Point2& p1, const Point2& p2, const Point2& p3,
                                bool refresh) {
  double depth = 0.0;
  return HitTriangle(px, py, Point3(p1.x, p1.y, 0.0), Point3(p2.x, p2.y, 0.0), Point3(p3.x, p3.y, 0.0), depth,
                     refresh);
}

void GLProjector::UnprojectRay(double px, double py, Point3& nearPoint, Point3& farPoint) {
  Update();
  if (viewport[2] <= 0 || viewport[3] <= 0) {
    nearPoint = farPoint = Point3();
    return;
  }
  const double nx = 2.0 * px / viewport[2] - 1.0;
  const double ny = 2.0 * py / viewport[3] - 1.0;
  // OpenGL's arrays are column-major; Matrix4 is row-major.
  Matrix4 mv, pr;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      mv.m[4 * r + c] = modelview[4 * c + r];
      pr.m[4 * r + c] = projection[4 * c + r];
    }
  mv.Invert();
  pr.Invert();
  Matrix4 inverse;
  inverse.Multiply(mv, pr);
  auto unproject = [&](double depth, Point3& out) {
    const double v[4] = {nx, ny, depth, 1.0};
    double w[4];
    inverse.Transform(v, w);
    out = Point3(w[0] / w[3], w[1] / w[3], w[2] / w[3]);
  };
  unproject(0.0, nearPoint);
  unproject(1.0, farPoint);
}

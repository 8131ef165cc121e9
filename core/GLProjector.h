#pragma once
// A view's copy of its OpenGL modelview and projection matrices and viewport, with the
// projections and pick tests the views use for the mouse and for placing labels. The view sets
// the matrices while it draws (SetMatrices, or Update while its context is current); the tests
// then work on the copy without touching any context.

#include "core/geometry/Geometry2D.h"
#include "core/geometry/Point3.h"

class EglContext;

class GLProjector {
 public:
  GLProjector();

  // The view's context; Update reads from it. Called when the view creates or recreates its
  // context; null detaches.
  void Attach(EglContext* context) { context_ = context; }

  // Copies the matrices and the viewport of the attached context (made current for the read
  // and the previous binding put back), or of the context current on this thread when none is
  // attached. Without any context the stored values stay.
  void Update();

  // Stores the matrices (column-major, as OpenGL gives them) and the viewport (x, y, w, h).
  void SetMatrices(const double modelviewMatrix[16], const double projectionMatrix[16], const int viewportRect[4]);

  // Window coordinates of a 3D point: x from the left, y from the top of the view, z the depth
  // 0..1. With `refresh` Update runs first. Returns `out`.
  Point3& Project(Point3& out, double x, double y, double z, bool refresh);
  Point3& ProjectPoint(Point3& out, double x, double y, double z, bool refresh) {
    return Project(out, x, y, z, refresh);
  }

  // Whether the window point lies in the axis-aligned box of the projections of (x1, y1, 0)
  // and (x2, y2, 0), borders included.
  bool HitSegmentBox(double px, double py, double x1, double y1, double x2, double y2, bool refresh);
  // Whether the window point lies in the projected triangle (either winding; the border counts
  // as inside); on a hit `depth` receives the mean of the three projected depths. A triangle
  // with a corner whose depth lies outside [0, 1] (behind the eye) is never hit.
  bool HitTriangle(double px, double py, const Point3& p1, const Point3& p2, const Point3& p3, double& depth,
                   bool refresh);
  // The same for a triangle of the pattern plane (z = 0).
  bool HitTriangle2D(double px, double py, const Point2& p1, const Point2& p2, const Point2& p3, bool refresh);

  // The 3D points under a window point at the near and far ends of the depth range; px from
  // the left and py from the bottom of the viewport, which is taken to start at 0. Runs Update.
  void UnprojectRay(double px, double py, Point3& nearPoint, Point3& farPoint);

  double modelview[16];
  double projection[16];
  int viewport[4] = {0, 0, 0, 0};

 private:
  EglContext* context_ = nullptr;
};

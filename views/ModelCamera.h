#pragma once
// The 3D view's camera as plain data: two Euler angles, a dolly distance and a pan applied to
// the model scaled to about 2 units around its rotation centre, the arcball kept beside it, the
// drag anchors, and the turn that brings a face towards the viewer. Everything here is
// arithmetic: the view loads the matrix it builds into OpenGL and into its projector.

#include <memory>

#include "core/geometry/Point3.h"
#include "views/Trackball.h"

class PMmodel;

// Which camera the view uses: true (at start, and nothing changes it) the Euler angles, false
// the arcball.
extern bool g_eulerCamera;

// Column-major 4 x 4 helpers (OpenGL's order).
namespace glmath {
void Identity(double m[16]);
// out = a b (out may be a or b).
void Multiply(double out[16], const double a[16], const double b[16]);
void Frustum(double m[16], double l, double r, double b, double t, double n, double f);
void Translation(double m[16], double x, double y, double z);
// Rotation by `deg` degrees about the axis (x, y, z), as glRotated builds it.
void Rotation(double m[16], double deg, double x, double y, double z);
void Scaling(double m[16], double s);
}  // namespace glmath

class ModelCamera {
 public:
  ModelCamera();

  // Trackball anew, dolly -1, no look-at offset, angles 30 and -30, no pan; the rotation centre
  // becomes the model's centre when there is a model.
  void ResetView(const PMmodel* model);

  // The projection of a w x h pane into `out` (column-major). A pane of 0 (or negative) width
  // or height builds nothing and returns false. The model scale 2 / largest extent is taken
  // only when it is finite and positive; otherwise the last good scale stays (1 at first), so
  // a flat, empty or fully hidden model never gives an infinite or NaN matrix. Also sets the
  // trackball radius.
  bool BuildProjection(int w, int h, const PMmodel* model, double out[16]);

  // Drag steps from the last position to (x, y); each moves the last position to (x, y).
  void PanTo(int x, int y);
  void DollyTo(int x, int y);
  // Rotation by a drag: with 'X' held only angle Y changes, else with 'Y' held only angle X.
  void RotateTo(int x, int y, bool xHeld, bool yHeld, int clientW, int clientH);
  // The wheel (delta in units of 120 per notch): nearer, or away when `invert`.
  void Wheel(int delta, bool invert);
  // Arrow keys: 0 left, 1 right, 2 up, 3 down; 5 degrees each.
  void ArrowKey(int which);

  // Starts the turn towards (targetX, targetY) degrees, the shorter way round in 10 steps.
  // Returns the timer interval in ms, or 0 when a turn is already under way (a request before
  // the first tick restarts the turn from the current angles).
  int StartTurnAnimation(double targetX, double targetY, int speedIndex);
  // One tick of the turn; true when the turn is over (the timer should stop).
  bool TurnTick();
  bool TurnRunning() const { return turnStepCount != 0 || turnPending; }

  // Members, in the order the view declares them.
  double perspective = 1.5;
  int turnStepCount = 0;
  bool turnPending = false;  // a turn was started and its timer runs
  double turnTargetX = 0, turnTargetY = 0;
  double turnStepX = 0, turnStepY = 0;
  int lastX = 0, lastY = 0;
  int trackAnchorX = 0, trackAnchorY = 0;
  int panAnchorX = 0, panAnchorY = 0;
  int dollyAnchorX = 0, dollyAnchorY = 0;
  int rightPressX = 0, rightPressY = 0;
  bool buttonPressed = false;
  int pressX = 0, pressY = 0;
  int lastRightReleaseX = 0, lastRightReleaseY = 0;
  std::unique_ptr<Trackball> trackball;
  double lookAt[3] = {0, 0, 0};
  double dolly = -1;
  double angleX = 30;
  double angleY = -30;
  double panX = 0, panY = 0;
  Point3 rotationCentre;
  double degreesPerPixel = 0.7;
  // The last good model scale (2 / largest extent).
  double modelScale = 1.0;

  static constexpr double kMinDolly = -30.0;
};

// p from the field-of-view slider: (slide - 25) x 0.02 + 1.5.
double PerspectiveFromSlider(int slide);
// Interval of the turn timer by iFaceCheckAnimationSpeedIndex: 25, 60, 110 or 75 ms.
int TurnIntervalMs(int speedIndex);

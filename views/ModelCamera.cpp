/*
 * Builds the 3D view's projection by composing column-major 4 x 4 steps: frustum, a fixed
 * pull-back, then either pan, dolly and two Euler rotations or the arcball's matrix, then look-at,
 * model scale and centring. It also moves the camera's fields for drags, the wheel, arrow keys and
 * a timed turn. Each drag step measures motion from lastX/lastY and then stores the new position
 * there, so those must hold the previous pointer position. A turn starts with StartTurnAnimation,
 * after which each timer tick calls TurnTick until it returns true.
 */
#include "views/ModelCamera.h"

#include <cmath>
#include <cstring>

#include "core/mesh/PMmodel.h"

bool g_eulerCamera = true;

namespace glmath {

void Identity(double m[16]) {
  std::memset(m, 0, 16 * sizeof(double));
  m[0] = m[5] = m[10] = m[15] = 1.0;
}

// The product goes into r first so that out may be a or b; element (row, c) sums a[row][k] times
// b[k][c] in column-major indexing.
void Multiply(double out[16], const double a[16], const double b[16]) {
  double r[16];
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  std::memcpy(out, r, sizeof r);
}

// Same layout as glFrustum builds; m[11] = -1 puts -z into w for the perspective divide.
void Frustum(double m[16], double l, double r, double b, double t, double n, double f) {
  std::memset(m, 0, 16 * sizeof(double));
  m[0] = 2 * n / (r - l);
  m[5] = 2 * n / (t - b);
  m[8] = (r + l) / (r - l);
  m[9] = (t + b) / (t - b);
  m[10] = -(f + n) / (f - n);
  m[11] = -1;
  m[14] = -2 * f * n / (f - n);
}

void Translation(double m[16], double x, double y, double z) {
  Identity(m);
  m[12] = x;
  m[13] = y;
  m[14] = z;
}

void Rotation(double m[16], double deg, double x, double y, double z) {
  Identity(m);
  const double len = std::sqrt(x * x + y * y + z * z);
  // A zero-length axis leaves the identity rather than dividing by zero.
  if (len == 0) return;
  x /= len;
  y /= len;
  z /= len;
  const double a = deg * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
  m[0] = x * x * t + c;
  m[1] = y * x * t + z * s;
  m[2] = x * z * t - y * s;
  m[4] = x * y * t - z * s;
  m[5] = y * y * t + c;
  m[6] = y * z * t + x * s;
  m[8] = x * z * t + y * s;
  m[9] = y * z * t - x * s;
  m[10] = z * z * t + c;
}

void Scaling(double m[16], double s) {
  Identity(m);
  m[0] = m[5] = m[10] = s;
}

}  // namespace glmath

namespace {
// Translations go to OpenGL in single precision; the camera keeps that rounding.
double F(double v) { return static_cast<double>(static_cast<float>(v)); }

// Post-multiplies, so the last step added is the first applied to a point: the model is centred,
// then scaled, then moved and rotated.
void Then(double acc[16], const double step[16]) { glmath::Multiply(acc, acc, step); }

void ThenTranslate(double acc[16], double x, double y, double z) {
  double t[16];
  glmath::Translation(t, F(x), F(y), F(z));
  Then(acc, t);
}
}  // namespace

// Slide 25 gives 1.5, slide 0 gives 1.0, slide 50 gives 2.0.
double PerspectiveFromSlider(int slide) { return (slide - 25) * 0.02 + 1.5; }

int TurnIntervalMs(int speedIndex) {
  switch (speedIndex) {
    case 0: return 25;
    case 1: return 60;
    case 2: return 110;
    default: return 75;
  }
}

ModelCamera::ModelCamera() { ResetView(nullptr); }

void ModelCamera::ResetView(const PMmodel* model) {
  trackball = std::make_unique<Trackball>();
  dolly = -1;
  lookAt[0] = lookAt[1] = lookAt[2] = 0;
  angleX = 30;
  angleY = -30;
  panX = panY = 0;
  if (model) rotationCentre = model->center;
}

bool ModelCamera::BuildProjection(int w, int h, const PMmodel* model, double out[16]) {
  if (w <= 0 || h <= 0) return false;
  const double p = perspective;
  // Height over width: the frustum keeps a horizontal half-width of 0.05 and scales the vertical,
  // so 800 x 400 gives a half-height of 0.025.
  const double aspect = static_cast<double>(h) / w;
  double acc[16], step[16];
  glmath::Frustum(acc, -0.05, 0.05, -0.05 * aspect, 0.05 * aspect, 0.1 * p, 2000);
  ThenTranslate(acc, 0, 0, -3 * p);
  if (g_eulerCamera) {
    ThenTranslate(acc, panX, panY, 0);
    ThenTranslate(acc, 0, 0, dolly);
    glmath::Rotation(step, angleX, 1, 0, 0);
    Then(acc, step);
    glmath::Rotation(step, angleY, 0, 1, 0);
    Then(acc, step);
  } else {
    ThenTranslate(acc, 0, 0, dolly);
    for (int i = 0; i < 16; ++i) step[i] = trackball->currentMatrix.m[i];
    Then(acc, step);
  }
  ThenTranslate(acc, -lookAt[0], -lookAt[1], -lookAt[2]);
  if (model) {
    // A model of size 4 gives scale 0.5; size 0 gives infinity, which is rejected and the previous
    // scale kept.
    const double scale = 2.0 / model->size;
    if (std::isfinite(scale) && scale > 0) modelScale = scale;
    glmath::Scaling(step, modelScale);
    Then(acc, step);
    ThenTranslate(acc, -rotationCentre.x, -rotationCentre.y, -rotationCentre.z);
  }
  std::memcpy(out, acc, sizeof acc);
  // Half the pane's diagonal, e.g. 800 x 600 gives sqrt(160000 + 90000) = 500.
  trackball->radius = static_cast<float>(std::sqrt(h * static_cast<double>(h) / 4 + w * static_cast<double>(w) / 4));
  return true;
}

void ModelCamera::PanTo(int x, int y) {
  panAnchorX = lastX;
  panAnchorY = lastY;
  // dy is reversed because window y grows downwards; 100 pixels of drag pan 0.2 units in Euler
  // mode.
  const int dx = x - lastX, dy = lastY - y;
  if (g_eulerCamera) {
    panX += dx * 0.002;
    panY += dy * 0.002;
  } else {
    const float* m = trackball->currentMatrix.m;
    for (int i = 0; i < 3; ++i) lookAt[i] -= (m[i] * dx + m[4 + i] * dy) / 100.0;
  }
  lastX = x;
  lastY = y;
}

void ModelCamera::DollyTo(int x, int y) {
  // Dragging 50 right and 50 down adds 1.0, bringing the camera nearer; only the lower bound is
  // clamped.
  dolly += ((x - lastX) + (y - lastY)) / 100.0;
  if (dolly < kMinDolly) dolly = kMinDolly;
  dollyAnchorX = lastX;
  dollyAnchorY = lastY;
  lastX = x;
  lastY = y;
}

void ModelCamera::RotateTo(int x, int y, bool xHeld, bool yHeld, int clientW, int clientH) {
  if (g_eulerCamera) {
    // Horizontal motion turns about y (angleY), vertical motion about x (angleX).
    const double dY = (x - lastX) * degreesPerPixel;
    const double dX = (y - lastY) * degreesPerPixel;
    if (xHeld) {
      angleY += dY;
    } else if (yHeld) {
      angleX += dX;
    } else {
      angleX += dX;
      angleY += dY;
    }
  } else {
    trackball->DragTo(x, y, clientW / 2.0, clientH / 2.0);
    trackAnchorX = x;
    trackAnchorY = y;
  }
  lastX = x;
  lastY = y;
}

void ModelCamera::Wheel(int delta, bool invert) {
  if (invert)
    dolly += delta / 750.0;
  else
    dolly -= delta / 750.0;
  if (dolly < kMinDolly) dolly = kMinDolly;
}

void ModelCamera::ArrowKey(int which) {
  switch (which) {
    case 0: angleY -= 5; break;
    case 1: angleY += 5; break;
    case 2: angleX -= 5; break;
    case 3: angleX += 5; break;
    default: break;
  }
}

namespace {
double TurnTarget(double angle, double target) {
  // Places the target in the current angle's turn of 360: angle 400 and target -90 give 360 + 270
  // = 630, and ShorterWay(230) then gives -130, a step of -13.
  return std::floor(angle / 360.0) * 360.0 + (target < 0 ? target + 360.0 : target);
}
double ShorterWay(double d) {
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}
}  // namespace

int ModelCamera::StartTurnAnimation(double targetX, double targetY, int speedIndex) {
  // The count stays 0 until the first tick, so a request before it replaces the pending turn.
  if (turnStepCount != 0) return 0;
  if (!std::isfinite(targetX) || !std::isfinite(targetY)) return 0;
  turnTargetX = TurnTarget(angleX, targetX);
  turnTargetY = TurnTarget(angleY, targetY);
  turnStepX = ShorterWay(turnTargetX - angleX) / 10.0;
  turnStepY = ShorterWay(turnTargetY - angleY) / 10.0;
  turnStepCount = 0;
  turnPending = true;
  return TurnIntervalMs(speedIndex);
}

bool ModelCamera::TurnTick() {
  if (!turnPending) return true;
  ++turnStepCount;
  angleX += turnStepX;
  angleY += turnStepY;
  // After ten steps the angle equals the target modulo 360, up to rounding (400 - 130 = 270, not
  // 630).
  if (turnStepCount >= 10) {
    turnStepCount = 0;
    turnPending = false;
    return true;
  }
  return false;
}

/*
 * Turns mouse drags into an arcball rotation. Window points are mapped onto a ball, the start and
 * end points give a drag quaternion, and that quaternion is composed with the saved orientation.
 * The result is kept as a quaternion and as an OpenGL matrix. DragTo reads start, so start must
 * hold the press point's ball point before the first step. Commit makes the current orientation
 * the base for the next drag.
 */
#include "views/Trackball.h"

#include <cmath>
#include <cstring>

void Matrix4f::SetIdentity() {
  SetZero();
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Matrix4f::SetZero() { std::memset(m, 0, sizeof m); }

void Matrix4f::SetRotation(float x, float y, float z, float w) {
  const float n = x * x + y * y + z * z + w * w;
  // Scaling by 2/n lets a non-unit quaternion still give a pure rotation; (0,0,0,2) gives n = 4
  // and s = 0.5, and the block stays identity.
  const float s = n > 0.0f ? 2.0f / n : 0.0f;
  SetIdentity();
  const float rows[3][3] = {
      {1 - s * (y * y + z * z), s * (x * y - w * z), s * (x * z + w * y)},
      {s * (x * y + w * z), 1 - s * (x * x + z * z), s * (y * z - w * x)},
      {s * (x * z - w * y), s * (y * z + w * x), 1 - s * (x * x + y * y)},
  };
  // Row r is stored at m[4r + c], so OpenGL's column-major read sees the transpose.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[4 * r + c] = rows[r][c];
}

void QuatMultiply(const float a[4], const float b[4], float out[4]) {
  const float ax = a[0], ay = a[1], az = a[2], aw = a[3];
  const float bx = b[0], by = b[1], bz = b[2], bw = b[3];
  out[0] = aw * bx + ax * bw + ay * bz - az * by;
  out[1] = aw * by + ay * bw + az * bx - ax * bz;
  out[2] = aw * bz + az * bw + ax * by - ay * bx;
  out[3] = aw * bw - ax * bx - ay * by - az * bz;
}

Trackball::Trackball() {
  currentMatrix.SetIdentity();
  savedMatrix.SetZero();
}

void Trackball::MapToSphere(int x, int y, double cx, double cy, float out[4]) const {
  // A radius of zero or less falls back to 1 so the division below is defined.
  const double r = radius > 0.0f ? radius : 1.0;
  // Window y grows downward, so it is flipped; radius 100, centre (200,150) and point (250,150)
  // give px 0.5, py 0, pz ≈ 0.866.
  double px = (x - cx) / r, py = (cy - y) / r;
  const double d2 = px * px + py * py;
  double pz = 0.0;
  // A point outside the ball is scaled onto the rim, which leaves z at 0.
  if (d2 > 1.0) {
    const double len = std::sqrt(d2);
    px /= len;
    py /= len;
  } else {
    pz = std::sqrt(1.0 - d2);
  }
  out[0] = static_cast<float>(px);
  out[1] = static_cast<float>(py);
  out[2] = static_cast<float>(pz);
  out[3] = 0.0f;
}

void Trackball::DragRotation() {
  // With unit start and end vectors, this quaternion turns by twice the angle between them.
  drag[0] = start[1] * end[2] - start[2] * end[1];
  drag[1] = start[2] * end[0] - start[0] * end[2];
  drag[2] = start[0] * end[1] - start[1] * end[0];
  drag[3] = start[0] * end[0] + start[1] * end[1] + start[2] * end[2];
}

void Trackball::ToBallPoints() {
  const float s = std::sqrt(drag[0] * drag[0] + drag[1] * drag[1]);
  // When the axis has no x-y part (no drag, or an axis along z), the arc start falls back to (0,
  // 1).
  if (s == 0.0f) {
    arcFrom[0] = 0;
    arcFrom[1] = 1;
  } else {
    arcFrom[0] = -drag[1] / s;
    arcFrom[1] = drag[0] / s;
  }
  arcFrom[2] = 0;
  arcTo[0] = drag[3] * arcFrom[0] - drag[2] * arcFrom[1];
  arcTo[1] = drag[3] * arcFrom[1] + drag[2] * arcFrom[0];
  arcTo[2] = drag[0] * arcFrom[1] - drag[1] * arcFrom[0];
  if (drag[3] < 0.0f)
    for (float& v : arcFrom) v = -v;
}

void Trackball::DragTo(int x, int y, double cx, double cy) {
  MapToSphere(x, y, cx, cy, end);
  DragRotation();
  float q[4];
  // The drag is applied after the saved orientation, so each drag builds on the committed one.
  QuatMultiply(drag, saved, q);
  for (int i = 0; i < 4; ++i) current[i] = q[i];
  ToBallPoints();
  // Negating the vector part inverts the rotation, and the transposed write inverts it again, so
  // OpenGL applies current itself.
  currentMatrix.SetRotation(-current[0], -current[1], -current[2], current[3]);
}

void Trackball::Commit() {
  for (int i = 0; i < 4; ++i) saved[i] = current[i];
  savedMatrix = currentMatrix;
}

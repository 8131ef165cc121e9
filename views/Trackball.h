#pragma once
// The arcball kept beside the 3D view's Euler camera: a drag on a virtual ball turns an
// orientation quaternion, and the current rotation is kept as an OpenGL matrix.

// 4 x 4 floats as OpenGL reads them (column by column).
class Matrix4f {
 public:
  float m[16] = {};
  void SetIdentity();
  void SetZero();
  // The rotation of the quaternion (x, y, z, w) written row by row into the upper 3 x 3 block
  // of an identity (so OpenGL, reading by columns, applies the inverse rotation). A zero
  // quaternion gives the identity.
  void SetRotation(float x, float y, float z, float w);
  void SetRotationQuat(const float q[4]) { SetRotation(q[0], q[1], q[2], q[3]); }
};

// Hamilton product a b into out (out may alias neither input's use: it is written last).
void QuatMultiply(const float a[4], const float b[4], float out[4]);

class Trackball {
 public:
  Trackball();

  // The point of the ball under window point (x, y) for a ball centred at (cx, cy); outside the
  // ball the point on its rim. w = 0.
  void MapToSphere(int x, int y, double cx, double cy, float out[4]) const;
  // drag = (start x end, start . end).
  void DragRotation();
  // The two end points of the drag arc from the drag quaternion.
  void ToBallPoints();
  // One drag step to (x, y): end point, drag quaternion, current orientation, arc and matrix.
  void DragTo(int x, int y, double cx, double cy);
  // Ends a drag: the saved orientation and matrix take the current ones.
  void Commit();

  float radius = 1.0f;
  float current[4] = {0, 0, 0, 1};
  float saved[4] = {0, 0, 0, 1};
  float drag[4] = {0, 0, 0, 1};
  float start[4] = {0, 0, 0, 0};
  float end[4] = {0, 0, 0, 0};
  float arcFrom[3] = {0, 0, 0};
  float arcTo[3] = {0, 0, 0};
  Matrix4f currentMatrix;
  Matrix4f savedMatrix;
};

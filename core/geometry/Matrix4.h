#pragma once
// A 4 x 4 matrix of doubles, row-major (element (r, c) is m[4r + c]); points are column
// vectors multiplied from the right, so the translation is the fourth column (3, 7, 11).
// A new matrix is all zeros, not the identity: an unposed face relies on that.

#include "core/geometry/Matrix3.h"
#include "core/geometry/Point3.h"

class Matrix4 {
 public:
  double m[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  Matrix4() = default;

  void CopyFrom(const Matrix4& other);
  void SetIdentity();
  void Set(double m0, double m1, double m2, double m3, double m4, double m5, double m6, double m7,
           double m8, double m9, double m10, double m11, double m12, double m13, double m14,
           double m15);

  // Affine transform of a point (the bottom row is ignored, no division by w); src may be dst.
  void TransformPoint(const Point3& src, Point3& dst) const;
  // Full product M v of a 4-vector; src may be dst.
  void Transform(const double src[4], double dst[4]) const;

  double Determinant() const;
  // Inverts in place; a matrix whose determinant is exactly 0 is left unchanged.
  void Invert();
  void Scale(double factor);
  // this = a b; a and b may be this.
  void Multiply(const Matrix4& a, const Matrix4& b);

  void GetLinearPart(Matrix3& out) const;
  // Copies the upper-left 3 x 3 block of `other`; the other seven values stay.
  void SetLinearPart(const Matrix4& other);
  void ScaleLinearPart(double factor);
  // The uniform scale of the linear part, sqrt(sum of squares / 3). When given, out3 receives
  // the linear part with unit columns, and out4 (which may be this) likewise in its linear block.
  double LinearScale(Matrix3* out3 = nullptr, Matrix4* out4 = nullptr) const;

  // Linear part = rotation by `angle` radians about the axis (right-handed); the axis must not
  // be the zero vector. Translation and bottom row stay.
  void SetAxisRotation(double ax, double ay, double az, double angle);
  // Linear part = s R, where s is the LinearScale before the call.
  void SetRotationKeepScale(double ax, double ay, double az, double angle);
};

// dest = G src, with G an OpenGL matrix (column-major sixteen doubles); returns dest.
double* MultiplyGLMatrix(double dest[4], const double gl[16], const double src[4]);

/*
 * Row-major 4 x 4 matrix operations on Matrix4::m. Determinant and Invert share one pass that
 * computes the twelve 2 x 2 minors of the top and bottom row pairs. The linear-part helpers and
 * the rotation setters touch only the nine indices in kLinear, so translation and bottom row stay
 * as they are. Methods whose arguments may alias the result read into a local copy before writing.
 */
#include "core/geometry/Matrix4.h"

#include <cmath>

void Matrix4::CopyFrom(const Matrix4& other) {
  for (int i = 0; i < 16; ++i) m[i] = other.m[i];
}

void Matrix4::SetIdentity() {
  // i % 5 == 0 picks 0, 5, 10 and 15, the diagonal of a row-major 4 x 4.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void Matrix4::Set(double m0, double m1, double m2, double m3, double m4, double m5, double m6,
                  double m7, double m8, double m9, double m10, double m11, double m12, double m13,
                  double m14, double m15) {
  const double v[16] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15};
  for (int i = 0; i < 16; ++i) m[i] = v[i];
}

void Matrix4::TransformPoint(const Point3& src, Point3& dst) const {
  const double x = src.x, y = src.y, z = src.z;
  dst.x = m[0] * x + m[1] * y + m[2] * z + m[3];
  dst.y = m[4] * x + m[5] * y + m[6] * z + m[7];
  dst.z = m[8] * x + m[9] * y + m[10] * z + m[11];
}

void Matrix4::Transform(const double src[4], double dst[4]) const {
  const double v[4] = {src[0], src[1], src[2], src[3]};
  for (int i = 0; i < 4; ++i)
    dst[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2] + m[4 * i + 3] * v[3];
}

namespace {

// The six 2 x 2 minors of rows 0-1 and of rows 2-3 (column pairs 01, 02, 03, 12, 13, 23).
struct Minors {
  double s[6];
  double c[6];
};

Minors ComputeMinors(const double* a) {
  Minors r;
  r.s[0] = a[0] * a[5] - a[4] * a[1];
  r.s[1] = a[0] * a[6] - a[4] * a[2];
  r.s[2] = a[0] * a[7] - a[4] * a[3];
  r.s[3] = a[1] * a[6] - a[5] * a[2];
  r.s[4] = a[1] * a[7] - a[5] * a[3];
  r.s[5] = a[2] * a[7] - a[6] * a[3];
  r.c[0] = a[8] * a[13] - a[12] * a[9];
  r.c[1] = a[8] * a[14] - a[12] * a[10];
  r.c[2] = a[8] * a[15] - a[12] * a[11];
  r.c[3] = a[9] * a[14] - a[13] * a[10];
  r.c[4] = a[9] * a[15] - a[13] * a[11];
  r.c[5] = a[10] * a[15] - a[14] * a[11];
  return r;
}

double DeterminantFromMinors(const Minors& n) {
  // Laplace expansion along rows 0-1: each top minor pairs with the bottom minor of the
  // complementary columns (01 with 23, 02 with 13, and so on), with alternating signs. For the
  // identity only s[0] and c[5] are 1, giving 1.
  return n.s[0] * n.c[5] - n.s[1] * n.c[4] + n.s[2] * n.c[3] + n.s[3] * n.c[2] - n.s[4] * n.c[1] +
         n.s[5] * n.c[0];
}

}  // namespace

double Matrix4::Determinant() const { return DeterminantFromMinors(ComputeMinors(m)); }

void Matrix4::Invert() {
  const Minors n = ComputeMinors(m);
  const double det = DeterminantFromMinors(n);
  // Only an exactly zero determinant is skipped; a nearly singular matrix is still inverted.
  if (det == 0.0) return;
  const double* a = m;
  const double* s = n.s;
  const double* c = n.c;
  // The adjugate goes into a separate array because every entry reads the original m, which is
  // overwritten only afterwards.
  double adj[16];
  adj[0] = a[5] * c[5] - a[6] * c[4] + a[7] * c[3];
  adj[1] = -a[1] * c[5] + a[2] * c[4] - a[3] * c[3];
  adj[2] = a[13] * s[5] - a[14] * s[4] + a[15] * s[3];
  adj[3] = -a[9] * s[5] + a[10] * s[4] - a[11] * s[3];
  adj[4] = -a[4] * c[5] + a[6] * c[2] - a[7] * c[1];
  adj[5] = a[0] * c[5] - a[2] * c[2] + a[3] * c[1];
  adj[6] = -a[12] * s[5] + a[14] * s[2] - a[15] * s[1];
  adj[7] = a[8] * s[5] - a[10] * s[2] + a[11] * s[1];
  adj[8] = a[4] * c[4] - a[5] * c[2] + a[7] * c[0];
  adj[9] = -a[0] * c[4] + a[1] * c[2] - a[3] * c[0];
  adj[10] = a[12] * s[4] - a[13] * s[2] + a[15] * s[0];
  adj[11] = -a[8] * s[4] + a[9] * s[2] - a[11] * s[0];
  adj[12] = -a[4] * c[3] + a[5] * c[1] - a[6] * c[0];
  adj[13] = a[0] * c[3] - a[1] * c[1] + a[2] * c[0];
  adj[14] = -a[12] * s[3] + a[13] * s[1] - a[14] * s[0];
  adj[15] = a[8] * s[3] - a[9] * s[1] + a[10] * s[0];
  const double inv = 1.0 / det;
  for (int i = 0; i < 16; ++i) m[i] = adj[i] * inv;
}

void Matrix4::Scale(double factor) {
  for (double& v : m) v *= factor;
}

void Matrix4::Multiply(const Matrix4& a, const Matrix4& b) {
  double r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[4 * i + j] = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] +
                     a.m[4 * i + 2] * b.m[8 + j] + a.m[4 * i + 3] * b.m[12 + j];
  // r holds the whole product before m is written, which is what lets a or b be this.
  for (int i = 0; i < 16; ++i) m[i] = r[i];
}

namespace {
// Positions of the upper-left 3 x 3 block within the row-major 4 x 4 array, in Matrix3 order.
constexpr int kLinear[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
}

void Matrix4::GetLinearPart(Matrix3& out) const {
  for (int i = 0; i < 9; ++i) out.m[i] = m[kLinear[i]];
}

void Matrix4::SetLinearPart(const Matrix4& other) {
  for (int i : kLinear) m[i] = other.m[i];
}

void Matrix4::ScaleLinearPart(double factor) {
  for (int i : kLinear) m[i] *= factor;
}

double Matrix4::LinearScale(Matrix3* out3, Matrix4* out4) const {
  double sum = 0.0;
  for (int i : kLinear) sum += m[i] * m[i];
  // For s times a rotation every column has length s, so the sum is 3 s^2 and the result is s;
  // diag(2, 2, 2) gives a sum of 12 and a scale of 2.
  const double scale = std::sqrt(sum / 3.0);
  // Column lengths are taken before out3 or out4 is written, so when out4 is this, the
  // normalisation still divides by the original lengths.
  const double col[3] = {std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]),
                         std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]),
                         std::sqrt(m[2] * m[2] + m[6] * m[6] + m[10] * m[10])};
  if (out3) {
    GetLinearPart(*out3);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) out3->m[3 * r + c] /= col[c];
  }
  if (out4) {
    // When out4 is this, its linear block is already the source, so the copy is skipped.
    if (out4 != this) out4->SetLinearPart(*this);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) out4->m[4 * r + c] /= col[c];
  }
  return scale;
}

void Matrix4::SetAxisRotation(double ax, double ay, double az, double angle) {
  const double len = std::sqrt(ax * ax + ay * ay + az * az);
  // Rodrigues' rotation formula, with the axis normalised to (a, b, c).
  const double a = ax / len, b = ay / len, c = az / len;
  const double co = std::cos(angle), si = std::sin(angle), k = 1.0 - co;
  m[0] = a * a * k + co;
  m[1] = a * b * k - c * si;
  m[2] = a * c * k + b * si;
  m[4] = a * b * k + c * si;
  m[5] = b * b * k + co;
  m[6] = b * c * k - a * si;
  m[8] = a * c * k - b * si;
  m[9] = b * c * k + a * si;
  m[10] = c * c * k + co;
}

void Matrix4::SetRotationKeepScale(double ax, double ay, double az, double angle) {
  // The scale must be read before SetAxisRotation replaces the linear part with a pure rotation.
  const double s = LinearScale();
  SetAxisRotation(ax, ay, az, angle);
  ScaleLinearPart(s);
}

double* MultiplyGLMatrix(double dest[4], const double gl[16], const double src[4]) {
  const double v[4] = {src[0], src[1], src[2], src[3]};
  for (int i = 0; i < 4; ++i)
    dest[i] = gl[i] * v[0] + gl[i + 4] * v[1] + gl[i + 8] * v[2] + gl[i + 12] * v[3];
  return dest;
}

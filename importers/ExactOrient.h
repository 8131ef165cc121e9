#pragma once
// The turn of three points decided exactly for finite doubles whose products neither overflow
// nor underflow (every coordinate the loaders store), and the order in which a sweep meets
// points. Shared by the outline tests and the outline triangulation, which must agree with each
// other on every touching and every straight angle.

#include <array>
#include <cmath>

namespace exact {

using Point = std::array<double, 2>;

// a + b = s + e exactly.
inline void TwoSum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bv = s - a;
  const double av = s - bv;
  e = (a - av) + (b - bv);
}

// a x b = p + e exactly.
inline void TwoProduct(double a, double b, double& p, double& e) {
  p = a * b;
  e = std::fma(a, b, -p);
}

// The sign of the exact sum of the terms: the terms are grown into a non-overlapping expansion
// whose largest non-zero component carries the sign.
inline int SignOfExactSum(const double* terms, int count) {
  double h[16];
  int m = 0;
  for (int k = 0; k < count; ++k) {
    double q = terms[k];
    for (int i = 0; i < m; ++i) TwoSum(q, h[i], q, h[i]);
    h[m++] = q;
  }
  for (int i = m - 1; i >= 0; --i) {
    if (h[i] > 0) return 1;
    if (h[i] < 0) return -1;
  }
  return 0;
}

// Sign of the turn a -> b -> c: 1 counter-clockwise, -1 clockwise, 0 on one line.
inline int Orient(const Point& a, const Point& b, const Point& c) {
  const double left = (b[0] - a[0]) * (c[1] - a[1]);
  const double right = (b[1] - a[1]) * (c[0] - a[0]);
  const double det = left - right;
  // Rounding keeps the sign of each difference and each product (a difference rounds to zero only
  // when it is zero, and no product underflows), so when the products cannot cancel (one is zero, or their signs differ) the
  // sign of their difference is exact. Degenerate outlines, which meet a point on a line or a
  // point again at every step, are decided here.
  if (left == 0 || right == 0 || (left > 0) != (right > 0)) return (det > 0) - (det < 0);
  if (c == b) return 0;
  // The rounding of the two products and their difference stays below this bound.
  const double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  // Exactly: each difference as a sum of two doubles, each product of those as four exact
  // products of two doubles each.
  double d[4][2];
  TwoSum(b[0], -a[0], d[0][0], d[0][1]);
  TwoSum(c[1], -a[1], d[1][0], d[1][1]);
  TwoSum(b[1], -a[1], d[2][0], d[2][1]);
  TwoSum(c[0], -a[0], d[3][0], d[3][1]);
  double terms[16];
  int n = 0;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      TwoProduct(d[0][i], d[1][j], terms[n], terms[n + 1]);
      n += 2;
      TwoProduct(-d[2][i], d[3][j], terms[n], terms[n + 1]);
      n += 2;
    }
  }
  return SignOfExactSum(terms, n);
}

// The order of a sweep from left to right: smaller x first, then smaller y.
inline bool SweepBefore(const Point& a, const Point& b) {
  return a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]);
}

}  // namespace exact

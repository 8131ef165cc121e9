#pragma once
// Nine doubles in row-major order: the linear part of a Matrix4 and a model's orientation.

struct Matrix3 {
  double m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

  void SetIdentity() {
    for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0 : 0.0;
  }
  double operator()(int row, int col) const { return m[3 * row + col]; }
};

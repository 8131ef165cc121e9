#include "core/pattern/LevelIndex.h"

#include "core/pattern/ShapeGrid.h"

bool LevelIndex::CellsOf(const Item& item, bool byShape, Cells& out) const {
  const Box& b = item.box;
  if (!b.finite) return false;
  const double w = b.x1 - b.x0, h = b.y1 - b.y0;
  if (!byShape || item.triangles == 0) {
    const int l = Fit(std::max(w, h), base_, std::max({0, finestX_, finestY_}));
    out.i = out.j = l;
    out.r0 = Row(b.y0, l);
    const std::uint32_t r1 = Row(b.y1, l), c0 = Column(b.x0, l), c1 = Column(b.x1, l);
    out.c0.assign(r1 - out.r0 + 1, c0);
    out.c1.assign(r1 - out.r0 + 1, c1);
    return double(c1 - c0 + 1) * double(r1 - out.r0 + 1) <= kMaxBoxCells;
  }
  // Grid numbers in steps of two: fewer grids for a point to look in.
  auto even = [](int l) { return l + (l & 1); };
  int i = even(Fit(w, base_, finestX_)), j = even(Fit(h, base_, finestY_));
  // The finest grid where the triangles meet at most about kShapeCells cells (a shape meets
  // about its area plus its outline plus a few cells), taken when they fill well under half
  // of their box's cells there.
  double area = 0;
  for (int k = 0; k < item.triangles; ++k) {
    const Point2(&t)[3] = item.t[k];
    area += std::fabs((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y)) / 2;
  }
  auto shapeCells = [&](int steps) {
    const double cw = CellW(i - 2 * steps), ch = CellH(j - 2 * steps);
    double outline = 0;
    for (int k = 0; k < item.triangles; ++k)
      for (int n = 0; n < 3; ++n) {
        const Point2& a = item.t[k][n];
        const Point2& z = item.t[k][(n + 1) % 3];
        outline += std::hypot((z.x - a.x) / cw, (z.y - a.y) / ch);
      }
    return area / (cw * ch) + outline + 4;
  };
  int finer = 0;
  // A triangle that fills an eighth of its box or more gains nothing.
  const bool thin = area < w * h / 8;
  while (thin && i - 2 * finer - 2 >= finestX_ && j - 2 * finer - 2 >= finestY_ && shapeCells(finer + 1) <= kShapeCells &&
         std::floor(h / CellH(j - 2 * finer - 2)) + 2 <= kMaxShapeRows)
    ++finer;
  if (finer > 0) {
    const double boxCells =
        (std::floor(w / CellW(i - 2 * finer)) + 2) * (std::floor(h / CellH(j - 2 * finer)) + 2);
    if (2 * shapeCells(finer) <= boxCells) {
      i -= 2 * finer;
      j -= 2 * finer;
    }
  }
  const std::uint32_t c0 = Column(b.x0, i), c1 = Column(b.x1, i);
  const std::uint32_t r0 = Row(b.y0, j), r1 = Row(b.y1, j);
  if (double(r1 - r0 + 1) > kMaxShapeRows) return false;
  out.i = i;
  out.j = j;
  out.r0 = r0;
  out.c0.assign(r1 - r0 + 1, c1 + 1);
  out.c1.assign(r1 - r0 + 1, c0);
  const double cw = CellW(i), ch = CellH(j);
  const double scale = std::max({std::fabs(b.x0), std::fabs(b.x1), std::fabs(b.y0), std::fabs(b.y1),
                                 std::fabs(ox_), std::fabs(oy_)});
  const double marginX = 1e-7 * cw + 1e-12 * scale, marginY = 1e-7 * ch + 1e-12 * scale;
  for (std::uint32_t r = r0; r <= r1; ++r) {
    // The row's band, beyond the held rows without end.
    const double lo = r == 0 ? -HUGE_VAL : oy_ + r * ch - marginY;
    const double hi = r == kMaxCell ? HUGE_VAL : oy_ + (r + 1.0) * ch + marginY;
    std::uint32_t& from = out.c0[r - r0];
    std::uint32_t& to = out.c1[r - r0];
    for (int k = 0; k < item.triangles; ++k) {
      double x0, x1;
      if (!TriangleSpanInBand(item.t[k], lo, hi, x0, x1)) continue;
      from = std::min(from, std::max(c0, Column(x0 - marginX, i)));
      to = std::max(to, std::min(c1, Column(x1 + marginX, i)));
    }
  }
  return true;
}

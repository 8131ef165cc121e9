#include "core/mesh/PMflap.h"

#include <cmath>

#include "core/PMdoc.h"
#include "core/mesh/PMhalfedge.h"

namespace {
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
constexpr double kAngleEps = 1e-6;

// Distance along the base from a base end to where a side at `angle` reaches height w. A side
// lying along the base (tangent 0) has no such point; it is treated as square.
double SideOffset(double w, double angle) {
  const double t = std::tan(angle);
  if (t == 0.0) return 0.0;
  const double offset = w / t;
  return std::isfinite(offset) ? offset : 0.0;
}
}  // namespace

double DefaultFlapWidthOf(const PMdoc* doc) {
  return doc ? doc->defaultFlapWidth : kDocumentDefaultFlapWidthMM;
}

void PMflap::SetDefaults(double defaultWidth) {
  kind = 0;
  width = defaultWidth;
  angleA = kDefaultFlapAngle;
  angleB = kDefaultFlapAngle;
  present = false;
  outer1 = Point2();
  outer2 = Point2();
  color[0] = color[1] = color[2] = 0.f;
  shapeMark = false;
  squareStart = false;
  squareEnd = false;
}

void PMflap::ComputeOutline() {
  if (!squareStart && !squareEnd) {
    ComputeOutlinePoints();
    return;
  }
  const Point2 S = owner->pos2d;
  const Point2 E = owner->next->pos2d;
  const double L = std::hypot(E.x - S.x, E.y - S.y);
  if (!(L > 0.0)) {
    outer1 = outer2 = S;
    return;
  }
  const double ux = (E.x - S.x) / L, uy = (E.y - S.y) / L;
  const double nx = -uy, ny = ux;
  const double w = width;
  const Point2 startTop(S.x + w * nx, S.y + w * ny);
  const Point2 endTop(E.x + w * nx, E.y + w * ny);
  if (squareStart && squareEnd) {
    outer1 = endTop;
    outer2 = startTop;
  } else if (squareStart) {
    outer2 = startTop;
    if (angleA > kHalfPi + kAngleEps || std::tan(angleA) * L > w) {
      const double d = SideOffset(w, angleA);
      outer1 = Point2(endTop.x - d * ux, endTop.y - d * uy);
    } else {
      outer1 = startTop;
    }
  } else {
    outer1 = endTop;
    if (angleB > kHalfPi + kAngleEps || std::tan(angleB) * L > w) {
      const double d = SideOffset(w, angleB);
      outer2 = Point2(startTop.x + d * ux, startTop.y + d * uy);
    } else {
      outer2 = endTop;
    }
  }
}

void PMflap::ComputeOutlinePoints() {
  const Point2 S = owner->pos2d;
  const Point2 E = owner->next->pos2d;
  const double L = std::hypot(E.x - S.x, E.y - S.y);
  if (!(L > 0.0)) {
    outer1 = outer2 = S;
    return;
  }
  const double ux = (E.x - S.x) / L, uy = (E.y - S.y) / L;
  const double nx = -uy, ny = ux;
  const double w = width;
  const double tEnd = std::tan(angleA), tStart = std::tan(angleB);
  if (kPi - angleA - angleB >= kAngleEps) {
    // Height at which the two sides meet; sides along the base meet at once.
    const double sum = tEnd + tStart;
    const double meet = sum != 0.0 ? L * tEnd * tStart / sum : 0.0;
    if (w > meet) {
      const Point2 apex((S.x + E.x) / 2 + w * nx, (S.y + E.y) / 2 + w * ny);
      outer1 = outer2 = apex;
      return;
    }
  }
  const double dEnd = SideOffset(w, angleA), dStart = SideOffset(w, angleB);
  outer1 = Point2(E.x - dEnd * ux + w * nx, E.y - dEnd * uy + w * ny);
  outer2 = Point2(S.x + dStart * ux + w * nx, S.y + dStart * uy + w * ny);
}

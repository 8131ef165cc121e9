#include "core/mesh/PMflap.h"

#include <cmath>
#include <limits>

#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"

namespace {
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
constexpr double kAngleEps = 1e-6;

// The tangent of a side angle. Nearly every flap has the same angles, and a pattern recomputes
// its flaps' outlines by the hundred thousand, so the last angle's tangent is kept.
double TanOf(double angle) {
  thread_local double lastAngle = std::numeric_limits<double>::quiet_NaN();
  thread_local double lastTan = 0.0;
  if (angle == lastAngle) return lastTan;
  lastTan = std::tan(angle);
  lastAngle = angle;
  return lastTan;
}

// Distance along the base from a base end to where a side whose angle has tangent t reaches
// height w. A side lying along the base (tangent 0) has no such point; it is treated as square.
double SideOffset(double w, double t) {
  if (t == 0.0) return 0.0;
  const double offset = w / t;
  return std::isfinite(offset) ? offset : 0.0;
}

// The flap's base from its start corner S to the next corner E: length, unit direction u and
// the unit normal n towards the flap's side. `ok` is false for a zero-length base. On a
// mirrored sheet the faces run the other way round, so the side away from the face is the
// right-hand one.
struct FlapBase {
  Point2 S, E;
  double L = 0, ux = 0, uy = 0, nx = 0, ny = 0;
  bool ok = false;
};

FlapBase BaseOf(const PMhalfedge* owner) {
  FlapBase b;
  b.S = owner->pos2d;
  b.E = owner->next->pos2d;
  b.L = std::hypot(b.E.x - b.S.x, b.E.y - b.S.y);
  if (!(b.L > 0.0)) return b;
  b.ux = (b.E.x - b.S.x) / b.L;
  b.uy = (b.E.y - b.S.y) / b.L;
  b.nx = -b.uy;
  b.ny = b.ux;
  const PMface* face = owner->face;
  if (face && face->part && face->part->sheet && face->part->sheet->flipped) {
    b.nx = -b.nx;
    b.ny = -b.ny;
  }
  b.ok = true;
  return b;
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
  const FlapBase b = BaseOf(owner);
  if (!b.ok) {
    outer1 = outer2 = b.S;
    return;
  }
  const Point2 S = b.S, E = b.E;
  const double L = b.L, ux = b.ux, uy = b.uy, nx = b.nx, ny = b.ny;
  const double w = width;
  const Point2 startTop(S.x + w * nx, S.y + w * ny);
  const Point2 endTop(E.x + w * nx, E.y + w * ny);
  if (squareStart && squareEnd) {
    outer1 = endTop;
    outer2 = startTop;
  } else if (squareStart) {
    outer2 = startTop;
    const double t = TanOf(angleA);
    if (angleA > kHalfPi + kAngleEps || t * L > w) {
      const double d = SideOffset(w, t);
      outer1 = Point2(endTop.x - d * ux, endTop.y - d * uy);
    } else {
      outer1 = startTop;
    }
  } else {
    outer1 = endTop;
    const double t = TanOf(angleB);
    if (angleB > kHalfPi + kAngleEps || t * L > w) {
      const double d = SideOffset(w, t);
      outer2 = Point2(startTop.x + d * ux, startTop.y + d * uy);
    } else {
      outer2 = endTop;
    }
  }
}

void PMflap::ComputeOutlinePoints() {
  const FlapBase b = BaseOf(owner);
  if (!b.ok) {
    outer1 = outer2 = b.S;
    return;
  }
  const Point2 S = b.S, E = b.E;
  const double L = b.L, ux = b.ux, uy = b.uy, nx = b.nx, ny = b.ny;
  const double w = width;
  const double tEnd = TanOf(angleA), tStart = TanOf(angleB);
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
  const double dEnd = SideOffset(w, tEnd), dStart = SideOffset(w, tStart);
  outer1 = Point2(E.x - dEnd * ux + w * nx, E.y - dEnd * uy + w * ny);
  outer2 = Point2(S.x + dStart * ux + w * nx, S.y + dStart * uy + w * ny);
}

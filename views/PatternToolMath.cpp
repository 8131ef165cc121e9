/*
 * Pure arithmetic behind the pattern view's mouse tools, holding no view state: snapping a
 * rotation to 45-degree arm directions, the smallest turn that lays an edge onto an axis, the
 * measurement message filled from string-table formats, the side a join goes to, and the picture
 * box during a resize. Each function takes plain values and returns its result. MeasurementText is
 * the only one that reads resources.
 */
#include "views/PatternToolMath.h"

#include <cmath>

#include "platform/DialogNumber.h"
#include "platform/StringTable.h"

namespace {

// One snap step of π/4. Both SnapRotationAngle and the Ctrl snap window use it.
constexpr double kQuarterPi = 0.7853981633974483;
// Added to the step count before flooring in SnapRotationAngle. That offset decides where the pick
// moves from one multiple of π/4 to the next.
constexpr double kEighthPi = 0.39269908169872414;

// Used with Dot in atan2(Cross, Dot), this gives the signed angle from a to b in (-π, π].
double Cross(const Point2& a, const Point2& b) { return a.x * b.y - a.y * b.x; }
double Dot(const Point2& a, const Point2& b) { return a.x * b.x + a.y * b.y; }

// Fills "%.2f" and "%d" of a string-table format in order, independently of the locale.
std::wstring FillFormat(const std::wstring& format, const double* values, int count) {
  std::wstring out;
  int next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A placeholder found after every value has been used is copied as literal text. compare on a
    // tail shorter than 4 characters simply fails to match.
    if (format.compare(i, 4, L"%.2f") == 0 && next < count) {
      out += FormatDialogNumber("%.2f", values[next++]);
      // Together with the loop's ++i, this skips all four characters of "%.2f".
      i += 3;
    } else if (format.compare(i, 2, L"%d") == 0 && next < count) {
      // The value is truncated toward zero, so 12.9 prints as 12.
      out += FormatDialogInt(static_cast<int>(values[next++]));
      i += 1;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

double SnapRotationAngle(double q, double g, bool ctrl, bool alt) {
  // With Alt the window is 0, and fabs(...) < 0 is never true, so the free angle q is always
  // returned.
  const double window = alt ? 0.0 : (ctrl ? kRotateSnapWindowCtrl : kRotateSnapWindow);
  // The multiple of π/4 near q - g. For example, q - g = 0.5 gives 0.5/0.785 + 0.393 = 1.03, floor
  // 1, so k = 0.785. Then |0.785 - 0.5| = 0.285 is outside the 5-degree window (0.087) but inside
  // the Ctrl window, so only Ctrl snaps.
  const double k = std::floor((q - g) / kQuarterPi + kEighthPi) * kQuarterPi;
  if (std::fabs(k - (q - g)) < window) return k + g;
  return q;
}

double SnapRotationTotal(const Point2& pivot, const Point2& start, const Point2& cursor, bool ctrl,
                         bool alt) {
  const Point2 s{start.x - pivot.x, start.y - pivot.y};
  const Point2 c{cursor.x - pivot.x, cursor.y - pivot.y};
  const double q = std::atan2(Cross(s, c), Dot(s, c));
  // The start arm's direction, measured with its y component negated.
  const double g = std::atan2(-s.y, s.x);
  return SnapRotationAngle(q, g, ctrl, alt);
}

double AlignToEdgeAngle(double dx, double dy) {
  // The edge's direction and its three quarter-turn companions, each written as the turn that
  // brings the edge onto an axis. For (1, 1) they are -π/4, π/4, 3π/4 and -3π/4.
  const double candidates[4] = {std::atan2(-dy, dx), std::atan2(dx, dy), std::atan2(dy, -dx),
                                std::atan2(-dx, -dy)};
  double best = candidates[0];
  for (int i = 1; i < 4; ++i)
    if (std::fabs(candidates[i]) < std::fabs(best)) best = candidates[i];
  return best;
}

std::wstring MeasurementText(const Point2& p1, const Point2& p2, bool inchMode) {
  const double d = std::hypot(p1.x - p2.x, p1.y - p2.y);
  if (inchMode) {
    // d is in mm. For d = 50.8 the inch value is 2.00 and the whole millimetres are 50.
    const double v[6] = {p1.x, p1.y, p2.x, p2.y, d / 25.4, std::trunc(d)};
    return FillFormat(LoadResString(397), v, 6);
  }
  const double v[5] = {p1.x, p1.y, p2.x, p2.y, d};
  return FillFormat(LoadResString(398), v, 5);
}

bool JoinOntoTwinSide(const Point2& click, const Point2& ownMid, const Point2& twinMid) {
  const double own = std::hypot(click.x - ownMid.x, click.y - ownMid.y);
  const double twin = std::hypot(click.x - twinMid.x, click.y - twinMid.y);
  // Written as a negation, so equal distances, and a NaN distance, both choose the twin.
  return !(twin > own);
}

PictureBox ResizePictureBox(int handle, const PictureBox& grab, const Point2& cursor, bool shift) {
  PictureBox b = grab;
  const double ox = grab.x, oy = grab.y, ow = grab.w, oh = grab.h;
  const double cx = cursor.x, cy = cursor.y;
  switch (handle) {
    // The left handles keep the right edge fixed at ox + ow. Grab x 10, w 100 and a cursor at 30
    // give x 30, w 80.
    case 1: b.x = cx; b.w = ox + ow - cx; b.h = cy - oy; break;
    case 2: b.x = cx; b.w = ox + ow - cx; break;
    case 3: b.x = cx; b.y = cy; b.w = ox + ow - cx; b.h = oy + oh - cy; break;
    case 4: b.h = cy - oy; break;
    case 5: b.y = cy; b.h = oy + oh - cy; break;
    case 6: b.w = cx - ox; b.h = cy - oy; break;
    case 7: b.w = cx - ox; break;
    case 8: b.y = cy; b.h = oy + oh - cy; b.w = cx - ox; break;
    default: return b;
  }
  // These are the four corner handles. Edge handles keep proportions only with Shift.
  const bool corner = handle == 1 || handle == 3 || handle == 6 || handle == 8;
  // A grab box without width has no proportions to keep.
  if ((corner || shift) && ow != 0.0 && b.w != 0.0) {
    const double t = oh / ow;
    // When the new box is flatter than the grab box, the height grows to match. Grab 100 × 50 (t =
    // 0.5) dragged by handle 6 to w 120, h 40 gives h 60.
    if (t > b.h / b.w) {
      const double newH = b.w * t;
      // Handles 3 and 8 move b.y. Shifting it by the height change keeps b.y + b.h at oy + oh, so
      // the opposite edge stays put.
      if (handle == 3 || handle == 8) b.y -= newH - b.h;
      b.h = newH;
    } else if (t != 0.0) {
      const double newW = b.h / t;
      // Handles 1 and 3 move b.x. Shifting it keeps b.x + b.w at ox + ow.
      if (handle == 1 || handle == 3) b.x -= newW - b.w;
      b.w = newW;
    }
  }
  return b;
}

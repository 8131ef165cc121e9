#pragma once
// The arithmetic of the pattern view's mouse tools, kept apart from the view so it can be
// checked on its own: rotation snapping, the turn that lays an edge onto an axis, the
// measurement message, the side a join goes to and the picture resize box.

#include <string>

#include "core/geometry/Geometry2D.h"

// Snap windows of the rotation tool (radians): 5 degrees, 45 with Ctrl, none with Alt.
constexpr double kRotateSnapWindow = 0.08726646259971647;
constexpr double kRotateSnapWindowCtrl = 0.7853981633974483;

// The total turn the rotation arm should have once the cursor is at `cursor`, for an arm that
// started at `start` about `pivot`: the plain angle from start to cursor, or the nearest
// 45-degree direction of the arm when it lies within the snap window of one. Directions are
// counted from the start arm's own direction, so the arm snaps onto screen axes and diagonals.
double SnapRotationTotal(const Point2& pivot, const Point2& start, const Point2& cursor, bool ctrl,
                         bool alt);
// The same on the angles themselves: q the free total, g the start arm's direction.
double SnapRotationAngle(double q, double g, bool ctrl, bool alt);

// The turn (radians) of smallest magnitude that lays an edge of direction (dx, dy) onto an axis
// of the pattern.
double AlignToEdgeAngle(double dx, double dy);

// The measurement tool's message for two points in mm: coordinates and distance, the distance in
// inches (with whole millimetres) in inch mode.
std::wstring MeasurementText(const Point2& p1, const Point2& p2, bool inchMode);

// Which side of a cut a click joins onto: true for the twin side, whose midpoint is at least as
// near the click as the clicked side's midpoint (a tie goes to the twin).
bool JoinOntoTwinSide(const Point2& click, const Point2& ownMid, const Point2& twinMid);

// A picture's box while a resize handle is dragged: handle 1..8 (1 bottom-left, 2 left, 3
// top-left, 4 bottom, 5 top, 6 bottom-right, 7 right, 8 top-right), `grab` the box when the
// handle was taken, cursor in mm. Corner handles, and every handle with Shift, keep the grab
// box's proportions.
struct PictureBox {
  double x = 0, y = 0, w = 0, h = 0;
};
PictureBox ResizePictureBox(int handle, const PictureBox& grab, const Point2& cursor, bool shift);

#pragma once
// The part rotation tool's state and steps: a corner pick fixes the pivot and the element to
// turn (the root of the corner's part), a drag turns it with snapping, the release puts its box
// centre back and records one undo entry. Aligning an edge onto an axis is one such rotation.

#include "core/geometry/Geometry2D.h"

class PMdoc;
class TKedge;
class TKelement;
class TKpart;

struct RotationState {
  TKelement* rotating = nullptr;  // root element being turned
  Point2 pivot;                   // mm
  Point2 reference;               // arm end that follows the cursor
  Point2 start;                   // arm end at the press
  Point2 drawn;                   // arm end drawn by the rotation line
  bool lineShown = false;
  double stepAngle = 0.0;
  double totalAngle = 0.0;
  Point2 boxCentre;               // centre of the turned element's box before the turn
  TKpart* cornerPart = nullptr;
  bool swallowRelease = false;
  unsigned layoutRestores = 0;    // the document's count at the corner pick

  // Forgets the rotation. Whatever may free the pattern's elements (undo, redo, a new
  // document, deleting) calls this, so no turn continues on a freed element.
  void Clear();
  bool Active() const { return rotating != nullptr; }
};

// The corner of `edge` (its first corner plus the part's position), in mm.
Point2 EdgeCornerOnSheet(const TKedge* edge);

// A corner was picked (release without a rotation): the pivot and the element to turn.
bool BeginRotationAtCorner(RotationState& s, TKedge* cornerEdge);
// The press that starts a drag: the arm's reference point.
void PressRotation(RotationState& s, const Point2& reference);
// The cursor moved with the button held: turns the element by the step towards the snapped
// total. Returns the step applied.
double DragRotation(RotationState& s, PMdoc& doc, const Point2& cursor, bool ctrl, bool alt,
                    bool checkOverlaps);
// The release that ends a rotation: the element's box centre goes back where it was, the sheet
// is bounded, one layout undo entry. False without a rotation.
bool EndRotation(RotationState& s, PMdoc& doc);
// Double click on an edge: its part turns so the edge lies on the nearest axis (one undo
// entry); the next release is swallowed.
bool AlignPartToEdge(RotationState& s, PMdoc& doc, TKedge* edge, bool checkOverlaps);

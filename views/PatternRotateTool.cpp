/*
 * Rotates a part's root element about a corner of one of its edges, for the pattern view's rotate
 * tool. A drag runs BeginRotationAtCorner, PressRotation, DragRotation for each move, then
 * EndRotation, all sharing one RotationState. Each move applies only the difference between the
 * snapped total angle and the angle applied so far. Ending moves the element back so its box
 * centre is where it was at the start, then records a layout undo. AlignPartToEdge runs the same
 * steps in one call.
 */
#include "views/PatternRotateTool.h"

#include <cmath>

#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "views/PatternToolMath.h"

namespace {

void RotateAbout(Point2& p, const Point2& c, double angle) { RotatePoint(p.x, p.y, c.x, c.y, angle); }

Point2 BoxCentre(const TKelement* e) { return {e->x + e->width / 2, e->y + e->height / 2}; }

// Yields null when the edge, its first half-edge or that half-edge's face is missing, so callers
// can bail out before using the part.
TKpart* PartOf(const TKedge* edge) {
  if (!edge || !edge->halfedgeA || !edge->halfedgeA->face) return nullptr;
  return edge->halfedgeA->face->part;
}

void ApplyStep(RotationState& s, PMdoc& doc, bool checkOverlaps) {
  if (!s.rotating) return;
  s.rotating->Rotate(s.pivot.x, s.pivot.y, s.stepAngle);
  if (checkOverlaps && doc.sheet) doc.sheet->MarkOverlaps(&doc);
}

// Bounds are refreshed first so the centre is read from the rotated box; the shift then undoes any
// drift of the box centre caused by turning about the corner.
void Recentre(RotationState& s, PMdoc& doc) {
  s.rotating->UpdateBounds();
  const Point2 now = BoxCentre(s.rotating);
  s.rotating->Move(s.boxCentre.x - now.x, s.boxCentre.y - now.y);
  if (doc.sheet) doc.sheet->UpdateBounds(true);
  doc.PushLayoutUndo(0);
}

}  // namespace

void RotationState::Clear() {
  rotating = nullptr;
  cornerPart = nullptr;
  lineShown = false;
  stepAngle = totalAngle = 0.0;
  swallowRelease = false;
}

Point2 EdgeCornerOnSheet(const TKedge* edge) {
  const TKpart* part = PartOf(edge);
  const Point2& p = edge->halfedgeA->pos2d;
  return part ? Point2{p.x + part->x, p.y + part->y} : p;
}

// The pivot is the edge's first corner in sheet coordinates (part-local position plus the part's
// offset).
bool BeginRotationAtCorner(RotationState& s, TKedge* cornerEdge) {
  TKpart* part = PartOf(cornerEdge);
  if (!part) return false;
  s.pivot = EdgeCornerOnSheet(cornerEdge);
  s.rotating = GetRootElement(part);
  s.boxCentre = BoxCentre(s.rotating);
  s.cornerPart = part;
  return true;
}

void PressRotation(RotationState& s, const Point2& reference) {
  s.stepAngle = s.totalAngle = 0.0;
  s.reference = s.start = s.drawn = reference;
  s.lineShown = true;
}

double DragRotation(RotationState& s, PMdoc& doc, const Point2& cursor, bool ctrl, bool alt,
                    bool checkOverlaps) {
  if (!s.rotating) return 0.0;
  const Point2 r{s.reference.x - s.pivot.x, s.reference.y - s.pivot.y};
  const Point2 c{cursor.x - s.pivot.x, cursor.y - s.pivot.y};
  // The signed angle from the reference vector to the cursor vector, from the cross product over
  // the dot product. For example, r=(1,0) and c=(0,1) give +90°.
  const double a = std::atan2(r.x * c.y - r.y * c.x, r.x * c.x + r.y * c.y);
  RotateAbout(s.reference, s.pivot, a);
  const double wanted = SnapRotationTotal(s.pivot, s.start, cursor, ctrl, alt);
  // If 30° is already applied and snapping wants 45°, the step is 15°, so snapping never
  // accumulates rounding.
  s.stepAngle = wanted - s.totalAngle;
  ApplyStep(s, doc, checkOverlaps);
  RotateAbout(s.drawn, s.pivot, s.stepAngle);
  s.totalAngle += s.stepAngle;
  return s.stepAngle;
}

bool EndRotation(RotationState& s, PMdoc& doc) {
  if (!s.rotating) return false;
  Recentre(s, doc);
  s.rotating = nullptr;
  s.cornerPart = nullptr;
  s.lineShown = false;
  return true;
}

bool AlignPartToEdge(RotationState& s, PMdoc& doc, TKedge* edge, bool checkOverlaps) {
  TKpart* part = PartOf(edge);
  if (!part || !edge->halfedgeA->next) return false;
  const Point2& a = edge->halfedgeA->pos2d;
  const Point2& b = edge->halfedgeA->next->pos2d;
  s.rotating = GetRootElement(part);
  s.pivot = EdgeCornerOnSheet(edge);
  s.boxCentre = BoxCentre(s.rotating);
  s.stepAngle = AlignToEdgeAngle(b.x - a.x, b.y - a.y);
  ApplyStep(s, doc, checkOverlaps);
  Recentre(s, doc);
  s.rotating = nullptr;
  s.cornerPart = nullptr;
  s.lineShown = false;
  // Marked so the tool can ignore the mouse release that follows this click.
  s.swallowRelease = true;
  return true;
}

#pragma once
// Glue flaps: side-angle limits, walks along a part's outline, the automatic merging of the
// flaps of consecutive collinear outline edges and the default choice of the carrying side.

class PMdoc;
class PMface;
class PMhalfedge;
class PMmodel;
class TKpart;
class TKsheet;
struct Point2;
struct Point3;

// The document's auto-merge option for flaps.
extern bool g_autoMergeFlaps;

// The largest side angle (radians) allowed for the flap of `h` at the end vertex of its base
// (atEnd) or at its start vertex: the setting iMaxFlapBaseAngle, or less when the faces the flap
// is glued onto (across nearly flat folds) leave a smaller angle.
double FlapSideAngleLimit(const PMhalfedge* h, bool atEnd);
// Sets both side angles of every corner of every object of `model` to their limits, the values
// FlapSideAngleLimit gives, in time that grows with the number of corners only: walks that end
// within a few steps are walked as they are, and the rest are read from the faces round each
// vertex put in walk order once. A vertex with very many thin flat faces round it gets the sum
// of its faces' angles from running totals, which may differ from a walk's own sum in the last
// bits.
void SetFlapAnglesToLimits(PMmodel& model);
// The interior angle (radians) of the corner's face at the corner's own vertex (atStart) or at
// the next corner's vertex. 0 when a side has no length.
double ComputeCornerAngle(const PMhalfedge* h, bool atStart);

// The next (previous) half-edge along the outline of the part. `h` must be on the outline; the
// walk gives up (null) when it does not reach the outline within the face's object corners.
PMhalfedge* FollowOutlineNext(PMhalfedge* h);
PMhalfedge* FollowOutlinePrev(PMhalfedge* h);
// FollowOutlineNext that gives up after the number of corners at the end vertex plus 6 steps.
PMhalfedge* FollowOutlineNextBounded(PMhalfedge* h);

bool CanMergeFlapWithNext(PMhalfedge* h);
bool CanMergeFlapWithPrev(PMhalfedge* h);
bool FacesCoplanar(const PMface* a, const PMface* b);
bool PointsCollinear3D(const Point3& a, const Point3& b, const Point3& c);
bool PointsCollinear2D(const Point2& a, const Point2& b, const Point2& c);

// Merges or un-merges the flap of outline half-edge `h` with its outline neighbours and
// recomputes the outlines concerned. Nothing happens for a fold (h has a pattern partner).
void UpdateFlapMerging(PMhalfedge* h);
void UpdatePartFlapMerging(TKpart* part);
void UpdateSheetFlapMerging(TKsheet* sheet);

// Chooses the carrying side of every cut edge after unfolding (the smaller face, or alternating
// along the outline with bFlapAlternate), gives every flap the document's default width, bounds
// every part and puts it at (0, 0). `doc` is the document being unfolded (installed when null).
void AssignDefaultFlaps(TKsheet* sheet, const PMdoc* doc = nullptr);

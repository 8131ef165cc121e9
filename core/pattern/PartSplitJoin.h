#pragma once
// Cutting a pattern part apart along one of its folds and joining parts (or re-attaching one
// face) along a cut edge, and turning cut edges whose two sides already lie on top of each other
// into folds. These change which faces a part holds, which corners are pattern partners and
// which TKedge records exist; line types, numbering, the exploded view, flap merging and undo
// are left to the caller. Positions are the corners' 2D positions relative to their part, in mm.
//
// `doc` is the document the sheet belongs to (its paper, its flap display); null means the
// installed document.

class PMdoc;
class TKedge;
class TKpart;
class TKsheet;

// Near-edge joining after a join: always on; the distances in mm with it on and off.
extern bool g_autoJoinNearEdges;
extern double g_autoJoinDistance;
extern double g_autoJoinDistanceOff;

// Cuts the fold `edge` (a record with both half-edges). When the part falls apart, the side
// away from half-edge A becomes a new part (same name and group) and the two parts move apart,
// each by `offset` mm along the fold's normal, away from the cut. A negative offset is 2.5 % of
// the printable paper width. When the faces still hang together past the cut, the part keeps
// them all and has a slit. Nothing happens for a record that is not a fold of a part of `sheet`.
void SplitPartAtEdge(TKsheet* sheet, TKedge* edge, double offset, PMdoc* doc = nullptr);

// Joins the part across the cut edge `edge` (an outline record whose corner has a twin) onto this
// side and makes the edge a fold. Across into another part, that whole part comes over and is
// removed from the sheet, its group and the selection; across into the same part, only the
// twin's face is re-attached here, its other folds are cut and the part is split into its
// pieces. Nearby cut edges of the part are joined afterwards. Nothing happens when the record is
// not such an edge.
void JoinPartsAtEdge(TKsheet* sheet, TKedge* edge, PMdoc* doc = nullptr);

// JoinNearEdgesInPart on every part of the sheet in order.
void JoinNearEdges(TKsheet* sheet, double distance);

// Turns every cut edge of the part whose twin lies in the same part, and whose two sides lie
// within `distance` mm of each other at both ends (strictly), into a fold; both ends move to the
// midpoints. Flap outlines and line types are left to the caller.
void JoinNearEdgesInPart(TKpart* part, double distance);

#pragma once
// The overlap-paint band along one outline edge of a part: the edge pushed outwards by the
// band width, the outer corners bent to meet the neighbouring edges' bands, and a fan that
// rounds the corner at the edge's end where the outline turns outwards. The page rasteriser
// and the 2D view paint the same band from this one computation.

#include "core/geometry/Geometry2D.h"

class PMhalfedge;
class TKpart;

struct OverlapBandPiece {
  Point2 start, end;            // the outline edge, sheet mm
  Point2 outerStart, outerEnd;  // the band's outer corners above start and end
  PMhalfedge* startCorner = nullptr;  // texture coordinates of the start side
  PMhalfedge* endCorner = nullptr;    // of the end side (the corner after startCorner)
  PMhalfedge* nextOutline = nullptr;  // the outline corner whose edge follows
  // Fan round the end corner: fanCount triangles (end, end + v, end + v turned by fanStep),
  // v starting at fanFirst.
  int fanCount = 0;
  Point2 fanFirst;
  double fanStep = 0.0;  // radians, signed
};

// The band of the outline edge starting at `corner` of `part` with width `width` on a sheet
// flipped or not. False (no band) for a fold corner, a missing neighbour on the outline, an
// edge or neighbouring edge of no length, or anything not finite.
bool ComputeOverlapBand(const TKpart& part, PMhalfedge* corner, double width, bool flipped,
                        OverlapBandPiece& out);

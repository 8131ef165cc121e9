#pragma once
// A glue flap on one side of a cut edge: embedded in every corner (PMhalfedge) and twice in
// every pattern edge. Its base runs from the owner corner's 2D position (start) to that of the
// owner's next corner (end).

#include "core/geometry/Geometry2D.h"

class PMhalfedge;
class PMdoc;

constexpr double kDefaultFlapAngle = 0.7853981633974483;  // pi/4
constexpr double kDocumentDefaultFlapWidthMM = 3.0;

class PMflap {
 public:
  // Fields are ordered by size so that the flap embedded in every corner wastes no bytes.
  double width = kDocumentDefaultFlapWidthMM;  // mm
  double angleA = kDefaultFlapAngle;  // side angle at the end of the base (radians)
  double angleB = kDefaultFlapAngle;  // side angle at the start of the base (radians)
  Point2 outer1;                   // outer corner above the end, part coordinates
  Point2 outer2;                   // outer corner above the start
  PMhalfedge* owner = nullptr;     // the corner whose base the flap uses
  float color[3] = {0.f, 0.f, 0.f};
  int kind = 0;                    // carried along, never interpreted
  bool present = false;            // the flap is carried on this side
  bool shapeMark = false;          // working mark; copies reset it
  bool squareStart = false;        // merged with the flap of the previous outline edge
  bool squareEnd = false;          // merged with the flap of the next outline edge

  PMflap() = default;
  // The defaults with the given width (a document's default flap width).
  explicit PMflap(double defaultWidth) { width = defaultWidth; }

  // Resets every field but the owner link to the defaults, with the given width.
  void SetDefaults(double defaultWidth);

  // Recomputes outer1 and outer2 from the owner's base, the width, the angles and the two
  // square-side flags. A base of zero length gives both corners on the base start.
  void ComputeOutline();
  // The case without square sides.
  void ComputeOutlinePoints();
};

// The default flap width of `doc`, or the document default when there is no document.
double DefaultFlapWidthOf(const PMdoc* doc);

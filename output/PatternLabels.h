#pragma once
// Which corners of the pattern carry an edge label, and which way a label reads. Every output
// that writes edge numbers or fold-angle labels (page bitmaps and printing, PDF, DXF, EPS, SVG)
// goes through these so that all of them label the same corners the same way.

#include <functional>
#include <string>

#include "core/geometry/Geometry2D.h"

class PMdoc;
class PMedge;
class PMhalfedge;
class TKpart;
class TKsheet;

// The sheet position of a corner: its part's position plus its 2D position.
Point2 CornerSheetPosition(const TKpart& part, const PMhalfedge& corner);

// The two ends of the corner's edge in the order its label reads: A is the corner and B the
// next corner when the sheet's flip flag equals the document's bEdgeIdReverse, otherwise the
// other way round. False (and nothing set) when the corner has no next corner.
bool EdgeLabelEnds(const TKpart& part, const PMhalfedge& corner, bool sheetFlipped,
                   bool edgeIdReverse, Point2& a, Point2& b);

// The label's angle in radians for ends A and B on the sheet (y down): asin((A.y - B.y) / |A - B|),
// replaced by pi minus that when A lies right of B. False for ends closer than 1e-9 mm or not
// finite, which get no label.
bool EdgeLabelAngle(const Point2& a, const Point2& b, double& radians);

// Where a label of extent (cx, cy), written with left-top alignment, starts so that it reads
// along the unit direction (ux, uy) from A to B, centred on the edge's midpoint `mid` (device
// units) and on one side of the edge. Not truncated; callers make device pixels of it.
Point2 EdgeLabelTextOrigin(const Point2& mid, double ux, double uy, double cx, double cy);

// "m%d" for a mountain fold, "v%d" for a valley fold, with the fold angle truncated to degrees.
std::wstring FoldAngleLabelText(const PMedge& edge);
// "%d" of the edge number.
std::wstring EdgeNumberLabelText(const PMedge& edge);

// Calls `visit` for every corner that gets a fold-angle label, part by part, face by face, in
// ring order. Per part the corners' visited marks are cleared and then set on the labelled
// ones: a fold inside a part is labelled once, a cut edge on the side that carries its flap.
// Skipped: hidden folds, open boundaries (no twin), folds already labelled from the partner
// side, outline corners without a flap, and with bCullEdge folds flatter than iAngleEps.
void ForEachFoldAngleLabel(TKsheet& sheet, const PMdoc& doc,
                           const std::function<void(TKpart&, PMhalfedge&)>& visit);

// Calls `visit` for every corner whose mesh edge carries an edge number, so a numbered cut
// edge is visited once from each of its two parts.
void ForEachEdgeNumberLabel(TKsheet& sheet,
                            const std::function<void(TKpart&, PMhalfedge&)>& visit);

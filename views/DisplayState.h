#pragma once
// Process-wide display switches and tool modes: set by the main frame's commands, read by both
// views while they draw and pick.

#include "core/geometry/Geometry2D.h"

// 3D view: draw faces, draw edges; both views: emphasise fold lines.
extern bool g_showFaces;
extern bool g_showEdges;
extern bool g_emphasizeFoldLines;
// 2D view: grid, guide lines, page numbers, overlap check after moves.
extern bool g_showGrid;
extern bool g_showGuides;
extern bool g_showPageNumbers;
extern bool g_checkCollisionOnMove;
// Where the two guide lines cross, pattern mm.
extern Point2 g_guidePos;

// The face display mode and the lighting switch are the settings store's (core/Settings.h),
// the flap auto-merge switch the flaps' (core/pattern/Flaps.h).

// 3D tool: 0 none, 1 cut-edge designation, 2 keep-joined designation, 3 edge subdivision,
// 4 shape operation, 5 rotation-centre pick; the tool to return to after the pick.
extern int g_modelTool;
extern int g_prevModelTool;
// Edge designation: 0 one edge at a time, 1 shortest path between two picked points.
extern int g_edgePickMode;
// Shape operation: 0 vertex move, 1 edge swap, 2 edge delete, 3 edge split, 4 quad to triangles.
extern int g_shapeEditMode;
extern bool g_symmetricEdgeSelect;
// 2D tool: 0 during the fold animation, 1 select and move, 2 flaps, 3 part rotation, 4 face
// separation, 5 text input, 6 parts list and correspondence check, 7 edge colour, 8 measuring.
extern int g_patternTool;
// Step of the model orientation wizard shown by the 3D view: -1 none, else 1 to 3.
extern int g_axisChangeStep;
// A print preview is running.
extern bool g_inPrintPreview;

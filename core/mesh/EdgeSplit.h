#pragma once
// Cutting a mesh edge in two at its midpoint.

class PMedge;

// Adds a vertex at the edge's midpoint and splits the faces on both sides into two triangles
// each; both halves keep the edge's designation. Quads on the edge are cut into triangles first.
// Refused (false, nothing changed) when the document has a pattern sheet or a face on the edge
// has more than four corners. Mirror links of the whole model are paired again afterwards.
bool SplitEdgeAtMidpoint(PMedge* edge);

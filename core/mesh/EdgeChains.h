#pragma once
// Walks along straight lines of mesh edges, and a test of how many faces surround a vertex.

class PMedge;
class PMhalfedge;

// The corner that continues the corner's edge most straightly through its end vertex: among the
// corners starting there that have a twin and lie neither in the corner's face nor across from
// its twin's face, the one whose edge turns least, provided it turns by less than about 90
// degrees; the first found on equal turns. Null when there is none. The vertices' corner lists
// must be current.
PMhalfedge* FindStraightContinuation(PMhalfedge* corner);

// Carries the mark of the 3D edge tool `modelTool` from the edge along the straightest line of
// edges through both of its ends: tool 1 copies the edge's designation, tool 3 its subdivision
// mark; any other tool only walks. Nothing for an edge without two sides. The walk stops at an
// edge it has already reached, so it ends on closed loops. Works on the edge's own model and
// rebuilds its vertices' corner lists first.
void PropagateEdgeMarkAlongChain(PMedge* edge, int modelTool);

// False when the faces round the corner's start vertex close into a ring of at most three
// faces; true when the walk round the vertex meets an open boundary or passes three faces.
bool VertexFanExceedsThree(PMhalfedge* corner);

#pragma once
// Swapping the shared edge of two triangles for the other diagonal, and the passes of the edge
// subdivision that swap edges near the marked chains where that makes the surface flatter.

class PMedge;
class PMobject;

// The smoothing limit of the edge subdivision in degrees (90 to 180): only edges at least this
// flat are swapped.
extern int g_subdivSmoothLimitDeg;

// Replaces the edge shared by two triangles (P, Q, XA) and (Q, P, XB) by the diagonal XA-XB:
// the faces become (XA, XB, Q) and (XB, XA, P); the four outer edges keep their records and
// the texture coordinates follow their vertices. Normals, edge geometry and the four vertices'
// corner lists are brought up to date (the lists must be current before). Refused (false) when
// the edge lacks a side, either face is not a triangle, XA and XB are one vertex, or XA and XB
// are already joined by an edge (the swap would give the mesh a doubled edge).
bool SwapEdge(PMobject* object, PMedge* edge);

// Pass after pass (at most 1001) swaps every edge near a marked chain whose swap flattens the
// surface; see the subdivision. The vertices' corner lists must be current.
void SmoothByEdgeSwaps(PMobject* object);

#pragma once
// Removing a mesh edge by moving its two vertices to one place.

class PMedge;

// Deletes the edge, its second vertex and the one or two faces on it; the two remaining sides
// of each removed triangle become one edge (keeping a cut or keep mark of the removed side). A
// vertex on a cut edge or an open boundary keeps its place; otherwise the two meet halfway.
// Quads on the edge are cut into triangles first. Refused (false, nothing changed) when the
// document has a pattern sheet, a face on the edge has more than four corners, or the collapse
// would leave the surface non-manifold or degenerate: the two ends share a neighbour other than
// the corners opposite the edge, both ends lie on an open boundary while the edge does not, an
// inner vertex opposite the edge would keep only two edges, or a triangle with two open sides
// would collapse into a bare edge. Mirror links of the whole model are paired again afterwards.
bool CollapseEdge(PMedge* edge);

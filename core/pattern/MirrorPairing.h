#pragma once
class PMmodel;

// Links every mesh edge to its mirror image across the plane x = 0 (PMedge::linked), within
// half a percent of the model size on each end point; edges without an image get null. The
// edges are sorted once by their key; an edge reads only the edges of the other side of the
// plane in its key window (a model on one side reads none), and a window crowded with them
// (copies of one edge) is searched through groups of identical edges instead of edge by edge.
void PairMirrorEdges(PMmodel* model);

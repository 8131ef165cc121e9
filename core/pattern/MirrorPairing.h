#pragma once
class PMmodel;

// Links every mesh edge to its mirror image across the plane x = 0 (PMedge::linked), within
// half a percent of the model size on each end point; edges without an image get null. The
// edges are sorted once by their key; a key window holding many edges (copies of one edge) is
// searched through groups of identical edges instead of edge by edge.
void PairMirrorEdges(PMmodel* model);

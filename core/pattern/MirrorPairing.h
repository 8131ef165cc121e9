#pragma once
class PMmodel;

// Links every mesh edge to its mirror image across the plane x = 0 (PMedge::linked), within
// half a percent of the model size on each end point; edges without an image get null.
void PairMirrorEdges(PMmodel* model);

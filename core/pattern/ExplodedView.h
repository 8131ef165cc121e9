#pragma once
class PMmodel;

// Sets the exploded drawing position of every corner: the vertex itself at level 0; pulled into
// its part along the cut edges at levels 1 to 4; at levels 5 to 9 each part is also shrunk
// towards the mean of its face centroids. The level is the setting iPartsSeparateIndex.
void UpdateExplodedView(PMmodel* model);
// The same with the level given (held to 0..9).
void UpdateExplodedView(PMmodel* model, int level);

// Stores in every face the direction of world up in the face's plane, as coefficients along the
// face's first two edges.
void ComputeFaceUpVectors(PMmodel* model);

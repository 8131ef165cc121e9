#pragma once
// Welding the open edges of faces that touch without sharing an edge, and the marks the user
// sets on every edge of a model at once.
//
// Imported models often arrive as faces that lie against each other with duplicated vertices:
// each face has an open boundary edge and the two edges lie on top of each other, running in
// opposite directions. JoinIsolatedEdges welds each such pair into one edge with two
// half-edges and merges the duplicated vertices, so that unfolding can fold across them.

class PMdoc;
class PMmodel;

// Welds coincident open edges of the objects whose visible flag is set; welding never crosses
// objects. Two open edges weld when their ends meet crosswise within model size x 1e-6 (the
// size of the box as it is now); each open edge takes the first such partner after it in its
// object's edge list. Duplicated vertices are merged into the welded edge's, removed edges and
// vertices are deleted, the welded edges get their length and fold angle, the vertices' corner
// lists and the mirror links are rebuilt, and the pattern edges of the model's document (and of
// its layout undo entries) are pointed at the edges that remain. With `alwaysReport`, or when
// anything was welded, a message tells the count. Returns the count.
//
// The partner search is a hash grid over the quantised end points, so large models weld in
// time proportional to their edges; where the grid's cells are crowded (thousands of copies of
// one edge, thousands of edges ending at one point) it hands over to groups of identical edges,
// so that copies weld in n log n.
int JoinIsolatedEdges(PMmodel* model, bool alwaysReport);

// Every edge designated as cut (designation 1); then a model undo entry on the model's document.
void MarkAllEdgesCut(PMmodel* model);

// In every object whose visible flag is set, every edge designated as cut gets its subdivision
// mark.
void MarkCutEdgesForSubdivision(PMmodel* model);

// Points every pattern edge of the document's sheet and of its layout undo and redo entries at
// the mesh edge its first corner now lies on. Whoever rebuilds or welds a model's edges while
// a pattern refers to them calls this.
void RepointPatternEdges(PMdoc& doc);

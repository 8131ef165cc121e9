#pragma once
// Walks over the mesh: the shortest path over mesh edges between two vertices of one object,
// used by the 3D edge tools (PMhalfedge::NextOutline and PrevOutline, the walk along a pattern
// part's outline, are defined with these).

class PMvertex;

// Marks the edges of a shortest path (by edge length) from `from` to `to` within the object of
// `from`, as the 3D tool `modelTool` does to one edge: 1 designates the edges as cut, 2 as
// kept joined, 3 sets their subdivision mark; other tools mark nothing. Between equally short
// candidates the vertex earlier in the object's list is taken first. Returns false, shows
// "2点を結ぶ経路が見つかりませんでした" and changes no edge when the two vertices are not
// joined by edges of that object (or `to` is not in it). Renumbers the object's vertices
// (index), leaves their visited marks on the vertices the search settled and empties their
// edge lists.
bool FindShortestEdgePath(PMvertex* from, PMvertex* to, int modelTool);

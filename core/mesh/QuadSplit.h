#pragma once
// Cutting four-corner faces into two triangles, and handing a corner's place in the mesh over to
// a new corner. Used by the edge subdivision, the edge collapse and the edge split.

class PMface;
class PMhalfedge;
class PMobject;

// The new corner takes over the old one's twin, edge and texture coordinates: the edge's
// half-edge that was the old corner becomes the new one, and so does the twin's twin.
void ReplaceHalfedge(PMhalfedge* oldCorner, PMhalfedge* newCorner);

// Cuts a face of exactly four corners c0..c3 along its c0-c2 diagonal into (c0, c1, c2) and
// (c0, c2, c3), appended to the object in that order; the face is removed and freed, so a caller
// holding one of its corners must read the corners again from their edges. A new edge joins the
// two triangles. Faces with any other number of corners are left alone (returns false). With
// `rebuildLists` the vertices' corner lists are rebuilt; without, the caller rebuilds them
// before reading them (they still list the freed corners).
bool SplitQuad(PMface* face, bool rebuildLists);

// SplitQuad on every four-corner face of the object, then the corner lists are rebuilt.
void SplitAllQuads(PMobject* object);

// The two triangles of a quad split without touching the object's face list: for callers that
// split many faces and rebuild the list once. `first` and `second` receive the new faces; the
// old face is freed. False (and nothing changed) unless the face has four corners.
bool SplitQuadDetached(PMface* face, PMface*& first, PMface*& second);

#pragma once
// Refining the mesh along chains of marked edges: one round smooths the vertices inside marked
// chains, splits the long marked edges at their midpoints and re-triangulates the faces around
// them; between rounds edges near the chains are swapped where that flattens the surface.

class PMmodel;
class PMobject;

// The split limit in percent of the model size (1 to 25): marked edges longer than this are
// split.
extern int g_subdivSplitLimitPercent;

// The whole tool run on every visible object: quads with a marked side are cut into triangles,
// then up to 11 rounds of SubdivideEdgesOnce with edge swaps between them; every marked edge
// ends designated as cut. Faces and edges of the objects are replaced by new records, so this
// refuses (false, nothing changed) while the model's document has a pattern sheet, whose parts
// refer to those faces. Mirror links of the whole model are paired again afterwards.
bool SubdivideMarkedEdges(PMmodel* model);

// One refinement round on the object; true when at least one face had an edge to split.
// Marked edges next to a face of more than three corners are never split: such a face is copied
// unchanged, and splitting its side would tear the mesh there. Cut and keep-joined marks are
// carried onto the new edges alike. Mirror links of the whole model are paired again afterwards.
// Refused (false) while the document has a pattern sheet, as above.
bool SubdivideEdgesOnce(PMobject* object);

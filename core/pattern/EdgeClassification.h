#pragma once
// How every pattern edge is drawn (line types), which cut edges are numbered, and the display
// names of parts; plus small walks over faces and vertices used by the editing tools.

class PMdoc;
class PMface;
class PMmodel;
class PMobject;
class PMvertex;
class TKpart;
class TKsheet;

// Sets the line type of every TKedge of the sheet and renumbers the cut edges that carry a
// flap, in sheet order of the parts and list order of their edges. `doc` gives the model and
// the display options (the installed document when null).
void ClassifyPatternEdges(TKsheet* sheet, const PMdoc* doc = nullptr);

// Sorts the parts of the document's sheet by name (UTF-16 code units) and sets their display
// names, every "#" replaced by the running number among equal names.
void SortAndNumberParts(PMdoc* doc = nullptr);
bool PartNameLess(const TKpart* a, const TKpart* b);

void ClearFaceHighlights(TKsheet* sheet);
// Sets the face's highlight flag (a face checked from a view).
void HighlightFace(PMface* face);
// A number that changes whenever ClearFaceHighlights, HighlightFace or
// MarkFacesAcrossHiddenFolds changes highlight flags: what a view drew of the checked faces
// holds while it stays the same.
unsigned long long FaceHighlightRevision();

// Rebuilds the vertices' corner lists: every corner appended to its vertex's list in face
// order and ring order.
void RebuildVertexHalfedgeLists(PMobject* object);
void RebuildModelVertexHalfedgeLists(PMmodel* model);

// Highlights the face and every face reachable from it across folds that are not drawn.
void MarkFacesAcrossHiddenFolds(PMface* face, const PMdoc* doc = nullptr);

// True when an edge designated as cut, or an open boundary edge, leaves the vertex.
bool VertexOnCutOrBoundary(const PMvertex* vertex);

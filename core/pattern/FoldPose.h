#pragma once
// The pose of the fold animation: for a position between 0 (every part lies flat in the
// pattern plane) and 1 (every face at its place in the model), each face of each part gets a
// 4 x 4 matrix that carries its model vertices (column vectors) to where the face is drawn.
// During the upper half each part travels rigidly from the model to its place in the pattern
// plane; during the lower half its folds open until it lies flat.

class PMdoc;
class PMface;
class PMhalfedge;
class TKpart;

// Poses every face of every part of the document's sheet (`doc` null: the installed document).
// Faces that cannot be reached from their part's root face across folds keep the identity.
// Nothing without a model and a sheet.
void PoseFoldAnimation(double position, PMdoc* doc = nullptr);

// The face whose mean corner position lies nearest the centre of the part (the first on equal
// distances); null for a part without faces.
PMface* FindRootFace(const TKpart* part);

// Sets the root face's pose: at factor 0 the identity, at 1 the face lies in the pattern plane
// at its sheet place with its normal along +z. The pattern plane is z = the model centre's z,
// centred on the model centre, y reversed, millimetres scaled to model units by the ratio of
// the face's first edge in the model and on the sheet.
void PoseRootFace(PMface* face, double factor);

// Sets the child's pose from the parent's with the fold across `corner` (the parent's corner
// whose pattern partner lies in the child) opened by `factor` of its deviation from flat, then
// does the same for the child's own unvisited neighbours in the part. Marks faces visited.
void FoldChildFaces(PMface* parent, PMface* child, PMhalfedge* corner, double factor);

#pragma once
// The pieces of a pattern part: faces of a part hang together through folds (corners that are
// each other's pattern partners). Editing a part can leave it in several pieces that no fold
// holds together; those get parts of their own.

class PMdoc;
class PMface;
class PMhalfedge;
class TKpart;
class TKsheet;

// Sets the visited mark of `face` and of every face reachable from it through pattern partners,
// never crossing at `leftOut` (may be null). Faces already marked stop the walk. Iterative, so
// a part of any size is walked without deep recursion.
void MarkConnectedFaces(PMface* face, PMhalfedge* leftOut);

// Gives every piece of `part` that is not held to the part's first face by folds a new part of
// its own on `sheet`: same source object, same group, the old part's position, bounded with the
// flap display of `doc` (the installed document when null). New parts come in the order of
// their first faces in the old part. The old part keeps its first face's piece, its name,
// position and group; its box is left to the caller.
void SplitDisconnectedPart(TKsheet* sheet, TKpart* part, const PMdoc* doc = nullptr);

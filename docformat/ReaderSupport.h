#pragma once
// Small pieces the document readers of every generation share.

class PMdoc;
class PMface;
class PMhalfedge;
class PMvertex;

namespace tvd {

// The corner of `face` that stands on `vertex`; null when there is none.
PMhalfedge* CornerWithVertex(PMface* face, PMvertex* vertex);

// The corner of `face` that runs from `from` to `to` and has no edge yet, first in ring order;
// `taken` (when not null) is passed over too. Null when there is none.
//
// A face may visit a vertex more than once (a keyhole polygon, a face drawn through a shared
// corner); an edge record names its corner only by face and vertices, so the corners of such a
// face are told apart by the edge's other vertex and handed out in ring order. In a face that
// visits each vertex once this is simply the corner on `from`.
PMhalfedge* FreeCornerRunning(PMface* face, PMvertex* from, PMvertex* to, const PMhalfedge* taken = nullptr);

// The corner of `face` on `vertex` that a pattern-edge record names, first in ring order among
// those that have no pattern edge yet and fit the record: for a fold (`foldFace` not null) the
// corner's pattern partner stands on `foldVertex` in `foldFace` and has no pattern edge yet
// either; for an outline edge the corner has no pattern partner. Null when there is none.
PMhalfedge* FreeCornerForPatternEdge(PMface* face, PMvertex* vertex, PMface* foldFace, PMvertex* foldVertex);

// Empties what a failed read put into `doc` (sheet, objects, materials), so no half-built mesh
// or sheet is left for anyone to trip over before the caller discards the document.
void DiscardDocumentContent(PMdoc& doc);

}  // namespace tvd

#pragma once
// Small pieces the document readers of every generation share.

class PMdoc;
class PMface;
class PMhalfedge;
class PMvertex;

namespace tvd {

// The corner of `face` that stands on `vertex`; null when there is none.
PMhalfedge* CornerWithVertex(PMface* face, PMvertex* vertex);

// Empties what a failed read put into `doc` (sheet, objects, materials), so no half-built mesh
// or sheet is left for anyone to trip over before the caller discards the document.
void DiscardDocumentContent(PMdoc& doc);

}  // namespace tvd

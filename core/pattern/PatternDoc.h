#pragma once
// What the pattern code reads of a document. Operations that may run on a sheet that is not
// installed yet take the document explicitly; a null document means the installed one.

#include "core/PMdoc.h"
#include "core/pattern/TKedge.h"

inline const PMdoc* PatternDocument(const PMdoc* doc) { return doc ? doc : g_pmdoc; }
inline PMdoc* PatternDocument(PMdoc* doc) { return doc ? doc : g_pmdoc; }

// Flaps count as shown unless a document says otherwise.
inline bool PatternFlapsShown(const PMdoc* doc) {
  const PMdoc* d = PatternDocument(doc);
  return d ? d->bDrawFlap : true;
}

inline const CPaper* PatternPaper(const PMdoc* doc) {
  const PMdoc* d = PatternDocument(doc);
  return d ? &d->paper : nullptr;
}

// The style the document draws a pattern edge of this line type in; -1 for the types that
// never give a cut or fold line.
inline int StyleOfLineType(const PMdoc& doc, int lineType) {
  switch (lineType) {
    case TKedge::kCut: return doc.iCutLineType;
    case TKedge::kMountain:
    case TKedge::kFlapMountain: return doc.iYamaLineType;
    case TKedge::kValley:
    case TKedge::kFlapValley: return doc.iTaniLineType;
    default: return -1;
  }
}

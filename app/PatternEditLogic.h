#pragma once
// What the model and pattern editing commands do to a document, without the toolkit: enlarging,
// reducing and resizing the pattern, discarding the pattern (and carrying its cuts and texts
// over to the next unfold) and taking in a freshly unfolded sheet. The frame's handlers ask
// their questions, call these and send the view hints.

#include <functional>

class PMdoc;
class TKsheet;

using DocModifiedMark = std::function<void()>;

constexpr double kEnlargeFactor = 1.1;
constexpr double kEnlargeLimitMM = 50000.0;

// True when enlarging keeps every extent of the model's box, times the pattern scale, within
// the limit.
bool EnlargeAllowed(const PMdoc& doc);
// Scales the pattern (or, without a sheet, the pattern scale) by 1.1; false and nothing changed
// at the limit. One layout undo entry with a sheet.
bool EnlargePattern(PMdoc& doc, const DocModifiedMark& setModified);
// The same by 1 / 1.1, without a limit.
bool ReducePattern(PMdoc& doc, const DocModifiedMark& setModified);
// The pattern scale (mm per model unit) set to `scale`; with a sheet its texts' font sizes
// follow when `scaleFonts`. A scale that is not above 0 is refused.
bool ResizePattern(PMdoc& doc, double scale, bool scaleFonts, const DocModifiedMark& setModified);

// The two choices asked before a pattern is discarded.
struct DiscardChoice {
  bool reuseTexts = true;  // copy the texts for the next unfold
  bool carryCuts = true;   // mesh edges cut in the pattern become designated cut edges
};
// The number of text elements of the sheet (0 without one).
int SheetTextCount(const PMdoc& doc);
// Discards the pattern: the selection is emptied first (it names elements of the sheet), every
// object is shown, faces and corners forget the pattern, cuts and texts are carried over as
// chosen, the layout history is dropped and the sheet deleted; one model undo entry. False
// without a sheet.
bool DiscardPattern(PMdoc& doc, const DiscardChoice& choice, const DocModifiedMark& setModified);

// Makes `sheet` (just unfolded from the document's model) the document's pattern: the pattern
// scale follows it, parts are named from their objects, the exploded view is recomputed, the
// kept texts move onto it and the first layout undo entry is pushed.
void AdoptUnfoldedSheet(PMdoc& doc, TKsheet* sheet);

// The automatic layout with the options just confirmed: the sheet brought to scale 1 when
// fitting to a page, else to the scale before unfolding (text sizes stay), the parts arranged
// by material; the pattern scale follows the sheet. One layout undo entry. False without a
// sheet.
bool AutoLayoutPattern(PMdoc& doc, const DocModifiedMark& setModified);

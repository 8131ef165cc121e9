#pragma once
// Operations on the whole pattern, or on the model and its pattern together: mirroring the
// pattern left to right, mirroring model and pattern, aligning the selected elements,
// appending another document's model and pattern, and replacing text fonts that are not
// installed. Each takes the document or sheet it works on; none pushes undo entries except
// AlignSelectedParts. (Turning the model is in core/mesh/ModelRotation.h.)

#include <string>
#include <vector>

class PMdoc;
class TKelement;
class TKsheet;

// Toggles the sheet's flipped flag and mirrors every part inside its own box (corner x becomes
// part width - x); texts, pictures and part positions stay. Then the sheet and its parts are
// bounded again with the flap display of `doc` (the installed document when null).
void FlipPatternHorizontally(TKsheet* sheet, const PMdoc* doc = nullptr);

// Mirrors the document's model across x = 0 and its pattern with it: vertices, corner rings
// (reversed so faces keep facing outwards), edges, pattern positions, flaps and pattern edge
// links, then the parts across the vertical centre line of the sheet's box. The sheet's flipped
// flag stays: this is a different model, not a mirrored view. A face shown by no part is
// mirrored in 3D only (it has no box to mirror its pattern positions in). Nothing without a
// model. The caller clears the undo histories before and pushes a layout entry after.
void MirrorModelAndPattern(PMdoc& doc);

// Mode 0 left, 1 right, 2 top, 3 bottom, 4 horizontal centres, 5 vertical centres: moves every
// element of the document's selection so its side or centre lines up with the common box of
// the selection. Any other mode moves nothing. Then a layout undo entry, also for an empty
// selection.
void AlignSelectedParts(PMdoc& doc, int mode);
// The moves of AlignSelectedParts for the given elements (no undo entry).
void AlignElements(const std::vector<TKelement*>& elements, int mode);

// Moves the objects and materials of `other`'s model, and when both have a sheet the parts,
// texts, pictures, picture textures and groups of `other`'s sheet (brought to the target's
// scale and placed below or beside the target's box), into `target`. The moved records belong
// to `target` afterwards (owners re-pointed) and `other` is left empty, so deleting it frees
// nothing that moved. A target sheet without elements places the added ones where they are.
// When only `other` has a sheet, its pattern does not come along (the moved faces lose their
// part links). The caller recomputes the exploded view, box, shades and edge classes.
void AppendDocument(PMdoc& target, PMdoc& other);

// True when a text font of that face name can be drawn here: it is one of the collected
// installed faces (g_fontNames, exact), or the font resolver maps it to an installed font.
bool IsFontInstalled(const std::wstring& faceName);

// Gives every text of the sheet whose font is not installed the default font "ＭＳ ゴシック"
// and, when any was changed, tells the user once. Returns the number of texts changed.
int ReplaceMissingFonts(TKsheet* sheet);

#pragma once
// The edits of single sheet elements that the pattern view's keys, tools and commands make:
// texts from the text dialog, picture placement sizes, deleting, moving, aligning and turning
// the selection, the stacking of pictures, text duplication and the flap settings of a picked
// pattern edge. They work on a document without the window; `setModified` marks the open
// document changed (may be empty).

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/DrawContext.h"
#include "views/ElementDialogLogic.h"

class PMdoc;
class PatternViewCore;
class TKedge;
class TKelement;
class TKimage;
class TKstring;

using ModifiedMark = std::function<void()>;

// --- texts -------------------------------------------------------------------------------------
// The dialog text split into lines: a run of line feeds is one separator; a carriage return
// ending a piece is dropped. An empty text gives no lines.
std::vector<std::wstring> SplitDialogText(const std::wstring& text);
std::wstring JoinDialogText(const std::vector<std::wstring>& lines);
// The line gap typed in the dialog as whole millimetres (the field is in points in inch mode):
// below 1 gives 0, above 1000 gives 1000.
int LineGapFromDialog(const std::wstring& text, bool inchMode);
// The line gap shown in the dialog: mm, or points in inch mode (rounded when `round`, else
// truncated).
int LineGapForDialog(int lineGapMM, bool inchMode, bool round);

// The box of a text as its font draws it at its point size on a device of `caps` (the view's
// screen): the widest line's width, and the lines' cell heights plus the gaps between them, in
// mm. The text's position stays.
void MeasureTextBox(TKstring& text, const gdi::DeviceCaps& caps = gdi::DeviceCaps{});

enum class TextEditResult { kNone, kDeleted, kChanged, kCreated };
// Applies an accepted text dialog to `text` (an existing element) or, when null, to a new text
// placed with its top-left corner at `at` (sheet mm); `placeNew` (may be empty) is called on
// the new text once its box is measured, so that the view can snap it before anything is
// recorded. An empty
// text deletes an existing element (taking it out of its group and dissolving groups left too
// small) and makes no new one. The new or changed element's box is measured from its font
// (MeasureTextBox on the view's screen). Pushes one layout undo entry when something changed.
// `created` receives the new element.
TextEditResult ApplyTextDialog(PMdoc& doc, TKstring* text, const TextInputFields& fields,
                               bool inchMode, double atX, double atY,
                               const std::function<void(TKstring*)>& placeNew,
                               const ModifiedMark& setModified, TKstring** created = nullptr);

// --- pictures ----------------------------------------------------------------------------------
// The placed size of a picture of the given pixels at 72 dpi, at most `printableWidth` mm wide,
// the height in proportion. False for a picture without pixels.
bool PicturePlacementSize(int pixelWidth, int pixelHeight, double printableWidth, double* width,
                          double* height);

// Places the picture file `path` above the pattern: its image becomes a new texture of the sheet,
// the element is sized by PicturePlacementSize against the paper's printable width and centred
// on `centre` (sheet mm); one undo entry. A file that is not an image adds nothing at all (no
// texture, element or undo entry) and gives kNotAnImage.
enum class PicturePlacement { kPlaced, kNoSheet, kNotAnImage, kNoRoom };
PicturePlacement PlacePictureFromFile(PMdoc& doc, const std::wstring& path, double centreX,
                                      double centreY, const ModifiedMark& setModified,
                                      TKimage** placed = nullptr);

// The picture-size dialog's fields for a placed picture: the texture's pixels, the size in mm
// (inches in inch mode) as "%.2f", proportions kept when the size has the pixels' shape.
ImageSizeFields PictureSizeFields(const TKimage& picture, bool inchMode);
// Takes the dialog's size back (from inches in inch mode); the position stays. A width or height
// of 0 or less is refused and nothing changes. True when resized (one undo entry pushed).
bool ApplyPictureSize(PMdoc& doc, TKimage* picture, const ImageSizeFields& fields, bool inchMode,
                      const ModifiedMark& setModified);

// Stacking commands of the first selected picture.
enum class PictureStackOp { kAbovePattern, kBelowPattern, kTop, kBottom, kUp, kDown };
// True when the picture moved (one undo entry pushed).
bool RestackSelectedPicture(PMdoc& doc, PictureStackOp op, const ModifiedMark& setModified);

// --- the selection -----------------------------------------------------------------------------
// Move, turn, align and delete act on the selection's roots: a member whose group is selected
// too is acted on through its group only.
// Deletes the selected texts and pictures (other elements stay), takes them out of their
// groups and dissolves groups left with fewer than two members; clears the selection. True
// when something was deleted (one undo entry pushed).
bool DeleteSelectedItems(PMdoc& doc, const ModifiedMark& setModified);
// Deletes one text or picture element the same way (the text and picture menu commands).
bool DeleteSheetElement(PMdoc& doc, TKelement* element, const ModifiedMark& setModified);
// Moves every selected element by (2 dx, 2 dy) mm; one undo entry. False without a selection.
constexpr double kArrowStepMM = 2.0;
bool MoveSelection(PMdoc& doc, int dx, int dy, bool checkOverlaps, const ModifiedMark& setModified);
// Turns every selected part or group a quarter turn about the centre of its own box.
bool RotateSelection90(PMdoc& doc, bool positive, bool checkOverlaps,
                       const ModifiedMark& setModified);
// Aligns the selected elements (0 left .. 5 vertical centre).
bool AlignSelection(PMdoc& doc, int mode, bool checkOverlaps, const ModifiedMark& setModified);
// A copy of a text moved by (5, 5) mm in the same group. Null for anything but a text.
TKstring* DuplicateText(PMdoc& doc, TKelement* element, const ModifiedMark& setModified);

// --- flaps of the picked edge -------------------------------------------------------------------
// Boundary flap mode 1..3 with this side's flap present; 0 without a flap.
bool SetBoundaryFlapMode(PMdoc& doc, TKedge* edge, int mode);
// Flaps on this and the other side of a cut with a twin.
bool SetFlapPair(PMdoc& doc, TKedge* edge, bool thisSide, bool otherSide);
// This side's flap taken away (the boundary flap mode stays).
bool RemoveThisSideFlap(PMdoc& doc, TKedge* edge);
// This side's flap width in mm (above 0); the sheet is bounded afresh.
bool SetEdgeFlapWidth(PMdoc& doc, TKedge* edge, double widthMM);
// Toggles on which side the flap is (without a twin: flap on / off with mode 1 / 0).
bool ToggleFlapSide(PMdoc& doc, TKedge* edge, const ModifiedMark& setModified);

// --- endings in the view ------------------------------------------------------------------------
// After a flap change: the sheet bounded afresh, the edges' line types recomputed, then the
// view's common ending of an edit (page grid, undo entry, overlaps, modified, redraw).
void RefreshFlaps(PatternViewCore& view);
// The flap width of the view's tool edge (this side), in mm; nothing without a tool edge.
// True when the width changed.
bool SetToolEdgeFlapWidth(PatternViewCore& view, double widthMM);

// The view's handlers of fixed flap widths, 1 to 50 mm, each SetToolEdgeFlapWidth with its
// width. No command id, key or menu reaches them.
struct FixedFlapWidthHandler {
  int widthMM;
  bool (*handler)(PatternViewCore& view);
};
extern const FixedFlapWidthHandler kFixedFlapWidthHandlers[10];

/*
 * Carries out the pattern view's edits of sheet elements on a PMdoc: dialog texts, placed and
 * restacked pictures, deletion, moving, turning and aligning the selection, duplicated texts and
 * the flap settings of an edge. The text, picture and selection edits push one layout undo entry
 * when they change something, and they call the optional setModified through Mark. Deletions take
 * an element out of the sheet's lists and out of its group before freeing it, and then dissolve
 * groups left empty or small. Changing whether a flap is present bounds the sheet afresh and
 * reclassifies its edges. The view helpers at the end apply a flap width to the view's tool edge
 * and redraw.
 */
#include "views/PatternElementEdits.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/PMdoc.h"
#include "core/material/PMmaterial.h"
#include "core/Selection.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "core/pattern/WholeTransforms.h"
#include "platform/DialogNumber.h"
#include "platform/gdi/TextLayout.h"
#include "views/PatternViewCore.h"
#include "views/SelectionRoots.h"

namespace {

// One typographic point (1/72 inch) in millimetres, 25.4 / 72.
constexpr double kMmPerPoint = 0.352777778;
constexpr double kHalfPi = 1.5707963267948966;

// An empty callback is allowed and simply skipped.
void Mark(const ModifiedMark& setModified) {
  if (setModified) setModified();
}

template <class T>
bool EraseFrom(std::vector<T*>& list, const TKelement* e) {
  // Removes the first occurrence only, and returns false when the list does not hold the element.
  auto it = std::find(list.begin(), list.end(), e);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

void UnlinkFromGroup(TKelement* e) {
  TKgroup* g = e->parent;
  if (!g) return;
  // The erase-remove idiom drops every occurrence of e from its group's children.
  g->children.erase(std::remove(g->children.begin(), g->children.end(), e), g->children.end());
  e->parent = nullptr;
}

// Groups left with no member are taken out (their own group may then become small in turn),
// then groups of one member are dissolved; the sheet is bounded afresh.
void DissolveEmptiedGroups(TKsheet& sheet) {
  // The search restarts after each removal: erasing invalidates the iterator, and unlinking a
  // group can empty its parent, which a fresh pass then finds.
  for (;;) {
    auto it = std::find_if(sheet.groups.begin(), sheet.groups.end(),
                           [](const TKgroup* g) { return g->children.empty(); });
    if (it == sheet.groups.end()) break;
    TKgroup* g = *it;
    sheet.groups.erase(it);
    // Unlinked before deletion, so the parent never keeps a pointer to the freed group.
    UnlinkFromGroup(g);
    delete g;
  }
  sheet.DissolveSmallGroups();
}

// Takes a text or picture out of the sheet's lists and its group and deletes it. False for any
// other element or one the sheet does not hold.
bool RemoveAndDelete(TKsheet& sheet, TKelement* e) {
  bool held = false;
  if (e->type == TKelement::kText) held = EraseFrom(sheet.texts, e);
  else if (e->type == TKelement::kImage)
    held = EraseFrom(sheet.imagesAbove, e) | EraseFrom(sheet.imagesBelow, e);
  if (!held) return false;
  UnlinkFromGroup(e);
  delete e;
  return true;
}

// One instantiation per width turns the width into a plain function pointer for
// kFixedFlapWidthHandlers.
template <int WidthMM>
bool SetFixedFlapWidth(PatternViewCore& view) {
  return SetToolEdgeFlapWidth(view, WidthMM);
}

}  // namespace

// Example: "a\r\n\nb" has "a\r" cut at the first line feed and trimmed to "a"; then both line
// feeds are skipped and "b" follows, which gives {"a", "b"}. Leading line feeds are skipped the
// same way.
std::vector<std::wstring> SplitDialogText(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == L'\n') ++i;
    if (i >= text.size()) break;
    std::size_t j = text.find(L'\n', i);
    if (j == std::wstring::npos) j = text.size();
    std::wstring piece = text.substr(i, j - i);
    if (!piece.empty() && piece.back() == L'\r') piece.pop_back();
    lines.push_back(std::move(piece));
    i = j;
  }
  return lines;
}

std::wstring JoinDialogText(const std::vector<std::wstring>& lines) {
  std::wstring out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // CRLF goes only between lines, never after the last, so one line gives back its text
    // unchanged.
    if (i) out += L"\r\n";
    out += lines[i];
  }
  return out;
}

int LineGapFromDialog(const std::wstring& text, bool inchMode) {
  // Example in inch mode: "20" points times 0.3528 gives 7.06, which is truncated to 7 mm.
  double v = std::trunc(ParseDialogNumber(text));
  if (inchMode) v = std::trunc(v * kMmPerPoint);
  if (v < 1.0) return 0;
  if (v > 1000.0) return 1000;
  return static_cast<int>(v);
}

int LineGapForDialog(int lineGapMM, bool inchMode, bool round) {
  if (!inchMode) return lineGapMM;
  // Example: 7 mm is 19.84 points, shown as 20 when rounded and 19 when truncated.
  const double pt = lineGapMM / kMmPerPoint;
  return static_cast<int>(round ? std::floor(pt + 0.5) : std::trunc(pt));
}

void MeasureTextBox(TKstring& text, const gdi::DeviceCaps& caps) {
  // Caps that report no resolution (0 or less) are treated as 96 dpi.
  const int dpiX = caps.logPixelsX > 0 ? caps.logPixelsX : 96;
  const int dpiY = caps.logPixelsY > 0 ? caps.logPixelsY : 96;
  const gdi::FontSpec font = gdi::PointFont(text.size * 10, text.font, dpiY);
  int widest = 0;
  double heights = 0;
  for (const std::wstring& line : text.lines) {
    const gdi::Size extent = gdi::MeasureText(font, line);
    widest = std::max(widest, extent.cx);
    heights += extent.cy;
  }
  const double n = static_cast<double>(text.lines.size());
  // Pixels become millimetres at dpi / 25.4 pixels per mm: 192 px at 96 dpi gives 50.8 mm.
  text.width = widest / (dpiX / 25.4);
  // Three lines with a gap of 2 add 4 mm; without lines no gap is added.
  text.height = heights / (dpiY / 25.4) + (n > 0 ? (n - 1) * text.lineGap : 0.0);
}

TextEditResult ApplyTextDialog(PMdoc& doc, TKstring* text, const TextInputFields& fields,
                               bool inchMode, double atX, double atY,
                               const std::function<void(TKstring*)>& placeNew,
                               const ModifiedMark& setModified, TKstring** created) {
  // Reset first, so that every path that makes no new text leaves the caller's pointer null.
  if (created) *created = nullptr;
  TKsheet* sheet = doc.sheet;
  if (!sheet) return TextEditResult::kNone;
  std::vector<std::wstring> lines = SplitDialogText(fields.text);
  // An empty dialog with no existing text changes nothing. With one, it empties the whole
  // selection and deletes the text.
  if (lines.empty()) {
    if (!text) return TextEditResult::kNone;
    ClearSelection(doc.selection, true);
    if (!DeleteSheetElement(doc, text, setModified)) return TextEditResult::kNone;
    return TextEditResult::kDeleted;
  }
  // The new text goes into the sheet's text list only and joins no group.
  Mark(setModified);
  TKstring* t = text;
  if (!t) {
    t = new TKstring();
    sheet->texts.push_back(t);
    t->x = atX;
    t->y = atY;
    if (created) *created = t;
  }
  t->lines = std::move(lines);
  const double size = ParseDialogNumber(fields.sizeText);
  // Example: "12.7" gives 12, while "4" and "101" fall outside the range and give 10.
  t->size = size >= 5.0 && size < 101.0 ? static_cast<int>(size) : 10;
  t->font = fields.fontName;
  t->color = static_cast<int>(fields.color);
  t->lineGap = LineGapFromDialog(fields.lineSpacingText, inchMode);
  MeasureTextBox(*t);
  // Placed with its measured box, so that its right and bottom sides snap too.
  if (!text && placeNew) placeNew(t);
  doc.PushLayoutUndo(0);
  // An existing text reports kChanged, and a new one reports kCreated.
  return text ? TextEditResult::kChanged : TextEditResult::kCreated;
}

bool PicturePlacementSize(int pixelWidth, int pixelHeight, double printableWidth, double* width,
                          double* height) {
  if (pixelWidth <= 0 || pixelHeight <= 0) return false;
  // At 72 dpi, 720 px is 254 mm. With 190 mm printable this is cut to 190, and a height of 480 px
  // gives 190 × 480 / 720 ≈ 126.7 mm.
  double w = pixelWidth / 72.0 * 25.4;
  if (w > printableWidth) w = printableWidth;
  // The negated test also refuses a NaN width, not only a width of 0 or less.
  if (!(w > 0.0)) return false;
  *width = w;
  *height = w * pixelHeight / pixelWidth;
  return true;
}

PicturePlacement PlacePictureFromFile(PMdoc& doc, const std::wstring& path, double centreX,
                                      double centreY, const ModifiedMark& setModified,
                                      TKimage** placed) {
  if (placed) *placed = nullptr;
  TKsheet* sheet = doc.sheet;
  if (!sheet) return PicturePlacement::kNoSheet;
  // The texture is held by unique_ptr so that each early return frees it; the sheet takes it over
  // only once placement is sure.
  auto texture = std::make_unique<PMmaterial>();
  texture->LoadTextureFile(path);
  if (!texture->HasSourceImage()) return PicturePlacement::kNotAnImage;
  const RGBImage& image = *texture->sourceImage;
  if (image.width <= 0 || image.height <= 0) return PicturePlacement::kNotAnImage;
  const double printable = doc.paper.GetWidth() - 2 * doc.paper.marginSide;
  double w = 0, h = 0;
  if (!PicturePlacementSize(image.width, image.height, printable, &w, &h))
    return PicturePlacement::kNoRoom;
  Mark(setModified);
  auto* picture = new TKimage();
  picture->texture = texture.get();
  sheet->textures.push_back(texture.release());
  picture->width = w;
  picture->height = h;
  // Centring on (100, 80) with a size of 40 × 20 puts the corner at (80, 70).
  picture->x = centreX - w / 2;
  picture->y = centreY - h / 2;
  // New pictures go above the pattern, at the end of that list.
  sheet->imagesAbove.push_back(picture);
  doc.PushLayoutUndo(0);
  if (placed) *placed = picture;
  return PicturePlacement::kPlaced;
}

bool RestackSelectedPicture(PMdoc& doc, PictureStackOp op, const ModifiedMark& setModified) {
  TKsheet* sheet = doc.sheet;
  if (!sheet || doc.selection.empty()) return false;
  // Only the first selected element is considered, and only if it is a picture.
  TKelement* first = doc.selection.front();
  if (first->type != TKelement::kImage) return false;
  auto* image = static_cast<TKimage*>(first);
  const bool above = sheet->IsImageAbove(image);
  std::vector<TKimage*>& list = above ? sheet->imagesAbove : sheet->imagesBelow;
  auto it = std::find(list.begin(), list.end(), image);
  // Refuses a picture that neither list of the sheet holds.
  if (it == list.end()) return false;
  switch (op) {
    case PictureStackOp::kAbovePattern:
      // Crossing to the other list puts the picture at the end of that list.
      if (above) return false;
      list.erase(it);
      sheet->imagesAbove.push_back(image);
      break;
    case PictureStackOp::kBelowPattern:
      if (!above) return false;
      list.erase(it);
      sheet->imagesBelow.push_back(image);
      break;
    case PictureStackOp::kTop:
      list.erase(it);
      list.push_back(image);
      break;
    case PictureStackOp::kBottom:
      list.erase(it);
      list.insert(list.begin(), image);
      break;
    case PictureStackOp::kUp:
      // Up swaps the picture with the next one, so it fails at the list's end. Down is the mirror
      // case at the front.
      if (it + 1 == list.end()) return false;
      std::iter_swap(it, it + 1);
      break;
    case PictureStackOp::kDown:
      if (it == list.begin()) return false;
      std::iter_swap(it, it - 1);
      break;
  }
  doc.PushLayoutUndo(0);
  Mark(setModified);
  return true;
}

bool DeleteSelectedItems(PMdoc& doc, const ModifiedMark& setModified) {
  TKsheet* sheet = doc.sheet;
  if (!sheet || doc.selection.empty()) return false;
  std::vector<TKelement*> doomed;
  // Only roots are considered, so a text inside a selected group stays, as do parts and groups
  // themselves.
  for (TKelement* e : SelectedWithoutSelectedAncestor(doc.selection))
    if (e->type == TKelement::kText || e->type == TKelement::kImage) doomed.push_back(e);
  // The list is emptied before anything is freed, so it never names a deleted element.
  ClearSelection(doc.selection, true);
  bool any = false;
  // The compound |= evaluates every call, so each element is removed whatever the earlier results
  // were.
  for (TKelement* e : doomed) any |= RemoveAndDelete(*sheet, e);
  // Nothing removed means no undo entry and no modified mark.
  if (any) {
    DissolveEmptiedGroups(*sheet);
    doc.PushLayoutUndo(0);
    Mark(setModified);
  }
  return any;
}

bool DeleteSheetElement(PMdoc& doc, TKelement* element, const ModifiedMark& setModified) {
  TKsheet* sheet = doc.sheet;
  if (!sheet || !element) return false;
  // The element is deselected before the type check, so even a refused element ends up unselected.
  doc.selection.remove(element);
  element->selected = false;
  if (!RemoveAndDelete(*sheet, element)) return false;
  DissolveEmptiedGroups(*sheet);
  doc.PushLayoutUndo(0);
  Mark(setModified);
  return true;
}

bool MoveSelection(PMdoc& doc, int dx, int dy, bool checkOverlaps, const ModifiedMark& setModified) {
  if (doc.selection.empty()) return false;
  // A member whose group is selected too moves with the group only.
  for (TKelement* e : SelectedWithoutSelectedAncestor(doc.selection))
    e->Move(kArrowStepMM * dx, kArrowStepMM * dy);
  doc.PushLayoutUndo(0);
  if (checkOverlaps && doc.sheet) doc.sheet->MarkOverlaps(&doc);
  Mark(setModified);
  return true;
}

bool RotateSelection90(PMdoc& doc, bool positive, bool checkOverlaps,
                       const ModifiedMark& setModified) {
  if (!doc.sheet || doc.selection.empty()) return false;
  // Returns true and marks the document once there is a sheet and a selection, even if it holds no
  // part or group.
  Mark(setModified);
  for (TKelement* e : SelectedWithoutSelectedAncestor(doc.selection)) {
    if (e->type != TKelement::kPart && e->type != TKelement::kGroup) continue;
    const double cx = e->x + e->width / 2, cy = e->y + e->height / 2;
    e->Rotate(cx, cy, positive ? kHalfPi : -kHalfPi);
    // Turning about the box centre can shift the new box of uneven geometry, so the bounds are
    // recomputed and the element is moved back until its box centre is (cx, cy) again.
    e->UpdateBounds();
    e->Move(cx - (e->x + e->width / 2), cy - (e->y + e->height / 2));
  }
  doc.PushLayoutUndo(0);
  if (checkOverlaps) doc.sheet->MarkOverlaps(&doc);
  return true;
}

bool AlignSelection(PMdoc& doc, int mode, bool checkOverlaps, const ModifiedMark& setModified) {
  if (!doc.sheet || doc.selection.empty()) return false;
  Mark(setModified);
  // The common box and the moves are those of the selection's roots: a member whose group is
  // selected too moves with the group only, not a second time on its own.
  AlignElements(SelectedWithoutSelectedAncestor(doc.selection), mode);
  doc.PushLayoutUndo(0);
  if (checkOverlaps) doc.sheet->MarkOverlaps(&doc);
  return true;
}

TKstring* DuplicateText(PMdoc& doc, TKelement* element, const ModifiedMark& setModified) {
  TKsheet* sheet = doc.sheet;
  if (!sheet || !element || element->type != TKelement::kText) return nullptr;
  auto* source = static_cast<TKstring*>(element);
  auto* copy = new TKstring(*source);
  // Both the original and the copy end up with no clone link.
  source->cloneLink = nullptr;
  copy->cloneLink = nullptr;
  copy->selected = false;
  // The copy is offset 5 mm right and down so that it does not hide the source.
  copy->Move(5.0, 5.0);
  if (TKgroup* g = source->parent) {
    copy->parent = g;
    g->children.push_back(copy);
  }
  sheet->texts.push_back(copy);
  sheet->UpdateBounds(true);
  doc.PushLayoutUndo(0);
  Mark(setModified);
  // The selection is emptied, so neither the copy nor the source stays selected.
  ClearSelection(doc.selection, true);
  return copy;
}

bool SetBoundaryFlapMode(PMdoc& doc, TKedge* edge, int mode) {
  // A mode outside 0..3, or an edge without its first half-edge, is refused unchanged.
  if (!edge || !edge->halfedgeA || mode < 0 || mode > 3) return false;
  edge->boundaryFlapMode = mode;
  edge->halfedgeA->flap.present = mode != 0;
  if (doc.sheet) {
    doc.sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc.sheet, &doc);
  }
  return true;
}

bool SetFlapPair(PMdoc& doc, TKedge* edge, bool thisSide, bool otherSide) {
  // Needs both half-edges, because each side's flap is set on its own.
  if (!edge || !edge->halfedgeA || !edge->halfedgeA->twin) return false;
  edge->halfedgeA->flap.present = thisSide;
  edge->halfedgeA->twin->flap.present = otherSide;
  if (doc.sheet) {
    doc.sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc.sheet, &doc);
  }
  return true;
}

bool ToggleFlapSide(PMdoc& doc, TKedge* edge, const ModifiedMark& setModified) {
  if (!edge || !edge->halfedgeA) return false;
  PMhalfedge* a = edge->halfedgeA;
  // Each side is inverted, so a flap on this side only moves to the other side; flaps on both
  // sides or on neither stay that way.
  if (a->twin) {
    a->flap.present = !a->flap.present;
    a->twin->flap.present = !a->twin->flap.present;
  } else {
    // Modes 2 and 3 also fall back to 0 here.
    edge->boundaryFlapMode = edge->boundaryFlapMode == 0 ? 1 : 0;
    a->flap.present = edge->boundaryFlapMode != 0;
  }
  if (doc.sheet) {
    doc.sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc.sheet, &doc);
  }
  doc.PushLayoutUndo(0);
  Mark(setModified);
  return true;
}

bool RemoveThisSideFlap(PMdoc& doc, TKedge* edge) {
  if (!edge || !edge->halfedgeA) return false;
  edge->halfedgeA->flap.present = false;
  if (doc.sheet) {
    doc.sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc.sheet, &doc);
  }
  return true;
}

bool SetEdgeFlapWidth(PMdoc& doc, TKedge* edge, double widthMM) {
  // Refuses NaN, infinities and widths of 0 or less. Presence is unchanged, so the edges are not
  // reclassified.
  if (!edge || !edge->halfedgeA || !(widthMM > 0.0) || !std::isfinite(widthMM)) return false;
  edge->halfedgeA->flap.width = widthMM;
  if (doc.sheet) doc.sheet->UpdateBounds(true);
  return true;
}

ImageSizeFields PictureSizeFields(const TKimage& picture, bool inchMode) {
  ImageSizeFields f;
  if (picture.texture && picture.texture->sourceImage) {
    f.sourceWidth = picture.texture->sourceImage->width;
    f.sourceHeight = picture.texture->sourceImage->height;
  }
  // Inch mode shows 50.8 mm as "2.00".
  const double unit = inchMode ? 25.4 : 1.0;
  f.placedWidth = picture.width / unit;
  f.placedHeight = picture.height / unit;
  f.widthText = FormatDialogNumber("%.2f", f.placedWidth);
  f.heightText = FormatDialogNumber("%.2f", f.placedHeight);
  f.keepRatio = false;
  // Example: 400 × 300 pixels have a ratio of 1.333, and a placed 80 × 60 matches within 0.01, so
  // keepRatio is true.
  if (picture.height != 0.0 && f.sourceHeight > 0)
    f.keepRatio = std::fabs(picture.width / picture.height -
                            static_cast<double>(f.sourceWidth) / f.sourceHeight) < 0.01;
  return f;
}

bool ApplyPictureSize(PMdoc& doc, TKimage* picture, const ImageSizeFields& fields, bool inchMode,
                      const ModifiedMark& setModified) {
  if (!doc.sheet || !picture) return false;
  double w = 0, h = 0;
  // A size of 0 or less (or no number) would leave a picture nobody can see or pick again.
  if (!ReadImageSize(fields, &w, &h)) return false;
  // The comma operator scales both values.
  if (inchMode) w *= 25.4, h *= 25.4;
  // Checked after scaling, because the scaling can turn a huge finite value into an infinite one.
  if (!std::isfinite(w) || !std::isfinite(h)) return false;
  picture->width = w;
  picture->height = h;
  doc.PushLayoutUndo(0);
  Mark(setModified);
  return true;
}

void RefreshFlaps(PatternViewCore& view) {
  PMdoc* doc = view.Doc();
  if (doc && doc->sheet) {
    doc->sheet->UpdateBounds(true);
    ClassifyPatternEdges(doc->sheet, doc);
  }
  view.RefreshAfterEdit();
}

bool SetToolEdgeFlapWidth(PatternViewCore& view, double widthMM) {
  PMdoc* doc = view.Doc();
  if (!doc || !doc->sheet || !view.toolEdge) return false;
  // A refused width leaves the view without a redraw and returns false.
  if (!SetEdgeFlapWidth(*doc, view.toolEdge, widthMM)) return false;
  view.RefreshAfterEdit();
  return true;
}

// Ten entries in ascending width, each bound to its width through SetFixedFlapWidth.
const FixedFlapWidthHandler kFixedFlapWidthHandlers[10] = {
    {1, &SetFixedFlapWidth<1>},   {2, &SetFixedFlapWidth<2>},   {3, &SetFixedFlapWidth<3>},
    {5, &SetFixedFlapWidth<5>},   {7, &SetFixedFlapWidth<7>},   {10, &SetFixedFlapWidth<10>},
    {15, &SetFixedFlapWidth<15>}, {20, &SetFixedFlapWidth<20>}, {30, &SetFixedFlapWidth<30>},
    {50, &SetFixedFlapWidth<50>}};

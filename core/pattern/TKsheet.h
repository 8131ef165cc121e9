#pragma once
// The unfolded pattern of a document: parts, texts and pictures laid out on the page grid, the
// groups among them, the scale between model units and pattern millimetres, the bounding box
// of everything on it and the horizontal-flip flag.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/pattern/PatternLine.h"
#include "core/pattern/TKelement.h"

class PMdoc;
class PartCells;
class PMmaterial;
class PatternGrid;

// Flap outline pieces, clipped as a collection of the whole sheet clips them, kept part by
// part for the later collections of the same state of the pattern.
struct ClippedFlapLines {
  // A box of sheet points; not finite when one of them was not.
  struct Box {
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    bool finite = true;
  };
  std::unordered_map<const TKpart*, std::vector<PatternLine>> byPart;  // in collection order
  std::unordered_map<const TKpart*, std::size_t> place;  // each part's place in the sheet
  // What each part of the sheet reaches (its corners and flaps), in sheet order: measured with
  // `place`, for a window of a large sheet must not walk every corner again.
  std::vector<Box> reach;
};

class TKsheet {
 public:
  std::vector<TKpart*> parts;         // owned, in drawing, collection and numbering order
  std::vector<TKstring*> texts;       // owned
  std::vector<TKimage*> imagesAbove;  // owned, drawn above the pattern
  std::vector<TKimage*> imagesBelow;  // owned, drawn under the pattern
  std::vector<PMmaterial*> textures;  // owned: the images the pictures show
  std::vector<TKgroup*> groups;       // owned: every group of every nesting level
  double scale = 1.0;                 // pattern millimetres per model unit
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;  // box of all elements
  bool flipped = false;               // mirrored left to right

  TKsheet() = default;
  // Deep copy. Textures are not copied (a copy never owns an image; its pictures share the
  // source's). Groups are relinked to the copied members. `restore` is passed on to the parts.
  TKsheet(TKsheet& source, bool restore);
  TKsheet(const TKsheet&) = delete;
  TKsheet& operator=(const TKsheet&) = delete;
  ~TKsheet();

  // Removes groups with exactly one member (the member moves to the group's parent), then
  // bounds the sheet.
  void DissolveSmallGroups();
  bool IsImageAbove(const TKimage* image) const;

  // Scales positions, sizes, corner positions and flap widths by k; `doc` is the document
  // whose default flap width follows (the installed one when null).
  void Scale(double k, bool scaleTexts, bool scalePictures, PMdoc* doc = nullptr);
  // Only the corners' places, the parts' boxes and the sheet's box and scale: for a fresh
  // pattern whose flaps are assigned (widths set, outlines computed) right after.
  void ScalePlaces(double k);
  // Scale(target / scale, scaleTexts, false).
  void SetScale(double target, bool scaleTexts, PMdoc* doc = nullptr);

  // With `elementsToo` every part and top-level group is bounded first. An empty sheet gets
  // x = y = DBL_MAX and an infinitely negative size.
  void UpdateBounds(bool elementsToo);
  // Bounds every part with the flap display given (for a sheet not installed yet); see
  // TKpart::UpdateBoundsShowingFlaps for `outlinesCurrent`.
  void UpdateBounds(bool elementsToo, bool flapsShown, bool outlinesCurrent = false);
  // Bounds every part alone (see TKpart::UpdateBoundsShowingFlaps). A part writes only its own
  // outlines and bounds, so a sheet of at least `threadedEdges` pattern edges has its parts taken
  // in turn by a few threads (parts differ in size), with the same result; a part large enough
  // to be bounded on several threads itself is taken alone first.
  static constexpr std::size_t kThreadedBoundEdges = 60000;
  void BoundParts(bool flapsShown, bool outlinesCurrent = false, std::size_t threadedEdges = kThreadedBoundEdges);
  void UpdateFlapOutlines();

  // Sets every part's overlap flag: overlapping another part, crossing a printable page
  // border or reaching negative coordinates. The paper is `doc`'s (the installed one when null).
  void MarkOverlaps(const PMdoc* doc = nullptr);

  // True when the point lies on a face of a part of this sheet or inside a flap emitted by
  // the last line collection. Answered from the sheet's index while a PatternGridScope holds
  // one; otherwise an index is built for the one question.
  bool HitTestParts(double px, double py) const;

  // Appends the flap outlines (when `doc` shows flaps) and then the cut and fold lines of this
  // sheet to `lines`. `doc` gives the styles and options (the installed one when null).
  void CollectLines(PatternLineList& lines, bool clipFlapLines, bool includeLinesWithoutStyle,
                    const PMdoc* doc = nullptr);
  // The flap outlines of every part as a collection with clipping gives them, kept for later
  // collections of the same state of the pattern (see below). `between`, when given, is asked
  // after each part whether to go on: when it says no, the result is false and `out` holds the
  // parts done so far.
  bool CollectClippedFlapLines(ClippedFlapLines& out, const PMdoc* doc = nullptr,
                               const std::function<bool()>& between = {});
  // The same for the `needed` parts that `cache` lacks, added to it: only the parts that can
  // meet their flap outlines are read, so a window of a large sheet clips its own parts alone.
  // The emitted marks are left as the clipping needed them.
  bool ClipFlapLinesOf(ClippedFlapLines& cache, const std::vector<TKpart*>& needed, const PMdoc* doc = nullptr,
                       const std::function<bool()>& between = {});
  // As CollectLines with clipping, the flap outlines taken from `flapLines` (made from this
  // sheet as it is now, with the same flap display) instead of being clipped again. With
  // `only`, the lines of those parts alone: a window of the sheet whose reaching parts these
  // are gets the lines of the whole sheet's collection. With `foldWindow` (x0, y0, x1, y1) the
  // fold lines (not the cut lines nor the flap outlines, which outputs join into outlines)
  // wholly outside that box are left out.
  // With `pick`, only the outline lines (the flap outline pieces and the cut lines, which outputs
  // join into outlines) or only the fold lines, each in the order the whole collection has them.
  // With `cells` (one for each of the `only` parts, null for a part without) and `foldWindow`,
  // the fold lines of a part with cells are looked for among the edges its cells give for that
  // box alone.
  enum class LinePick { kAll, kOutlines, kFolds };
  void CollectLines(PatternLineList& lines, const ClippedFlapLines& flapLines, bool includeLinesWithoutStyle,
                    const PMdoc* doc = nullptr, const std::vector<TKpart*>* only = nullptr,
                    const double* foldWindow = nullptr, LinePick pick = LinePick::kAll,
                    const std::vector<const PartCells*>* cells = nullptr);
  // The outline lines of `part` that CollectLines with `flapLines`, the part alone and
  // LinePick::kOutlines collects, in its order, without records of their own: the flap outline
  // pieces held by `flapLines` and the cut lines, made into `cuts`. `lines` points into both.
  void CollectOutlines(TKpart* part, const ClippedFlapLines& flapLines, const PMdoc* doc,
                       std::vector<PatternLine>& cuts, std::vector<const PatternLine*>& lines);
  // The outline lines of `part` (flap outline pieces, clipped, then cut lines, each in the order
  // CollectOutlines gives them) that are joined, end to end through lines of the part's own
  // colour, to a line whose box meets `box` (x0, y0, x1, y1): every line of each such group and
  // no other, so that joining them gives the strokes that reach the box exactly as joining the
  // part's outlines whole does. Only the edges near those groups are read and clipped, found
  // through the cells `cellsOf` gives (null for a part without). `cache` keeps each part's place
  // and reach for the next call. 1 when done, 0 when `goOn` said no, -1 when the part has no
  // cells, a line lies too far out for this to be worth it, or a clipped piece ends off its
  // line (join the part whole).
  int CollectOutlinesNear(TKpart* part, const double box[4], ClippedFlapLines& cache, const PMdoc* doc,
                          const std::function<const PartCells*(const TKpart*)>& cellsOf,
                          std::vector<PatternLine>& out, const std::function<bool()>& goOn = {});
  // The fewest flap edges CollectOutlinesNear clips in a round after the first, with those a
  // group needs next the edges that follow them; a test lowers it to have groups followed over
  // many rounds.
  static inline std::size_t nearRoundEdges = 1024;
  // Takes ownership of `line` and appends its pieces that lie neither on a part's face nor on
  // a flap emitted earlier in this collection. Like HitTestParts, it uses the index in use or
  // builds one for the call.
  void AddLineClipped(PatternLine* line, PatternLineList& lines);

 private:
  friend class PatternGridScope;
  const PatternGrid* grid_ = nullptr;  // the index in use, held by a PatternGridScope
};

// Pattern overlap and containment tests; points are sheet millimetres.
bool PartsOverlap(const TKpart* a, const TKpart* b);
bool PartOutlinesOverlap(const TKpart* a, const TKpart* b);
bool SegmentCrossesPart(double px, double py, double qx, double qy, const TKpart* part);
bool PointInPartFaces(double px, double py, const TKpart* part);
bool PointInPartOutline(double px, double py, const TKpart* part);
// PointInPartOutline of every point of a grid (x = xs[i], y = ys[j]; ys ascending) in one walk
// of the part's edges: inside[j * xs.size() + i].
void GridPointsInPartOutline(const TKpart* part, const std::vector<double>& xs, const std::vector<double>& ys,
                             std::vector<char>& inside);
bool SegmentTouchesElementBox(double px, double py, double qx, double qy,
                              const TKelement* element);

#pragma once
// What the edge-colour, edge-subdivision and shape tool panels decide, without the toolkit.

#include <string>

class PMdoc;

// Edge subdivision: the split limit (percent of the model size) and the smoothing limit
// (degrees) typed in the panel.
struct SubdivisionLimits {
  int splitPercent = 0;
  int smoothDegrees = 0;
};
constexpr unsigned kMsgSplitLimitRange = 177;
constexpr unsigned kMsgSmoothLimitRange = 178;
// The message refusing Apply, or 0 when the limits are accepted (split 1..25, smoothing
// 90..180). A document with a pattern is refused as well (kMsgSubdivisionWithPattern): the
// subdivision would leave the pattern's edge records on replaced edges.
constexpr unsigned kMsgSubdivisionWithPattern = 0xFFFFFFFFu;
unsigned CheckSubdivisionApply(const std::wstring& splitText, const std::wstring& smoothText,
                               bool documentHasPattern, SubdivisionLimits* limits);
// The panel's height with the details hidden: half the full height.
int CollapsedSubdivisionHeight(int fullHeight);

// Edge-colour tool: the angle text beside the slider ("%d度") and whether slider and text are
// usable (only while flat folds are hidden).
std::wstring FlatFoldAngleText(int degrees);
inline bool FlatFoldAngleEnabled(bool hideFlatFolds) { return hideFlatFolds; }
// The document's flat-fold hiding switch and angle (degrees, held to the slider's 0..180), then
// the pattern's line types again so the view shows the change. False without a document.
bool ApplyFlatFoldHiding(PMdoc* doc, bool hide);
bool ApplyFlatFoldAngle(PMdoc* doc, int degrees);

#pragma once
// The flap tool's two pages without the toolkit: the placement page (on which side of a clicked
// pattern edge a glue flap is carried) and the shape page (width and side angles for clicked
// edges or for every flap at once). The panel copies its controls into FlapShapeFields, calls
// these and writes the fields back.

#include <string>
#include <vector>

class PMmodel;
class PMdoc;
class TKedge;
class TKsheet;

// Placement page choices for an edge with a partner across the cut.
enum FlapPlacementMode : int {
  kFlapToggle = 0,      // "付け替える"
  kFlapThisSide = 1,
  kFlapOtherSide = 2,
  kFlapNeither = 3,
  kFlapBothSides = 4,
  kFlapPlacementKeep = 5,
};
// Placement page choices for an edge on an open boundary.
enum UnpairedFlapMode : int {
  kUnpairedMountain = 0,
  kUnpairedValley = 1,
  kUnpairedNoFold = 2,
  kUnpairedNone = 3,
  kUnpairedKeep = 4,
};
// The page's two choices, shared by every clicked edge (initially 0 and 4).
extern int g_flapPlacementMode;
extern int g_unpairedFlapMode;

const std::vector<std::wstring>& FlapPlacementChoices();
const std::vector<std::wstring>& UnpairedFlapChoices();

// Applies the placement choices to a clicked edge, recomputes flap merging and the sheet's
// bounds (when there is a sheet). Always true: the view redraws.
bool ApplyFlapPlacement(TKedge* edge, TKsheet* sheet, int placementMode, int unpairedMode);

// The shape page.
struct FlapShapeFields {
  bool widthFlag = false;
  bool angleFlag = false;
  bool pickToggle = false;
  int angleMode = 0;                 // 0 automatic, 1 given angles
  std::wstring angle1Text = L"45";   // degrees, side at the end of the base
  std::wstring angle2Text = L"45";   // degrees, side at the start of the base
  std::wstring widthText;            // mm, or inches in inch mode
};
constexpr std::size_t kFlapWidthTextMax = 10;
constexpr unsigned kMsgApplyToAllFlaps = 330;
const std::vector<std::wstring>& FlapAngleChoices();

// The page as it opens: width "0.2" in inch mode, "5" in mm mode.
FlapShapeFields InitialFlapShapeFields(bool inchMode);

// Which controls are usable.
struct FlapShapeEnables {
  bool applyToAll = false;
  bool width = false;       // edit, "H=" and unit label
  bool angleMode = false;   // the two radios
  bool angles = false;      // the two combos, their labels and the swap button
};
FlapShapeEnables FlapShapeEnableState(const FlapShapeFields& fields);

// Rewrites out-of-range texts before anything is applied: a width above 1000 becomes "1000",
// 0 or less "0"; an angle above 135 becomes "135", 1 or less "1". A text that is no number (or
// not finite) reads 0 first, so "nan" becomes "0" as a width and "1" as an angle.
void ClampFlapShapeTexts(FlapShapeFields& fields);

void SwapFlapAngles(FlapShapeFields& fields);

// Loads a flap edge's width and angles into the page and clears the pick toggle; false (and no
// change) for an edge that is not a flap edge.
bool LoadFlapShapeFromEdge(FlapShapeFields& fields, const TKedge* edge, bool inchMode);

// Clamps the texts, then sets the ticked values on the clicked edge's flaps and bounds the
// sheet. True when the width or the angle box is ticked.
bool ApplyFlapShapeToEdge(FlapShapeFields& fields, TKedge* edge, TKsheet* sheet, bool inchMode);

// The width that apply-to-all writes: the text in mm, at most 1000, 0 when not positive.
double FlapShapeWidthMM(const FlapShapeFields& fields, bool inchMode);
// Apply-to-all after the user confirmed: every corner of the model takes the ticked values; the
// document's default flap width follows the width only while the width box is ticked. The
// caller clamps the texts before asking and refreshes the view afterwards.
void ApplyFlapShapeToAll(const FlapShapeFields& fields, PMdoc* doc, bool inchMode);

// Converts the width text into the unit now chosen (inch: "%.3f" of mm / 25.4; mm: "%.1f" of
// inch x 25.4) and returns the unit label.
std::wstring ToggleFlapWidthUnit(FlapShapeFields& fields, bool inchMode);

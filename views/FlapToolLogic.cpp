/*
 * Carries out the flap tool's placement and shape pages on the pattern's half-edges. Placement
 * sets each side's flap.present from the chosen mode, then recomputes flap merging for the edge's
 * half-edges and the partner, and the sheet's bounds. Shape edits clamp the texts, convert inches
 * to millimetres and write width and angles either to one edge's two half-edges or to every face
 * corner of the model. Angles come from the texts or from FlapSideAngleLimit.
 */
#include "views/FlapToolLogic.h"

#include <cmath>

#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "platform/DialogNumber.h"

// Start values: toggle the flap for paired edges, keep boundary edges as they are.
int g_flapPlacementMode = kFlapToggle;
int g_unpairedFlapMode = kUnpairedKeep;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxFlapWidthMM = 1000.0;
constexpr double kMmPerInch = 25.4;

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

double DegToRad(double deg) { return deg / 180.0 * kPi; }

// The given angles (degrees, from the texts) or the automatic limits onto one corner. The
// clicked side keeps the angle of a merged side; the partner side takes both.
void SetFlapAngles(PMhalfedge* h, const FlapShapeFields& fields, bool keepMergedSides) {
  PMflap& f = h->flap;
  double first, second;
  // Given angles are clamped to 1..179 degrees before conversion, so a reading of 200 becomes 179
  // degrees; automatic mode asks FlapSideAngleLimit for each side instead.
  if (fields.angleMode == 1) {
    first = DegToRad(Clamp(ParseDialogNumber(fields.angle1Text), 1.0, 179.0));
    second = DegToRad(Clamp(ParseDialogNumber(fields.angle2Text), 1.0, 179.0));
  } else {
    first = FlapSideAngleLimit(h, true);
    second = FlapSideAngleLimit(h, false);
  }
  // With keepMergedSides, a side flagged as merged keeps its present angle: angleA is tied to
  // squareEnd and angleB to squareStart.
  if (!keepMergedSides || !f.squareEnd) f.angleA = first;
  if (!keepMergedSides || !f.squareStart) f.angleB = second;
}

}  // namespace

const std::vector<std::wstring>& FlapPlacementChoices() {
  static const std::vector<std::wstring> c = {L"付け替える",         L"こちら側に作る",
                                              L"相手側に作る",       L"どちらにも作らない",
                                              L"両側に作る",         L"変更しない"};
  return c;
}

const std::vector<std::wstring>& UnpairedFlapChoices() {
  static const std::vector<std::wstring> c = {L"作る（山折）", L"作る（谷折）", L"作る（折り無し）",
                                              L"作らない", L"変更しない"};
  return c;
}

const std::vector<std::wstring>& FlapAngleChoices() {
  static const std::vector<std::wstring> c = {L"30", L"45", L"60", L"90"};
  return c;
}

bool ApplyFlapPlacement(TKedge* edge, TKsheet* sheet, int placementMode, int unpairedMode) {
  if (!edge || !edge->halfedgeA) return false;
  PMhalfedge* a = edge->halfedgeA;
  PMhalfedge* other = a->twin;
  // A twin means a partner across the cut, so the placement mode applies; without one the boundary
  // mode sets the edge's boundaryFlapMode (1 mountain, 2 valley, 3 no fold, 0 none) and the single
  // flap.
  if (other) {
    switch (placementMode) {
      case kFlapToggle:
        a->flap.present = !a->flap.present;
        other->flap.present = !other->flap.present;
        break;
      case kFlapThisSide: a->flap.present = true; other->flap.present = false; break;
      case kFlapOtherSide: a->flap.present = false; other->flap.present = true; break;
      case kFlapNeither: a->flap.present = false; other->flap.present = false; break;
      case kFlapBothSides: a->flap.present = true; other->flap.present = true; break;
      // The keep choice lands here and changes neither flag, but merging and bounds below are
      // still recomputed.
      default: break;
    }
  } else {
    switch (unpairedMode) {
      case kUnpairedMountain: edge->boundaryFlapMode = 1; a->flap.present = true; break;
      case kUnpairedValley: edge->boundaryFlapMode = 2; a->flap.present = true; break;
      case kUnpairedNoFold: edge->boundaryFlapMode = 3; a->flap.present = true; break;
      case kUnpairedNone: edge->boundaryFlapMode = 0; a->flap.present = false; break;
      default: break;
    }
  }
  UpdateFlapMerging(a);
  if (edge->halfedgeB) UpdateFlapMerging(edge->halfedgeB);
  // The other side's flap changed too: its merging with its own neighbours follows, so no
  // stale merged corner stays behind on the partner part.
  if (other && other != edge->halfedgeB && other->tkedge) UpdateFlapMerging(other);
  if (sheet) sheet->UpdateBounds(true);
  return true;
}

FlapShapeFields InitialFlapShapeFields(bool inchMode) {
  FlapShapeFields f;
  f.widthText = inchMode ? L"0.2" : L"5";
  return f;
}

FlapShapeEnables FlapShapeEnableState(const FlapShapeFields& fields) {
  FlapShapeEnables e;
  // Apply-to-all is usable once either box is ticked; the angle combos also need the given-angles
  // radio.
  e.applyToAll = fields.widthFlag || fields.angleFlag;
  e.width = fields.widthFlag;
  e.angleMode = fields.angleFlag;
  e.angles = fields.angleFlag && fields.angleMode == 1;
  return e;
}

void ClampFlapShapeTexts(FlapShapeFields& fields) {
  const double w = ParseDialogNumber(fields.widthText);
  // The limit is checked on the text as typed, in whichever unit; the millimetre limit is enforced
  // again after conversion by ApplyFlapShapeToEdge and FlapShapeWidthMM.
  if (w > kMaxFlapWidthMM) fields.widthText = L"1000";
  else if (!(w > 0.0)) fields.widthText = L"0";
  for (std::wstring* t : {&fields.angle1Text, &fields.angle2Text}) {
    const double a = ParseDialogNumber(*t);
    if (a > 135.0) *t = L"135";
    else if (!(a > 1.0)) *t = L"1";
  }
}

void SwapFlapAngles(FlapShapeFields& fields) { fields.angle1Text.swap(fields.angle2Text); }

bool LoadFlapShapeFromEdge(FlapShapeFields& fields, const TKedge* edge, bool inchMode) {
  if (!edge || !edge->halfedgeA) return false;
  if (edge->lineType != TKedge::kFlapMountain && edge->lineType != TKedge::kFlapValley &&
      edge->lineType != TKedge::kFlapNoFold)
    return false;
  const PMflap& f = edge->halfedgeA->flap;
  fields.widthText = FormatDialogNumber("%.2f", inchMode ? f.width / kMmPerInch : f.width);
  // Radians to whole degrees, truncated toward zero; the clamp keeps the value within int range
  // before the cast, so 0.7854 rad gives 45.
  fields.angle1Text = FormatDialogInt(static_cast<int>(Clamp(f.angleA / kPi * 180.0, -1e6, 1e6)));
  fields.angle2Text = FormatDialogInt(static_cast<int>(Clamp(f.angleB / kPi * 180.0, -1e6, 1e6)));
  fields.pickToggle = false;
  return true;
}

bool ApplyFlapShapeToEdge(FlapShapeFields& fields, TKedge* edge, TKsheet* sheet, bool inchMode) {
  // Texts are clamped even when there is no edge, so the rewritten values reach the panel either
  // way.
  ClampFlapShapeTexts(fields);
  if (!edge || !edge->halfedgeA) return false;
  PMhalfedge* a = edge->halfedgeA;
  PMhalfedge* b = edge->halfedgeB;
  if (fields.widthFlag) {
    double w = ParseDialogNumber(fields.widthText);
    // Inch readings become millimetres before the clamp: 0.2 in gives 5.08 mm.
    if (inchMode) w *= kMmPerInch;
    w = Clamp(w, 0.0, kMaxFlapWidthMM);
    a->flap.width = w;
    if (b) b->flap.width = w;
  }
  if (fields.angleFlag) {
    SetFlapAngles(a, fields, true);
    if (b) SetFlapAngles(b, fields, false);
  }
  if (sheet) sheet->UpdateBounds(true);
  return fields.widthFlag || fields.angleFlag;
}

double FlapShapeWidthMM(const FlapShapeFields& fields, bool inchMode) {
  double w = ParseDialogNumber(fields.widthText);
  if (inchMode) w *= kMmPerInch;
  if (w > kMaxFlapWidthMM) w = kMaxFlapWidthMM;
  // The negated test also turns a NaN reading into 0.
  if (!(w > 0.0)) w = 0.0;
  return w;
}

void ApplyFlapShapeToAll(const FlapShapeFields& fields, PMdoc* doc, bool inchMode) {
  if (!doc) return;
  const double w = FlapShapeWidthMM(fields, inchMode);
  // Only a ticked width is a width the user asked for: an unticked box leaves the default of
  // new flaps as it is.
  if (fields.widthFlag) doc->defaultFlapWidth = w;
  if (doc->model && (fields.widthFlag || fields.angleFlag)) {
    // Every corner half-edge of every face of every object is written, so both sides of a shared
    // edge change; merged sides keep their angles.
    for (PMobject* o : doc->model->objects)
      for (PMface* f : o->faces)
        for (PMhalfedge* h : f->corners) {
          if (fields.widthFlag) h->flap.width = w;
          if (fields.angleFlag) SetFlapAngles(h, fields, true);
        }
  }
  // Bounds are recomputed even when neither box is ticked.
  if (doc->sheet) doc->sheet->UpdateBounds(true);
}

std::wstring ToggleFlapWidthUnit(FlapShapeFields& fields, bool inchMode) {
  const double v = ParseDialogNumber(fields.widthText);
  if (inchMode) {
    // Switching to inches divides, so "5" becomes "0.197"; switching back multiplies, so "0.197"
    // becomes "5.0".
    fields.widthText = FormatDialogNumber("%.3f", v / kMmPerInch);
    return L"in";
  }
  fields.widthText = FormatDialogNumber("%.1f", v * kMmPerInch);
  return L"mm";
}

/*
 * Checks and applies what the edge-subdivision and edge-colour panels enter, without toolkit
 * calls.
 */
#include "app/ToolDialogLogic.h"

#include <cmath>

#include "core/PMdoc.h"
#include "core/pattern/EdgeClassification.h"
#include "platform/DialogNumber.h"
#include "platform/StringTable.h"

unsigned CheckSubdivisionApply(const std::wstring& splitText, const std::wstring& smoothText,
                               bool documentHasPattern, SubdivisionLimits* limits) {
  if (documentHasPattern) return kMsgSubdivisionWithPattern;
  // Truncated before the range test, so "25.9" counts as 25. Text that parses to NaN fails both
  // comparisons and gets the range message.
  const double split = std::trunc(ParseDialogNumber(splitText));
  const double smooth = std::trunc(ParseDialogNumber(smoothText));
  if (!(split >= 1 && split <= 25)) return kMsgSplitLimitRange;
  if (!(smooth >= 90 && smooth <= 180)) return kMsgSmoothLimitRange;
  if (limits) {
    limits->splitPercent = static_cast<int>(split);
    limits->smoothDegrees = static_cast<int>(smooth);
  }
  return 0;
}

// Integer division: 301 gives 150.
int CollapsedSubdivisionHeight(int fullHeight) { return fullHeight / 2; }

std::wstring FlatFoldAngleText(int degrees) {
  std::wstring format = LoadResString(356);
  const std::size_t at = format.find(L"%d");
  // When the string has no %d, only the number is shown.
  if (at == std::wstring::npos) return FormatDialogInt(degrees);
  return format.replace(at, 2, FormatDialogInt(degrees));
}

namespace {
void Reclassify(PMdoc* doc) {
  // The edge line types are recomputed only when the document has a pattern.
  if (doc->sheet) ClassifyPatternEdges(doc->sheet, doc);
}
}  // namespace

bool ApplyFlatFoldHiding(PMdoc* doc, bool hide) {
  if (!doc) return false;
  doc->bCullEdge = hide;
  Reclassify(doc);
  return true;
}

bool ApplyFlatFoldAngle(PMdoc* doc, int degrees) {
  if (!doc) return false;
  // Held to 0..180: 200 gives 180 and -5 gives 0.
  doc->iAngleEps = degrees < 0 ? 0 : (degrees > 180 ? 180 : degrees);
  Reclassify(doc);
  return true;
}

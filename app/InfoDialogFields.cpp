/*
 * Turns a document into the plain values that the line, model and paper dialogs show; a missing
 * model or sheet gives zero counts.
 */
#include "app/InfoDialogFields.h"

#include <algorithm>

#include "core/CPaper.h"
#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "platform/StringTable.h"

namespace {
constexpr unsigned kIdsPortrait = 244;   // "縦置き"
constexpr unsigned kIdsLandscape = 245;  // "横置き"
constexpr unsigned kIdsPresent = 147;    // "有り"
constexpr unsigned kIdsAbsent = 148;     // "無し"

// Styles 0 and 1 show solid or nothing; the dashed styles keep the sample's dash drawing.
void ApplyStyle(LineSample& sample, const double* dash, int style) {
  // All six dash values are copied whatever the style, so the sample keeps the document's pattern
  // even when it is drawn solid or not at all; a style of 2 or more stays dashed.
  std::copy(dash, dash + 6, sample.dash);
  sample.mode = LineSample::kDashed;
  if (style == 0) sample.mode = LineSample::kSolid;
  if (style == 1) sample.mode = LineSample::kNone;
}
}  // namespace

std::wstring PaperTypeText(const CPaper& paper) {
  static const wchar_t* const kNames[kPaperSizeCount] = {L"A4", L"A3", L"A2", L"A1", L"B5",    L"B4",
                                                         L"B3", L"B2", L"B1", L"Letter", L"Legal"};
  const std::wstring name = (paper.id >= 0 && paper.id < kPaperSizeCount) ? kNames[paper.id] : L"";
  return name + L" " + LoadResString(paper.landscape ? kIdsLandscape : kIdsPortrait);
}

LineInfoFields FillLineInfo(const PMdoc& doc) {
  LineInfoFields f;
  // Only cut line type 0 is drawn; every other value shows no line.
  f.cut.mode = doc.iCutLineType == 0 ? LineSample::kSolid : LineSample::kNone;
  ApplyStyle(f.mountain, doc.mountainDash, doc.iYamaLineType);
  ApplyStyle(f.valley, doc.valleyDash, doc.iTaniLineType);
  f.faceCount = doc.model ? doc.model->CountFaces(true) : 0;
  f.partCount = doc.sheet ? static_cast<int>(doc.sheet->parts.size()) : 0;
  f.paperType = PaperTypeText(doc.paper);
  return f;
}

ModelInfoFields FillModelInfo(const PMdoc& doc) {
  ModelInfoFields f;
  if (const PMmodel* m = doc.model) {
    f.faceCount = m->CountFaces(false);
    // A model with no materials still reports one.
    f.materialCount = std::max<int>(1, static_cast<int>(m->materials.size()));
    f.objectCount = static_cast<int>(m->objects.size());
    for (const PMmaterial* mat : m->materials)
      if (mat && mat->sourceImage) ++f.textureImageCount;
    for (const PMobject* o : m->objects) f.vertexCount += static_cast<int>(o->vertices.size());
  }
  // The UV text depends only on this count, so a single textured material gives the present text.
  f.uvText = LoadResString(f.textureImageCount != 0 ? kIdsPresent : kIdsAbsent);
  return f;
}

// The lines of the pattern as arrays: cut and fold lines, the fold-line emphasis, and the
// outlines of the faces of the material chosen in the material list.

#include "views/PatternGLBatches.h"

#include "core/PMdoc.h"
#include "core/geometry/Fingerprinter.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/PatternDoc.h"
#include "core/pattern/TKsheet.h"
#include "views/CColorHolder.h"
#include "views/PatternGLRenderer.h"

#include "views/PatternGLBatchBuilding.h"

using namespace pattern_gl_build;

// The same walk runs twice over every part, on up to `threads` threads: the first pass, with the
// sink not yet writing, only pushes to count vertices and colours; then the batch's layout and
// size are settled; the second pass writes each part's slice, with Mark and Close only then.
void PatternGLBatches::BuildLines(const PMdoc& doc) {
  ++revision_;
  lines_.Clear();
  linesMade_ = true;
  const TKsheet& sheet = *doc.sheet;
  // Each part's lines are counted first (see BuildFaces), the same walk then writing them.
  const std::size_t parts = sheet.parts.size();
  std::size_t edgeTotal = 0;
  for (const TKpart* part : sheet.parts)
    if (part) edgeTotal += part->edges.size();
  const unsigned threads = BuildThreads(edgeTotal * 2);
  std::vector<PartSink<PatternLineVertex>> sinks(parts);
  const float white[4] = {1, 1, 1, 1};
  const auto walk = [&](std::size_t pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part) return;
    PartSink<PatternLineVertex>& out = sinks[pi];
    const bool write = out.writing();
    // One scratch vector per thread, since parts are walked on several threads at once;
    // ComputeDashSegments clears it before each edge.
    thread_local std::vector<DashSegment> dashes;
    if (write) out.Mark(static_cast<int>(pi), 0, GL_LINES);
    for (const TKedge* edge : part->edges) {
      if (!edge || edge->foldHidden) continue;
      const PMhalfedge* h = edge->halfedgeA;
      if (!h || !h->next) continue;
      const int style = StyleOfLineType(doc, edge->lineType);
      // A negative style leaves the edge undrawn in both passes, so the counts and the writes
      // agree.
      if (style < 0) continue;
      const double x1 = part->x + h->pos2d.x, y1 = part->y + h->pos2d.y;
      const double x2 = part->x + h->next->pos2d.x, y2 = part->y + h->next->pos2d.y;
      float rgba[4];
      LineRgba(h->edgeColor, rgba);
      if (style == kLineSolid) {
        out.Push(LineVertex(x1, y1, 10, rgba));
        out.Push(LineVertex(x2, y2, 10, rgba));
        // Recorded in both passes, so the batch knows the colour the last drawn line leaves
        // current.
        out.SetLast(rgba);
      } else if (style == kLineDashValley || style == kLineDashMountain) {
        // The white backing goes first and the dashes after it at the same depth, with the depth
        // test off, so the dashes are drawn over it and the gaps show white.
        if (doc.bDrawWhiteBkLine) {
          out.Push(LineVertex(x1, y1, 10, white));
          out.Push(LineVertex(x2, y2, 10, white));
        }
        // An edge of zero length, or a pattern whose first pair fails PairCounts (on below 0.01),
        // gives no dashes: only the white backing, if any, is drawn.
        ComputeDashSegments(x1, y1, x2, y2, style == kLineDashValley ? doc.valleyDash : doc.mountainDash, dashes);
        for (const DashSegment& d : dashes) {
          out.Push(LineVertex(d.x1, d.y1, 10, rgba));
          out.Push(LineVertex(d.x2, d.y2, 10, rgba));
        }
        out.SetLast(rgba);
      }
    }
    if (write) out.Close();
  };
  ForEachIndex(parts, threads, walk);
  // Both run between the passes and before ReserveParts, because a batch with one colour or one
  // depth is drawn from smaller vertices (see Point in the renderer).
  ShareOneColour(sinks, lines_);
  // Drawn with the depth test off.
  ShareOneDepth(sinks, lines_);
  ReserveParts(sinks, lines_, toBuffers_);
  ForEachIndex(parts, threads, walk);
  if (!lines_.Written()) made_ = false;
  GatherParts(sinks, lines_);
  linesKey_ = LinesKey(doc);
}

void PatternGLBatches::BuildEmphasis(const TKsheet& sheet) {
  ++revision_;
  emphasis_.Clear();
  emphasisMade_ = true;
  // Colours are read from g_colorTable when the batch is made, which is why EmphasisKey hashes
  // these two entries.
  auto colour = [](int index, float out[4]) {
    const COLORREF c = g_colorTable[index];
    // As glColor4ub gives them.
    out[0] = static_cast<float>(GetRValue(c)) / 255.0f;
    out[1] = static_cast<float>(GetGValue(c)) / 255.0f;
    out[2] = static_cast<float>(GetBValue(c)) / 255.0f;
    out[3] = 128.0f / 255.0f;
  };
  float mountain[4], valley[4];
  colour(kColorMountainEdge, mountain);
  colour(kColorValleyEdge, valley);
  for (std::size_t pi = 0; pi < sheet.parts.size(); ++pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part) continue;
    emphasis_.Mark(static_cast<int>(pi), 0, GL_LINES);
    for (const TKedge* edge : part->edges) {
      if (!edge || !edge->halfedgeA || !edge->halfedgeA->next) continue;
      const float* rgba;
      // Flap fold lines are emphasised with the same colours as plain folds; cut lines and other
      // types are skipped.
      if (edge->lineType == TKedge::kMountain || edge->lineType == TKedge::kFlapMountain)
        rgba = mountain;
      else if (edge->lineType == TKedge::kValley || edge->lineType == TKedge::kFlapValley)
        rgba = valley;
      else
        continue;
      const PMhalfedge* h = edge->halfedgeA;
      emphasis_.Push(LineVertex(part->x + h->pos2d.x, part->y + h->pos2d.y, 10, rgba));
      emphasis_.Push(LineVertex(part->x + h->next->pos2d.x, part->y + h->next->pos2d.y, 10, rgba));
      emphasis_.SetLast(rgba);
    }
    emphasis_.Close();
  }
  emphasisKey_ = EmphasisKey();
}

// The material list goes in by pointer only: the key changes when an index comes to resolve to
// another material, or when the list grows or shrinks.
std::uint64_t PatternGLBatches::MaterialOutlinesKey(const PMdoc& doc) {
  // Which faces are outlined: the chosen material and what each face's index resolves to.
  Fingerprinter key;
  const PMmodel* model = doc.model;
  key.Add(model);
  // With no model or no chosen material nothing is outlined, so nothing else can change the
  // result.
  if (!model) return key.Result();
  key.Add(model->highlightedMaterial);
  if (!model->highlightedMaterial) return key.Result();
  // Its address counts because every index that is negative, out of range or null resolves to it.
  key.Add(&model->defaultMaterial);
  key.Add(static_cast<std::uint64_t>(model->materials.size()));
  for (const PMmaterial* m : model->materials) key.Add(m);
  return key.Result();
}

void PatternGLBatches::BuildMaterialOutlines(const PMdoc& doc) {
  ++revision_;
  materialOutlines_.Clear();
  materialOutlinesMade_ = true;
  // The key is stored before the early return, so an empty batch also counts as current for this
  // state.
  materialOutlinesKey_ = MaterialOutlinesKey(doc);
  const PMmodel* model = doc.model;
  if (!model || !model->highlightedMaterial || !doc.sheet) return;
  // Same fallback as PatternGLRenderer::MaterialOf: a face with index -1 is outlined when the
  // default material is the chosen one.
  auto materialOf = [model](int index) -> const PMmaterial* {
    if (index >= 0 && index < static_cast<int>(model->materials.size()) && model->materials[index])
      return model->materials[index];
    return &model->defaultMaterial;
  };
  const float yellow[4] = {1, 1, 0, 1}, white[4] = {1, 1, 1, 1};
  const std::vector<TKpart*>& parts = doc.sheet->parts;
  for (std::size_t pi = 0; pi < parts.size(); ++pi) {
    const TKpart* part = parts[pi];
    if (!part) continue;
    for (const PMface* face : part->faces) {
      if (!face || materialOf(face->material) != model->highlightedMaterial) continue;
      // A face counts as mapped if any corner has a nonzero u or v: all zeros draws it white,
      // otherwise yellow.
      bool mapped = false;
      for (const PMhalfedge* c : face->corners)
        if (c && (c->u != 0 || c->v != 0)) mapped = true;
      const float* rgba = mapped ? yellow : white;
      // Each face a loop of its own.
      const int first = static_cast<int>(materialOutlines_.vertices.size());
      for (const PMhalfedge* c : face->corners)
        if (c) materialOutlines_.Push(LineVertex(part->x + c->pos2d.x, part->y + c->pos2d.y, 12, rgba));
      const int count = static_cast<int>(materialOutlines_.vertices.size()) - first;
      if (count > 0) materialOutlines_.ranges.push_back({static_cast<int>(pi), 0, GL_LINE_LOOP, first, count});
      // Every such face sets the colour, drawn or not: the colour the pass leaves behind.
      materialOutlines_.SetLast(rgba);
    }
  }
}

// Everything BuildLines reads besides the geometry: the line types' styles, the white backing, the
// alpha settings and every entry of both dash patterns.
std::uint64_t PatternGLBatches::LinesKey(const PMdoc& doc) {
  Fingerprinter key;
  for (int v : {doc.iCutLineType, doc.iYamaLineType, doc.iTaniLineType}) key.Add(std::uint64_t(v));
  key.Add(std::uint64_t(doc.bDrawWhiteBkLine));
  // The two flags go in as one bit: toggling one while the other is off leaves the key unchanged.
  key.Add(std::uint64_t(bApplyTransparencyToEdgeDraw && bLineAlpha));
  key.Add(dLineAlphaValue);
  for (double d : doc.mountainDash) key.Add(d);
  for (double d : doc.valleyDash) key.Add(d);
  return key.Result();
}

std::uint64_t PatternGLBatches::EmphasisKey() {
  Fingerprinter key;
  key.Add(std::uint64_t(g_colorTable[kColorMountainEdge]));
  key.Add(std::uint64_t(g_colorTable[kColorValleyEdge]));
  return key.Result();
}

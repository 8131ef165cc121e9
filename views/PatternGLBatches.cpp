/*
 * Keeps the 2D pattern's vertex batches in step with the document. Update turns the document's
 * notice into work: either a cheap marks-only pass through ReadMarks, or a full ReadPattern that
 * fingerprints the geometry and marks and rebuilds each part's box. Each pass is rebuilt only when
 * its made-flag was dropped or its key changed, and is then handed to its buffer object. ReadMarks
 * depends on faceRecords_ and the per-part flags left by the last rebuild. Clear resets every
 * made-flag and bumps revision_, which forces the next Update to read and build everything again.
 */
#include "views/PatternGLBatches.h"

#include <EGL/egl.h>
#include <GL/gl.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/geometry/Fingerprinter.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "views/PatternGLBatchBuilding.h"

using namespace pattern_gl_build;

namespace {

// Asks for the memory of a record before it is read.
void Prefetch(const void* p, std::size_t size) {
  const char* c = static_cast<const char*>(p);
  // One prefetch per 64 bytes from the start: a size of 0 prefetches nothing, and a size of 65
  // prefetches offsets 0 and 64.
  for (std::size_t at = 0; at < size; at += 64) __builtin_prefetch(c + at);
}

}  // namespace

void PatternGLBatches::Clear(bool keepMemory) {
  // With made_ false, the next Update treats any notice as Any and rebuilds after reading the
  // pattern.
  made_ = false;
  boxes_.clear();
  faceRecords_.clear();
  partSelected_.clear();
  partOverlap_.clear();
  // Clear keeps each vector's capacity for the next build, while Drop swaps in empty vectors to
  // free it.
  for (auto* b : {&faces_, &wash_, &band_, &flapFills_}) keepMemory ? b->Clear() : b->Drop();
  for (auto* b : {&flapOutlines_, &lines_, &emphasis_, &materialOutlines_}) keepMemory ? b->Clear() : b->Drop();
  flapGroups_.clear();
  facesMade_ = faceRangesMade_ = washMade_ = bandMade_ = flapsMade_ = linesMade_ = emphasisMade_ = false;
  materialOutlinesMade_ = false;
  // Bumping revision_ makes Key differ from every key taken before, even when the same inputs are
  // rebuilt.
  ++revision_;
}

void PatternGLBatches::ReleaseBuffers() {
  // Buffer objects are deleted while their context is current, before Clear frees the client
  // memory (keepMemory false).
  for (auto* b : {&faces_, &wash_, &band_, &flapFills_}) b->buffer.Release();
  for (auto* b : {&flapOutlines_, &lines_, &emphasis_, &materialOutlines_}) b->buffer.Release();
  Clear();
}

void PatternGLBatches::MoveToBuffers() {
  for (auto* b : {&faces_, &wash_, &band_, &flapFills_}) b->MoveToBuffer();
  for (auto* b : {&flapOutlines_, &lines_, &emphasis_, &materialOutlines_}) b->MoveToBuffer();
}

void PatternGLBatches::ReadPattern(const TKsheet& sheet, std::uint64_t& pattern, std::uint64_t& marks,
                                   std::vector<Box>& boxes) {
  ++patternReads_;
  // Each part is read on its own (on several threads for a large pattern) into fingerprints of
  // its own, taken into the whole pattern's in the parts' order.
  const std::size_t parts = sheet.parts.size();
  // One box per sheet slot; a null part keeps {0, 0, 0, 0} and its fingerprints stay 0.
  boxes.assign(parts, Box{0, 0, 0, 0});
  std::vector<std::uint64_t> partPrints(parts, 0), partMarks(parts, 0);
  std::size_t faceTotal = 0;
  for (const TKpart* part : sheet.parts)
    if (part) faceTotal += part->faces.size();
  // Each index writes only its own slots of boxes, partPrints and partMarks, so the threads share
  // nothing they write.
  ForEachIndex(parts, BuildThreads(faceTotal * 6), [&](std::size_t i) {
    const TKpart* part = sheet.parts[i];
    if (!part) return;
    Fingerprinter f, m;
    // The bounds start inverted so the first finite point sets all four; if none comes, x0 > x1
    // still marks the part empty.
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    bool finite = true;
    auto widen = [&](const Point2& p) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        finite = false;
        return;
      }
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    };
    f.Add(part->x);
    f.Add(part->y);
    f.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(part->index)));
    // The marks in the order ReadMarks reads them.
    m.Add(static_cast<std::uint64_t>(part->overlap) | (static_cast<std::uint64_t>(part->selected) << 1));
    // Face and edge counts share one value: 3 faces and 5 edges give (3 << 32) | 5.
    f.Add(static_cast<std::uint64_t>(part->faces.size()) << 32 | part->edges.size());
    const std::vector<PMface*>& faces = part->faces;
    for (std::size_t fi = 0; fi < faces.size(); ++fi) {
      // What a face a little ahead holds is fetched while this one is read: the walk waits on
      // memory, not on arithmetic.
      if (fi + 4 < faces.size()) __builtin_prefetch(faces[fi + 4]);
      if (fi + 2 < faces.size() && faces[fi + 2])
        for (const PMhalfedge* c : faces[fi + 2]->corners) Prefetch(c, sizeof(PMhalfedge));
      const PMface* face = faces[fi];
      // The pointer goes in before the null check, so a face slot turning null still changes the
      // fingerprint.
      f.Add(face);
      if (!face) continue;
      f.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(face->material)) |
            (static_cast<std::uint64_t>(face->corners.size()) << 32));
      m.Add(static_cast<std::uint64_t>(face->highlighted));
      for (const PMhalfedge* c : face->corners) {
        f.Add(c);
        if (!c) continue;
        f.Add(c->pos2d);
        f.Add(c->u);
        f.Add(c->v);
        f.Add(c->partner);
        f.Add(c->next);
        f.Add(c->prev);
        widen(c->pos2d);
        // The labels run from a corner to the next: the box holds that end too, wherever a
        // damaged ring puts it.
        if (c->next) widen(c->next->pos2d);
      }
    }
    const std::vector<TKedge*>& edges = part->edges;
    for (std::size_t ei = 0; ei < edges.size(); ++ei) {
      if (ei + 4 < edges.size()) __builtin_prefetch(edges[ei + 4]);
      if (ei + 2 < edges.size() && edges[ei + 2] && edges[ei + 2]->halfedgeA)
        Prefetch(edges[ei + 2]->halfedgeA, sizeof(PMhalfedge));
      const TKedge* e = edges[ei];
      f.Add(e);
      if (!e) continue;
      const PMhalfedge* h = e->halfedgeA;
      f.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(e->lineType)) |
            (static_cast<std::uint64_t>(e->foldHidden) << 32));
      f.Add(h);
      if (!h) continue;
      // The edge's own corner and the next may lie outside the part's faces in a damaged
      // pattern: what the passes read of them is taken here too.
      f.Add(h->pos2d);
      f.Add(h->u);
      f.Add(h->v);
      f.Add(h->edgeColor);
      f.Add(h->face);
      if (h->face) f.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(h->face->material)));
      f.Add(h->next);
      widen(h->pos2d);
      if (h->next) {
        f.Add(h->next->pos2d);
        f.Add(h->next->u);
        f.Add(h->next->v);
        widen(h->next->pos2d);
      }
      const PMflap& flap = h->flap;
      f.Add(static_cast<std::uint64_t>(flap.present) | (static_cast<std::uint64_t>(flap.squareStart) << 1) |
            (static_cast<std::uint64_t>(flap.squareEnd) << 2));
      f.Add(flap.outer1);
      f.Add(flap.outer2);
      f.Add(flap.color);
      widen(flap.outer1);
      widen(flap.outer2);
    }
    if (!std::isfinite(part->x) || !std::isfinite(part->y)) finite = false;
    // A non-finite coordinate gives a box covering the whole plane, so culling never drops that
    // part.
    if (!finite)
      boxes[i] = Box{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
    else if (x0 <= x1)
      boxes[i] = Box{part->x + x0, part->y + y0, part->x + x1, part->y + y1};
    else
      boxes[i] = Box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};  // nothing to draw
    partPrints[i] = f.Result();
    partMarks[i] = m.Result();
  });
  // Part prints are folded in sheet order, so reordering parts changes the pattern print. Null
  // parts add only their null pointer to it and nothing to the marks, just as ReadMarks skips
  // them.
  Fingerprinter f, m;
  f.Add(&sheet);
  f.Add(static_cast<std::uint64_t>(sheet.flipped));
  f.Add(static_cast<std::uint64_t>(parts));
  for (std::size_t i = 0; i < parts; ++i) {
    f.Add(sheet.parts[i]);
    if (!sheet.parts[i]) continue;
    f.Add(partPrints[i]);
    m.Add(partMarks[i]);
  }
  pattern = f.Result();
  marks = m.Result();
}

bool PatternGLBatches::ReadMarks(const TKsheet& sheet, std::uint64_t& marks) {
  ++markReads_;
  const std::size_t parts = sheet.parts.size();
  // The flag arrays were sized at the last rebuild; a different part count means another pattern,
  // and the caller then falls back to a full read.
  if (partSelected_.size() != parts || partOverlap_.size() != parts) return false;
  // First only read, so that a pattern that is not the one the arrays were made from changes
  // nothing.
  // Each part's marks a fingerprint of its own, as ReadPattern takes them.
  Fingerprinter m;
  std::size_t record = 0;
  for (std::size_t i = 0; i < parts; ++i) {
    const TKpart* part = sheet.parts[i];
    if (!part) continue;
    Fingerprinter pm;
    pm.Add(static_cast<std::uint64_t>(part->overlap) | (static_cast<std::uint64_t>(part->selected) << 1));
    for (const PMface* face : part->faces) {
      if (!face) continue;
      // faceRecords_ holds one record per non-null face in sheet order, each tagged with its part
      // index; a record that runs out or names another part means the faces differ.
      if (facesMade_ && (record >= faceRecords_.size() || faceRecords_[record].part != static_cast<int>(i)))
        return false;
      ++record;
      pm.Add(static_cast<std::uint64_t>(face->highlighted));
    }
    m.Add(pm.Result());
  }
  // Leftover records also mean a different set of faces.
  if (facesMade_ && record != faceRecords_.size()) return false;
  marks = m.Result();
  // Unchanged marks drop nothing.
  if (marks == marks_) return true;

  bool selection = false, overlap = false, faceMarks = false;
  record = 0;
  for (std::size_t i = 0; i < parts; ++i) {
    const TKpart* part = sheet.parts[i];
    if (!part) continue;
    // Each flag is compared before it is overwritten, so the loop both detects changes and stores
    // the new state.
    if (partSelected_[i] != static_cast<char>(part->selected)) selection = true;
    if (partOverlap_[i] != static_cast<char>(part->overlap)) overlap = true;
    partSelected_[i] = static_cast<char>(part->selected);
    partOverlap_[i] = static_cast<char>(part->overlap);
    if (!facesMade_) continue;
    for (const PMface* face : part->faces) {
      if (!face) continue;
      FaceRecord& r = faceRecords_[record++];
      if (r.highlighted != face->highlighted || r.overlapped != part->overlap) faceMarks = true;
      r.highlighted = face->highlighted;
      r.overlapped = part->overlap;
    }
  }
  // Highlight and overlap shape only the face ranges' states, not the face vertices, so only the
  // ranges are dropped.
  if (faceMarks) faceRangesMade_ = false;
  if (selection) washMade_ = false;
  // Overlapped parts' flaps are red while the overlap check is on.
  if (overlap) flapsMade_ = false;
  return true;
}

void PatternGLBatches::Update(const PMdoc& doc, const PatternSwitches& s, PatternNotice notice, bool toBuffers) {
  if (!doc.sheet) {
    // Without a sheet, batches are cleared once and doc_ is remembered, so later frames for the
    // same document do nothing.
    if (made_ || doc_ != &doc) Clear();
    doc_ = &doc;
    sheet_ = nullptr;
    return;
  }
  const TKsheet& sheet = *doc.sheet;
  // A first build, or a new document or sheet, cannot trust the notice and is handled as Any.
  if (!made_ || doc_ != &doc || sheet_ != &sheet) notice = PatternNotice::Any;
  const void* context = toBuffers ? eglGetCurrentContext() : nullptr;
  bool elsewhere = false;  // vertices freed after going to another context's buffers
  for (auto* b : {&faces_, &wash_, &band_, &flapFills_})
    if (b->released() && b->handedTo() != context) elsewhere = true;
  for (auto* b : {&flapOutlines_, &lines_, &emphasis_, &materialOutlines_})
    if (b->released() && b->handedTo() != context) elsewhere = true;
  if (elsewhere) {
    // Their buffers name nothing here: everything is made again for this context.
    for (auto* b : {&faces_, &wash_, &band_, &flapFills_}) b->buffer.Forget();
    for (auto* b : {&flapOutlines_, &lines_, &emphasis_, &materialOutlines_}) b->buffer.Forget();
    Clear(true);
    notice = PatternNotice::Any;
  }
  toBuffers_ = toBuffers && GlArrayBuffer::ContextHasBuffers();
  const auto hand = [toBuffers](auto& batch) {
    if (toBuffers) batch.MoveToBuffer(true);
  };
  doc_ = &doc;
  sheet_ = &sheet;
  std::uint64_t marks = marks_;
  // A refused marks read falls back to a full read.
  if (notice == PatternNotice::Marks && !ReadMarks(sheet, marks)) notice = PatternNotice::Any;
  if (notice == PatternNotice::Any) {
    std::vector<Box> boxes;
    std::uint64_t pattern = 0;
    ReadPattern(sheet, pattern, marks, boxes);
    // ReadPattern folds marks per part the same way ReadMarks does, so equal marks mean the
    // records already match.
    if (!made_ || pattern != pattern_) {
      // The pattern changed: everything made from it goes, and what this frame draws is made
      // anew in the memory the arrays already hold (a pattern of about the same size fills it
      // again without growing).
      Clear(true);
      made_ = true;
      pattern_ = pattern;
      partSelected_.assign(sheet.parts.size(), 0);
      partOverlap_.assign(sheet.parts.size(), 0);
      for (std::size_t i = 0; i < sheet.parts.size(); ++i)
        if (const TKpart* part = sheet.parts[i]) {
          partSelected_[i] = static_cast<char>(part->selected);
          partOverlap_[i] = static_cast<char>(part->overlap);
        }
    } else if (marks != marks_) {
      ReadMarks(sheet, marks);
    }
    // The boxes are replaced on every full read, even when the pattern print is unchanged.
    boxes_.swap(boxes);
  }
  // On a None notice, marks still equals marks_, so this assignment changes nothing.
  marks_ = marks;

  // Faces come before their ranges, because BuildFaceRanges works from the face records BuildFaces
  // fills.
  if (!facesMade_) BuildFaces(sheet);
  if (!faceRangesMade_ || FacesKey(s) != facesKey_) BuildFaceRanges(s);

  if (s.wash && !washMade_) BuildWash(sheet);
  hand(faces_);
  hand(wash_);

  bandReach_ = 0;
  if (s.offsetFill) {
    const double width = iVirtualFlapHeightMM;
    // Comparing the widths' bits means a NaN width counts as unchanged on the next frame (NaN ==
    // NaN would be false), while 0.0 and -0.0 count as different.
    if (!bandMade_ || std::bit_cast<std::uint64_t>(width) != std::bit_cast<std::uint64_t>(bandWidth_))
      BuildBand(sheet, width);
    // A non-finite width reaches nothing, so bandReach stays 0 for culling.
    bandReach_ = std::isfinite(bandWidth_) ? std::fabs(bandWidth_) : 0.0;
  }
  hand(band_);

  // With flaps switched off nothing is built, and the batch keeps whatever it last held.
  if (s.flaps && (!flapsMade_ || FlapsKey(s) != flapsKey_)) BuildFlaps(doc, s);
  hand(flapFills_);
  hand(flapOutlines_);
  if (!linesMade_ || LinesKey(doc) != linesKey_) BuildLines(doc);
  hand(lines_);
  if (s.emphasize && (!emphasisMade_ || EmphasisKey() != emphasisKey_)) BuildEmphasis(sheet);
  hand(emphasis_);
  if (!materialOutlinesMade_ || MaterialOutlinesKey(doc) != materialOutlinesKey_) BuildMaterialOutlines(doc);
  hand(materialOutlines_);
}

// Passes that are switched off add 0 instead of their key, so their inputs do not change the key.
// revision_ covers rebuilds that were made from the same keys.
std::uint64_t PatternGLBatches::Key(const PMdoc& doc, const PatternSwitches& s) const {
  Fingerprinter key;
  key.Add(std::uint64_t(made_));
  key.Add(revision_);
  key.Add(FacesKey(s));
  key.Add(s.flaps ? FlapsKey(s) : 0);
  key.Add(LinesKey(doc));
  key.Add(s.emphasize ? EmphasisKey() : 0);
  key.Add(s.offsetFill ? bandWidth_ : 0.0);
  key.Add(MaterialOutlinesKey(doc));
  return key.Result();
}

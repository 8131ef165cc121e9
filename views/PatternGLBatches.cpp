#include "views/PatternGLBatches.h"

#include <EGL/egl.h>
#include <GL/gl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/geometry/Fingerprinter.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/PatternDoc.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "output/OverlapBand.h"
#include "views/CColorHolder.h"
#include "views/PatternGLRenderer.h"

namespace {

bool IsFlapLine(int lineType) {
  return lineType == TKedge::kFlapMountain || lineType == TKedge::kFlapValley ||
         lineType == TKedge::kFlapNoFold;
}

float F(double v) { return static_cast<float>(v); }

// The colour of LineColor: the print line alpha when the view applies it, else opaque.
void LineRgba(const float rgb[3], float out[4]) {
  out[0] = rgb[0];
  out[1] = rgb[1];
  out[2] = rgb[2];
  out[3] = (bApplyTransparencyToEdgeDraw && bLineAlpha) ? static_cast<float>(dLineAlphaValue) : 1.0f;
}

}  // namespace

namespace {

PatternLineVertex LineVertex(double x, double y, double z, const float rgba[4]) {
  return {F(x), F(y), F(z), rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Asks for the memory of a record before it is read.
void Prefetch(const void* p, std::size_t size) {
  const char* c = static_cast<const char*>(p);
  for (std::size_t at = 0; at < size; at += 64) __builtin_prefetch(c + at);
}

}  // namespace

namespace {

// How many threads make the arrays of a pattern of `work` vertices (at most four, the calling
// thread one of them): a small pattern is made faster than threads start.
unsigned BuildThreads(std::size_t work) { return ThreadsForWork(work, 20000); }

// Starts or continues the range of (part, state, mode) at vertex `at`.
void MarkRange(std::vector<PatternRange>& ranges, bool& open, int part, int state, unsigned mode, int at) {
  if (open && !ranges.empty()) {
    PatternRange& last = ranges.back();
    if (last.part == part && last.state == state && last.mode == mode && last.first + last.count == at) return;
    if (last.count == 0) ranges.pop_back();
  }
  ranges.push_back({part, state, mode, at, 0});
  open = true;
}

// Ends the range marked last at vertex `end` (drops it when empty). It stays open for the next
// Mark of the same part and state to continue.
void CloseRange(std::vector<PatternRange>& ranges, bool open, int end) {
  if (!open || ranges.empty()) return;
  PatternRange& last = ranges.back();
  last.count = end - last.first;
  if (last.count == 0) ranges.pop_back();
}

// A vertex's position where a batch keeps positions alone: x, y and, with `stride` 3, z.
template <class V>
void PutPosition(float* p, const V& v, int stride) {
  p[0] = v.x;
  p[1] = v.y;
  if (stride == 3) p[2] = v.z;
}

// One part's share of a batch: its vertices go to `out` (nothing is written while only counting),
// its ranges are kept with their places in the whole array, as the batch would mark them made
// part after part.
template <class V>
struct PartSink {
  V* out = nullptr;
  float* points = nullptr;  // in place of `out` where the batch keeps positions alone
  int stride = 3;           // floats a position takes there
  int base = 0;  // the part's first vertex in the whole array
  int n = 0;     // the part's vertices so far
  std::vector<PatternRange> ranges;
  bool open = false;
  float last[4] = {0, 0, 0, 1};
  bool setsColour = false;
  // Line vertices: the colour and depth of the first, and whether any other differs from it
  // (bit for bit).
  float colour[4] = {0, 0, 0, 1};
  bool mixed = false;
  float z = 0;
  bool mixedZ = false;
  // Fills: whether any takes a texture.
  bool textured = false;

  bool writing() const { return out || points; }
  void Push(const V& v) {
    if constexpr (std::is_same_v<V, PatternLineVertex>) {
      if (n == 0) {
        std::memcpy(colour, &v.r, sizeof colour);
        z = v.z;
      } else {
        if (!mixed && std::memcmp(colour, &v.r, sizeof colour) != 0) mixed = true;
        if (!mixedZ && std::memcmp(&z, &v.z, sizeof z) != 0) mixedZ = true;
      }
    }
    if (points)
      PutPosition(points + static_cast<std::size_t>(n) * static_cast<std::size_t>(stride), v, stride);
    else if (out)
      out[n] = v;
    ++n;
  }
  void Mark(int part, int state, unsigned mode) { MarkRange(ranges, open, part, state, mode, base + n); }
  void Close() { CloseRange(ranges, open, base + n); }
  void Break() {
    Close();
    open = false;
  }
  void SetLast(const float rgba[4]) {
    for (int i = 0; i < 4; ++i) last[i] = rgba[i];
    setsColour = true;
  }
};

// The whole array's size from the parts' counts, each part's first vertex set; returns the total.
template <class V>
std::size_t PlaceParts(std::vector<PartSink<V>>& sinks) {
  std::size_t total = 0;
  for (PartSink<V>& k : sinks) {
    k.base = static_cast<int>(total);
    total += static_cast<std::size_t>(k.n);
    k.n = 0;
    k.ranges.clear();
    k.open = false;
    k.setsColour = false;
  }
  return total;
}

// The `floats` floats `value` reads from every part that counted line vertices, where each such
// part saw one value (`mixed` false) and all saw the same, bit for bit; else null. Before
// PlaceParts, which forgets the counts.
template <class Mixed, class Value>
const float* SharedByEveryPart(const std::vector<PartSink<PatternLineVertex>>& sinks, Mixed mixed, Value value,
                               std::size_t floats) {
  const float* shared = nullptr;
  for (const PartSink<PatternLineVertex>& k : sinks) {
    if (k.n == 0) continue;
    const float* v = value(k);
    if (mixed(k) || (shared && std::memcmp(shared, v, floats * sizeof(float)) != 0)) return nullptr;
    shared = v;
  }
  return shared;
}

// Whether the lines the parts counted all have one colour: their batch then keeps positions
// alone and the colour once.
void ShareOneColour(const std::vector<PartSink<PatternLineVertex>>& sinks, PatternBatch<PatternLineVertex>& batch) {
  const float* colour =
      SharedByEveryPart(sinks, [](const auto& k) { return k.mixed; }, [](const auto& k) { return k.colour; }, 4);
  batch.positionsOnly = colour != nullptr;
  if (colour) std::memcpy(batch.sharedColour, colour, sizeof batch.sharedColour);
}

// Whether the lines of one colour the parts counted also all lie at one depth: their batch then
// keeps x and y alone. Only for lines drawn with the depth test off.
void ShareOneDepth(const std::vector<PartSink<PatternLineVertex>>& sinks, PatternBatch<PatternLineVertex>& batch) {
  const float* z = nullptr;
  if (batch.positionsOnly)
    z = SharedByEveryPart(sinks, [](const auto& k) { return k.mixedZ; }, [](const auto& k) { return &k.z; }, 1);
  batch.flat = z != nullptr;
  if (z) batch.sharedZ = *z;
}

// Places the parts (see PlaceParts) and gives each its room in the batch's storage: positions
// alone where the batch keeps them and a buffer can be mapped, else whole vertices.
template <class V>
void ReserveParts(std::vector<PartSink<V>>& sinks, PatternBatch<V>& batch, bool toBuffers) {
  const std::size_t total = PlaceParts(sinks);
  if (batch.positionsOnly)
    if (float* p = batch.ReservePositions(total, toBuffers)) {
      const int stride = batch.PositionFloats();
      for (PartSink<V>& k : sinks) {
        k.points = p + static_cast<std::size_t>(k.base) * static_cast<std::size_t>(stride);
        k.stride = stride;
      }
      return;
    }
  V* out = batch.Reserve(total, toBuffers && !batch.positionsOnly);
  for (PartSink<V>& k : sinks) k.out = out ? out + k.base : nullptr;
}

// The parts' ranges and last colour into the batch, in the parts' order.
template <class V>
void GatherParts(std::vector<PartSink<V>>& sinks, PatternBatch<V>& batch) {
  std::size_t count = batch.ranges.size();
  for (const PartSink<V>& k : sinks) count += k.ranges.size();
  batch.ranges.reserve(count);
  for (PartSink<V>& k : sinks) {
    batch.ranges.insert(batch.ranges.end(), k.ranges.begin(), k.ranges.end());
    if (k.setsColour) batch.SetLast(k.last);
    std::vector<PatternRange>().swap(k.ranges);
  }
}

}  // namespace

template <class V>
void PatternBatch<V>::Mark(int part, int state, unsigned mode) {
  MarkRange(ranges, open_, part, state, mode, static_cast<int>(vertices.size()));
}

template <class V>
void PatternBatch<V>::Close() {
  CloseRange(ranges, open_, static_cast<int>(vertices.size()));
}

template <class V>
void PatternBatch<V>::MoveToBuffer(bool release) {
  const void* context = eglGetCurrentContext();
  if (handedTo_ && handedTo_ == context) return;
  // A buffer of another context (one the arrays were drawn in before) names nothing here.
  if (handedTo_) buffer.Forget();
  // Vertices already freed are gone: the owner makes them again before handing them to another
  // context (see PatternGLBatches::Update).
  if (!released_) {
    if (positionsOnly) {
      const int stride = PositionFloats();
      std::vector<float> points(vertices.size() * static_cast<std::size_t>(stride));
      for (std::size_t i = 0; i < vertices.size(); ++i)
        PutPosition(points.data() + i * static_cast<std::size_t>(stride), vertices[i], stride);
      buffer.Fill(points);
    } else {
      buffer.Fill(vertices);
    }
  }
  handedTo_ = context;
  if (release && !released_) {
    releasedCount_ = static_cast<int>(vertices.size());
    std::vector<V>().swap(vertices);
    released_ = true;
  }
}

template <class V>
void* PatternBatch<V>::MapStorage(std::size_t count, std::size_t bytes) {
  const void* context = eglGetCurrentContext();
  if (handedTo_ && handedTo_ != context) buffer.Forget();
  void* p = buffer.Map(bytes);
  if (p) {
    std::vector<V>().swap(vertices);
    mapped_ = released_ = true;
    releasedCount_ = static_cast<int>(count);
    handedTo_ = context;
  }
  return p;
}

template <class V>
V* PatternBatch<V>::Reserve(std::size_t count, bool toBuffer) {
  if (toBuffer && count > 0)
    if (void* p = MapStorage(count, count * sizeof(V))) return static_cast<V*>(p);
  vertices.resize(count);
  return vertices.data();
}

template <class V>
float* PatternBatch<V>::ReservePositions(std::size_t count, bool toBuffer) {
  if (!toBuffer || count == 0) return nullptr;
  return static_cast<float*>(MapStorage(count, count * static_cast<std::size_t>(PositionFloats()) * sizeof(float)));
}

template <class V>
bool PatternBatch<V>::Written() {
  if (!mapped_) return true;
  mapped_ = false;
  if (buffer.Unmap()) return true;
  releasedCount_ = 0;
  ranges.clear();
  return false;
}

template struct PatternBatch<PatternVertex>;
template struct PatternBatch<PatternLineVertex>;

void PatternGLBatches::Clear(bool keepMemory) {
  made_ = false;
  boxes_.clear();
  faceRecords_.clear();
  partSelected_.clear();
  partOverlap_.clear();
  for (auto* b : {&faces_, &wash_, &band_, &flapFills_}) keepMemory ? b->Clear() : b->Drop();
  for (auto* b : {&flapOutlines_, &lines_, &emphasis_, &materialOutlines_}) keepMemory ? b->Clear() : b->Drop();
  flapGroups_.clear();
  facesMade_ = faceRangesMade_ = washMade_ = bandMade_ = flapsMade_ = linesMade_ = emphasisMade_ = false;
  materialOutlinesMade_ = false;
  ++revision_;
}

void PatternGLBatches::ReleaseBuffers() {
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
  boxes.assign(parts, Box{0, 0, 0, 0});
  std::vector<std::uint64_t> partPrints(parts, 0), partMarks(parts, 0);
  std::size_t faceTotal = 0;
  for (const TKpart* part : sheet.parts)
    if (part) faceTotal += part->faces.size();
  ForEachIndex(parts, BuildThreads(faceTotal * 6), [&](std::size_t i) {
    const TKpart* part = sheet.parts[i];
    if (!part) return;
    Fingerprinter f, m;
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
    f.Add(static_cast<std::uint64_t>(part->faces.size()) << 32 | part->edges.size());
    const std::vector<PMface*>& faces = part->faces;
    for (std::size_t fi = 0; fi < faces.size(); ++fi) {
      // What a face a little ahead holds is fetched while this one is read: the walk waits on
      // memory, not on arithmetic.
      if (fi + 4 < faces.size()) __builtin_prefetch(faces[fi + 4]);
      if (fi + 2 < faces.size() && faces[fi + 2])
        for (const PMhalfedge* c : faces[fi + 2]->corners) Prefetch(c, sizeof(PMhalfedge));
      const PMface* face = faces[fi];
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
    if (!finite)
      boxes[i] = Box{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
    else if (x0 <= x1)
      boxes[i] = Box{part->x + x0, part->y + y0, part->x + x1, part->y + y1};
    else
      boxes[i] = Box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};  // nothing to draw
    partPrints[i] = f.Result();
    partMarks[i] = m.Result();
  });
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
      if (facesMade_ && (record >= faceRecords_.size() || faceRecords_[record].part != static_cast<int>(i)))
        return false;
      ++record;
      pm.Add(static_cast<std::uint64_t>(face->highlighted));
    }
    m.Add(pm.Result());
  }
  if (facesMade_ && record != faceRecords_.size()) return false;
  marks = m.Result();
  if (marks == marks_) return true;

  bool selection = false, overlap = false, faceMarks = false;
  record = 0;
  for (std::size_t i = 0; i < parts; ++i) {
    const TKpart* part = sheet.parts[i];
    if (!part) continue;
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
  if (faceMarks) faceRangesMade_ = false;
  if (selection) washMade_ = false;
  // Overlapped parts' flaps are red while the overlap check is on.
  if (overlap) flapsMade_ = false;
  return true;
}

void PatternGLBatches::BuildFaces(const TKsheet& sheet) {
  ++revision_;
  faces_.Clear();
  faceRecords_.clear();
  // Each part's vertices and faces are counted first, so that the arrays take their size once
  // (grown a vertex at a time they would be copied again and again, and fresh memory faulted in
  // at every step) and each part, on whichever thread, writes its own slice of them: the arrays
  // are the same whatever the number of threads.
  const std::size_t parts = sheet.parts.size();
  std::vector<std::size_t> vertexAt(parts + 1, 0), recordAt(parts + 1, 0);
  std::size_t faceTotal = 0;
  for (std::size_t pi = 0; pi < parts; ++pi)
    if (const TKpart* part = sheet.parts[pi]) faceTotal += part->faces.size();
  const unsigned threads = BuildThreads(faceTotal * 6);
  ForEachIndex(parts, threads, [&](std::size_t pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part) return;
    std::size_t vertices = 0, records = 0;
    for (const PMface* face : part->faces) {
      if (!face) continue;
      ++records;
      std::size_t n = 0;
      for (const PMhalfedge* c : face->corners) n += c != nullptr;
      if (n >= 3) vertices += 3 * (n - 2);
    }
    vertexAt[pi + 1] = vertices;
    recordAt[pi + 1] = records;
  });
  for (std::size_t pi = 0; pi < parts; ++pi) {
    vertexAt[pi + 1] += vertexAt[pi];
    recordAt[pi + 1] += recordAt[pi];
  }
  faceRecords_.resize(recordAt[parts]);
  PatternVertex* const out = faces_.Reserve(vertexAt[parts], toBuffers_);
  FaceRecord* const records = faceRecords_.data();
  ForEachIndex(parts, threads, [&](std::size_t pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part) return;
    std::size_t at = vertexAt[pi], record = recordAt[pi];
    const PMhalfedge* corners[3];
    for (const PMface* face : part->faces) {
      if (!face) continue;
      const int first = static_cast<int>(at);
      // Triangle fans, as the plain pass gives them.
      std::size_t n = 0;
      for (const PMhalfedge* c : face->corners) {
        if (!c) continue;
        if (n < 2) {
          corners[n++] = c;
          continue;
        }
        corners[2] = c;
        for (const PMhalfedge* v : corners)
          out[at++] = {F(part->x + v->pos2d.x), F(part->y + v->pos2d.y), 10.0f, F(v->u), F(v->v)};
        corners[1] = c;
      }
      records[record++] = {static_cast<int>(pi), first, static_cast<int>(at) - first, face->material,
                           face->highlighted, part->overlap};
    }
  });
  if (!faces_.Written()) made_ = false;
  facesMade_ = true;
  faceRangesMade_ = false;
}

void PatternGLBatches::BuildFaceRanges(const PatternSwitches& s) {
  ++revision_;
  faces_.ranges.clear();
  for (const FaceRecord& r : faceRecords_) {
    if (r.count == 0) continue;
    int state;
    if (r.highlighted || (s.checkCollision && r.overlapped))
      state = kStateEdit;
    else if (s.whiteFaces)
      state = kStateWhite;
    else
      state = r.material;
    if (!faces_.ranges.empty()) {
      PatternRange& last = faces_.ranges.back();
      if (last.part == r.part && last.state == state && last.first + last.count == r.first) {
        last.count += r.count;
        continue;
      }
    }
    faces_.ranges.push_back({r.part, state, GL_TRIANGLES, r.first, r.count});
  }
  facesKey_ = FacesKey(s);
  faceRangesMade_ = true;
}

void PatternGLBatches::BuildWash(const TKsheet& sheet) {
  ++revision_;
  wash_.Clear();
  if (!piecesApart_ && facesMade_ && !faces_.released()) {
    // The wash draws the faces of the parts not selected as the faces pass has them (the same
    // fan triangles at the same depth): their vertices are copied, a part's run at a time,
    // rather than read from the pattern again.
    wash_.vertices.reserve(faces_.vertices.size());
    std::size_t r = 0;
    while (r < faceRecords_.size()) {
      const int pi = faceRecords_[r].part;
      std::size_t end = r;
      while (end < faceRecords_.size() && faceRecords_[end].part == pi) ++end;
      const TKpart* part = sheet.parts[static_cast<std::size_t>(pi)];
      const int first = faceRecords_[r].first;
      const int last = faceRecords_[end - 1].first + faceRecords_[end - 1].count;
      if (!part->selected && last > first) {
        wash_.Mark(pi, 0, GL_TRIANGLES);
        wash_.vertices.insert(wash_.vertices.end(), faces_.vertices.begin() + first, faces_.vertices.begin() + last);
        wash_.Close();
      }
      r = end;
    }
    washMade_ = true;
    return;
  }
  std::vector<const PMhalfedge*> corners;
  for (std::size_t pi = 0; pi < sheet.parts.size(); ++pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part || part->selected) continue;
    for (const PMface* face : part->faces) {
      if (!face) continue;
      corners.clear();
      for (const PMhalfedge* c : face->corners)
        if (c) corners.push_back(c);
      auto push = [&](const PMhalfedge* c) {
        wash_.Push({F(part->x + c->pos2d.x), F(part->y + c->pos2d.y), 10.0f, F(c->u), F(c->v)});
      };
      if (piecesApart_) {
        const int first = static_cast<int>(wash_.vertices.size());
        for (const PMhalfedge* c : corners) push(c);
        const int count = static_cast<int>(wash_.vertices.size()) - first;
        if (count > 0) wash_.ranges.push_back({static_cast<int>(pi), 0, GL_POLYGON, first, count});
        continue;
      }
      // Each face as the fan of triangles the renderer cuts its polygon into, so the whole wash
      // goes out in one draw.
      wash_.Mark(static_cast<int>(pi), 0, GL_TRIANGLES);
      for (std::size_t i = 1; i + 1 < corners.size(); ++i)
        for (const PMhalfedge* c : {corners[0], corners[i], corners[i + 1]}) push(c);
      wash_.Close();
    }
  }
  washMade_ = true;
}

void PatternGLBatches::BuildBand(const TKsheet& sheet, double width) {
  ++revision_;
  band_.Clear();
  bandWidth_ = width;
  bandReach_ = std::isfinite(width) ? std::fabs(width) : 0.0;
  bandMade_ = true;
  if (!std::isfinite(width)) return;
  for (std::size_t pi = 0; pi < sheet.parts.size(); ++pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part || part->index == 1) continue;
    const int p = static_cast<int>(pi);
    for (const PMface* face : part->faces) {
      if (!face) continue;
      for (PMhalfedge* a : face->corners) {
        OverlapBandPiece band;
        if (!ComputeOverlapBand(*part, a, width, sheet.flipped, band)) continue;
        const PMhalfedge* e = band.endCorner;
        const PatternVertex q[4] = {{F(band.outerStart.x), F(band.outerStart.y), 5.0f, F(a->u), F(a->v)},
                                    {F(band.start.x), F(band.start.y), 5.0f, F(a->u), F(a->v)},
                                    {F(band.end.x), F(band.end.y), 5.0f, F(e->u), F(e->v)},
                                    {F(band.outerEnd.x), F(band.outerEnd.y), 5.0f, F(e->u), F(e->v)}};
        if (piecesApart_) {
          band_.Mark(p, face->material, GL_QUADS);
          for (const PatternVertex& v : q) band_.Push(v);
          band_.Close();
        } else {
          // The quad as the two triangles the renderer cuts it into, so the whole band of a
          // material, corner fans and all, goes out in one draw.
          band_.Mark(p, face->material, GL_TRIANGLES);
          for (int i : {0, 1, 2, 0, 2, 3}) band_.Push(q[i]);
          band_.Close();
        }
        if (band.fanCount > 0) {
          band_.Mark(p, face->material, GL_TRIANGLES);
          const double ca = std::cos(band.fanStep), sa = std::sin(band.fanStep);
          double vx = band.fanFirst.x, vy = band.fanFirst.y;
          for (int k = 0; k < band.fanCount; ++k) {
            const double nx = vx * ca - vy * sa, ny = vx * sa + vy * ca;
            band_.Push({F(band.end.x), F(band.end.y), 5.0f, F(e->u), F(e->v)});
            band_.Push({F(band.end.x + vx), F(band.end.y + vy), 5.0f, F(e->u), F(e->v)});
            band_.Push({F(band.end.x + nx), F(band.end.y + ny), 5.0f, F(e->u), F(e->v)});
            vx = nx;
            vy = ny;
          }
          band_.Close();
        }
      }
    }
  }
}

void PatternGLBatches::BuildFlaps(const PMdoc& doc, const PatternSwitches& s) {
  ++revision_;
  flapFills_.Clear();
  flapOutlines_.Clear();
  flapGroups_.clear();
  flapsMade_ = true;
  const TKsheet& sheet = *doc.sheet;
  double zLow = -99.0, zHigh = 99.0;
  flapsDepthTested_ = s.depthTestOn;
  if (s.depthTestOn) {
    // Nearer than the band (5) and the pictures below the pattern (1), farther than the faces.
    zLow = s.offsetFill ? 5.0 : 1.5;
    zHigh = 9.9;
  }
  // Set back between groups to a quarter of a millimetre below the flaps: far more than the
  // depth buffer can tell apart, and still above the pictures below the pattern.
  flapResetZ_ = zLow - 0.25;
  // As many flaps as fit between the two depths, each taking a step and its outline half a step
  // more.
  std::size_t perGroup = static_cast<std::size_t>(std::max(1.0, std::floor((zHigh - zLow) / kFlapStep) - 1.0));
  if (groupLimit_ > 0) perGroup = std::min(perGroup, static_cast<std::size_t>(groupLimit_));

  // Each part's flaps, fills and outlines are counted first (see BuildFaces), the same walk then
  // writing them: the flaps' groups run over the parts by the flaps' order in the whole pattern.
  const std::size_t parts = sheet.parts.size();
  std::vector<std::size_t> flapsBefore(parts + 1, 0), flapCounts(parts, 0);
  std::size_t edgeTotal = 0;
  for (std::size_t pi = 0; pi < parts; ++pi)
    if (const TKpart* part = sheet.parts[pi]) edgeTotal += part->edges.size();
  const unsigned threads = BuildThreads(edgeTotal * 4);
  std::vector<PartSink<PatternVertex>> fills(parts);
  std::vector<PartSink<PatternLineVertex>> outlines(parts);
  // Where each group that starts in a part starts: the part's ranges made before it.
  std::vector<std::vector<std::pair<int, int>>> groupStarts(parts);
  const auto walk = [&](std::size_t pi, bool write) {
    const TKpart* part = sheet.parts[pi];
    if (!part) return;
    const int p = static_cast<int>(pi);
    PartSink<PatternVertex>& fill = fills[pi];
    PartSink<PatternLineVertex>& outline = outlines[pi];
    std::size_t k = flapsBefore[pi];  // flaps so far
    for (const TKedge* edge : part->edges) {
      if (!edge || !IsFlapLine(edge->lineType)) continue;
      const PMhalfedge* h = edge->halfedgeA;
      if (!h || !h->next) continue;
      const std::size_t layer = k % perGroup;
      if (layer == 0 && write) {
        // A new group: its ranges start here.
        fill.Break();
        outline.Break();
        groupStarts[pi].emplace_back(static_cast<int>(fill.ranges.size()), static_cast<int>(outline.ranges.size()));
      }
      ++k;
      const PMflap& flap = h->flap;
      const double zFill = zLow + static_cast<double>(layer) * kFlapStep;
      const double zLine = zFill + kFlapStep / 2;
      const bool conflict = s.checkCollision && part->overlap;
      if (conflict || !s.offsetFill) {
        int state = kStateWhite;
        if (conflict)
          state = kStateRed;
        else if (s.neighbourFill && h->face)
          state = h->face->material;
        const auto put = [&](const Point2& p2, const PMhalfedge* t) {
          fill.Push({F(part->x + p2.x), F(part->y + p2.y), F(zFill), F(t->u), F(t->v)});
        };
        // The quad of the plain pass: base start, base end, first and second outer corners. A
        // textured fill's coordinates are not affine over it, so which diagonal cuts it shows:
        // it goes as the two triangles the plain pass's quad is cut into, (0, 1, 3) and
        // (1, 2, 3), whatever the drawing state. A plain colour covers the same pixels either way.
        const bool textured = state != kStateWhite && state != kStateRed;
        fill.textured |= textured;
        if (write) fill.Mark(p, state, textured ? GL_TRIANGLES : GL_QUADS);
        if (textured) {
          put(h->pos2d, h);
          put(h->next->pos2d, h->next);
          put(flap.outer2, h);
          put(h->next->pos2d, h->next);
          put(flap.outer1, h->next);
          put(flap.outer2, h);
        } else {
          put(h->pos2d, h);
          put(h->next->pos2d, h->next);
          put(flap.outer1, h->next);
          put(flap.outer2, h);
        }
        if (write) fill.Close();
      }
      float rgba[4];
      LineRgba(flap.color, rgba);
      if (write) outline.Mark(p, 0, GL_LINES);
      auto line = [&](const Point2& a, const Point2& b) {
        outline.Push(LineVertex(part->x + a.x, part->y + a.y, zLine, rgba));
        outline.Push(LineVertex(part->x + b.x, part->y + b.y, zLine, rgba));
      };
      const Point2 end = h->next->pos2d;
      if (!flap.squareEnd && !sheet.flipped) line(end, flap.outer1);
      const double gx = end.x - flap.outer1.x, gy = end.y - flap.outer1.y;
      if (gx * gx + gy * gy > 0.001) line(flap.outer1, flap.outer2);
      if (!flap.squareStart && !sheet.flipped) line(flap.outer2, h->pos2d);
      if (write) {
        outline.Close();
        // Every flap sets the outline colour, drawn or not: the colour the pass leaves behind.
        outline.SetLast(rgba);
      }
    }
    if (!write) flapCounts[pi] = k;
  };
  ForEachIndex(parts, threads, [&](std::size_t pi) { walk(pi, false); });
  for (std::size_t pi = 0; pi < parts; ++pi) flapsBefore[pi + 1] = flapsBefore[pi] + flapCounts[pi];
  flapFills_.positionsOnly = std::none_of(fills.begin(), fills.end(), [](const auto& k) { return k.textured; });
  ShareOneColour(outlines, flapOutlines_);
  ReserveParts(fills, flapFills_, toBuffers_);
  ReserveParts(outlines, flapOutlines_, toBuffers_);
  ForEachIndex(parts, threads, [&](std::size_t pi) { walk(pi, true); });
  if (!flapFills_.Written() | !flapOutlines_.Written()) made_ = false;
  // The groups over the whole pattern: each ends where the next starts.
  int fillRanges = 0, outlineRanges = 0;
  for (std::size_t pi = 0; pi < parts; ++pi) {
    for (const auto& [fill, outline] : groupStarts[pi]) {
      if (!flapGroups_.empty()) {
        flapGroups_.back().fillEnd = fillRanges + fill;
        flapGroups_.back().outlineEnd = outlineRanges + outline;
      }
      FlapGroup g;
      g.fillBegin = g.fillEnd = fillRanges + fill;
      g.outlineBegin = g.outlineEnd = outlineRanges + outline;
      flapGroups_.push_back(g);
    }
    fillRanges += static_cast<int>(fills[pi].ranges.size());
    outlineRanges += static_cast<int>(outlines[pi].ranges.size());
  }
  GatherParts(fills, flapFills_);
  GatherParts(outlines, flapOutlines_);
  if (!flapGroups_.empty()) {
    flapGroups_.back().fillEnd = static_cast<int>(flapFills_.ranges.size());
    flapGroups_.back().outlineEnd = static_cast<int>(flapOutlines_.ranges.size());
  }
  flapsKey_ = FlapsKey(s);
}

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
    thread_local std::vector<DashSegment> dashes;
    if (write) out.Mark(static_cast<int>(pi), 0, GL_LINES);
    for (const TKedge* edge : part->edges) {
      if (!edge || edge->foldHidden) continue;
      const PMhalfedge* h = edge->halfedgeA;
      if (!h || !h->next) continue;
      const int style = StyleOfLineType(doc, edge->lineType);
      if (style < 0) continue;
      const double x1 = part->x + h->pos2d.x, y1 = part->y + h->pos2d.y;
      const double x2 = part->x + h->next->pos2d.x, y2 = part->y + h->next->pos2d.y;
      float rgba[4];
      LineRgba(h->edgeColor, rgba);
      if (style == kLineSolid) {
        out.Push(LineVertex(x1, y1, 10, rgba));
        out.Push(LineVertex(x2, y2, 10, rgba));
        out.SetLast(rgba);
      } else if (style == kLineDashValley || style == kLineDashMountain) {
        if (doc.bDrawWhiteBkLine) {
          out.Push(LineVertex(x1, y1, 10, white));
          out.Push(LineVertex(x2, y2, 10, white));
        }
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

void PatternGLBatches::Update(const PMdoc& doc, const PatternSwitches& s, PatternNotice notice, bool toBuffers) {
  if (!doc.sheet) {
    if (made_ || doc_ != &doc) Clear();
    doc_ = &doc;
    sheet_ = nullptr;
    return;
  }
  const TKsheet& sheet = *doc.sheet;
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
  if (notice == PatternNotice::Marks && !ReadMarks(sheet, marks)) notice = PatternNotice::Any;
  if (notice == PatternNotice::Any) {
    std::vector<Box> boxes;
    std::uint64_t pattern = 0;
    ReadPattern(sheet, pattern, marks, boxes);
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
    boxes_.swap(boxes);
  }
  marks_ = marks;

  if (!facesMade_) BuildFaces(sheet);
  if (!faceRangesMade_ || FacesKey(s) != facesKey_) BuildFaceRanges(s);

  if (s.wash && !washMade_) BuildWash(sheet);
  hand(faces_);
  hand(wash_);

  bandReach_ = 0;
  if (s.offsetFill) {
    const double width = iVirtualFlapHeightMM;
    if (!bandMade_ || std::bit_cast<std::uint64_t>(width) != std::bit_cast<std::uint64_t>(bandWidth_))
      BuildBand(sheet, width);
    bandReach_ = std::isfinite(bandWidth_) ? std::fabs(bandWidth_) : 0.0;
  }
  hand(band_);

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

std::uint64_t PatternGLBatches::MaterialOutlinesKey(const PMdoc& doc) {
  // Which faces are outlined: the chosen material and what each face's index resolves to.
  Fingerprinter key;
  const PMmodel* model = doc.model;
  key.Add(model);
  if (!model) return key.Result();
  key.Add(model->highlightedMaterial);
  if (!model->highlightedMaterial) return key.Result();
  key.Add(&model->defaultMaterial);
  key.Add(static_cast<std::uint64_t>(model->materials.size()));
  for (const PMmaterial* m : model->materials) key.Add(m);
  return key.Result();
}

void PatternGLBatches::BuildMaterialOutlines(const PMdoc& doc) {
  ++revision_;
  materialOutlines_.Clear();
  materialOutlinesMade_ = true;
  materialOutlinesKey_ = MaterialOutlinesKey(doc);
  const PMmodel* model = doc.model;
  if (!model || !model->highlightedMaterial || !doc.sheet) return;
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

std::uint64_t PatternGLBatches::FacesKey(const PatternSwitches& s) {
  return (s.whiteFaces ? 1u : 0u) | (s.checkCollision ? 2u : 0u);
}

std::uint64_t PatternGLBatches::FlapsKey(const PatternSwitches& s) const {
  Fingerprinter key;
  for (bool b : {s.offsetFill, s.neighbourFill, s.checkCollision, s.depthTestOn, bApplyTransparencyToEdgeDraw && bLineAlpha})
    key.Add(std::uint64_t(b));
  key.Add(dLineAlphaValue);
  key.Add(std::uint64_t(static_cast<std::uint32_t>(groupLimit_)));
  return key.Result();
}

std::uint64_t PatternGLBatches::LinesKey(const PMdoc& doc) {
  Fingerprinter key;
  for (int v : {doc.iCutLineType, doc.iYamaLineType, doc.iTaniLineType}) key.Add(std::uint64_t(v));
  key.Add(std::uint64_t(doc.bDrawWhiteBkLine));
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

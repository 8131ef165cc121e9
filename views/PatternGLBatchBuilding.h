#pragma once
// Private to views/: what the builders of the pattern's arrays share (PatternGLBatches and its
// builder files): the vertices and colours they make, the ranges they mark, and the parts'
// shares of an array made on several threads.

#include <GL/gl.h>

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/Settings.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/TKedge.h"
#include "views/PatternGLBatches.h"

namespace pattern_gl_build {

inline bool IsFlapLine(int lineType) {
  return lineType == TKedge::kFlapMountain || lineType == TKedge::kFlapValley ||
         lineType == TKedge::kFlapNoFold;
}

inline float F(double v) { return static_cast<float>(v); }

// The colour of LineColor: the print line alpha when the view applies it, else opaque.
inline void LineRgba(const float rgb[3], float out[4]) {
  out[0] = rgb[0];
  out[1] = rgb[1];
  out[2] = rgb[2];
  out[3] = (bApplyTransparencyToEdgeDraw && bLineAlpha) ? static_cast<float>(dLineAlphaValue) : 1.0f;
}

inline PatternLineVertex LineVertex(double x, double y, double z, const float rgba[4]) {
  return {F(x), F(y), F(z), rgba[0], rgba[1], rgba[2], rgba[3]};
}

// How many threads make the arrays of a pattern of `work` vertices (at most four, the calling
// thread one of them): a small pattern is made faster than threads start.
inline unsigned BuildThreads(std::size_t work) { return ThreadsForWork(work, 20000); }

// Starts or continues the range of (part, state, mode) at vertex `at`.
inline void MarkRange(std::vector<PatternRange>& ranges, bool& open, int part, int state, unsigned mode, int at) {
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
inline void CloseRange(std::vector<PatternRange>& ranges, bool open, int end) {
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
inline void ShareOneColour(const std::vector<PartSink<PatternLineVertex>>& sinks, PatternBatch<PatternLineVertex>& batch) {
  const float* colour =
      SharedByEveryPart(sinks, [](const auto& k) { return k.mixed; }, [](const auto& k) { return k.colour; }, 4);
  batch.positionsOnly = colour != nullptr;
  if (colour) std::memcpy(batch.sharedColour, colour, sizeof batch.sharedColour);
}

// Whether the lines of one colour the parts counted also all lie at one depth: their batch then
// keeps x and y alone. Only for lines drawn with the depth test off.
inline void ShareOneDepth(const std::vector<PartSink<PatternLineVertex>>& sinks, PatternBatch<PatternLineVertex>& batch) {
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

}  // namespace pattern_gl_build

// The arrays of one pass of the pattern and their hand-over to OpenGL.

#include "views/PatternGLBatches.h"

#include <EGL/egl.h>

#include "views/PatternGLBatchBuilding.h"

using namespace pattern_gl_build;

// Keeps one pass's vertices and the ranges marked over them, and hands them to an OpenGL buffer of
// the current EGL context. Mark and Close turn the current vertex count into range bounds.
// MoveToBuffer fills the buffer from the vertices, as positions alone when positionsOnly is set,
// and may then free them. Reserve and ReservePositions can instead map the buffer so that builders
// write into it directly, and Written must then unmap it. Once the vertices are released,
// releasedCount_ stands for how many there were.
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
  // Already uploaded for this very context, so nothing is sent again.
  if (handedTo_ && handedTo_ == context) return;
  // A buffer of another context (one the arrays were drawn in before) names nothing here.
  if (handedTo_) buffer.Forget();
  // Vertices already freed are gone: the owner makes them again before handing them to another
  // context (see PatternGLBatches::Update).
  if (!released_) {
    if (positionsOnly) {
      const int stride = PositionFloats();
      // With a stride of 2, 100 vertices take 200 floats, and vertex i starts at float 2i.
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
    // Swapping with an empty vector gives its storage back, which clear would keep.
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
  // When Unmap reports failure, the count and ranges are dropped so nothing is drawn from the
  // mapped data, and the caller gets false.
  releasedCount_ = 0;
  ranges.clear();
  return false;
}

template struct PatternBatch<PatternVertex>;
template struct PatternBatch<PatternLineVertex>;

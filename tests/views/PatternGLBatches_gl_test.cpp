#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "support/EglTestContext.h"
#include "support/GlWithoutBufferObjects.h"
#include "views/GlArrayBuffer.h"
#include "views/ManyPartsPattern.h"

namespace {

using viewtest::ManyPartsPattern;

class PatternGLBatchesGl : public EglTest {};

// How `made` differs from what `b`, handed to its buffer, holds there.
template <class V>
std::string Differences(const PatternBatch<V>& made, const PatternBatch<V>& b) {
  PatternBatch<V> out;
  out.ranges = b.ranges;
  const std::size_t count = static_cast<std::size_t>(b.vertexCount());
  // A buffer of positions alone holds nothing else.
  const std::size_t stride =
      b.positionsOnly ? static_cast<std::size_t>(b.PositionFloats()) * sizeof(float) : sizeof(V);
  std::string size;
  if (b.buffer.bytes() != count * stride)
    size = " buffer of " + std::to_string(b.buffer.bytes()) + " bytes for " + std::to_string(count) + " vertices;";
  std::vector<unsigned char> held(count * stride);
  if (!held.empty()) {
    b.buffer.Bind();
    if (const void* client = b.buffer.Pointer())
      std::memcpy(held.data(), client, held.size());
    else
      glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(held.size()), held.data());
    GlArrayBuffer::UnbindAll();
  }
  out.vertices.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!b.positionsOnly) {
      std::memcpy(&out.vertices[i], held.data() + i * stride, sizeof(V));
      continue;
    }
    // The rest of each vertex as the batch keeps it: the shared colour of lines, and for fills
    // the texture coordinates nothing reads (taken from what was made).
    if (i < made.vertices.size()) out.vertices[i] = made.vertices[i];
    float p[3] = {0, 0, b.sharedZ};
    std::memcpy(p, held.data() + i * stride, stride);
    out.vertices[i].x = p[0];
    out.vertices[i].y = p[1];
    out.vertices[i].z = p[2];
    if constexpr (std::is_same_v<V, PatternLineVertex>) std::memcpy(&out.vertices[i].r, b.sharedColour, sizeof b.sharedColour);
  }
  for (int i = 0; i < 4; ++i) out.lastColour[i] = b.lastColour[i];
  out.setsColour = b.setsColour;
  out.positionsOnly = b.positionsOnly;
  for (int i = 0; i < 4; ++i) out.sharedColour[i] = b.sharedColour[i];
  out.flat = b.flat;
  out.sharedZ = b.sharedZ;
  return size + viewtest::Differences(made, out);
}

std::string HandedDifferences(const PatternGLBatches& made, const PatternGLBatches& handed) {
  std::string out;
  out += Differences(made.faces(), handed.faces());
  out += Differences(made.wash(), handed.wash());
  out += Differences(made.band(), handed.band());
  out += Differences(made.flapFills(), handed.flapFills());
  out += Differences(made.flapOutlines(), handed.flapOutlines());
  out += Differences(made.lines(), handed.lines());
  out += Differences(made.emphasis(), handed.emphasis());
  return out;
}

// Arrays written straight into their buffer objects (or, without buffer objects, handed to
// client memory) hold what arrays made in memory hold, on several threads, made again in the
// same context, and made again for a context that does not share the first one's buffers; the
// vertices are not kept twice.
TEST_F(PatternGLBatchesGl, ArraysInTheirBuffersHoldWhatTheyWereMadeOf) {
  for (bool oneColour : {false, true}) {
    ManyPartsPattern p(oneColour);
    for (bool client : {false, true}) {
      tvtest::GlWithoutBufferObjects old(client);
      for (const auto& [name, s] : ManyPartsPattern::Cases()) {
        SCOPED_TRACE(std::string(name) + (client ? ", client memory" : ", buffer objects") +
                     (oneColour ? ", one colour" : ", many colours"));
        PatternGLBatches made;
        made.Update(*p.doc, s, PatternNotice::Any);
        PatternGLBatches handed;
        handed.Update(*p.doc, s, PatternNotice::Any, true);
        EXPECT_TRUE(handed.faces().vertices.empty());
        EXPECT_TRUE(handed.flapOutlines().vertices.empty());
        EXPECT_EQ(HandedDifferences(made, handed), "");
        // Made in memory first and handed over afterwards.
        PatternGLBatches moved;
        moved.Update(*p.doc, s, PatternNotice::Any);
        moved.MoveToBuffers();
        EXPECT_EQ(HandedDifferences(made, moved), "") << "handed over after making";
        // A change that makes the flaps again, in the storage they hold.
        PatternSwitches other = s;
        other.depthTestOn = !other.depthTestOn;
        made.Update(*p.doc, other, PatternNotice::Any);
        handed.Update(*p.doc, other, PatternNotice::Any, true);
        EXPECT_EQ(HandedDifferences(made, handed), "") << "made again";
        made.Update(*p.doc, s, PatternNotice::Any);
        handed.Update(*p.doc, s, PatternNotice::Any, true);
        EXPECT_EQ(HandedDifferences(made, handed), "") << "made again, as first";
        // Another context (made while the first is alive, so that it cannot take its handle):
        // everything is made again there.
        std::unique_ptr<EglContext> first = std::move(primary_);
        std::string error;
        primary_ = CreateTestEglContext(nullptr, &error);
        ASSERT_TRUE(primary_) << error;
        ASSERT_TRUE(primary_->MakeCurrent());
        first.reset();
        const int reads = handed.patternReads();
        handed.Update(*p.doc, s, PatternNotice::None, true);
        EXPECT_EQ(handed.patternReads(), reads + 1);
        EXPECT_EQ(HandedDifferences(made, handed), "") << "in another context";
      }
    }
  }
}

}  // namespace

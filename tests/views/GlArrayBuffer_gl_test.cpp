#define GL_GLEXT_PROTOTYPES 1
#include "views/GlArrayBuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/EglTestContext.h"

namespace {

class GlArrayBufferTest : public EglTest {
 protected:
  // The first `count` values the buffer object holds.
  static std::vector<std::uint32_t> Read(const GlArrayBuffer& b, std::size_t count) {
    std::vector<std::uint32_t> out(count);
    b.Bind();
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * 4), out.data());
    GlArrayBuffer::UnbindAll();
    return out;
  }
  static std::vector<std::uint32_t> Values(std::size_t count, std::uint32_t first) {
    std::vector<std::uint32_t> v(count);
    for (std::size_t i = 0; i < count; ++i) v[i] = first + static_cast<std::uint32_t>(i) * 7;
    return v;
  }
};

// Arrays made again, larger, smaller, emptied and made again hold what they were given last: the
// storage the buffer object keeps is written over, not read from.
TEST_F(GlArrayBufferTest, EachFillHoldsWhatItWasGiven) {
  ASSERT_TRUE(GlArrayBuffer::ContextHasBuffers());
  GlArrayBuffer b;
  for (const auto& [count, first] : std::vector<std::pair<std::size_t, std::uint32_t>>{
           {1000, 1}, {1000, 50000}, {990, 9}, {1400, 123}, {300, 77}, {0, 0}, {1400, 4}, {1, 8}}) {
    SCOPED_TRACE(count);
    const std::vector<std::uint32_t> v = Values(count, first);
    b.Fill(v);
    EXPECT_EQ(b.bytes(), count * 4);
    EXPECT_EQ(b.empty(), count == 0);
    if (count) EXPECT_EQ(Read(b, count), v);
  }
}

// A buffer whose context went names nothing in the next one: filled there, it holds the data.
TEST_F(GlArrayBufferTest, AFillInAFreshContextHoldsTheData) {
  GlArrayBuffer b;
  b.Fill(Values(500, 3));
  EglContext::ReleaseCurrent();
  primary_.reset();
  std::string error;
  primary_ = CreateTestEglContext(nullptr, &error);
  ASSERT_TRUE(primary_) << error;
  ASSERT_TRUE(primary_->MakeCurrent());
  const std::vector<std::uint32_t> v = Values(500, 900);
  b.Fill(v);
  EXPECT_EQ(Read(b, 500), v);
  b.Release();
}

}  // namespace

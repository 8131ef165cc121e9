#define GL_GLEXT_PROTOTYPES 1
#include "views/GlArrayBuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "support/EglTestContext.h"
#include "support/GlWithoutBufferObjects.h"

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

// An array written straight into the buffer's storage holds what was written, made again larger,
// smaller or empty, between fills, and in client memory alike.
TEST_F(GlArrayBufferTest, WritingIntoTheStorageHoldsWhatWasWritten) {
  for (bool client : {false, true}) {
    tvtest::GlWithoutBufferObjects old(client);
    GlArrayBuffer b;
    for (const auto& [count, first, fill] : std::vector<std::tuple<std::size_t, std::uint32_t, bool>>{
             {1000, 1, false}, {1000, 50000, false}, {990, 9, true}, {990, 5, false}, {1400, 123, false},
             {300, 77, false}, {0, 0, false}, {1400, 4, false}, {1, 8, false}}) {
      SCOPED_TRACE(std::to_string(count) + (client ? " in client memory" : " in a buffer object"));
      const std::vector<std::uint32_t> v = Values(count, first);
      if (fill) {
        b.Fill(v);
      } else {
        void* storage = b.Map(count * 4);
        ASSERT_EQ(storage == nullptr, count == 0);
        if (count) std::memcpy(storage, v.data(), count * 4);
        EXPECT_TRUE(b.Unmap());
      }
      EXPECT_EQ(b.bytes(), count * 4);
      if (!count) continue;
      if (client) {
        b.Bind();
        ASSERT_NE(b.Pointer(), nullptr);
        EXPECT_EQ(std::memcmp(b.Pointer(), v.data(), count * 4), 0);
      } else {
        EXPECT_EQ(Read(b, count), v);
      }
    }
    b.Release();
  }
}

}  // namespace

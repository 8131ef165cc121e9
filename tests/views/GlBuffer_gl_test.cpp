#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <vector>

#include "support/EglTestContext.h"
#include "views/GlBuffer.h"

namespace {

class GlBufferTest : public EglTest {};

std::vector<float> Contents(std::size_t count) {
  std::vector<float> out(count, -1.0f);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(float)), out.data());
  return out;
}

TEST_F(GlBufferTest, HoldsWhatItWasFilledWithUntilFilledAgain) {
  ASSERT_TRUE(GlBuffer::Supported());
  GlBuffer buffer;
  EXPECT_FALSE(buffer.ValidHere());
  const std::vector<float> first = {1, 2, 3, 4};
  ASSERT_TRUE(buffer.Fill(first.data(), first.size() * sizeof(float)));
  EXPECT_TRUE(buffer.ValidHere());
  EXPECT_EQ(buffer.bytes(), first.size() * sizeof(float));
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);  // Fill leaves client memory bound
  buffer.Bind();
  EXPECT_EQ(Contents(4), first);
  GlBuffer::Unbind();

  const std::vector<float> second = {5, 6};
  ASSERT_TRUE(buffer.Fill(second.data(), second.size() * sizeof(float)));
  buffer.Bind();
  EXPECT_EQ(Contents(2), second);
  GlBuffer::Unbind();

  ASSERT_TRUE(buffer.Fill(nullptr, 0));  // an empty buffer is still a buffer
  EXPECT_TRUE(buffer.ValidHere());
  buffer.Release();
  EXPECT_FALSE(buffer.ValidHere());
  EXPECT_EQ(buffer.bytes(), 0u);
}

// A buffer made in one context names nothing in a context that shares no objects with it; in
// one that does, it is the same buffer.
TEST_F(GlBufferTest, BelongsToTheContextItWasFilledIn) {
  GlBuffer buffer;
  const float data[3] = {7, 8, 9};
  ASSERT_TRUE(buffer.Fill(data, sizeof data));

  std::string error;
  std::unique_ptr<EglContext> other = CreateTestEglContext(nullptr, &error);
  ASSERT_TRUE(other) << error;
  ASSERT_TRUE(other->MakeCurrent());
  EXPECT_FALSE(buffer.ValidHere());
  buffer.Release();  // not its context: forgotten, not deleted in the wrong one
  EXPECT_FALSE(buffer.ValidHere());

  ASSERT_TRUE(primary_->MakeCurrent());
  ASSERT_TRUE(buffer.Fill(data, sizeof data));
  EXPECT_TRUE(buffer.ValidHere());
  buffer.Release();
}

}  // namespace

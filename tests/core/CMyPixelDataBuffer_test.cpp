#include <gtest/gtest.h>

#include <climits>
#include <new>

#include "core/CMyPixelDataBuffer.h"

namespace {

TEST(CMyPixelDataBuffer, ResizeKeepsOrReplacesTheBlock) {
  CMyPixelDataBuffer b;
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.byteSize, 0);

  b.Resize(3, 2);
  ASSERT_NE(b.data, nullptr);
  EXPECT_EQ(b.width, 3);
  EXPECT_EQ(b.height, 2);
  EXPECT_EQ(b.byteSize, 24);
  b.data[23] = 0xAB;
  unsigned char* block = b.data;
  b.Resize(3, 2);  // same size: same block, same contents
  EXPECT_EQ(b.data, block);
  EXPECT_EQ(b.data[23], 0xAB);

  b.Resize(0, 0);  // an empty block
  EXPECT_NE(b.data, nullptr);
  EXPECT_EQ(b.byteSize, 0);

  b.Resize(-5, 4);  // negative counts as 0
  EXPECT_EQ(b.width, 0);
  EXPECT_EQ(b.byteSize, 0);
}

TEST(CMyPixelDataBuffer, OversizedRequestThrowsAndKeepsTheOldBlock) {
  CMyPixelDataBuffer b;
  b.Resize(4, 4);
  unsigned char* block = b.data;
  // 40000 x 40000 x 4 bytes does not fit the int byte size.
  EXPECT_THROW(b.Resize(40000, 40000), std::bad_alloc);
  EXPECT_EQ(b.data, block);
  EXPECT_EQ(b.width, 4);
  EXPECT_EQ(b.byteSize, 64);
}

}  // namespace

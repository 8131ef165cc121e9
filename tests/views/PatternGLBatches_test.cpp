#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "views/ManyPartsPattern.h"

namespace {

using viewtest::Differences;
using viewtest::ManyPartsPattern;
using Made = viewtest::MadeOnThreads;

// The arrays of a pattern of many parts are the same, byte for byte and range for range, whether
// one thread makes them or several, for each set of display switches, with flap groups that end
// inside parts, and made again in the memory they hold; lines of many colours and of one.
TEST(PatternGLBatches, ArraysAreTheSameWhateverTheNumberOfThreads) {
  for (bool oneColour : {false, true}) {
    ManyPartsPattern p(oneColour);
    ASSERT_GT(p.doc->sheet->parts.size(), 400u);
    ASSERT_GT(p.flaps, 1000);
    ASSERT_GT(p.hidden, 50);
    for (const auto& [name, s] : ManyPartsPattern::Cases()) {
      SCOPED_TRACE(oneColour ? "one colour" : "many colours");
      PatternGLBatches one(7);
      {
        Made made(1);
        one.Update(*p.doc, s, PatternNotice::Any);
      }
      ASSERT_GT(one.flapGroups().size(), 100u) << name;
      ASSERT_GT(one.lines().vertexCount(), 0) << name;
      for (int threads : {2, 3, 4}) {
        PatternGLBatches several(7);
        Made made(threads);
        several.Update(*p.doc, s, PatternNotice::Any);
        EXPECT_EQ(Differences(one, several), "") << name << ", " << threads << " threads";
        // The flaps made for other switches, then for these again.
        PatternSwitches other = s;
        other.depthTestOn = !other.depthTestOn;
        several.Update(*p.doc, other, PatternNotice::Any);
        several.Update(*p.doc, s, PatternNotice::Any);
        EXPECT_EQ(Differences(one, several), "") << name << ", " << threads << " threads, made again";
      }
    }
  }
}

// Where every flap outline, or every line, has one colour, the colour is kept once and the
// vertices keep it too; lines of one colour at one depth keep the depth once (flap outlines lie
// at many); fills keep their texture coordinates only where one takes a texture.
TEST(PatternGLBatches, OneColourIsKeptOnceAndUntexturedFillsKeepPositionsAlone) {
  for (bool oneColour : {false, true}) {
    ManyPartsPattern p(oneColour);
    for (const auto& [name, s] : ManyPartsPattern::Cases()) {
      SCOPED_TRACE(std::string(name) + (oneColour ? ", one colour" : ", many colours"));
      PatternGLBatches b;
      b.Update(*p.doc, s, PatternNotice::Any);
      for (const PatternBatch<PatternLineVertex>* lines : {&b.flapOutlines(), &b.lines()}) {
        ASSERT_FALSE(lines->vertices.empty());
        EXPECT_EQ(lines->positionsOnly, oneColour);
        bool same = true;
        for (const PatternLineVertex& v : lines->vertices)
          same &= std::memcmp(&v.r, &lines->vertices.front().r, 4 * sizeof(float)) == 0;
        EXPECT_EQ(same, oneColour);
        if (oneColour) {
          EXPECT_EQ(std::memcmp(lines->sharedColour, &lines->vertices.front().r, 4 * sizeof(float)), 0);
        }
        // Only the cut and fold lines lie at one depth.
        EXPECT_EQ(lines->flat, oneColour && lines == &b.lines());
        if (lines->flat) {
          for (const PatternLineVertex& v : lines->vertices) ASSERT_EQ(v.z, lines->sharedZ);
        }
      }
      // Only the neighbour fill paints flaps with a texture (here every flap of a part not
      // overlapped).
      EXPECT_EQ(b.flapFills().positionsOnly, !s.neighbourFill);
      // The plain display keeps nothing but positions for the flaps' fills.
      if (!s.neighbourFill && !s.offsetFill) {
        EXPECT_FALSE(b.flapFills().vertices.empty());
      }
    }
  }
}

}  // namespace

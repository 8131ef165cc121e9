#include <gtest/gtest.h>

#include "views/ManyPartsPattern.h"

namespace {

using viewtest::Differences;
using viewtest::ManyPartsPattern;
using Made = viewtest::MadeOnThreads;

// The arrays of a pattern of many parts are the same, byte for byte and range for range, whether
// one thread makes them or several, for each set of display switches, with flap groups that end
// inside parts, and made again in the memory they hold.
TEST(PatternGLBatches, ArraysAreTheSameWhateverTheNumberOfThreads) {
  ManyPartsPattern p;
  ASSERT_GT(p.doc->sheet->parts.size(), 400u);
  ASSERT_GT(p.flaps, 1000);
  ASSERT_GT(p.hidden, 50);
  for (const auto& [name, s] : ManyPartsPattern::Cases()) {
    PatternGLBatches one;
    {
      Made made(1);
      one.LimitFlapsPerGroup(7);
      one.Update(*p.doc, s, PatternNotice::Any);
    }
    ASSERT_GT(one.flapGroups().size(), 100u) << name;
    ASSERT_GT(one.lines().vertexCount(), 0) << name;
    for (int threads : {2, 3, 4}) {
      PatternGLBatches several;
      Made made(threads);
      several.LimitFlapsPerGroup(7);
      several.Update(*p.doc, s, PatternNotice::Any);
      EXPECT_EQ(Differences(one, several), "") << name << ", " << threads << " threads";
      several.LimitFlapsPerGroup(5);
      several.LimitFlapsPerGroup(7);
      several.Update(*p.doc, s, PatternNotice::Any);
      EXPECT_EQ(Differences(one, several), "") << name << ", " << threads << " threads, made again";
    }
  }
}

}  // namespace

// The fold animation's ticks: travel, the pauses at the middle and the ends, stop and play in
// the middle of a pause, the speeds and the position slider, and the snap to hundredths.

#include <gtest/gtest.h>

#include <cmath>

#include "app/FoldAnimation.h"
#include "core/PMdoc.h"
#include "views/DisplayState.h"

namespace {

struct FoldAnimationTest : ::testing::Test {
  PMdoc doc;
  FoldAnimation anim;
  int tool = g_patternTool;
  ~FoldAnimationTest() override { g_patternTool = tool; }
  // Ticks until the ratio has just been set to `target` exactly; returns the ticks used.
  int TicksUntil(double target, int limit = 1000) {
    for (int i = 1; i <= limit; ++i) {
      anim.Tick(&doc);
      if (doc.animPos == target && anim.pausing()) return i;
    }
    return -1;
  }
  // Counts the ticks during which nothing moves.
  int HeldTicks() {
    const double at = doc.animPos;
    int held = 0;
    while (!anim.Tick(&doc)) ++held;
    EXPECT_NE(doc.animPos, at);
    return held;
  }
};

TEST_F(FoldAnimationTest, ASweepHoldsAtTheMiddleAndTheEndsBothWays) {
  anim.Start(&doc);
  EXPECT_TRUE(doc.animRunning);
  EXPECT_EQ(doc.animStep, 0.01);
  EXPECT_EQ(anim.speedIndex(), 1);
  anim.Play();
  ASSERT_TRUE(anim.timerRunning());
  EXPECT_EQ(TicksUntil(0.5), 51);  // 0.51 is the first above the middle: set back to 0.5
  EXPECT_EQ(anim.position(), 50);
  EXPECT_EQ(HeldTicks(), 9);       // the reaching tick and 9 more
  EXPECT_EQ(doc.animPos, 0.51);
  EXPECT_EQ(TicksUntil(1.0), 50);
  EXPECT_EQ(anim.direction(), -1);
  EXPECT_EQ(anim.position(), 100);
  EXPECT_EQ(HeldTicks(), 49);
  EXPECT_EQ(doc.animPos, 0.99);
  EXPECT_EQ(TicksUntil(0.5), 50);
  EXPECT_EQ(HeldTicks(), 9);
  EXPECT_EQ(TicksUntil(0.0), 50);
  EXPECT_EQ(anim.direction(), 1);
  EXPECT_EQ(HeldTicks(), 49);
  EXPECT_EQ(doc.animPos, 0.01);
}

TEST_F(FoldAnimationTest, StopAndPlayInAPauseResumeOnTheNextTick) {
  anim.Start(&doc);
  anim.Play();
  ASSERT_EQ(TicksUntil(0.5), 51);
  anim.Tick(&doc);
  anim.Tick(&doc);
  anim.Pause();
  EXPECT_FALSE(anim.timerRunning());
  EXPECT_EQ(doc.animPos, 0.5);
  anim.Play();
  EXPECT_FALSE(anim.pausing());
  EXPECT_TRUE(anim.Tick(&doc));
  EXPECT_EQ(doc.animPos, 0.51);
  // The middle of this sweep is done: no second hold on the way up.
  EXPECT_EQ(TicksUntil(1.0), 50);
}

TEST_F(FoldAnimationTest, StartAfterAStopOnTheWayBackTakesTheStartPause) {
  anim.Start(&doc);
  anim.Play();
  TicksUntil(1.0);
  HeldTicks();
  TicksUntil(0.5);
  HeldTicks();  // going back, past the middle
  anim.Stop(&doc);
  EXPECT_FALSE(doc.animRunning);
  EXPECT_EQ(g_patternTool, 1);
  EXPECT_FALSE(anim.timerRunning());
  anim.Start(&doc);
  anim.Play();
  EXPECT_TRUE(anim.Tick(&doc));
  EXPECT_EQ(doc.animPos, 0.0);
  EXPECT_EQ(anim.direction(), 1);
  EXPECT_EQ(HeldTicks(), 49);
}

TEST_F(FoldAnimationTest, SpeedsAndThePositionSliderFollowOnlyWhileTheAnimationIsOn) {
  anim.SetSpeedIndex(2, &doc);  // flag clear: the step is kept
  EXPECT_EQ(doc.animStep, 0.05);  // PMdoc's own default
  doc.animStep = 0.3;
  anim.SetSpeedIndex(0, &doc);
  EXPECT_EQ(doc.animStep, 0.3);
  anim.SetPosition(40, &doc);
  EXPECT_EQ(doc.animPos, 0.0);

  anim.Start(&doc);
  struct Case {
    int index;
    double step;
  };
  for (const Case c : {Case{0, 0.005}, Case{1, 0.01}, Case{2, 0.05}}) {
    anim.SetSpeedIndex(c.index, &doc);
    EXPECT_EQ(doc.animStep, c.step);
  }
  anim.SetSpeedIndex(7, &doc);  // out of range: ignored
  EXPECT_EQ(doc.animStep, 0.05);
  anim.SetPosition(37, &doc);
  EXPECT_DOUBLE_EQ(doc.animPos, 0.37);
  EXPECT_EQ(anim.position(), 37);
  anim.SetPosition(101, &doc);
  EXPECT_DOUBLE_EQ(doc.animPos, 0.37);
}

TEST_F(FoldAnimationTest, TicksSnapTheRatioToTheHundredthTheSliderShows) {
  anim.Start(&doc);
  anim.SetSpeedIndex(0, &doc);  // 0.005 a tick
  anim.Play();
  anim.Tick(&doc);
  EXPECT_EQ(doc.animPos, 0.005);  // slider still at 0: no snap
  EXPECT_EQ(anim.position(), 0);
  anim.Tick(&doc);
  EXPECT_EQ(anim.position(), 1);
  EXPECT_EQ(doc.animPos, 0.01);
  // After many ticks the ratio is still an exact hundredth or half-way.
  for (int i = 0; i < 37; ++i) anim.Tick(&doc);
  const double hundredths = doc.animPos * 100.0;
  EXPECT_NEAR(hundredths * 2.0, std::round(hundredths * 2.0), 1e-9);
  EXPECT_EQ(anim.position(), static_cast<int>(std::trunc(hundredths + 1e-6)));
  // A full sweep at 0.01 a tick: 100 ticks of travel, every one a hundredth further.
  FoldAnimation full;
  PMdoc d;
  full.Start(&d);
  full.Play();
  for (int i = 1; i <= 50; ++i) {
    full.Tick(&d);
    ASSERT_EQ(full.position(), i);
  }
}

}  // namespace

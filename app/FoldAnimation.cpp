/*
 * Drives the document's animPos with timer ticks: Tick moves it by direction times animStep, turns
 * it back at 0 and 1 with a pause, and pauses once at 0.5 on each sweep. Speed and position
 * changes reach the document only while its animation runs, and a file-wide counter marks a step
 * that is being drawn.
 */
#include "app/FoldAnimation.h"

#include <cmath>

#include "core/PMdoc.h"
#include "views/DisplayState.h"

double FoldAnimationStep(int speedIndex) {
  switch (speedIndex) {
    case 0: return 0.005;
    case 2: return 0.05;
    default: return 0.01;
  }
}

namespace {
// This is a count, not a flag, so nested scopes keep FoldAnimationStepDrawing true until the
// outermost one ends.
int g_animationStepsDrawing = 0;
}  // namespace

FoldAnimationStepScope::FoldAnimationStepScope() { ++g_animationStepsDrawing; }
FoldAnimationStepScope::~FoldAnimationStepScope() { --g_animationStepsDrawing; }
bool FoldAnimationStepDrawing() { return g_animationStepsDrawing > 0; }

void FoldAnimation::Start(PMdoc* doc) {
  if (doc) {
    doc->animRunning = true;
    doc->animPos = 0.0;
    doc->animStep = 0.01;
  }
  startPause_ = endPause_ = middlePause_ = false;
  pauseCounter_ = 0;
  speedIndex_ = 1;
  position_ = 0;
}

void FoldAnimation::Stop(PMdoc* doc) {
  if (doc) doc->animRunning = false;
  g_patternTool = 1;
  timerRunning_ = false;
}

void FoldAnimation::Play() {
  startPause_ = endPause_ = middlePause_ = false;
  pauseCounter_ = 0;
  timerRunning_ = true;
}

bool FoldAnimation::Tick(PMdoc* doc) {
  if (!doc) return false;
  if (pausing()) {
    // Counting down from 50, the first 49 ticks only count and return false; the 50th tick clears
    // the pause and moves the ratio in the same call.
    if (--pauseCounter_ > 0) return false;
    startPause_ = endPause_ = middlePause_ = false;
  }
  double& ratio = doc->animPos;
  ratio += direction_ * doc->animStep;
  const auto middlePause = [&] {
    middlePause_ = true;
    pauseCounter_ = kMiddlePauseTicks;
    middleDone_ = true;
    ratio = 0.5;
  };
  if (ratio > 1.0) {
    ratio = 1.0;
    direction_ = -1;
    endPause_ = true;
    pauseCounter_ = kEndPauseTicks;
    middleDone_ = false;
  } else {
    // Going up with step 0.01, 0.51 is the first ratio past 0.5; it is snapped back to 0.5 for the
    // pause, and middleDone_ blocks another middle pause until an end clears it.
    if (direction_ == 1 && ratio > 0.5 && !middleDone_) middlePause();
    if (direction_ == -1 && ratio < 0.5 && !middleDone_) middlePause();
  }
  if (ratio < 0.0) {
    ratio = 0.0;
    direction_ = 1;
    startPause_ = true;
    pauseCounter_ = kEndPauseTicks;
    middleDone_ = false;
  }
  // The hundredth the ratio stands at; a ratio a rounding error below a whole hundredth
  // (0.58 held as 0.5799...) counts as that hundredth, so no tick is lost to the snap.
  const int newPosition = static_cast<int>(std::trunc(ratio * 100.0 + 1e-6));
  // With step 0.005, a ratio of 0.575 gives 57, the current position, and is kept; 0.58 then gives
  // 58, a new position, and is set to 0.58 exactly.
  if (newPosition != position_ && doc->animRunning) ratio = newPosition * 0.01;
  position_ = newPosition;
  return true;
}

void FoldAnimation::SetSpeedIndex(int index, PMdoc* doc) {
  if (index < 0 || index > 2) return;
  speedIndex_ = index;
  if (doc && doc->animRunning) doc->animStep = FoldAnimationStep(index);
}

void FoldAnimation::SetPosition(int position, PMdoc* doc) {
  if (position < 0 || position > 100) return;
  position_ = position;
  if (doc && doc->animRunning) doc->animPos = position * 0.01;
}

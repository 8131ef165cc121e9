#pragma once
// The fold animation's state machine, without windows: the document's animation ratio moved
// back and forth by the panel's timer ticks, with a 50-tick pause at each end and a 10-tick
// pause at the middle on every sweep, three speeds, and the position slider. The panel
// (CUnfoldAnimationDialog) owns one and drives it from its timer and controls.
//
// The slider shows the ratio in whole hundredths. Each time a tick moves the slider to a new
// position, the ratio is snapped to that position's hundredth, so the pose always matches
// what the slider shows; the toolkit sends no event for a position set by the program, so
// the snap is made here rather than in a slider handler.

class PMdoc;

class FoldAnimation {
 public:
  static constexpr int kTimerMs = 40;
  static constexpr int kEndPauseTicks = 50;
  static constexpr int kMiddlePauseTicks = 10;

  // The document's animation on (ratio 0, step 0.01), pauses cleared, speed 1, position 0.
  // Direction and the middle flag are kept. The timer is not started.
  void Start(PMdoc* doc);
  // The document's animation off, the 2D view back to select and move, the timer off.
  void Stop(PMdoc* doc);
  // Play: pauses cleared, the timer on; everything else continues from where it was.
  void Play();
  // Stop button: the timer off, the ratio kept.
  void Pause() { timerRunning_ = false; }

  // One timer tick; true when the views must be redrawn (the ratio moved).
  bool Tick(PMdoc* doc);

  // The speed slider (0..2), taken only while the document's animation is on.
  void SetSpeedIndex(int index, PMdoc* doc);
  // The position slider (0..100): the ratio follows while the animation is on.
  void SetPosition(int position, PMdoc* doc);

  bool timerRunning() const { return timerRunning_; }
  int position() const { return position_; }
  int speedIndex() const { return speedIndex_; }
  int direction() const { return direction_; }
  bool pausing() const { return startPause_ || endPause_ || middlePause_; }
  int pauseCounter() const { return pauseCounter_; }

 private:
  int speedIndex_ = 0;
  int position_ = 0;
  int direction_ = 1;
  bool startPause_ = false, endPause_ = false, middlePause_ = false;
  int pauseCounter_ = 0;
  bool middleDone_ = false;
  bool timerRunning_ = false;
};

// The ratio change per tick of speed index 0, 1 and 2 (any other index: 1).
double FoldAnimationStep(int speedIndex);

// While one lives, the views are being told of a new animation pose (a tick, or the position
// slider): what is drawn only from the pattern (the print preview's page) stays as it is.
class FoldAnimationStepScope {
 public:
  FoldAnimationStepScope();
  ~FoldAnimationStepScope();
  FoldAnimationStepScope(const FoldAnimationStepScope&) = delete;
  FoldAnimationStepScope& operator=(const FoldAnimationStepScope&) = delete;
};
// True while an animation step is being drawn.
bool FoldAnimationStepDrawing();

/*
 * Tests for the 3D view's camera and for ModelViewCore, which drives it. The early tests set
 * ModelCamera's angles, dolly and last mouse position by hand and check turns, dolly limits,
 * rotation, arrow keys and projection matrices. The later tests build a document holding a cube,
 * give it to a ModelViewCore with a client size, and send hints, mouse events and timer ticks
 * through the core. A Host of counting callbacks records invalidations and turn timer starts and
 * stops. A turn animation advances only when TurnTick or OnTurnTimer is called, and reports done
 * on its tenth tick.
 */
#include "views/ModelCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMmodel.h"
#include "support/DocBuilder.h"
#include "views/ModelViewCore.h"
#include "views/UpdateHints.h"

namespace {

// Runs the turn to its end and returns the angle after each tick.
std::vector<double> RunTurn(ModelCamera& cam) {
  // Caps the loop at 20 ticks, so a turn that never reports done still ends and the size check
  // catches it.
  std::vector<double> ys;
  for (int i = 0; i < 20; ++i) {
    const bool done = cam.TurnTick();
    ys.push_back(cam.angleY);
    if (done) break;
  }
  return ys;
}

// Each turn moves by the wrapped difference: 350 to 10 is -340, taken as +20 in ten steps of 2,
// ending at 370 since angles are not brought back into range.
TEST(ModelCameraTurn, TakesTheShorterWayInTenEqualSteps) {
  struct Case {
    double angleX, angleY, targetX, targetY;
    double endX, endY;
  } cases[] = {
      {0, 350, 0, 10, 0, 370},      // +20, not -340
      {0, 10, 0, 350, 0, -10},      // -20
      {370, 0, -90, 0, 270, 0},     // target 630, 260 -> -100
      {30, -30, 30, -30, 30, -30},  // already there: ten steps of 0
      {0, 0, 0, 180, 0, 180},       // exactly half a turn goes forward
  };
  for (const Case& c : cases) {
    ModelCamera cam;
    cam.angleX = c.angleX;
    cam.angleY = c.angleY;
    // Speed index 1 gives an interval of 60, the same as TurnIntervalMs(1).
    EXPECT_EQ(cam.StartTurnAnimation(c.targetX, c.targetY, 1), 60);
    std::vector<double> ys = RunTurn(cam);
    // Exactly ten ticks: done comes on the tenth and not before.
    ASSERT_EQ(ys.size(), 10u) << c.angleY << " -> " << c.targetY;
    EXPECT_NEAR(cam.angleX, c.endX, 1e-9) << c.angleX << " -> " << c.targetX;
    EXPECT_NEAR(cam.angleY, c.endY, 1e-9) << c.angleY << " -> " << c.targetY;
    EXPECT_FALSE(cam.TurnRunning());
  }
}

TEST(ModelCameraTurn, SecondRequestRestartsBeforeTheFirstTickAndIsDroppedAfterIt) {
  ModelCamera cam;
  cam.angleX = 0;
  cam.angleY = 0;
  ASSERT_GT(cam.StartTurnAnimation(0, 90, 0), 0);
  // Before the first tick: the turn starts again towards the new target.
  EXPECT_EQ(cam.StartTurnAnimation(0, 40, 0), 25);
  cam.TurnTick();
  EXPECT_NEAR(cam.angleY, 4, 1e-9);
  // Running: dropped.
  EXPECT_EQ(cam.StartTurnAnimation(0, 90, 0), 0);
  RunTurn(cam);
  EXPECT_NEAR(cam.angleY, 40, 1e-9);
  // Non-finite targets start nothing.
  EXPECT_EQ(cam.StartTurnAnimation(std::nan(""), 0, 0), 0);
  EXPECT_FALSE(cam.TurnRunning());
}

TEST(ModelCameraTurn, IntervalBySpeedIndex) {
  // Indices 0 to 2 each have their own interval; 3 and -1 both give 75.
  EXPECT_EQ(TurnIntervalMs(0), 25);
  EXPECT_EQ(TurnIntervalMs(1), 60);
  EXPECT_EQ(TurnIntervalMs(2), 110);
  EXPECT_EQ(TurnIntervalMs(3), 75);
  EXPECT_EQ(TurnIntervalMs(-1), 75);
}

TEST(ModelCameraNavigation, DollyNeverBelowMinus30) {
  ModelCamera cam;
  cam.lastX = cam.lastY = 0;
  // Starting from lastX and lastY of 0, the drag clamps the dolly at -30.
  cam.DollyTo(-2000, -2000);
  EXPECT_EQ(cam.dolly, -30);
  // The next drag starts from the clamped -30, so a change of +1 lands at -29.
  cam.DollyTo(-1900, -2000);  // +1 from the clamp
  EXPECT_DOUBLE_EQ(cam.dolly, -29);
  // A wheel of 100 notches of 120 stays clamped at -30.
  cam.Wheel(120 * 100, false);
  EXPECT_EQ(cam.dolly, -30);
  // Inverted wheel: forward moves the model away.
  ModelCamera inv;
  // From a fresh camera, an inverted wheel of 750 leaves the dolly at 0, and the same wheel not
  // inverted then gives -1.
  inv.Wheel(750, true);
  EXPECT_DOUBLE_EQ(inv.dolly, 0);
  inv.Wheel(750, false);
  EXPECT_DOUBLE_EQ(inv.dolly, -1);
}

TEST(ModelCameraNavigation, KeyLocksChooseTheAxis) {
  struct Case {
    bool x, y;
    double angleX, angleY;
  } cases[] = {
      {false, false, 30 + 7, -30 + 7},
      {true, false, 30, -30 + 7},
      {false, true, 30 + 7, -30},
      {true, true, 30, -30 + 7},  // both: like X
  };
  // A drag of 10 pixels in a 100 by 100 window adds 7 to each free axis, starting from the
  // defaults 30 and -30; with both locks only angleY moves, as with the X lock alone, and lastX
  // follows the mouse in every case.
  for (const Case& c : cases) {
    ModelCamera cam;
    cam.lastX = cam.lastY = 0;
    cam.RotateTo(10, 10, c.x, c.y, 100, 100);
    EXPECT_DOUBLE_EQ(cam.angleX, c.angleX) << c.x << c.y;
    EXPECT_DOUBLE_EQ(cam.angleY, c.angleY) << c.x << c.y;
    EXPECT_EQ(cam.lastX, 10);
  }
}

TEST(ModelCameraNavigation, ArrowKeysTurnFiveDegrees) {
  // Keys 0 and 1 take 5 from or add 5 to angleY, keys 2 and 3 do the same to angleX, so -30
  // becomes -35 and then -25, and 30 becomes 25 and then 35.
  ModelCamera cam;
  cam.ArrowKey(0);
  EXPECT_EQ(cam.angleY, -35);
  cam.ArrowKey(1);
  cam.ArrowKey(1);
  EXPECT_EQ(cam.angleY, -25);
  cam.ArrowKey(2);
  EXPECT_EQ(cam.angleX, 25);
  cam.ArrowKey(3);
  cam.ArrowKey(3);
  EXPECT_EQ(cam.angleX, 35);
}

TEST(ModelCameraProjection, EmptyPaneBuildsNothing) {
  ModelCamera cam;
  double m[16] = {};
  m[0] = 42;
  // A width or height of 0 returns false and leaves the matrix as it was, so m[0] keeps 42.
  EXPECT_FALSE(cam.BuildProjection(0, 100, nullptr, m));
  EXPECT_FALSE(cam.BuildProjection(100, 0, nullptr, m));
  EXPECT_EQ(m[0], 42);
  EXPECT_TRUE(cam.BuildProjection(100, 80, nullptr, m));
}

// Every hidden object, a flat point or an empty model: the extent is 0 or not finite, and the
// scale of the last good model stays, so the matrix stays finite.
TEST(ModelCameraProjection, ZeroOrNonFiniteExtentKeepsTheLastScale) {
  auto doc = tvtest::MakeDocument();
  PMmodel& model = *doc->model;
  model.size = 4.0;
  ModelCamera cam;
  double m[16];
  // A model of size 4 sets modelScale to 0.5; each bad size afterwards keeps that value and gives
  // a matrix of finite numbers only.
  ASSERT_TRUE(cam.BuildProjection(100, 100, &model, m));
  EXPECT_DOUBLE_EQ(cam.modelScale, 0.5);
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::nan("")}) {
    model.size = bad;
    ASSERT_TRUE(cam.BuildProjection(100, 100, &model, m));
    EXPECT_DOUBLE_EQ(cam.modelScale, 0.5) << bad;
    for (double v : m) EXPECT_TRUE(std::isfinite(v)) << bad;
  }
}

TEST(ModelCameraProjection, ModelCentreLandsInTheWindowCentre) {
  auto doc = tvtest::MakeDocument();
  tvtest::AddCube(*doc->model, 3.0);
  tvtest::FinishModel(*doc->model);
  ModelViewCore core;
  core.SetDocument(doc.get());
  core.SetClientSize(300, 200);
  // Nine angle pairs, one beyond 360: after ResetView and UpdateProjection the cube's centre
  // projects to (150, 100), the middle of 300 by 200, with a depth strictly between 0 and 1.
  for (double ax : {30.0, -75.0, 170.0})
    for (double ay : {-30.0, 45.0, 400.0}) {
      core.ResetView();
      core.camera.angleX = ax;
      core.camera.angleY = ay;
      core.UpdateProjection();
      ASSERT_TRUE(core.projectionValid);
      const Point3 c = doc->model->center;
      Point3 w;
      core.projector.Project(w, c.x, c.y, c.z, false);
      EXPECT_NEAR(w.x, 150, 1e-6);
      EXPECT_NEAR(w.y, 100, 1e-6);
      EXPECT_GT(w.z, 0);
      EXPECT_LT(w.z, 1);
    }
}

TEST(ModelViewHints, ResetsAndTiltsAsTheHintSays) {
  auto doc = tvtest::MakeDocument();
  tvtest::AddCube(*doc->model, 2.0);
  tvtest::FinishModel(*doc->model);
  ModelViewCore core;
  core.SetDocument(doc.get());
  core.SetClientSize(100, 100);
  int invalidated = 0;
  ModelViewCore::Host host;
  host.invalidate = [&] { ++invalidated; };
  core.SetHost(host);
  struct Case {
    int hint;
    double angleX, angleY, dolly;
    bool buttonPressed;
  } cases[] = {
      {kHintRedraw, 5, 6, -7, true},       {kHintProjection, 5, 6, -7, true},
      {kHintResetView, 30, -30, -1, true}, {kHintAxisChanged, 30, -30, -1, true},
      {kHintAxisChangedTilt, -30, -30, -1, true}, {kHintNewDocument, 30, -30, -1, false},
  };
  // Each case starts from 5, 6, -7 with the button pressed; Redraw and Projection keep these
  // values, the reset and axis hints restore 30, -30, -1, the tilt hint gives angleX -30, only
  // NewDocument clears the pressed flag, and every hint invalidates exactly once.
  for (const Case& c : cases) {
    core.camera.angleX = 5;
    core.camera.angleY = 6;
    core.camera.dolly = -7;
    core.camera.buttonPressed = true;
    invalidated = 0;
    core.OnUpdate(c.hint);
    EXPECT_EQ(core.camera.angleX, c.angleX) << c.hint;
    EXPECT_EQ(core.camera.angleY, c.angleY) << c.hint;
    EXPECT_EQ(core.camera.dolly, c.dolly) << c.hint;
    EXPECT_EQ(core.camera.buttonPressed, c.buttonPressed) << c.hint;
    EXPECT_EQ(invalidated, 1) << c.hint;
  }
}

// A rotation drag needs the pressed flag: a left release clears it, a right release does not.
TEST(ModelViewMouse, RotationNeedsTheButtonPressedFlag) {
  auto doc = tvtest::MakeDocument();
  tvtest::AddCube(*doc->model, 2.0);
  tvtest::FinishModel(*doc->model);
  ModelViewCore core;
  core.SetDocument(doc.get());
  core.SetClientSize(100, 100);
  ModelMouse left;
  left.left = true;
  core.OnLButtonDown(left, 10, 10);
  // Moving 10 pixels with the left button down turns angleY by 7.
  core.OnMouseMove(left, 20, 10);
  EXPECT_DOUBLE_EQ(core.camera.angleY, -30 + 7);
  core.OnLButtonUp(ModelMouse{}, 20, 10);
  // The left release cleared the pressed flag, so this move changes nothing although its left flag
  // is set.
  core.OnMouseMove(left, 40, 10);  // entered with the button down after the release
  EXPECT_DOUBLE_EQ(core.camera.angleY, -30 + 7);
  ModelMouse right;
  right.right = true;
  core.OnRButtonDown(right, 0, 0);
  // A right release leaves the flag set, so the next move still turns angleY by another 7.
  core.OnRButtonUp(ModelMouse{}, 50, 0);
  core.OnMouseMove(right, 10, 0);
  EXPECT_DOUBLE_EQ(core.camera.angleY, -30 + 7 + 7);
  // A lost capture ends the drag.
  core.OnCaptureLost();
  // After OnCaptureLost the flag is clear, so this move turns nothing.
  core.OnMouseMove(right, 20, 0);
  EXPECT_DOUBLE_EQ(core.camera.angleY, -30 + 7 + 7);
}

TEST(ModelViewMouse, TurnTimerStopsAfterTheTenthTick) {
  ModelViewCore core;
  core.SetClientSize(100, 100);
  int started = 0, stopped = 0;
  ModelViewCore::Host host;
  host.startTurnTimer = [&](int) { ++started; };
  host.stopTurnTimer = [&] { ++stopped; };
  core.SetHost(host);
  // 350 to 10 goes +20 in ten ticks of 2: after nine ticks angleY is 368 and the timer still runs;
  // the tenth reaches 370 and stops it once, after a single start.
  core.camera.angleY = 350;
  core.StartTurnAnimation(core.camera.angleX, 10);
  EXPECT_EQ(started, 1);
  for (int i = 0; i < 9; ++i) core.OnTurnTimer();
  EXPECT_EQ(stopped, 0);
  EXPECT_NEAR(core.camera.angleY, 368, 1e-9);
  core.OnTurnTimer();
  EXPECT_EQ(stopped, 1);
  EXPECT_NEAR(core.camera.angleY, 370, 1e-9);
}

}  // namespace

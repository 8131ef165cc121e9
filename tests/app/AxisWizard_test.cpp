#include <gtest/gtest.h>

#include <vector>

#include "app/AxisWizardLogic.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "support/DocBuilder.h"
#include "views/DisplayState.h"

namespace {

// Plays the given end codes in order and records the dialogs shown and the hints sent.
struct Script {
  explicit Script(std::vector<int> c) : codes(std::move(c)) {}
  std::vector<int> codes;
  std::size_t next = 0;
  std::vector<int> steps;
  std::vector<int> hints;
  std::vector<int> stepShownAtDialog;
  AxisWizardHost Host() {
    AxisWizardHost h;
    h.runStep = [this](int step) {
      steps.push_back(step);
      stepShownAtDialog.push_back(g_axisChangeStep);
      return next < codes.size() ? codes[next++] : kAxisClose;
    };
    h.updateAllViews = [this](int hint) { hints.push_back(hint); };
    return h;
  }
};

struct CubeModel {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  PMobject* cube = nullptr;
  CubeModel() {
    cube = tvtest::AddCube(*doc->model, 2.0);
    tvtest::FinishModel(*doc->model);
  }
  std::vector<double> Matrix() const {
    return std::vector<double>(doc->model->orientation.m, doc->model->orientation.m + 9);
  }
};

const std::vector<double> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(AxisWizard, PathsThroughTheSteps) {
  struct Case {
    std::vector<int> codes;
    bool changed;
    std::vector<int> steps;
    std::vector<int> hints;
    std::vector<double> matrix;
  } cases[] = {
      // Nothing changed; flipping the faces alone does not count.
      {{kAxisNo, kAxisNo}, false, {0, 1}, {10, 10, 10}, kIdentity},
      {{kAxisYes, kAxisNo}, false, {0, 1}, {10, 10, 10}, kIdentity},
      // Closing at step 0 sends no hint after the first.
      {{kAxisClose}, false, {0}, {10}, kIdentity},
      // +90 degrees about y, then done at the bottom step.
      {{kAxisNo, 100, kAxisNo}, true, {0, 1, 2}, {10, 10, 11, 10}, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
      // A turn, back, the opposite turn: the two cancel.
      {{kAxisNo, 100, kAxisBack, 101, kAxisYes, kAxisNo},
       true,
       {0, 1, 2, 1, 2, 3},
       {10, 10, 11, 10, 11, 10, 10},
       kIdentity},
      // Half turn about z at the bottom step, then the mirror.
      {{kAxisNo, kAxisYes, 102, kAxisYes}, true, {0, 1, 2, 3}, {10, 10, 11, 10, 10},
       {1, 0, 0, 0, -1, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    CubeModel m;
    const std::size_t vertices = m.cube->vertices.size();
    Script s{c.codes};
    EXPECT_EQ(ChangeModelAxes(*m.doc->model, s.Host()), c.changed);
    EXPECT_EQ(s.steps, c.steps);
    EXPECT_EQ(s.hints, c.hints);
    const std::vector<double> got = m.Matrix();
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(got[k], c.matrix[k], 1e-12) << "entry " << k;
    EXPECT_EQ(m.cube->vertices.size(), vertices);
    EXPECT_EQ(g_axisChangeStep, -1);
  }
}

TEST(AxisWizard, StepShownWhileEachDialogIsOpenAndEmptyModel) {
  CubeModel m;
  Script s{{kAxisNo, kAxisYes, kAxisYes, kAxisNo}};
  ChangeModelAxes(*m.doc->model, s.Host());
  EXPECT_EQ(s.stepShownAtDialog, (std::vector<int>{-1, 1, 2, 3}));

  auto empty = tvtest::MakeDocument();
  Script none{{kAxisYes}};
  EXPECT_FALSE(ChangeModelAxes(*empty->model, none.Host()));
  EXPECT_TRUE(none.steps.empty());
}

TEST(AxisWizard, TinyModelGetsAnExactMatrix) {
  // A model a thousandth of a unit across: the matrix must still be exactly a quarter turn.
  auto doc = tvtest::MakeDocument();
  tvtest::AddCube(*doc->model, 1e-3);
  tvtest::FinishModel(*doc->model);
  doc->model->orientation.SetIdentity();
  Script s{{kAxisNo, 102, kAxisNo}};
  ASSERT_TRUE(ChangeModelAxes(*doc->model, s.Host()));
  const double want[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(doc->model->orientation.m[k], want[k]) << k;
}

}  // namespace

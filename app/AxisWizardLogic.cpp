/*
 * Runs the orientation wizard as a step loop over dialogs that the host supplies, and applies each
 * end code to the model: a face flip at step 0, a turn from a table at steps 1 and 2, and an x
 * mirror at step 3. Each turn and the mirror are also multiplied into a running matrix, which is
 * finally multiplied onto the model's orientation. Before each dialog, g_axisChangeStep and a view
 * hint are set so the views can show that step.
 */
#include "app/AxisWizardLogic.h"

#include "core/geometry/Matrix3.h"
#include "core/mesh/ModelEdits.h"
#include "core/mesh/ModelRotation.h"
#include "core/mesh/PMmodel.h"
#include "views/DisplayState.h"

namespace {

// These are view hints: 11 for the bottom step, and 10 for the other steps and for the end.
constexpr int kHintAxisStep = 10;
constexpr int kHintAxisBottom = 11;

// out = a x b, row-major 3 x 3.
void Multiply(const double a[9], const double b[9], double out[9]) {
  // The product is computed into a temporary first, so out may be the same array as a or b, which
  // is how every call here passes it.
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  for (int k = 0; k < 9; ++k) out[k] = r[k];
}

struct Turn {
  int axis;
  double cosine, sine;
};

}  // namespace

// Starts from the identity, so an unknown axis leaves it unchanged. Example: axis 3 with c 0 and s
// 1 gives rows (0 -1 0)(1 0 0)(0 0 1), which takes x (1,0,0) to y (0,1,0).
void AxisTurnMatrix(int axis, double c, double s, double out[9]) {
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int k = 0; k < 9; ++k) out[k] = identity[k];
  switch (axis) {
    case 1:  // (y, z) -> (y c - z s, y s + z c)
      out[4] = c; out[5] = -s; out[7] = s; out[8] = c;
      break;
    case 2:  // (z, x) -> (z c - x s, x c + z s)
      out[0] = c; out[2] = s; out[6] = -s; out[8] = c;
      break;
    case 3:  // (x, y) -> (x c - y s, y c + x s)
      out[0] = c; out[1] = -s; out[3] = s; out[4] = c;
      break;
    default:
      break;
  }
}

bool ChangeModelAxes(PMmodel& model, const AxisWizardHost& host) {
  if (model.objects.empty()) return false;
  auto hint = [&](int h) {
    if (host.updateAllViews) host.updateAllViews(h);
  };
  // Without runStep every step reads kAxisNo: step 0 goes on, then step 1 ends the wizard with no
  // change.
  auto run = [&](int step) { return host.runStep ? host.runStep(step) : kAxisNo; };

  // The turns and the mirror applied, multiplied as they happen: the axes' images come from
  // the operations themselves, so they stay exact whatever the model's size.
  double applied[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  auto turn = [&](const Turn& t) {
    RotateModelAboutAxis(&model, t.axis, t.cosine, t.sine);
    double r[9];
    AxisTurnMatrix(t.axis, t.cosine, t.sine, r);
    // Left-multiplied: applied becomes r x applied, so the latest operation always stands
    // leftmost.
    Multiply(r, applied, applied);
  };
  // Indexed by colour code minus kAxisColour0; each entry is axis, cosine, sine. The front table
  // holds quarter turns both ways about y and about x, then a half turn about y; the bottom table
  // turns about z.
  static const Turn kFrontTurns[5] = {{2, 0, 1}, {2, 0, -1}, {1, 0, 1}, {1, 0, -1}, {2, -1, 0}};
  static const Turn kBottomTurns[3] = {{3, 0, 1}, {3, 0, -1}, {3, -1, 0}};

  bool changed = false;
  int step = 0;
  bool done = false;
  while (!done) {
    switch (step) {
      case 0: {
        g_axisChangeStep = -1;
        hint(kHintAxisStep);
        const int code = run(0);
        if (code == kAxisYes) {
          FlipFaces(model, false);
          step = 1;
        } else if (code == kAxisNo) {
          step = 1;
        } else {
          done = true;  // closed: no further hint
        }
        break;
      }
      case 1: {
        g_axisChangeStep = 1;
        hint(kHintAxisStep);
        const int code = run(1);
        if (code == kAxisYes) {
          step = 2;
        } else if (code >= kAxisColour0 && code <= kAxisColour0 + 4) {
          turn(kFrontTurns[code - kAxisColour0]);
          changed = true;
          step = 2;
        } else if (code == kAxisBack) {
          // Back returns to the earlier step without taking back what was applied, so a second
          // choice there adds another turn.
          step = 0;
        } else {
          g_axisChangeStep = -1;
          hint(kHintAxisStep);
          done = true;
        }
        break;
      }
      case 2: {
        g_axisChangeStep = 2;
        hint(kHintAxisBottom);
        const int code = run(2);
        if (code == kAxisYes) {
          step = 3;
        } else if (code >= kAxisColour0 && code <= kAxisColour0 + 2) {
          turn(kBottomTurns[code - kAxisColour0]);
          changed = true;
          step = 3;
        } else if (code == kAxisBack) {
          step = 1;
        } else {
          g_axisChangeStep = -1;
          hint(kHintAxisStep);
          done = true;
        }
        break;
      }
      default: {
        g_axisChangeStep = 3;
        hint(kHintAxisStep);
        const int code = run(3);
        if (code == kAxisBack) {
          step = 2;
          break;
        }
        if (code == kAxisYes) {
          Mirror(model, 'x');
          const double mirror[9] = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
          Multiply(mirror, applied, applied);
          changed = true;
        }
        g_axisChangeStep = -1;
        hint(kHintAxisStep);
        done = true;
        break;
      }
    }
  }
  Multiply(applied, model.orientation.m, model.orientation.m);
  model.UpdateBoundingBox();
  return changed;
}

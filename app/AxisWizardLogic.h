#pragma once
// The four-step model orientation wizard without its windows: which step follows which end
// code, what each code does to the model, and the orientation matrix that collects the turns
// and the mirror. The frame supplies the dialogs and the view hints.

#include <functional>

class PMmodel;
struct Matrix3;

// End codes of the wizard's dialogs.
enum AxisWizardCode : int {
  kAxisYes = 1,       // "反転する" / "次へ"
  kAxisNo = 2,        // "反転しない" / "完了"
  kAxisClose = 3,
  kAxisColour0 = 100, // colour buttons 100..104
  kAxisBack = 105,
};

struct AxisWizardHost {
  // Shows the dialog of step 0..3 and returns its end code.
  std::function<int(int step)> runStep;
  // Asks the views to redraw with the hint (10 or 11).
  std::function<void(int hint)> updateAllViews;
};

// The matrix of a quarter or half turn about axis 1 (x), 2 (y) or 3 (z), as the model turns.
void AxisTurnMatrix(int axis, double cosine, double sine, double out[9]);

// Runs the wizard on `model` and multiplies the model's orientation matrix by the turns and the
// mirror applied. True when the model was turned or mirrored (turning the faces inside out does
// not count). False at once for a model without objects.
bool ChangeModelAxes(PMmodel& model, const AxisWizardHost& host);

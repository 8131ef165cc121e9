#pragma once
// The texts of the status bar: the assembled size of the model (pane 1) and the idle text
// (pane 0) that replaces the framework's "ready" text.

#include <string>

struct StatusInputs {
  bool hasModel = false;
  bool hasSheet = false;
  double extentX = 0, extentY = 0, extentZ = 0;  // model units
  double patternScale = 0;                       // mm per model unit
  bool inPrintPreview = false;
  double printScale = 1;
  int lengthUnit = 0;                            // 1 inch, anything else mm
};

// "H%dmm W%dmm D%dmm" (or "H%.2fin W%.2fin D%.2fin"); empty without a model.
std::wstring AssembledSizeText(const StatusInputs& in);
// The idle text: string 259 without a model, 260 with a model and a pattern, empty otherwise.
std::wstring IdleStatusText(const StatusInputs& in);
// The inputs of the current document.
StatusInputs CurrentStatusInputs();

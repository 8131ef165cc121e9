#pragma once
// What the EPS options dialog edits, apart from its window: the two check boxes "no face fill"
// (1155) and "no flap fill" (1161). The export command fills it from the options, the dialog
// shows and changes it, and only OK stores it back.

struct ExportEPSOptions {
  // Check box states as the dialog exchanges them: 0 clear, anything else checked.
  int noFaceFill = 0;
  int noFlapFill = 0;

  // The checks from g_epsNoFaceFill and g_epsNoFlapFill.
  static ExportEPSOptions FromGlobals();
  // Each option becomes (its check != 0).
  void StoreToGlobals() const;
  // The check states the dialog's boxes take: 0 or 1.
  bool FaceBoxChecked() const { return noFaceFill != 0; }
  bool FlapBoxChecked() const { return noFlapFill != 0; }
};

#pragma once
// The four dialogs of the model orientation wizard. The colour buttons are painted here (the
// GTK theme ignores a button's background colour): a filled rectangle with a raised frame, sunken
// while pressed, in the colours the 3D view uses for the model's directions.

#include <wx/window.h>

#include "core/ColorTable.h"

class CMySimpleButton : public wxWindow {
 public:
  CMySimpleButton(wxWindow* parent, int endCode, COLORREF colour);
  COLORREF colour() const { return colour_; }
  bool pressed() const { return pressed_; }

 private:
  void OnPaint(wxPaintEvent&);
  void OnDown(wxMouseEvent&);
  void OnUp(wxMouseEvent&);

  int endCode_;
  COLORREF colour_ = RGB(255, 0, 0);
  bool pressed_ = false;
};

// Shows the dialog of wizard step 0..3 and returns its end code (AxisWizardCode).
int RunAxisWizardStep(wxWindow* parent, int step);

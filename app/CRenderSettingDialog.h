#pragma once
// The 3D drawing-settings panel: face, edge and lighting radios, the separation slider
// (enabled only with a pattern), the field-of-view slider and the reset button, over
// RenderSettingsLogic. Commands that switch the same values write them in with SetValues.

#include <wx/dialog.h>

#include <functional>

#include "app/RenderSettingsLogic.h"

class wxRadioBox;
class wxSlider;

class CRenderSettingDialog : public wxDialog {
 public:
  CRenderSettingDialog(wxWindow* parent, std::function<void(int hint)> updateAllViews,
                       std::function<void(double)> setPerspective);
  // Shows `v` in the controls (and the separation slider's enable state).
  void SetValues(const RenderSettingsValues& v);
  // The separation slider on (a pattern was made) or off (it was discarded); repainted.
  void EnableSeparation(bool enable);
  bool separationEnabled() const;
  // The separation slider is enabled exactly while the document has a pattern.
  void FollowPattern();

 private:
  RenderSettingsValues Read() const;
  void Redraw();
  wxRadioBox* face_ = nullptr;
  wxRadioBox* edge_ = nullptr;
  wxRadioBox* lighting_ = nullptr;
  wxSlider* separation_ = nullptr;
  wxSlider* fieldOfView_ = nullptr;
  std::function<void(int)> updateAllViews_;
  std::function<void(double)> setPerspective_;
};

#pragma once
// The flap tool's panel (dialog 293) with its two pages in one place: where a clicked pattern
// edge carries its glue flap (CFlapChangeDetailDialog) and the flaps' width and side angles
// (CFlapEditShapeDialog). The 2D view hands every clicked or dragged-over edge to ApplyToEdge,
// and to the shape page's LoadFromEdge while WantsPick() is true. The rules live in
// views/FlapToolLogic.h; the pages only carry the fields.

#include <wx/dialog.h>
#include <wx/panel.h>

#include "app/ToolPanels.h"
#include "views/FlapToolLogic.h"

class TKedge;
class wxChoice;
class wxComboBox;
class wxRadioButton;

// Page 322: the placement choices (g_flapPlacementMode, g_unpairedFlapMode).
class CFlapChangeDetailDialog : public wxPanel {
 public:
  explicit CFlapChangeDetailDialog(wxWindow* parent);
  // Selects the two choices as the user does and stores them in the globals.
  void Choose(int placement, int unpaired);
  // "基本設定に戻す": "付け替える" and "変更しない".
  void ResetChoices();

 private:
  void Store();
  wxChoice* placement_ = nullptr;
  wxChoice* unpaired_ = nullptr;
};

// Page 365: width and side angles.
class CFlapEditShapeDialog : public wxPanel {
 public:
  CFlapEditShapeDialog(wxWindow* parent, ToolPanelLinks links);
  // A clicked flap edge's width and angles into the page (the pick toggle clears); other edges
  // are ignored. True when loaded.
  bool LoadFromEdge(const TKedge* edge);
  // The ticked values onto the edge's flaps; the texts are held to their limits first. True
  // when the width or the angle box is ticked.
  bool ApplyToEdge(TKedge* edge);
  // "全てに適用": the texts held to their limits, then, after the user confirms, every flap of
  // the model takes the ticked values and the 2D view is refreshed. True when applied.
  bool OnApplyToAll();
  // The width text converted into the unit now chosen, with its label.
  void ToggleUnit();
  // Converts the width text when the length unit changed since the page last labelled it.
  void FollowLengthUnit();
  bool pickToggle() const;

  FlapShapeFields Read() const;
  void Write(const FlapShapeFields& fields);

 private:
  bool InchMode() const;
  ToolPanelLinks links_;
  bool labelledInch_ = false;
  wxCheckBox* widthFlag_ = nullptr;
  wxCheckBox* angleFlag_ = nullptr;
  wxToggleButton* pick_ = nullptr;
  wxRadioButton* autoAngles_ = nullptr;
  wxRadioButton* givenAngles_ = nullptr;
  wxComboBox* angle1_ = nullptr;
  wxComboBox* angle2_ = nullptr;
  wxTextCtrl* width_ = nullptr;
  wxStaticText* unit_ = nullptr;
};

class CFlapToolDialog : public wxDialog {
 public:
  CFlapToolDialog(wxWindow* parent, ToolPanelLinks links);
  // 0 the placement page, 1 the shape page; as a click on the page's radio.
  void ShowPage(int page);
  int page() const { return page_; }
  // A clicked pattern edge: the shape page applies its values, the placement page its choices
  // (then flap merging and the sheet's bounds follow). True when the view is to refresh.
  bool ApplyToEdge(TKedge* edge);
  // Whether a click is to load the clicked flap into the shape page instead.
  bool WantsPick() const { return page_ == 1 && shapePage_->pickToggle(); }
  void FollowLengthUnit() { shapePage_->FollowLengthUnit(); }
  CFlapChangeDetailDialog& placementPage() { return *placementPage_; }
  CFlapEditShapeDialog& shapePage() { return *shapePage_; }

 private:
  int page_ = 0;
  CFlapChangeDetailDialog* placementPage_ = nullptr;
  CFlapEditShapeDialog* shapePage_ = nullptr;
  wxRadioButton* pageRadios_[2] = {};
};

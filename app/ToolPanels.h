#pragma once
// The modeless panels of the editing tools: the edge-colour tool, the edge subdivision tool, the
// shape-operation tool (this file) and the flap tool (app/CFlapToolDialog.h), and ToolPanels,
// which the main frame keeps: it makes each panel with the frame as parent the first time it is
// shown, keeps it for the frame's life and only shows and hides it afterwards. Every panel works
// on the installed document and reaches the rest of the program through ToolPanelLinks.

#include <wx/dialog.h>

#include <functional>

#include "app/DisplayCommandsWx.h"
#include "app/EditCommands.h"
#include "core/ColorTable.h"

class CFlapToolDialog;
class CMainFrame;
class CModelviewerDoc;
class CommandTarget;
class PatternViewCore;
class wxButton;
class wxCheckBox;
class wxSlider;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;

struct ToolPanelLinks {
  std::function<void(int hint)> updateAllViews;
  std::function<void()> setModified;
  std::function<void()> statusRefresh;
  // The 2D view after an edit of the whole pattern: page grid, undo entry, overlaps, redraw.
  std::function<void()> refreshPattern;
  // The subdivision panel's Apply once its limits are accepted (g_subdivSmoothLimitDeg is set).
  // Empty: ApplyEdgeSubdivision on the installed document with these links.
  std::function<void(int splitPercent)> applySubdivision;
  // The edge-colour panel's colour, mode or targets changed (the 2D view reads them).
  std::function<void()> edgeColourToolChanged;
  // Ending the shape tool hides the subdivision panel too.
  std::function<void()> hideSubdivisionTool;
};

// The hooks of ApplyEdgeSubdivision, EndEdgeSubdivTool and EndShapeTool made from the links.
EditCommandHooks ToolPanelEditHooks(const ToolPanelLinks& links);

// What a click with the edge-colour tool affects (the four target boxes) and does (the mode).
struct EdgeColourTargets {
  bool cutLines = true, mountain = true, valley = true, hidden = false;
};
enum EdgeColourMode : int { kEdgeColourSet = 0, kEdgeColourTake = 1, kEdgeColourHide = 2 };

// Dialog 296: the edge-colour tool. The 2D view reads the colour, the mode and the targets, and
// hands back a colour taken from a clicked edge with SetColor.
class CEdgeColorToolDialog : public wxDialog {
 public:
  CEdgeColorToolDialog(wxWindow* parent, ToolPanelLinks links);
  COLORREF GetColor() const { return colour_; }
  void SetColor(COLORREF colour);
  int mode() const { return mode_; }
  EdgeColourTargets targets() const;
  // The flat-fold box, slider and angle text from the installed document.
  void SyncFromDocument();
  // The colour dialog over the swatch; on OK TakeChosenColour.
  void ChooseColour();
  // A colour chosen in the colour dialog: the swatch takes it and the mode becomes "set colour".
  void TakeChosenColour(COLORREF colour);

 private:
  void SetMode(int mode);
  void Changed();
  void ShowAngleState(bool hide, int degrees);
  ToolPanelLinks links_;
  COLORREF colour_ = RGB(255, 0, 0);
  int mode_ = kEdgeColourSet;
  wxCheckBox* targets_[4] = {};
  wxToggleButton* modes_[3] = {};
  wxButton* swatch_ = nullptr;
  wxCheckBox* hideFlat_ = nullptr;
  wxSlider* angle_ = nullptr;
  wxStaticText* angleText_ = nullptr;
};

// Dialog 174: edge subdivision. Opens collapsed to half its height; "詳細設定" shows the limits.
class CEdgeSubdivDialog : public wxDialog {
 public:
  CEdgeSubdivDialog(wxWindow* parent, ToolPanelLinks links);
  bool detailsShown() const;
  void ShowDetails(bool show);
  // "分割実行": checks the limits (and that the document has no pattern); a refusal shows its
  // message and leaves the panel as it is; else the panel hides and the subdivision runs.
  // True when it ran.
  bool Apply();
  // Closing (the close button or the close box): the tool ends and the panel hides.
  void EndTool();

 private:
  ToolPanelLinks links_;
  wxSize fullSize_;
  wxToggleButton* details_ = nullptr;
  wxTextCtrl* split_ = nullptr;
  wxTextCtrl* smooth_ = nullptr;
  wxWindow* detailsPanel_ = nullptr;
};

// Dialog 176: the shape-operation tool's five modes (g_shapeEditMode).
class CModelEditToolDialog : public wxDialog {
 public:
  CModelEditToolDialog(wxWindow* parent, ToolPanelLinks links);
  // Selects mode 0..4 as a click on its radio does.
  void SelectMode(int mode);
  // The close button (and the close box): the tool ends and the panel hides.
  void EndTool();

 private:
  ToolPanelLinks links_;
};

class ToolPanels {
 public:
  ToolPanels(wxWindow* parent, ToolPanelLinks links);
  ~ToolPanels();
  ToolPanels(const ToolPanels&) = delete;
  ToolPanels& operator=(const ToolPanels&) = delete;

  // The panels, made (hidden) on first use.
  CEdgeColorToolDialog& edgeColour();
  CEdgeSubdivDialog& subdivision();
  CModelEditToolDialog& shape();
  CFlapToolDialog& flap();
  // The panels made so far (null when not yet made).
  CEdgeColorToolDialog* edgeColourIfMade() const { return edgeColour_; }
  CFlapToolDialog* flapIfMade() const { return flap_; }

  void ShowEdgeColour();
  void ShowFlap();
  void ShowSubdivision();
  void ShowShape();
  void HideSubdivision();
  void HideShape();
  // A new document replaces the old one: every tool panel is hidden.
  void HideAll();

  // Fills the hooks of the edge-subdivision and shape-tool commands.
  void AddEditHooks(EditCommandHooks& hooks);
  // The display commands' part: the 3D tool commands hide the subdivision and shape panels.
  FrameWindowHooks WindowHooks();
  // The flap and edge-colour tool commands also show their panels.
  void ConnectCommands(CommandTarget& frame);
  // The 2D view hands clicked edges to the flap panel and reads the edge-colour panel's
  // settings (pushed to it whenever they change).
  void ConnectPatternView(PatternViewCore& view);
  // Every panel hides when a new document replaces the current one.
  void FollowDocument(CModelviewerDoc& doc);

 private:
  void PushEdgeColourSettings();
  wxWindow* parent_;
  ToolPanelLinks links_;
  PatternViewCore* view_ = nullptr;
  CModelviewerDoc* doc_ = nullptr;
  int releaseHook_ = -1;
  CEdgeColorToolDialog* edgeColour_ = nullptr;
  CEdgeSubdivDialog* subdivision_ = nullptr;
  CModelEditToolDialog* shape_ = nullptr;
  CFlapToolDialog* flap_ = nullptr;
};

// The links as the main frame fills them: its document hub, status bar and 2D view.
ToolPanelLinks FrameToolPanelLinks(CMainFrame& frame, CModelviewerDoc& doc);

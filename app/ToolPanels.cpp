/*
 * Builds the floating tool panels for edge colour, edge subdivision, shape editing and flaps from
 * layouts loaded by name. It wires them to the document, views and frame through ToolPanelLinks
 * callbacks. ToolPanels creates each panel on first use and keeps it, and closing a panel only
 * hides it. Every change of colour, mode or targets in the edge-colour panel is copied into the
 * connected pattern view's tool settings. The subdivision and shape panels end their tools through
 * EditCommandHooks built from the same links, and all created panels hide when the followed
 * document releases its data.
 */
#include "app/ToolPanels.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/xrc/xmlres.h>

#include "app/CFlapToolDialog.h"
#include "app/CMainFrame.h"
#include "app/CModelviewerDoc.h"
#include "app/CommandDispatcher.h"
#include "app/DisplayCommands.h"
#include "app/ResourceImages.h"
#include "app/ToolDialogLogic.h"
#include "res/xrc/XrcResources.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/EdgeSwap.h"
#include "core/mesh/EdgeSubdivision.h"
#include "core/mesh/EdgeWelding.h"
#include "platform/DialogNumber.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "views/CTenkaizuView.h"
#include "views/PatternViewCore.h"
#include "views/DisplayState.h"
#include "views/UpdateHints.h"

namespace {

// Tool numbers passed to SetPatternTool.
constexpr int kSelectTool = 1;
constexpr int kFlapTool = 2;
constexpr int kEdgeColourTool = 7;

// COLORREF holds only red, green and blue, so any alpha in a wxColour is dropped.
wxColour ToWx(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromWx(const wxColour& c) { return RGB(c.Red(), c.Green(), c.Blue()); }

// Finds a named control in a loaded layout; a missing control asserts in debug builds and yields
// null.
template <class T>
T* Control(wxWindow& parent, const char* name) {
  T* c = XRCCTRL(parent, name, T);
  wxASSERT_MSG(c, name);
  return c;
}

// A link may be left empty, and then nothing is sent.
void Hint(const ToolPanelLinks& links, int hint) {
  if (links.updateAllViews) links.updateAllViews(hint);
}

// The mode buttons show pictures: paint the edge, take its colour, hide it.
constexpr int kModeIcons[3] = {168, 162, 164};
constexpr int kModeIconSize = 16;

}  // namespace

// Copies only the four callbacks that the edit commands use; the other links are not passed on.
EditCommandHooks ToolPanelEditHooks(const ToolPanelLinks& links) {
  EditCommandHooks h;
  h.updateAllViews = links.updateAllViews;
  h.setModified = links.setModified;
  h.statusRefresh = links.statusRefresh;
  h.hideSubdivisionTool = links.hideSubdivisionTool;
  return h;
}

// --- edge colour -----------------------------------------------------------------------------------

CEdgeColorToolDialog::CEdgeColorToolDialog(wxWindow* parent, ToolPanelLinks links) : links_(std::move(links)) {
  LoadDialogLayout(*this, parent, "CEdgeColorToolDialog");
  // The controls are looked up before the SetColor and SetMode calls below, because those calls
  // use swatch_ and modes_.
  const char* targetNames[4] = {"1091", "1094", "1097", "1103"};
  for (int i = 0; i < 4; ++i) {
    targets_[i] = Control<wxCheckBox>(*this, targetNames[i]);
    targets_[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Changed(); });
  }
  // Group order of the mode buttons: set colour, take colour, hide.
  const char* modeNames[3] = {"1235", "1231", "1233"};
  // String ids of the three mode tooltips, in the same order as modeNames.
  const unsigned tips[3] = {337, 334, 335};
  for (int i = 0; i < 3; ++i) {
    modes_[i] = Control<wxToggleButton>(*this, modeNames[i]);
    modes_[i]->SetToolTip(wxString(LoadResString(tips[i])));
    modes_[i]->SetBitmap(DialogIcon(kModeIcons[i], kModeIconSize));
    modes_[i]->Bind(wxEVT_TOGGLEBUTTON, [this, i](wxCommandEvent&) { SetMode(i); });
  }
  swatch_ = Control<wxButton>(*this, "1252");
  hideFlat_ = Control<wxCheckBox>(*this, "1255");
  angle_ = Control<wxSlider>(*this, "1226");
  angleText_ = Control<wxStaticText>(*this, "1256");
  angle_->SetRange(0, 180);
  // Shows the initial colour and mode. Each call also reports a change, which ToolPanels ignores
  // until the panel has been stored.
  SetColor(colour_);
  SetMode(kEdgeColourSet);

  swatch_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseColour(); });
  // The slider and its text are usable only while flat folds are hidden. A redraw is requested
  // only when a document took the change.
  hideFlat_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    const bool hide = hideFlat_->GetValue();
    angle_->Enable(FlatFoldAngleEnabled(hide));
    angleText_->Enable(FlatFoldAngleEnabled(hide));
    if (ApplyFlatFoldHiding(g_pmdoc, hide)) Hint(links_, kHintRedraw);
  });
  // Each slider step updates the label and the document's angle at once.
  angle_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
    const int degrees = angle_->GetValue();
    angleText_->SetLabel(wxString(FlatFoldAngleText(degrees)));
    if (ApplyFlatFoldAngle(g_pmdoc, degrees)) Hint(links_, kHintRedraw);
  });
  // Closing hands the 2D view back to its selection tool; the panel is only hidden.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    SetPatternTool(kSelectTool);
    Hide();
  });
  SyncFromDocument();
  Fit();
}

// Every colour change reaches the view settings through Changed.
void CEdgeColorToolDialog::SetColor(COLORREF colour) {
  colour_ = colour;
  swatch_->SetBackgroundColour(ToWx(colour));
  swatch_->Refresh();
  Changed();
}

void CEdgeColorToolDialog::SetMode(int mode) {
  mode_ = mode;
  // Push-like radios: the chosen one stays down, even when clicked again.
  for (int i = 0; i < 3; ++i) modes_[i]->SetValue(i == mode);
  Changed();
}

void CEdgeColorToolDialog::Changed() {
  if (links_.edgeColourToolChanged) links_.edgeColourToolChanged();
}

// The checkboxes are read in constructor order: cut lines, mountain, valley, hidden.
EdgeColourTargets CEdgeColorToolDialog::targets() const {
  EdgeColourTargets t;
  t.cutLines = targets_[0]->GetValue();
  t.mountain = targets_[1]->GetValue();
  t.valley = targets_[2]->GetValue();
  t.hidden = targets_[3]->GetValue();
  return t;
}

// Updates the controls only and writes nothing to the document.
void CEdgeColorToolDialog::ShowAngleState(bool hide, int degrees) {
  hideFlat_->SetValue(hide);
  angle_->SetValue(degrees);
  angle_->Enable(FlatFoldAngleEnabled(hide));
  angleText_->Enable(FlatFoldAngleEnabled(hide));
  angleText_->SetLabel(wxString(FlatFoldAngleText(degrees)));
}

// Without a document, the controls keep what they showed before.
void CEdgeColorToolDialog::SyncFromDocument() {
  if (g_pmdoc) ShowAngleState(g_pmdoc->bCullEdge, g_pmdoc->iAngleEps);
}

// The colour dialog starts from the panel's colour and the program's custom colours. On OK, every
// custom colour that comes back valid is saved; on cancel, nothing changes.
void CEdgeColorToolDialog::ChooseColour() {
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(ToWx(colour_));
  for (int i = 0; i < kCustomColorCount; ++i) data.SetCustomColour(i, ToWx(iCustomColors[i]));
  wxColourDialog dialog(this, &data);
  if (dialog.ShowModal() != wxID_OK) return;
  const wxColourData& chosen = dialog.GetColourData();
  for (int i = 0; i < kCustomColorCount; ++i)
    if (chosen.GetCustomColour(i).IsOk()) iCustomColors[i] = FromWx(chosen.GetCustomColour(i));
  TakeChosenColour(FromWx(chosen.GetColour()));
}

// A chosen colour also switches to painting mode so that the next click uses it.
void CEdgeColorToolDialog::TakeChosenColour(COLORREF colour) {
  SetColor(colour);
  SetMode(kEdgeColourSet);
}

// --- edge subdivision ------------------------------------------------------------------------------

CEdgeSubdivDialog::CEdgeSubdivDialog(wxWindow* parent, ToolPanelLinks links) : links_(std::move(links)) {
  LoadDialogLayout(*this, parent, "CEdgeSubdivDialog");
  details_ = Control<wxToggleButton>(*this, "1132");
  split_ = Control<wxTextCtrl>(*this, "1136");
  smooth_ = Control<wxTextCtrl>(*this, "1138");
  detailsPanel_ = XRCCTRL(*this, "details", wxPanel);
  auto* splitSpin = Control<wxSpinButton>(*this, "1054");
  auto* smoothSpin = Control<wxSpinButton>(*this, "1053");
  // The arrows' ranges match the limits that CheckSubdivisionApply accepts.
  splitSpin->SetRange(1, 25);
  smoothSpin->SetRange(90, 180);
  splitSpin->SetValue(g_subdivSplitLimitPercent);
  smoothSpin->SetValue(g_subdivSmoothLimitDeg);
  // ChangeValue sets the text without raising a change event.
  split_->ChangeValue(FormatDialogInt(g_subdivSplitLimitPercent));
  smooth_->ChangeValue(FormatDialogInt(g_subdivSmoothLimitDeg));
  // The arrows step the number in their field.
  splitSpin->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { split_->ChangeValue(FormatDialogInt(e.GetPosition())); });
  // Spinning writes only the text; typing in a field does not move its arrows.
  smoothSpin->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { smooth_->ChangeValue(FormatDialogInt(e.GetPosition())); });

  details_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { ShowDetails(details_->GetValue()); });
  Control<wxButton>(*this, "1140")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Apply(); });
  Control<wxButton>(*this, "1139")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // Edges are marked only when a model exists, but a redraw is requested either way.
    if (g_pmdoc && g_pmdoc->model) MarkCutEdgesForSubdivision(g_pmdoc->model);
    Hint(links_, kHintRedraw);
  });
  // Cancel and closing both end the tool instead of only hiding the panel.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndTool(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndTool(); });

  Fit();
  // Measured with the details visible and before collapsing, so that ShowDetails can restore the
  // full height.
  fullSize_ = GetSize();
  // The layout's minimum is the full size; the collapsed panel is smaller on purpose.
  SetMinSize(wxDefaultSize);
  // The panel starts with its details hidden.
  ShowDetails(false);
}

bool CEdgeSubdivDialog::detailsShown() const { return details_->GetValue(); }

// The width stays the same; only the height changes, and it is halved while the details are
// hidden.
void CEdgeSubdivDialog::ShowDetails(bool show) {
  details_->SetValue(show);
  if (detailsPanel_) detailsPanel_->Show(show);
  SetSize(fullSize_.x, show ? fullSize_.y : CollapsedSubdivisionHeight(fullSize_.y));
}

// Refusals come in a fixed order: a document with a pattern first, then the split limit, then the
// smoothing limit. Without a model, nothing happens and false is returned. The accepted limits are
// stored as the next defaults only after all checks pass.
bool CEdgeSubdivDialog::Apply() {
  const bool hasPattern = g_pmdoc && g_pmdoc->sheet;
  SubdivisionLimits limits;
  const unsigned refusal = CheckSubdivisionApply(split_->GetValue().ToStdWstring(),
                                                 smooth_->GetValue().ToStdWstring(), hasPattern, &limits);
  if (refusal == kMsgSubdivisionWithPattern) {
    // The pattern's parts refer to the faces a subdivision would replace.
    ShowMessage(std::wstring(L"展開図があるときは辺を分割できません"), MB_OK | MB_ICONWARNING);
    return false;
  }
  if (refusal != 0) {
    ShowMessage(refusal, MB_OK | MB_ICONWARNING);
    return false;
  }
  if (!g_pmdoc || !g_pmdoc->model) return false;
  // The panel is hidden before the subdivision runs.
  Hide();
  g_subdivSplitLimitPercent = limits.splitPercent;
  g_subdivSmoothLimitDeg = limits.smoothDegrees;
  // A runner supplied by the frame takes over when present; otherwise the subdivision runs here
  // under a wait cursor.
  if (links_.applySubdivision) {
    links_.applySubdivision(limits.splitPercent);
  } else {
    WaitCursor wait;
    ApplyEdgeSubdivision(*g_pmdoc, limits.splitPercent, ToolPanelEditHooks(links_));
  }
  return true;
}

// Ends the tool through the edit hooks first, then hides the panel.
void CEdgeSubdivDialog::EndTool() {
  EndEdgeSubdivTool(ToolPanelEditHooks(links_));
  Hide();
}

// --- shape tool ------------------------------------------------------------------------------------

namespace {
const char* const kShapeRadios[5] = {"1142", "1143", "1145", "1146", "1147"};
}

CModelEditToolDialog::CModelEditToolDialog(wxWindow* parent, ToolPanelLinks links) : links_(std::move(links)) {
  LoadDialogLayout(*this, parent, "CModelEditToolDialog");
  for (int i = 0; i < 5; ++i) {
    auto* radio = Control<wxRadioButton>(*this, kShapeRadios[i]);
    // The tooltips use consecutive string ids, one per radio.
    radio->SetToolTip(wxString(LoadResString(222 + i)));
    radio->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { SelectMode(i); });
  }
  // A stored mode outside 0..4 leaves the layout's default radio selected.
  if (g_shapeEditMode >= 0 && g_shapeEditMode < 5)
    Control<wxRadioButton>(*this, kShapeRadios[g_shapeEditMode])->SetValue(true);
  // OK ends the tool in the same way as closing.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndTool(); }, wxID_OK);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndTool(); });
  Fit();
}

// Out-of-range modes are ignored. Otherwise the radio, the global mode and a tool-changed hint are
// updated together.
void CModelEditToolDialog::SelectMode(int mode) {
  if (mode < 0 || mode > 4) return;
  Control<wxRadioButton>(*this, kShapeRadios[mode])->SetValue(true);
  g_shapeEditMode = mode;
  Hint(links_, kHintToolChanged);
}

void CModelEditToolDialog::EndTool() {
  EndShapeTool(ToolPanelEditHooks(links_));
  Hide();
}

// --- the frame's set -------------------------------------------------------------------------------

ToolPanels::ToolPanels(wxWindow* parent, ToolPanelLinks links) : parent_(parent), links_(std::move(links)) {}

// A negative releaseHook_ means no hook is registered.
ToolPanels::~ToolPanels() {
  if (doc_ && releaseHook_ >= 0) doc_->RemoveReleaseHook(releaseHook_);
}

// The copied links send every panel change to PushEdgeColourSettings. The push after construction
// is needed because the pushes made during construction found edgeColour_ still null.
CEdgeColorToolDialog& ToolPanels::edgeColour() {
  if (!edgeColour_) {
    ToolPanelLinks links = links_;
    links.edgeColourToolChanged = [this] { PushEdgeColourSettings(); };
    edgeColour_ = new CEdgeColorToolDialog(parent_, std::move(links));
    PushEdgeColourSettings();
  }
  return *edgeColour_;
}

void ToolPanels::PushEdgeColourSettings() {
  // Called while the panel is being made too: only a finished panel is read.
  if (!view_ || !edgeColour_) return;
  // Copies the colour, the mode and the four targets into the view's edge-colour tool settings.
  EdgeColourToolSettings& s = view_->edgeColourTool;
  const EdgeColourTargets t = edgeColour_->targets();
  s.colour = edgeColour_->GetColor();
  s.mode = edgeColour_->mode();
  s.cutLines = t.cutLines;
  s.mountainFolds = t.mountain;
  s.valleyFolds = t.valley;
  s.hiddenLines = t.hidden;
}

CEdgeSubdivDialog& ToolPanels::subdivision() {
  // Uses the frame's links unchanged.
  if (!subdivision_) subdivision_ = new CEdgeSubdivDialog(parent_, links_);
  return *subdivision_;
}

CModelEditToolDialog& ToolPanels::shape() {
  if (!shape_) {
    ToolPanelLinks links = links_;
    // Lets the end of the shape tool hide the subdivision panel when that panel exists.
    links.hideSubdivisionTool = [this] { HideSubdivision(); };
    shape_ = new CModelEditToolDialog(parent_, std::move(links));
  }
  return *shape_;
}

CFlapToolDialog& ToolPanels::flap() {
  if (!flap_) flap_ = new CFlapToolDialog(parent_, links_);
  return *flap_;
}

void ToolPanels::ShowEdgeColour() {
  // Reloads the document's flat-fold state, which may have changed while the panel was hidden.
  CEdgeColorToolDialog& p = edgeColour();
  p.SyncFromDocument();
  p.Show();
}

void ToolPanels::ShowFlap() {
  CFlapToolDialog& p = flap();
  // The flap panel picks up the current length unit before it is shown.
  p.FollowLengthUnit();
  p.Show();
}

void ToolPanels::ShowSubdivision() { subdivision().Show(); }
void ToolPanels::ShowShape() { shape().Show(); }

// A panel that was never created is not created here.
void ToolPanels::HideSubdivision() {
  if (subdivision_) subdivision_->Hide();
}

void ToolPanels::HideShape() {
  if (shape_) shape_->Hide();
}

// Skips any panel that was never created.
void ToolPanels::HideAll() {
  for (wxDialog* d : std::initializer_list<wxDialog*>{edgeColour_, subdivision_, shape_, flap_})
    if (d) d->Hide();
}

// The hooks hold this, so they must not run after ToolPanels is destroyed.
void ToolPanels::AddEditHooks(EditCommandHooks& hooks) {
  hooks.showSubdivisionTool = [this] { ShowSubdivision(); };
  hooks.hideSubdivisionTool = [this] { HideSubdivision(); };
  hooks.showShapeTool = [this] { ShowShape(); };
  hooks.hideShapeTool = [this] { HideShape(); };
}

FrameWindowHooks ToolPanels::WindowHooks() {
  FrameWindowHooks w;
  w.hideModelToolWindows = [this] {
    HideSubdivision();
    HideShape();
  };
  return w;
}

void ToolPanels::ConnectPatternView(PatternViewCore& view) {
  view_ = &view;
  PatternViewCore::Host& h = view.host();
  // Without a flap panel, flaps use the global placement modes and the document's sheet, which is
  // null when no document is open.
  h.applyFlapToEdge = [this](TKedge* edge) {
    if (flap_) return flap_->ApplyToEdge(edge);
    return ApplyFlapPlacement(edge, g_pmdoc ? g_pmdoc->sheet : nullptr, g_flapPlacementMode, g_unpairedFlapMode);
  };
  // Both queries return false while no flap panel exists.
  h.flapShapePage = [this] { return flap_ && flap_->page() == 1; };
  h.flapShapePick = [this] { return flap_ && flap_->WantsPick(); };
  h.loadFlapShapeFromEdge = [this](TKedge* edge) {
    if (flap_) flap_->shapePage().LoadFromEdge(edge);
  };
  // Creates the edge-colour panel if it does not exist yet.
  h.setEdgeColourToolColour = [this](COLORREF colour) { edgeColour().SetColor(colour); };
  // Brings the view up to the panel's current settings when the panel already exists.
  PushEdgeColourSettings();
}

// Only one document is followed at a time: the earlier hook is removed before the new one is
// added. The new hook hides every created panel when the document releases its data.
void ToolPanels::FollowDocument(CModelviewerDoc& doc) {
  if (doc_ && releaseHook_ >= 0) doc_->RemoveReleaseHook(releaseHook_);
  doc_ = &doc;
  releaseHook_ = doc.AddReleaseHook([this](PMdoc*, PMdoc*) { HideAll(); });
}

void ToolPanels::ConnectCommands(CommandTarget& frame) {
  // Selects the flap tool in the pattern view and shows the flap panel.
  frame.Connect(32812, [this] {
    SetPatternTool(kFlapTool);
    ShowFlap();
  });
  // Selects the edge-colour tool in the pattern view and shows its panel with the document's
  // current state.
  frame.Connect(32879, [this] {
    SetPatternTool(kEdgeColourTool);
    ShowEdgeColour();
  });
}

// The callbacks keep references to frame and doc, which must outlive them.
ToolPanelLinks FrameToolPanelLinks(CMainFrame& frame, CModelviewerDoc& doc) {
  ToolPanelLinks links;
  links.updateAllViews = [&doc](int hint) { doc.UpdateAllViews(hint); };
  links.setModified = [&doc] { doc.SetModifiedFlag(); };
  links.statusRefresh = [&frame] { frame.OnSetMessageString(AFX_IDS_IDLEMESSAGE); };
  links.refreshPattern = [&frame] {
    // Refreshes only while the frame has a pattern view.
    if (CTenkaizuView* v = frame.patternView()) v->core().RefreshAfterEdit();
  };
  return links;
}

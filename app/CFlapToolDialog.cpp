/*
 * Builds the flap tool's panel from XRC resources: one placeholder panel holds two pages, and the
 * radio buttons keep only one of them shown. The placement page copies its two choice indexes into
 * g_flapPlacementMode and g_unpairedFlapMode whenever they change. The shape page keeps no copy of
 * its fields. Each event reads the controls into a FlapShapeFields, passes it through the flap
 * logic (enable rules, swap, clamp, load, apply) and writes the result back.
 * CFlapToolDialog::ApplyToEdge sends a clicked edge to whichever page is shown.
 */
#include "app/CFlapToolDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/xrc/xmlres.h>

#include "app/DisplayCommands.h"
#include "app/ResourceImages.h"
#include "res/xrc/XrcResources.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "views/ElementDialogLogic.h"

namespace {

constexpr int kSelectTool = 1;
constexpr unsigned kStrPickTip = 379;
// Pictures: the pick toggle takes a flap's values like a dropper takes a colour; the swap button
// exchanges the two side angles; each page's radio shows what its page changes.
constexpr int kPickIcon = 162, kSwapIcon = 355, kSmallIconSize = 16;
constexpr int kPlacementPicture = 319, kShapePicture = 316, kPagePictureSize = 24;

// Looks up a child by its XRC name; the debug assert reports the name when it is absent, and the
// pointer is returned as found.
template <class T>
T* Control(wxWindow& parent, const char* name) {
  T* c = XRCCTRL(parent, name, T);
  wxASSERT_MSG(c, name);
  return c;
}

// Unlike Control, a name that is not found is skipped, so these labels need not exist in the
// layout.
void EnableNamed(wxWindow& parent, const char* name, bool on) {
  if (wxWindow* w = parent.FindWindow(XRCID(name))) w->Enable(on);
}

// Null while no document is open, and the flap logic receives that null.
TKsheet* CurrentSheet() { return g_pmdoc ? g_pmdoc->sheet : nullptr; }


// Places the picture just after `beside` in its row; the picture's window is named by its id.
void AddPictureBeside(wxWindow& beside, int picture, int size) {
  const wxBitmapBundle bundle = DialogIcon(picture, size);
  wxSizer* row = beside.GetContainingSizer();
  // Without a bitmap, or without a sizer holding `beside`, no picture is added.
  if (!bundle.IsOk() || !row) return;
  auto* shown = new wxStaticBitmap(beside.GetParent(), wxID_ANY, bundle, wxDefaultPosition, wxDefaultSize, 0,
                                   wxString::Format("%d", picture));
  for (size_t i = 0; i < row->GetItemCount(); ++i)
    if (row->GetItem(i)->GetWindow() == &beside) {
      row->Insert(i + 1, shown, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
      return;
    }
  // `beside` was not a direct item of its row, so the picture that was never inserted is destroyed
  // rather than left as a stray child.
  shown->Destroy();
}

}  // namespace

// --- placement page --------------------------------------------------------------------------------

CFlapChangeDetailDialog::CFlapChangeDetailDialog(wxWindow* parent) {
  // The XRC resources must be loaded before the panel can be built from them.
  LoadDialogResources();
  wxXmlResource::Get()->LoadPanel(this, parent, "CFlapChangeDetailDialog");
  placement_ = Control<wxChoice>(*this, "1073");
  unpaired_ = Control<wxChoice>(*this, "1236");
  // The lists are filled before SetSelection, because selecting an index needs that item to exist.
  for (const std::wstring& c : FlapPlacementChoices()) placement_->Append(wxString(c));
  for (const std::wstring& c : UnpairedFlapChoices()) unpaired_->Append(wxString(c));
  // The controls start on the default pair, but the globals are not written until the first change
  // or reset.
  placement_->SetSelection(kFlapToggle);
  unpaired_->SetSelection(kUnpairedKeep);
  placement_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Store(); });
  unpaired_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Store(); });
  Control<wxButton>(*this, "1099")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ResetChoices(); });
}

void CFlapChangeDetailDialog::Store() {
  // The selection index is stored as the mode itself, and Choose maps it back the same way, so the
  // list order must match the mode values.
  g_flapPlacementMode = placement_->GetSelection();
  g_unpairedFlapMode = unpaired_->GetSelection();
}

// SetSelection raises no choice event, so Store is called here to keep the globals in step.
void CFlapChangeDetailDialog::Choose(int placement, int unpaired) {
  placement_->SetSelection(placement);
  unpaired_->SetSelection(unpaired);
  Store();
}

void CFlapChangeDetailDialog::ResetChoices() { Choose(kFlapToggle, kUnpairedKeep); }

// --- shape page ------------------------------------------------------------------------------------

CFlapEditShapeDialog::CFlapEditShapeDialog(wxWindow* parent, ToolPanelLinks links) : links_(std::move(links)) {
  LoadDialogResources();
  wxXmlResource::Get()->LoadPanel(this, parent, "CFlapEditShapeDialog");
  widthFlag_ = Control<wxCheckBox>(*this, "1152");
  angleFlag_ = Control<wxCheckBox>(*this, "1163");
  pick_ = Control<wxToggleButton>(*this, "1082");
  autoAngles_ = Control<wxRadioButton>(*this, "1179");
  givenAngles_ = Control<wxRadioButton>(*this, "1183");
  angle1_ = Control<wxComboBox>(*this, "1232");
  angle2_ = Control<wxComboBox>(*this, "1234");
  width_ = Control<wxTextCtrl>(*this, "1275");
  unit_ = Control<wxStaticText>(*this, "id32959");
  for (wxComboBox* c : {angle1_, angle2_})
    for (const std::wstring& a : FlapAngleChoices()) c->Append(wxString(a));
  // The width text's limit is set before the first Write, which fills the text.
  width_->SetMaxLength(kFlapWidthTextMax);
  pick_->SetToolTip(wxString(LoadResString(kStrPickTip)));
  pick_->SetBitmap(DialogIcon(kPickIcon, kSmallIconSize));

  // Records the unit the width label shows; FollowLengthUnit compares this with the current
  // setting to know when to convert.
  labelledInch_ = InchMode();
  unit_->SetLabel(wxString(LengthUnitLabel(iLengthUnitID)));
  // Write also applies the enable rules, so the page opens with its controls greyed to match its
  // fields.
  Write(InitialFlapShapeFields(labelledInch_));

  // Every box, toggle and radio re-reads the page so the enable rules follow at once.
  auto exchange = [this](wxCommandEvent&) { Write(Read()); };
  widthFlag_->Bind(wxEVT_CHECKBOX, exchange);
  angleFlag_->Bind(wxEVT_CHECKBOX, exchange);
  pick_->Bind(wxEVT_TOGGLEBUTTON, exchange);
  autoAngles_->Bind(wxEVT_RADIOBUTTON, exchange);
  givenAngles_->Bind(wxEVT_RADIOBUTTON, exchange);
  auto* swap = Control<wxButton>(*this, "1277");
  swap->SetToolTip(wxString(L"L ⇔ R"));
  swap->SetBitmap(DialogIcon(kSwapIcon, kSmallIconSize));
  // Swapping goes through the fields, so any untyped edits in the combo boxes are swapped too.
  swap->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    FlapShapeFields f = Read();
    SwapFlapAngles(f);
    Write(f);
  });
  Control<wxButton>(*this, "1099")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnApplyToAll(); });
}

// Read on each call, so it follows a change of iLengthUnitID made elsewhere.
bool CFlapEditShapeDialog::InchMode() const { return iLengthUnitID == 1; }

bool CFlapEditShapeDialog::pickToggle() const { return pick_->GetValue(); }

FlapShapeFields CFlapEditShapeDialog::Read() const {
  FlapShapeFields f;
  f.widthFlag = widthFlag_->GetValue();
  f.angleFlag = angleFlag_->GetValue();
  f.pickToggle = pick_->GetValue();
  // Encodes the radio pair as 1 for the given angles and 0 for the automatic ones.
  f.angleMode = givenAngles_->GetValue() ? 1 : 0;
  f.angle1Text = angle1_->GetValue().ToStdWstring();
  f.angle2Text = angle2_->GetValue().ToStdWstring();
  f.widthText = width_->GetValue().ToStdWstring();
  return f;
}

// The setters used here raise no change events, so writing the page never re-enters the exchange
// handler.
void CFlapEditShapeDialog::Write(const FlapShapeFields& f) {
  widthFlag_->SetValue(f.widthFlag);
  angleFlag_->SetValue(f.angleFlag);
  pick_->SetValue(f.pickToggle);
  (f.angleMode == 1 ? givenAngles_ : autoAngles_)->SetValue(true);
  angle1_->ChangeValue(wxString(f.angle1Text));
  angle2_->ChangeValue(wxString(f.angle2Text));
  width_->ChangeValue(wxString(f.widthText));

  // The enable state is derived from the fields just written, never from the controls' previous
  // state.
  const FlapShapeEnables e = FlapShapeEnableState(f);
  EnableNamed(*this, "1099", e.applyToAll);
  for (const char* name : {"1275", "widthLabel", "id32959"}) EnableNamed(*this, name, e.width);
  autoAngles_->Enable(e.angleMode);
  givenAngles_->Enable(e.angleMode);
  for (const char* name : {"1232", "1234", "leftLabel", "rightLabel", "leftUnit", "rightUnit", "1277"})
    EnableNamed(*this, name, e.angles);
}

bool CFlapEditShapeDialog::LoadFromEdge(const TKedge* edge) {
  // Starts from the page's current fields; when the edge is not loaded, nothing is written back
  // and the page stays as it was.
  FlapShapeFields f = Read();
  if (!LoadFlapShapeFromEdge(f, edge, InchMode())) return false;
  Write(f);
  return true;
}

bool CFlapEditShapeDialog::ApplyToEdge(TKedge* edge) {
  FlapShapeFields f = Read();
  // The sheet may be null when no document is open.
  const bool applied = ApplyFlapShapeToEdge(f, edge, CurrentSheet(), InchMode());
  Write(f);  // the texts as they were held to their limits
  return applied;
}

bool CFlapEditShapeDialog::OnApplyToAll() {
  FlapShapeFields f = Read();
  // The texts are clamped and shown before the confirmation, so the user confirms the values that
  // will actually be applied.
  ClampFlapShapeTexts(f);
  Write(f);
  // On cancel, the clamped texts stay on the page but no flap is changed.
  if (ShowMessage(kMsgApplyToAllFlaps, MB_OKCANCEL) != IDOK) return false;
  f = Read();
  ApplyFlapShapeToAll(f, g_pmdoc, InchMode());
  // The refresh link is optional and is called only when it is set.
  if (links_.refreshPattern) links_.refreshPattern();
  return true;
}

void CFlapEditShapeDialog::ToggleUnit() {
  FlapShapeFields f = Read();
  // The label's unit is updated before converting, so ToggleFlapWidthUnit receives the unit that
  // is now chosen.
  labelledInch_ = InchMode();
  unit_->SetLabel(wxString(ToggleFlapWidthUnit(f, labelledInch_)));
  Write(f);
  // Relayout because the new unit label may have a different width.
  Layout();
}

void CFlapEditShapeDialog::FollowLengthUnit() {
  // A width typed in one unit is not applied as a number of the other.
  if (InchMode() != labelledInch_) ToggleUnit();
}

// --- the panel -------------------------------------------------------------------------------------

CFlapToolDialog::CFlapToolDialog(wxWindow* parent, ToolPanelLinks links) {
  LoadDialogLayout(*this, parent, "CFlapToolDialog");
  // The placeholder panel whose sizer receives both pages.
  auto* place = XRCCTRL(*this, "1102", wxPanel);
  wxASSERT(place);
  // Both pages are children of the placeholder, which destroys them with itself; the raw pointers
  // are never deleted here.
  placementPage_ = new CFlapChangeDetailDialog(place);
  shapePage_ = new CFlapEditShapeDialog(place, std::move(links));
  // Both pages get proportion 1, but ShowPage hides one of them, so the sizer gives all the space
  // to the visible page.
  place->GetSizer()->Add(placementPage_, 1, wxEXPAND);
  place->GetSizer()->Add(shapePage_, 1, wxEXPAND);
  pageRadios_[0] = Control<wxRadioButton>(*this, "1143");
  pageRadios_[1] = Control<wxRadioButton>(*this, "1145");
  pageRadios_[0]->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ShowPage(0); });
  pageRadios_[1]->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ShowPage(1); });
  AddPictureBeside(*pageRadios_[0], kPlacementPicture, kPagePictureSize);
  AddPictureBeside(*pageRadios_[1], kShapePicture, kPagePictureSize);
  // The panel is as large as its larger page, so switching pages does not resize it.
  place->GetSizer()->SetMinSize(wxSize(std::max(placementPage_->GetBestSize().x, shapePage_->GetBestSize().x),
                                       std::max(placementPage_->GetBestSize().y, shapePage_->GetBestSize().y)));
  // Closing hands the 2D view back to its selection tool; the panel is only hidden.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    SetPatternTool(kSelectTool);
    Hide();
  });
  // Shows the placement page before Fit; the minimum size set above already covers the larger
  // page.
  ShowPage(0);
  Fit();
}

void CFlapToolDialog::ShowPage(int page) {
  // Any value other than 1 selects the placement page, so ShowPage(5) shows page 0.
  page_ = page == 1 ? 1 : 0;
  pageRadios_[page_]->SetValue(true);
  placementPage_->Show(page_ == 0);
  shapePage_->Show(page_ == 1);
  // The placeholder is laid out first so the shown page takes the freed space, and then the dialog
  // is laid out around it.
  placementPage_->GetParent()->Layout();
  Layout();
}

bool CFlapToolDialog::ApplyToEdge(TKedge* edge) {
  if (page_ == 1) return shapePage_->ApplyToEdge(edge);
  // The placement page is applied from the globals, not from its controls.
  return ApplyFlapPlacement(edge, CurrentSheet(), g_flapPlacementMode, g_unpairedFlapMode);
}

// The editing tools' panels and the picture-size question under a display: each is opened, a
// value typed or clicked, and its effect on the document or the tool globals checked.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/CFlapToolDialog.h"
#include "app/CModelviewerDoc.h"
#include "app/CommandDispatcher.h"
#include "app/EditDialogs.h"
#include "app/ResourceImages.h"
#include "app/ToolPanels.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/EdgeSwap.h"
#include "core/mesh/EdgeSubdivision.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "platform/StringTable.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"
#include "views/DisplayState.h"
#include "views/PatternViewCore.h"
#include "views/UpdateHints.h"

namespace {

// Sends the event a user's click or edit would send from `control`.
template <class Ctrl>
void Fire(Ctrl* control, wxEventType type) {
  ASSERT_NE(control, nullptr);
  wxCommandEvent e(type, control->GetId());
  e.SetEventObject(control);
  if (type == wxEVT_CHECKBOX || type == wxEVT_TOGGLEBUTTON || type == wxEVT_RADIOBUTTON)
    e.SetInt(1);
  control->ProcessWindowEvent(e);
}

template <class T>
T* Find(wxWindow& parent, const char* name) {
  return dynamic_cast<T*>(parent.FindWindow(XRCID(name)));
}

// Two unit squares side by side: as one part (a flat fold between them) or as two parts (a cut
// with a partner across it).
struct Strip {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  TKsheet* sheet = nullptr;
  TKedge* paired = nullptr;  // an edge with a partner across the cut or the fold
  explicit Strip(bool twoParts, bool withPattern = true) {
    PMobject* o = tvtest::AddOpenStrip(*doc->model, 2);
    if (!withPattern) return;
    sheet = tvtest::LayOutObject(*doc, o, twoParts ? std::vector<int>{0, 1} : std::vector<int>{0, 0});
    for (TKpart* p : sheet->parts)
      for (TKedge* e : p->edges)
        if (!paired && e->halfedgeA && e->halfedgeA->twin) paired = e;
  }
};

struct Hints {
  std::vector<int> sent;
  ToolPanelLinks Links() {
    ToolPanelLinks l;
    l.updateAllViews = [this](int hint) { sent.push_back(hint); };
    return l;
  }
};

// --- edge colour -----------------------------------------------------------------------------------

// The GTK colour dialog takes its answer from its own widget after OK, so the test cancels it
// and hands the choice over as the dialog's OK does.
class CancelColour : public wxExpectModalBase<wxColourDialog, CancelColour> {
 protected:
  int OnInvoked(wxColourDialog* dlg) const override {
    EXPECT_EQ(dlg->GetColourData().GetColour(), wxColour(255, 0, 0));  // the swatch preselected
    EXPECT_TRUE(dlg->GetColourData().GetChooseFull());
    return wxID_CANCEL;
  }
};

TEST(EdgeColourPanel, FlatFoldHidingAngleAndColour) {
  Strip s(false);
  ASSERT_NE(s.paired, nullptr);
  tvtest::InstalledDocument installed(s.doc.get());
  s.doc->bCullEdge = false;
  ClassifyPatternEdges(s.sheet, s.doc.get());
  ASSERT_NE(s.paired->lineType, TKedge::kHiddenFold);
  Hints hints;
  auto* dlg = new CEdgeColorToolDialog(nullptr, hints.Links());
  auto* hide = Find<wxCheckBox>(*dlg, "1255");
  auto* slider = Find<wxSlider>(*dlg, "1226");
  auto* text = Find<wxStaticText>(*dlg, "1256");
  ASSERT_TRUE(hide && slider && text);
  EXPECT_FALSE(hide->GetValue());
  EXPECT_FALSE(slider->IsEnabled());
  EXPECT_FALSE(text->IsEnabled());

  // Ticking hides the flat fold and makes the angle usable.
  hide->SetValue(true);
  Fire(hide, wxEVT_CHECKBOX);
  EXPECT_TRUE(s.doc->bCullEdge);
  EXPECT_TRUE(slider->IsEnabled());
  EXPECT_EQ(s.paired->lineType, TKedge::kHiddenFold);

  slider->SetValue(170);
  wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
  moved.SetEventObject(slider);
  slider->ProcessWindowEvent(moved);
  EXPECT_EQ(s.doc->iAngleEps, 170);
  EXPECT_EQ(text->GetLabel(), wxString(L"170度"));

  // Unticking disables slider and text at once and shows the fold again.
  hide->SetValue(false);
  Fire(hide, wxEVT_CHECKBOX);
  EXPECT_FALSE(s.doc->bCullEdge);
  EXPECT_FALSE(slider->IsEnabled());
  EXPECT_FALSE(text->IsEnabled());
  EXPECT_NE(s.paired->lineType, TKedge::kHiddenFold);
  EXPECT_EQ(hints.sent, (std::vector<int>{kHintRedraw, kHintRedraw, kHintRedraw}));

  // A colour chosen in the colour dialog switches the tool back to "set colour".
  auto* take = Find<wxToggleButton>(*dlg, "1231");
  ASSERT_NE(take, nullptr);
  Fire(take, wxEVT_TOGGLEBUTTON);
  EXPECT_EQ(dlg->mode(), kEdgeColourTake);
  EXPECT_EQ(dlg->GetColor(), RGB(255, 0, 0));
  wxTEST_DIALOG(dlg->ChooseColour(), CancelColour());
  EXPECT_EQ(dlg->mode(), kEdgeColourTake);
  dlg->TakeChosenColour(RGB(0, 128, 255));
  EXPECT_EQ(dlg->GetColor(), RGB(0, 128, 255));
  EXPECT_EQ(dlg->mode(), kEdgeColourSet);
  EXPECT_TRUE(Find<wxToggleButton>(*dlg, "1235")->GetValue());
  EXPECT_FALSE(take->GetValue());
  dlg->Destroy();
}

// Whether two bitmaps show the same pixels.
bool SamePixels(const wxBitmap& a, const wxBitmap& b) {
  if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return false;
  const wxImage x = a.ConvertToImage(), y = b.ConvertToImage();
  const size_t bytes = size_t(x.GetWidth()) * x.GetHeight() * 3;
  if (std::memcmp(x.GetData(), y.GetData(), bytes) != 0) return false;
  if (x.HasAlpha() != y.HasAlpha()) return false;
  return !x.HasAlpha() || std::memcmp(x.GetAlpha(), y.GetAlpha(), bytes / 3) == 0;
}

// The mode, pick and swap buttons show their own picture in place of text and still explain
// themselves in a tooltip.
TEST(ToolPanelPictures, ButtonsShowTheirIconsAndKeepATooltip) {
  auto* colour = new CEdgeColorToolDialog(nullptr, {});
  auto* flap = new CFlapToolDialog(nullptr, {});
  struct Case {
    wxWindow* parent;
    const char* name;
    int icon;
    const wchar_t* tip;
  } cases[] = {
      {colour, "1235", 168, L"クリックした辺に色を設定する"},
      {colour, "1231", 162, L"クリックした辺の色を取り込む"},
      {colour, "1233", 164, L"クリックした辺を非表示にする"},
      {&flap->shapePage(), "1082", 162, L"のりしろのをクリックして情報を取得"},
      {&flap->shapePage(), "1277", 355, L"L ⇔ R"},
  };
  for (const Case& c : cases) {
    auto* button = Find<wxAnyButton>(*c.parent, c.name);
    ASSERT_NE(button, nullptr) << c.name;
    const wxBitmap shown = button->GetBitmap();
    ASSERT_TRUE(shown.IsOk()) << c.name;
    EXPECT_TRUE(SamePixels(shown, DialogIcon(c.icon, shown.GetWidth()).GetBitmap(shown.GetSize()))) << c.name;
    EXPECT_TRUE(button->GetLabel().empty()) << c.name;
    EXPECT_LT(button->GetBestSize().x, 80) << c.name;  // as narrow as its picture, not a text button
    EXPECT_EQ(button->GetToolTipText(), wxString(c.tip)) << c.name;
  }
  // Three different pictures for the three modes.
  const wxBitmap set = Find<wxAnyButton>(*colour, "1235")->GetBitmap();
  EXPECT_FALSE(SamePixels(set, Find<wxAnyButton>(*colour, "1231")->GetBitmap()));
  EXPECT_FALSE(SamePixels(set, Find<wxAnyButton>(*colour, "1233")->GetBitmap()));

  // The flap panel's page radios each have their picture right after them in their row.
  for (auto [radioName, picture] : {std::pair{"1143", 319}, std::pair{"1145", 316}}) {
    auto* radio = Find<wxRadioButton>(*flap, radioName);
    auto* bitmap = dynamic_cast<wxStaticBitmap*>(flap->FindWindow(wxString::Format("%d", picture)));
    ASSERT_TRUE(radio && bitmap) << picture;
    EXPECT_TRUE(SamePixels(bitmap->GetBitmap(), DialogIcon(picture, 24).GetBitmap(wxSize(24, 24)))) << picture;
    wxSizer* row = radio->GetContainingSizer();
    ASSERT_EQ(bitmap->GetContainingSizer(), row) << picture;
    const wxSizerItemList& items = row->GetChildren();
    auto at = std::find_if(items.begin(), items.end(), [radio](wxSizerItem* i) { return i->GetWindow() == radio; });
    ASSERT_NE(at, items.end());
    ++at;
    ASSERT_NE(at, items.end());
    EXPECT_EQ((*at)->GetWindow(), bitmap) << picture;
  }
  colour->Destroy();
  flap->Destroy();
}

// --- edge subdivision ------------------------------------------------------------------------------

TEST(SubdivisionPanel, OpensCollapsedAndRefusesLimitsOutOfRange) {
  Strip s(false, false);
  tvtest::InstalledDocument installed(s.doc.get());
  Hints hints;
  ToolPanelLinks links = hints.Links();
  int applied = -1;
  links.applySubdivision = [&](int split) { applied = split; };
  auto* dlg = new CEdgeSubdivDialog(nullptr, links);
  const wxSize collapsed = dlg->GetSize();
  EXPECT_FALSE(dlg->detailsShown());
  auto* details = Find<wxToggleButton>(*dlg, "1132");
  ASSERT_NE(details, nullptr);
  details->SetValue(true);
  Fire(details, wxEVT_TOGGLEBUTTON);
  EXPECT_TRUE(dlg->detailsShown());
  EXPECT_EQ(dlg->GetSize().x, collapsed.x);
  EXPECT_EQ(dlg->GetSize().y / 2, collapsed.y);

  auto* split = Find<wxTextCtrl>(*dlg, "1136");
  auto* smooth = Find<wxTextCtrl>(*dlg, "1138");
  ASSERT_TRUE(split && smooth);
  const int splitBefore = g_subdivSplitLimitPercent, smoothBefore = g_subdivSmoothLimitDeg;
  struct Case {
    const char* split;
    const char* smooth;
    unsigned message;
  } refused[] = {{"0", "120", 177}, {"26", "120", 177}, {"5", "89", 178}, {"5", "181", 178}, {"x", "120", 177}};
  for (const Case& c : refused) {
    ScopedUiRecorder ui;
    split->ChangeValue(c.split);
    smooth->ChangeValue(c.smooth);
    dlg->Show();
    EXPECT_FALSE(dlg->Apply()) << c.split << " " << c.smooth;
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->messages()[0].text, LoadResString(c.message));
    EXPECT_TRUE(dlg->IsShown());
  }
  EXPECT_EQ(applied, -1);
  EXPECT_EQ(g_subdivSplitLimitPercent, splitBefore);

  // The limits at both ends are accepted: the panel hides and the subdivision runs.
  const char* ends[][2] = {{"1", "90"}, {"25", "180"}};
  for (auto& e : ends) {
    split->ChangeValue(e[0]);
    smooth->ChangeValue(e[1]);
    dlg->Show();
    EXPECT_TRUE(dlg->Apply());
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_EQ(applied, std::atoi(e[0]));
    EXPECT_EQ(g_subdivSmoothLimitDeg, std::atoi(e[1]));
  }
  g_subdivSplitLimitPercent = splitBefore;
  g_subdivSmoothLimitDeg = smoothBefore;
  dlg->Destroy();
}

TEST(SubdivisionPanel, RefusedWhileThereIsAPattern) {
  Strip s(true);
  tvtest::InstalledDocument installed(s.doc.get());
  const size_t facesBefore = s.doc->model->objects[0]->faces.size();
  auto* dlg = new CEdgeSubdivDialog(nullptr, {});
  Find<wxTextCtrl>(*dlg, "1136")->ChangeValue("5");
  Find<wxTextCtrl>(*dlg, "1138")->ChangeValue("120");
  dlg->Show();
  ScopedUiRecorder ui;
  EXPECT_FALSE(dlg->Apply());
  EXPECT_EQ(ui->messages().size(), 1u);
  EXPECT_TRUE(dlg->IsShown());
  EXPECT_EQ(s.doc->model->objects[0]->faces.size(), facesBefore);
  dlg->Destroy();
}

// --- shape tool ------------------------------------------------------------------------------------

TEST(ShapePanel, RadioSetsTheModeAndCloseEndsTheTool) {
  const int modeBefore = g_shapeEditMode;
  Hints hints;
  ToolPanelLinks links = hints.Links();
  bool subdivHidden = false;
  links.hideSubdivisionTool = [&] { subdivHidden = true; };
  auto* dlg = new CModelEditToolDialog(nullptr, links);
  auto* split = Find<wxRadioButton>(*dlg, "1146");
  ASSERT_NE(split, nullptr);
  split->SetValue(true);
  Fire(split, wxEVT_RADIOBUTTON);
  EXPECT_EQ(g_shapeEditMode, 3);
  EXPECT_EQ(hints.sent, std::vector<int>{kHintToolChanged});

  g_modelTool = 4;
  dlg->Show();
  wxCommandEvent close(wxEVT_BUTTON, wxID_OK);
  dlg->ProcessWindowEvent(close);
  EXPECT_EQ(g_modelTool, 0);
  EXPECT_FALSE(dlg->IsShown());
  EXPECT_TRUE(subdivHidden);
  g_shapeEditMode = modeBefore;
  dlg->Destroy();
}

// --- flap tool -------------------------------------------------------------------------------------

struct UnitGuard {
  int unit = iLengthUnitID;
  int placement = g_flapPlacementMode, unpaired = g_unpairedFlapMode;
  ~UnitGuard() {
    iLengthUnitID = unit;
    g_flapPlacementMode = placement;
    g_unpairedFlapMode = unpaired;
  }
};

TEST(FlapPanel, PlacementPageChoicesApplyToAClickedEdge) {
  UnitGuard guard;
  Strip s(true);
  ASSERT_NE(s.paired, nullptr);
  tvtest::InstalledDocument installed(s.doc.get());
  auto* dlg = new CFlapToolDialog(nullptr, {});
  EXPECT_EQ(dlg->page(), 0);
  auto* paired = Find<wxChoice>(dlg->placementPage(), "1073");
  auto* unpaired = Find<wxChoice>(dlg->placementPage(), "1236");
  ASSERT_TRUE(paired && unpaired);
  EXPECT_EQ(paired->GetCount(), 6u);
  EXPECT_EQ(unpaired->GetSelection(), kUnpairedKeep);

  paired->SetSelection(kFlapThisSide);
  Fire(paired, wxEVT_CHOICE);
  EXPECT_EQ(g_flapPlacementMode, kFlapThisSide);
  PMhalfedge* a = s.paired->halfedgeA;
  a->flap.present = false;
  a->twin->flap.present = true;
  EXPECT_TRUE(dlg->ApplyToEdge(s.paired));
  EXPECT_TRUE(a->flap.present);
  EXPECT_FALSE(a->twin->flap.present);

  // "基本設定に戻す": toggling and "変更しない" again; toggling twice gives the sides back.
  Fire(Find<wxButton>(dlg->placementPage(), "1099"), wxEVT_BUTTON);
  EXPECT_EQ(g_flapPlacementMode, kFlapToggle);
  EXPECT_EQ(g_unpairedFlapMode, kUnpairedKeep);
  EXPECT_EQ(paired->GetSelection(), kFlapToggle);
  dlg->ApplyToEdge(s.paired);
  EXPECT_FALSE(a->flap.present);
  dlg->ApplyToEdge(s.paired);
  EXPECT_TRUE(a->flap.present);
  EXPECT_FALSE(a->twin->flap.present);

  // Closing hands the view back and only hides the panel.
  dlg->Show();
  dlg->Close();
  EXPECT_FALSE(dlg->IsShown());
  EXPECT_FALSE(dlg->IsBeingDeleted());
  dlg->Destroy();
}

TEST(FlapPanel, ShapePageClampsTypedTextsAndLoadsInInches) {
  UnitGuard guard;
  Strip s(true);
  tvtest::InstalledDocument installed(s.doc.get());
  iLengthUnitID = 0;
  auto* dlg = new CFlapToolDialog(nullptr, {});
  Fire(Find<wxRadioButton>(*dlg, "1145"), wxEVT_RADIOBUTTON);
  EXPECT_EQ(dlg->page(), 1);
  CFlapEditShapeDialog& page = dlg->shapePage();
  auto* widthFlag = Find<wxCheckBox>(page, "1152");
  auto* width = Find<wxTextCtrl>(page, "1275");
  auto* angle1 = Find<wxComboBox>(page, "1232");
  ASSERT_TRUE(widthFlag && width && angle1);
  EXPECT_EQ(width->GetValue(), "5");
  EXPECT_FALSE(width->IsEnabled());
  EXPECT_FALSE(Find<wxButton>(page, "1099")->IsEnabled());

  widthFlag->SetValue(true);
  Fire(widthFlag, wxEVT_CHECKBOX);
  EXPECT_TRUE(width->IsEnabled());
  EXPECT_TRUE(Find<wxButton>(page, "1099")->IsEnabled());
  EXPECT_FALSE(angle1->IsEnabled());

  // Typed widths are rewritten in the field before they are applied.
  struct Case {
    const char* typed;
    const char* shown;
    double mm;
  } cases[] = {{"1500", "1000", 1000.0}, {"-3", "0", 0.0}, {"nan", "0", 0.0}, {"7.5", "7.5", 7.5}};
  PMhalfedge* a = s.paired->halfedgeA;
  const double partnerWidth = a->twin->flap.width;
  for (const Case& c : cases) {
    width->ChangeValue(c.typed);
    EXPECT_TRUE(dlg->ApplyToEdge(s.paired)) << c.typed;
    EXPECT_EQ(width->GetValue(), c.shown) << c.typed;
    EXPECT_DOUBLE_EQ(a->flap.width, c.mm) << c.typed;
    // A cut edge of the outline carries the clicked side only; the other part's edge is its own.
    EXPECT_DOUBLE_EQ(a->twin->flap.width, partnerWidth) << c.typed;
  }
  dlg->Destroy();

  // In inches: the page opens with 0.2, a 25.4 mm flap loads as 1.00 and clears the pick toggle.
  iLengthUnitID = 1;
  dlg = new CFlapToolDialog(nullptr, {});
  dlg->ShowPage(1);
  CFlapEditShapeDialog& inch = dlg->shapePage();
  EXPECT_EQ(Find<wxTextCtrl>(inch, "1275")->GetValue(), "0.2");
  EXPECT_EQ(Find<wxStaticText>(inch, "id32959")->GetLabel(), "in");
  auto* pick = Find<wxToggleButton>(inch, "1082");
  pick->SetValue(true);
  Fire(pick, wxEVT_TOGGLEBUTTON);
  EXPECT_TRUE(dlg->WantsPick());
  a->flap.width = 25.4;
  s.paired->lineType = TKedge::kCut;
  EXPECT_FALSE(inch.LoadFromEdge(s.paired));
  EXPECT_TRUE(pick->GetValue());
  s.paired->lineType = TKedge::kFlapMountain;
  EXPECT_TRUE(inch.LoadFromEdge(s.paired));
  EXPECT_EQ(Find<wxTextCtrl>(inch, "1275")->GetValue(), "1.00");
  EXPECT_FALSE(pick->GetValue());
  EXPECT_FALSE(dlg->WantsPick());

  // The unit switched back to mm while the panel was away: the width text follows it.
  iLengthUnitID = 0;
  dlg->FollowLengthUnit();
  EXPECT_EQ(Find<wxTextCtrl>(inch, "1275")->GetValue(), "25.4");
  EXPECT_EQ(Find<wxStaticText>(inch, "id32959")->GetLabel(), "mm");
  dlg->Destroy();
}

TEST(FlapPanel, ApplyToAllAsksAndSetsTheDefaultWidthOnlyWhenTicked) {
  UnitGuard guard;
  iLengthUnitID = 0;
  Strip s(true);
  tvtest::InstalledDocument installed(s.doc.get());
  s.doc->defaultFlapWidth = 3.0;
  int refreshed = 0;
  ToolPanelLinks links;
  links.refreshPattern = [&] { ++refreshed; };
  auto* dlg = new CFlapToolDialog(nullptr, links);
  dlg->ShowPage(1);
  CFlapEditShapeDialog& page = dlg->shapePage();
  FlapShapeFields f = page.Read();
  f.widthFlag = true;
  f.widthText = L"1500";
  page.Write(f);
  PMhalfedge* a = s.paired->halfedgeA;
  const double before = a->flap.width;

  {  // Cancelled: the texts are held to their limits, nothing else changes.
    ScopedUiRecorder ui;
    ui->QueueResult(IDCANCEL);
    EXPECT_FALSE(page.OnApplyToAll());
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->messages()[0].text, LoadResString(kMsgApplyToAllFlaps));
    EXPECT_EQ(page.Read().widthText, L"1000");
    EXPECT_DOUBLE_EQ(a->flap.width, before);
    EXPECT_DOUBLE_EQ(s.doc->defaultFlapWidth, 3.0);
    EXPECT_EQ(refreshed, 0);
  }
  {  // Angles only: the default width stays.
    f = page.Read();
    f.widthFlag = false;
    f.angleFlag = true;
    f.angleMode = 1;
    f.angle1Text = L"170";
    f.angle2Text = L"0.5";
    page.Write(f);
    ScopedUiRecorder ui;
    ui->QueueResult(IDOK);
    EXPECT_TRUE(page.OnApplyToAll());
    EXPECT_EQ(page.Read().angle1Text, L"135");
    EXPECT_EQ(page.Read().angle2Text, L"1");
    EXPECT_DOUBLE_EQ(s.doc->defaultFlapWidth, 3.0);
    EXPECT_DOUBLE_EQ(a->flap.width, before);
    EXPECT_EQ(refreshed, 1);
  }
  {  // The width ticked: every flap and the default take it.
    f = page.Read();
    f.widthFlag = true;
    f.angleFlag = false;
    f.widthText = L"8";
    page.Write(f);
    ScopedUiRecorder ui;
    ui->QueueResult(IDOK);
    EXPECT_TRUE(page.OnApplyToAll());
    EXPECT_DOUBLE_EQ(s.doc->defaultFlapWidth, 8.0);
    EXPECT_DOUBLE_EQ(a->flap.width, 8.0);
    EXPECT_DOUBLE_EQ(a->twin->flap.width, 8.0);
    EXPECT_EQ(refreshed, 2);
  }
  dlg->Destroy();
}

// --- picture size ----------------------------------------------------------------------------------

class AnswerImageSize : public wxExpectModalBase<wxDialog, AnswerImageSize> {
 protected:
  int OnInvoked(wxDialog* dlg) const override {
    auto* width = Find<wxTextCtrl>(*dlg, "1016");
    auto* height = Find<wxTextCtrl>(*dlg, "1021");
    EXPECT_TRUE(width && height);
    if (!width || !height) return wxID_CANCEL;
    EXPECT_EQ(Find<wxTextCtrl>(*dlg, "1026")->GetValue(), "400");
    EXPECT_EQ(Find<wxStaticText>(*dlg, "id32961")->GetLabel(), "in");
    width->SetValue("80");
    EXPECT_EQ(height->GetValue(), "60.00");
    height->SetValue("30");
    EXPECT_EQ(width->GetValue(), "40.00");
    // OK with no size is refused and the dialog stays open.
    width->SetValue("0");
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dlg->ProcessWindowEvent(ok);
    EXPECT_EQ(refusals_->messages().size(), 1u);
    height->SetValue("30");
    return wxID_OK;
  }

 public:
  explicit AnswerImageSize(UiRecorder* refusals) : refusals_(refusals) {}

 private:
  UiRecorder* refusals_;
};

TEST(ImageSizeDialog, KeepsTheRatioAndRefusesNoSize) {
  ScopedUiRecorder ui;
  ImageSizeFields f;
  f.sourceWidth = 400;
  f.sourceHeight = 300;
  f.keepRatio = true;
  f.widthText = L"100.00";
  f.heightText = L"75.00";
  bool ok = false;
  wxTEST_DIALOG(ok = AskImageSize(nullptr, true, f), AnswerImageSize(&ui.get()));
  EXPECT_TRUE(ok);
  EXPECT_EQ(f.widthText, L"40.00");
  EXPECT_EQ(f.heightText, L"30");
  EXPECT_DOUBLE_EQ(f.placedWidth, 40.0);
  EXPECT_DOUBLE_EQ(f.placedHeight, 30.0);
}

}  // namespace

// --- the frame's set -------------------------------------------------------------------------------

TEST(ToolPanelSet, CommandsShowPanelsAndTheViewReachesThem) {
  UnitGuard guard;
  Strip s(true);
  tvtest::InstalledDocument installed(s.doc.get());
  CommandTarget frame(CmdOwner::Frame);
  PatternViewCore view;
  CModelviewerDoc hub;
  {
    ToolPanels panels(nullptr, {});
    panels.ConnectCommands(frame);
    panels.ConnectPatternView(view);
    panels.FollowDocument(hub);
    EditCommandHooks hooks;
    panels.AddEditHooks(hooks);

    // Before the flap panel exists the view's clicks follow the placement choices.
    EXPECT_FALSE(view.host().flapShapePage());
    g_flapPlacementMode = kFlapThisSide;
    PMhalfedge* a = s.paired->halfedgeA;
    a->flap.present = false;
    EXPECT_TRUE(view.host().applyFlapToEdge(s.paired));
    EXPECT_TRUE(a->flap.present);

    frame.Run(32812);
    ASSERT_NE(panels.flapIfMade(), nullptr);
    EXPECT_TRUE(panels.flap().IsShown());
    panels.flap().ShowPage(1);
    EXPECT_TRUE(view.host().flapShapePage());
    EXPECT_FALSE(view.host().flapShapePick());

    // The edge-colour panel's settings reach the view as they change, and a colour the view
    // picks reaches the swatch.
    frame.Run(32879);
    ASSERT_NE(panels.edgeColourIfMade(), nullptr);
    EXPECT_TRUE(panels.edgeColour().IsShown());
    auto* hideTarget = Find<wxToggleButton>(panels.edgeColour(), "1233");
    hideTarget->SetValue(true);
    Fire(hideTarget, wxEVT_TOGGLEBUTTON);
    EXPECT_EQ(view.edgeColourTool.mode, kEdgeColourHide);
    auto* hiddenLines = Find<wxCheckBox>(panels.edgeColour(), "1103");
    hiddenLines->SetValue(true);
    Fire(hiddenLines, wxEVT_CHECKBOX);
    EXPECT_TRUE(view.edgeColourTool.hiddenLines);
    view.host().setEdgeColourToolColour(RGB(1, 2, 3));
    EXPECT_EQ(panels.edgeColour().GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(view.edgeColourTool.colour, RGB(1, 2, 3));

    // The 3D tool commands' hooks show and hide the subdivision and shape panels.
    hooks.showSubdivisionTool();
    EXPECT_TRUE(panels.subdivision().IsShown());
    panels.WindowHooks().hideModelToolWindows();
    EXPECT_FALSE(panels.subdivision().IsShown());
    hooks.showShapeTool();
    EXPECT_TRUE(panels.shape().IsShown());

    // A new document hides every panel. (The hub owns what it installs: the strip stays the
    // test's.)
    g_pmdoc = nullptr;
    hub.InstallDocument(tvtest::MakeDocument().release());
    EXPECT_FALSE(panels.flap().IsShown());
    EXPECT_FALSE(panels.edgeColour().IsShown());
    EXPECT_FALSE(panels.shape().IsShown());
    for (wxDialog* d : std::initializer_list<wxDialog*>{&panels.flap(), &panels.edgeColour(),
                                                       &panels.subdivision(), &panels.shape()})
      d->Destroy();
  }
  // The set is gone: a later document change reaches nothing of it.
  hub.InstallDocument(tvtest::MakeDocument().release());
}

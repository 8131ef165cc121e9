// The main frame's dialogs as the running program opens them: each one centred on the window it
// belongs to (the main window, or the dialog that raised a message), and what the shrink for
// cutting leaves shown: the pattern shrinks, the assembled size in the status bar and on the 3D
// view's dimension lines stays the size of the work.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/propdlg.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CModelviewerDoc.h"
#include "app/DocumentShell.h"
#include "app/InfoDialogs.h"
#include "app/OutputCommands.h"
#include "app/PatternClipboard.h"
#include "app/WxUiServices.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "output/dialogs/OutputDialogs.h"
#include "platform/UiServices.h"
#include "support/DocBuilder.h"
#include "support/GuiPump.h"
#include "support/PatternBuilder.h"
#include "support/RunningFrame.h"
#include "views/SizeLabelText.h"
#include "views/UpdateHints.h"

namespace {

using tvtest::Pump;

// Where a modal dialog of type T stood and whose it was when it was shown; then it is closed
// with `answer` (after `before`, which may fill its fields).
template <class T>
class Placed : public wxExpectModalBase<T, Placed<T>> {
 public:
  Placed(wxRect& rect, wxWindow*& parent, int answer = wxID_CANCEL, std::function<void(T*)> before = {})
      : rect_(rect), parent_(parent), answer_(answer), before_(std::move(before)) {}

 protected:
  int OnInvoked(T* dialog) const override {
    rect_ = dialog->GetScreenRect();
    parent_ = dialog->GetParent();
    if (before_) before_(dialog);
    return answer_;
  }

 private:
  wxRect& rect_;
  wxWindow*& parent_;
  int answer_;
  std::function<void(T*)> before_;
};

// The middle of `rect` is the middle of `over` (to a pixel or two of rounding).
void ExpectCentredOn(const wxRect& rect, const wxRect& over, const char* what) {
  ASSERT_FALSE(rect.IsEmpty()) << what << " was not shown";
  EXPECT_NEAR(rect.x + rect.width / 2.0, over.x + over.width / 2.0, 2) << what;
  EXPECT_NEAR(rect.y + rect.height / 2.0, over.y + over.height / 2.0, 2) << what;
}

class FrameDialogs : public tvtest::RunningFrame {
 protected:
  void SetUp() override {
    RunningFrame::SetUp();
    if (HasFatalFailure()) return;
    // Away from the screen's middle, so that a dialog centred on the screen is told apart.
    frame_->SetSize(60, 40, 900, 700);
    Pump(100);
  }
  void TearDown() override {
    RunningFrame::TearDown();
    g_cutShrinkPercent = 100;
  }

  // A box 3.5 x 5.6 x 3.5 units at 10 mm a unit (assembled 35 x 56 x 35 mm), its faces laid
  // out as parts on an A4 page with 15 mm margins.
  PMdoc* Install() {
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    PMobject* box = tvtest::AddCube(*doc->model, 1.0);
    for (PMvertex* v : box->vertices) {
      v->x *= 3.5;
      v->y *= 5.6;
      v->z *= 3.5;
    }
    tvtest::FinishModel(*doc->model);
    tvtest::LayOutObject(*doc, box, {0, 1, 2, 3, 4, 5}, tvtest::PlanarLayout(10.0, 20.0, 20.0));
    doc->sheet->scale = doc->patternScale = 10.0;
    doc->sheet->UpdateBounds(true);
    doc->UpdatePageCount(true);
    PMdoc* installed = doc.get();
    app_->document()->InstallDocument(doc.release());
    app_->document()->UpdateAllViews(kHintNewDocument);
    Pump(50);
    return installed;
  }

  void Run(unsigned id) {
    wxCommandEvent pick(wxEVT_MENU, CMainFrame::WindowIdOf(id));
    frame_->ProcessWindowEvent(pick);
  }

  // Command `id` opens a dialog of type T whose parent is the main window, centred on it.
  template <class T>
  void ExpectOpensCentred(unsigned id, const char* what) {
    wxRect rect;
    wxWindow* parent = nullptr;
    wxTEST_DIALOG(Run(id), Placed<T>(rect, parent));
    EXPECT_EQ(parent, frame_) << what;
    ExpectCentredOn(rect, frame_->GetScreenRect(), what);
  }

  std::wstring SizePane() const { return frame_->GetStatusBar()->GetStatusText(1).ToStdWstring(); }
};

TEST_F(FrameDialogs, RegistrationMarkDialogOpensOverTheMainWindow) {
  Install();
  ExpectOpensCentred<CConfigCutTombo>(32883, "registration marks");
}

// Every dialog of the menu, each from its command, opens over the main window.
TEST_F(FrameDialogs, DialogsOfTheMenuOpenOverTheMainWindow) {
  Install();
  ExpectOpensCentred<CScaleForZENTADialog>(32886, "shrink for cutting");
  ExpectOpensCentred<CConfigPaperAndPrintDailog_ZENTA>(32846, "print settings");
  ExpectOpensCentred<CPropertyDialog>(32925, "author");
  ExpectOpensCentred<CDialogLineInfo>(32847, "pattern information");
  ExpectOpensCentred<CBmpSizeDialog>(32799, "clipboard size");
  ExpectOpensCentred<wxPropertySheetDialog>(32778, "settings");
}

// The work information shown on opening a document stands over the main window as the same
// dialog from the menu does.
TEST_F(FrameDialogs, WorkInformationOnOpeningStandsOverTheMainWindow) {
  wxRect rect;
  wxWindow* parent = nullptr;
  wxTEST_DIALOG(app_->document()->shell()->ShowWorkInfo(L"作者", L"説明"), Placed<CPropertyDialog>(rect, parent));
  EXPECT_EQ(parent, frame_);
  ExpectCentredOn(rect, frame_->GetScreenRect(), "work information");
}

// A message, a file chooser or a progress window raised while a dialog is open belongs to that
// dialog; with none open, to the main window.
TEST_F(FrameDialogs, MessagesStandOverTheDialogThatRaisedThem) {
  EXPECT_EQ(DialogParent(), frame_);
  wxDialog outer(frame_, wxID_ANY, wxS("outer"), wxDefaultPosition, wxSize(300, 200));
  outer.SetSize(500, 500, 300, 200);
  wxWindow* parentWhileOpen = nullptr;
  wxWindow* messageParent = nullptr;
  wxRect messageRect;
  outer.CallAfter([&] {
    parentWhileOpen = DialogParent();
    wxTEST_DIALOG(ShowMessage(L"message"), Placed<wxMessageDialog>(messageRect, messageParent, wxID_OK));
    outer.EndModal(wxID_OK);
  });
  outer.ShowModal();
  EXPECT_EQ(parentWhileOpen, &outer);
  EXPECT_EQ(messageParent, &outer);
  EXPECT_EQ(DialogParent(), frame_) << "the dialog is closed";
}

// After the shrink for cutting at 60 % the pattern, its paper margins and the preview's page
// are smaller; the work it assembles into is the same, and the status bar says so again once
// the command has refreshed it, as do the 3D view's size labels.
TEST_F(FrameDialogs, ShrinkForCuttingKeepsTheShownAssembledSize) {
  PMdoc* doc = Install();
  ASSERT_NE(doc->sheet, nullptr);
  frame_->OnSetMessageString(57345);
  const std::wstring shown = SizePane();
  EXPECT_EQ(shown, L"H56mm W35mm D35mm");
  const double width = doc->sheet->parts[0]->width;
  const double flap = doc->defaultFlapWidth;
  // Something else in the pane: only the command's refresh writes the size back.
  frame_->SetStatusText(wxS("-"), 1);

  wxRect rect;
  wxWindow* parent = nullptr;
  wxTEST_DIALOG(Run(32886), Placed<CScaleForZENTADialog>(rect, parent, wxID_OK, [](CScaleForZENTADialog* d) {
                  XRCCTRL(*d, "1056", wxTextCtrl)->ChangeValue(wxS("60"));
                }));
  EXPECT_EQ(g_cutShrinkPercent, 60);
  EXPECT_NEAR(doc->sheet->scale, 6.0, 1e-12);
  EXPECT_NEAR(doc->sheet->parts[0]->width, width * 0.6, 1e-9);
  EXPECT_NEAR(doc->defaultFlapWidth, flap * 0.6, 1e-9);
  EXPECT_EQ(doc->paper.marginSide, 51);  // trunc((210 - 180 x 0.6) / 2)
  EXPECT_EQ(doc->paper.marginTop, 68);   // trunc((297 - 267 x 0.6) / 2)
  EXPECT_EQ(SizePane(), shown);
  EXPECT_DOUBLE_EQ(doc->patternScale, 10.0);
  const PMmodel& m = *doc->model;
  EXPECT_EQ(SizeLabelText((m.bbMax.y - m.bbMin.y) * doc->patternScale, 0), L"56mm");
  EXPECT_EQ(SizeLabelText((m.bbMax.x - m.bbMin.x) * doc->patternScale, 0), L"35mm");

  // Back to 100 %: the pattern is its first size again, the shown size never moved.
  wxTEST_DIALOG(Run(32886), Placed<CScaleForZENTADialog>(rect, parent, wxID_OK, [](CScaleForZENTADialog* d) {
                  XRCCTRL(*d, "1056", wxTextCtrl)->ChangeValue(wxS("100"));
                }));
  EXPECT_NEAR(doc->sheet->scale, 10.0, 1e-12);
  EXPECT_NEAR(doc->sheet->parts[0]->width, width, 1e-9);
  EXPECT_EQ(SizePane(), shown);
}

}  // namespace

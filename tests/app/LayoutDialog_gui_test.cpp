// The layout options dialog under a display: its title and unit labels, the radio buttons
// switching the other controls, a typed width recomputing scale, height and depth in the
// fields, and the choices taken back on OK.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/CLayoutDialog.h"

namespace {

template <typename T>
T* Ctrl(wxWindow& w, const char* name) {
  return dynamic_cast<T*>(w.FindWindow(XRCID(name)));
}

class AnswerLayoutDialog : public wxExpectModalBase<CLayoutDialog, AnswerLayoutDialog> {
 protected:
  int OnInvoked(CLayoutDialog* dlg) const override {
    auto* fit = Ctrl<wxRadioButton>(*dlg, "1092");
    auto* dims = Ctrl<wxRadioButton>(*dlg, "1095");
    auto* width = Ctrl<wxTextCtrl>(*dlg, "1038");
    auto* height = Ctrl<wxTextCtrl>(*dlg, "1040");
    auto* depth = Ctrl<wxTextCtrl>(*dlg, "1238");
    auto* scale = Ctrl<wxTextCtrl>(*dlg, "1020");
    auto* keep = Ctrl<wxCheckBox>(*dlg, "1033");
    auto* unit = Ctrl<wxStaticText>(*dlg, "unit32961");
    EXPECT_TRUE(fit && dims && width && height && depth && scale && keep && unit);
    if (!(fit && dims && width && height && depth && scale && keep && unit)) return wxID_CANCEL;
    EXPECT_EQ(dlg->GetTitle(), wxString::FromUTF8("パーツのレイアウト方法"));
    EXPECT_EQ(unit->GetLabel(), "mm");
    EXPECT_TRUE(fit->GetValue());
    EXPECT_FALSE(width->IsEnabled());
    EXPECT_FALSE(keep->IsEnabled());
    // Choosing the dimensions switches the fields on.
    dims->SetValue(true);
    wxCommandEvent click(wxEVT_RADIOBUTTON, dims->GetId());
    click.SetEventObject(dims);
    dims->ProcessWindowEvent(click);
    EXPECT_TRUE(width->IsEnabled());
    EXPECT_TRUE(keep->IsEnabled());
    width->SetValue("40");  // raises the change event, as typing does
    EXPECT_EQ(scale->GetValue(), "20.000000");
    EXPECT_EQ(height->GetValue(), "20");
    EXPECT_EQ(depth->GetValue(), "10");
    keep->SetValue(true);
    wxCommandEvent tick(wxEVT_CHECKBOX, keep->GetId());
    tick.SetEventObject(keep);
    keep->ProcessWindowEvent(tick);
    return wxID_OK;
  }
};

TEST(LayoutDialogGui, RadioButtonsFieldsAndOk) {
  LayoutDialogModel model(2.0, 1.0, 0.5, false);
  model.Load(10.0, 10.0, true, false);
  CLayoutDialog dialog(nullptr, model);
  bool ok = false;
  wxTEST_DIALOG(ok = dialog.DoModal(), AnswerLayoutDialog());
  EXPECT_TRUE(ok);
  EXPECT_EQ(model.layoutKind, 1);
  EXPECT_TRUE(model.keepInPages);
  EXPECT_DOUBLE_EQ(model.ResultScaleMM(), 20.0);
}

}  // namespace

// The editing commands' questions under a display: the discard question's two boxes (the
// reuse-texts box disabled without texts but still ticked) and the layouts of the joining
// distance and text dialogs.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/EditDialogs.h"

namespace {

class AnswerDiscard : public wxExpectModalBase<wxDialog, AnswerDiscard> {
 public:
  AnswerDiscard(bool reuseEnabled, int result) : reuseEnabled_(reuseEnabled), result_(result) {}

 protected:
  int OnInvoked(wxDialog* dlg) const override {
    auto* reuse = XRCCTRL(*dlg, "1001", wxCheckBox);
    auto* carry = XRCCTRL(*dlg, "1002", wxCheckBox);
    EXPECT_TRUE(reuse && carry);
    if (!reuse || !carry) return wxID_CANCEL;
    EXPECT_TRUE(reuse->GetValue());
    EXPECT_TRUE(carry->GetValue());
    EXPECT_EQ(reuse->IsEnabled(), reuseEnabled_);
    carry->SetValue(false);
    return result_;
  }

 private:
  bool reuseEnabled_;
  int result_;
};

TEST(EditDialogs, DiscardQuestion) {
  struct Case {
    int texts;
    int result;
    bool ok;
  } cases[] = {{0, wxID_OK, true}, {2, wxID_OK, true}, {2, wxID_CANCEL, false}};
  for (const Case& c : cases) {
    DiscardChoice choice;
    bool ok = !c.ok;
    wxTEST_DIALOG(ok = AskDiscardPattern(nullptr, c.texts, choice), AnswerDiscard(c.texts > 0, c.result));
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_TRUE(choice.reuseTexts);
      EXPECT_FALSE(choice.carryCuts);
    }
  }
}

class AnswerJoin : public wxExpectModalBase<wxDialog, AnswerJoin> {
 protected:
  int OnInvoked(wxDialog* dlg) const override {
    auto* text = XRCCTRL(*dlg, "1190", wxTextCtrl);
    EXPECT_TRUE(text);
    if (text) {
      EXPECT_EQ(text->GetValue(), wxString("0.10"));
    }
    return wxID_CANCEL;
  }
};

class AnswerText : public wxExpectModalBase<wxDialog, AnswerText> {
 protected:
  int OnInvoked(wxDialog* dlg) const override {
    auto* text = XRCCTRL(*dlg, "1017", wxTextCtrl);
    auto* size = XRCCTRL(*dlg, "1137", wxComboBox);
    EXPECT_TRUE(text && size);
    if (text) {
      EXPECT_EQ(text->GetValue(), wxString("a\nb"));
    }
    if (size) {
      EXPECT_EQ(size->GetCount(), 10u);
    }
    EXPECT_EQ(dlg->GetTitle(), wxString::FromUTF8("文字の編集"));
    return wxID_CANCEL;
  }
};

TEST(EditDialogs, JoinDistanceAndTextLayouts) {
  double distance = 0.1;
  bool ok = true;
  wxTEST_DIALOG(ok = AskJoinDistance(nullptr, distance), AnswerJoin());
  EXPECT_FALSE(ok);
  EXPECT_DOUBLE_EQ(distance, 0.1);

  TextInputFields f;
  f.text = L"a\r\nb";
  f.sizeText = L"10";
  wxTEST_DIALOG(ok = AskTextInput(nullptr, L"文字の編集", {L"Sans"}, false, f), AnswerText());
  EXPECT_FALSE(ok);
  EXPECT_EQ(f.text, L"a\r\nb");
}

}  // namespace

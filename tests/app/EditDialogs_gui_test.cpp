// The editing commands' questions under a display: the discard question's two boxes (the
// reuse-texts box disabled without texts but still ticked) and the layouts of the joining
// distance and text dialogs.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/combobox.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/EditDialogs.h"
#include "app/OwnerDrawnButtons.h"
#include "core/Settings.h"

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

// The text dialog's colour swatch: it shows the element's colour and opens the colour dialog
// (answered by AcceptColour, which chooses another colour); the swatch takes the chosen colour
// and OK carries it out.
class AnswerTextColour : public wxExpectModalBase<wxDialog, AnswerTextColour> {
 protected:
  int OnInvoked(wxDialog* dlg) const override {
    auto* swatch = dynamic_cast<CColorButton*>(dlg->FindWindow("1121"));
    EXPECT_TRUE(swatch);
    if (!swatch) return wxID_CANCEL;
    EXPECT_EQ(swatch->color, RGB(0, 0, 255));
    swatch->Click();
    EXPECT_EQ(swatch->color, RGB(12, 34, 56));
    // OK as its button sends it, so that the dialog reads its fields.
    dlg->Show();
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dlg);
    dlg->ProcessWindowEvent(ok);
    return wxID_OK;
  }
};

// The colour dialog opened on the swatch's colour with the run's custom colours: the user
// picks another colour and changes the sixth custom colour in the toolkit's own dialog (whose
// answer the toolkit reads back from its widgets), then presses OK.
class AcceptColour : public wxExpectModalBase<wxColourDialog, AcceptColour> {
 protected:
  int OnInvoked(wxColourDialog* dlg) const override {
    const wxColourData& data = dlg->GetColourData();
    EXPECT_TRUE(data.GetChooseFull());
    EXPECT_EQ(data.GetColour(), wxColour(0, 0, 255));
    EXPECT_EQ(data.GetCustomColour(0), wxColour(1, 2, 3));  // the run's custom colours
    struct Rgba {
      double red, green, blue, alpha;
    };
    using Selection = void* (*)(void*);
    using SetRgba = void (*)(void*, const Rgba*);
    using Settings = void* (*)(void*);
    using Property = void (*)(void*, const char*, ...);
    const auto selection = reinterpret_cast<Selection>(dlsym(RTLD_DEFAULT, "gtk_color_selection_dialog_get_color_selection"));
    const auto setRgba = reinterpret_cast<SetRgba>(dlsym(RTLD_DEFAULT, "gtk_color_selection_set_current_rgba"));
    const auto settingsOf = reinterpret_cast<Settings>(dlsym(RTLD_DEFAULT, "gtk_widget_get_settings"));
    const auto get = reinterpret_cast<Property>(dlsym(RTLD_DEFAULT, "g_object_get"));
    const auto set = reinterpret_cast<Property>(dlsym(RTLD_DEFAULT, "g_object_set"));
    const auto release = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "g_free"));
    EXPECT_TRUE(selection && setRgba && settingsOf && get && set && release);
    if (!selection || !setRgba || !settingsOf || !get || !set || !release) return wxID_CANCEL;
    void* sel = selection(dlg->GetHandle());
    const Rgba chosen{12 / 255.0, 34 / 255.0, 56 / 255.0, 1.0};
    setRgba(sel, &chosen);
    // The palette holds the custom colours as "#RRGGBB" entries joined by colons.
    void* settings = settingsOf(sel);
    char* palette = nullptr;
    get(settings, "gtk-color-palette", &palette, static_cast<void*>(nullptr));
    std::string entries = palette ? palette : "";
    release(palette);
    std::size_t at = 0;
    for (int i = 0; i < 5 && at != std::string::npos; ++i) at = entries.find(':', at + 1);
    EXPECT_NE(at, std::string::npos) << entries;
    if (at == std::string::npos) return wxID_CANCEL;
    entries.replace(at + 1, 7, "#070809");
    set(settings, "gtk-color-palette", entries.c_str(), static_cast<void*>(nullptr));
    return wxID_OK;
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

  // The colour: chosen through the swatch, with the custom colours offered, and those the user
  // changed kept for the run.
  const COLORREF custom0 = iCustomColors[0], custom5 = iCustomColors[5];
  iCustomColors[0] = RGB(1, 2, 3);
  iCustomColors[5] = RGB(4, 5, 6);
  f.fontName = L"Sans";
  f.color = RGB(0, 0, 255);
  wxTEST_DIALOG(ok = AskTextInput(nullptr, L"文字の入力", {L"Sans"}, false, f), AnswerTextColour(), AcceptColour());
  EXPECT_TRUE(ok);
  EXPECT_EQ(f.color, RGB(12, 34, 56));
  EXPECT_EQ(iCustomColors[0], RGB(1, 2, 3));
  EXPECT_EQ(iCustomColors[5], RGB(7, 8, 9));
  iCustomColors[0] = custom0;
  iCustomColors[5] = custom5;
}

}  // namespace

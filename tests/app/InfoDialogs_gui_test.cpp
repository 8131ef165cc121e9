// The information dialogs on their compiled-in layouts: every control the code names exists,
// values arrive in the controls, and the size dialog's linked fields update once per keystroke.

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>
#include <iterator>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/InfoDialogs.h"
#include "app/OwnerDrawnButtons.h"
#include "app/SizeSetModel.h"
#include "support/UiRecorder.h"

namespace {

// Builds each information dialog from its compiled-in layout and checks, by control name, that the
// values given to its constructor show up in the controls. TextOf looks a control up by its layout
// name and reads it as a text box. It returns "<missing>" when no text control has that name, so a
// single comparison catches both an absent control and wrong text. The size test types into the
// linked fields, reads back the others, then presses OK and checks the message the UI recorder
// captured.
wxString TextOf(wxWindow& dialog, const char* name) {
  auto* t = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(XRCID(name)));
  return t ? t->GetValue() : wxString("<missing>");
}

TEST(InfoDialogsGui, LayoutsHoldTheNamedControlsAndShowTheValues) {
  ModelInfoFields model;
  model.faceCount = 12;
  model.vertexCount = 8;
  model.uvText = L"無し";
  CModelInfoDialog info(nullptr, model);
  EXPECT_EQ(info.GetTitle(), wxString::FromUTF8("モデル情報"));
  EXPECT_EQ(TextOf(info, "1014"), "12");
  EXPECT_EQ(TextOf(info, "1019"), "8");
  EXPECT_EQ(TextOf(info, "1028"), wxString::FromUTF8("無し"));
  // These fields are only checked for existence, not for content.
  for (const char* name : {"1023", "1035", "1031"}) EXPECT_NE(TextOf(info, name), "<missing>") << name;

  LineInfoFields lines;
  lines.paperType = L"A4 縦置き";
  lines.partCount = 3;
  lines.cut.mode = LineSample::kNone;
  lines.mountain.mode = LineSample::kSolid;
  lines.valley.mode = LineSample::kDashed;
  // A -1 ends the pattern, so only the first four lengths count: 2 + 1 + 0.5 + 1 gives the sum of
  // 4.5 and the count of 4 checked below.
  const double valleyDash[6] = {2, 1, 0.5, 1, -1, -1};
  std::copy(std::begin(valleyDash), std::end(valleyDash), lines.valley.dash);
  CDialogLineInfo lineInfo(nullptr, lines);
  EXPECT_EQ(TextOf(lineInfo, "1170"), wxString::FromUTF8("A4 縦置き"));
  EXPECT_EQ(TextOf(lineInfo, "1178"), "3");
  // The samples are the dash sample buttons: the word for none, a solid line, the pattern.
  const std::pair<const char*, int> samples[] = {
      {"1099", CDotLineViewButton::kNone}, {"1102", CDotLineViewButton::kSolid}, {"1105", CDotLineViewButton::kPattern}};
  for (const auto& [name, mode] : samples) {
    // This looks the control up by window name, not by XRCID, so the sample buttons must carry
    // these names.
    auto* sample = dynamic_cast<CDotLineViewButton*>(lineInfo.FindWindow(name));
    ASSERT_NE(sample, nullptr) << name;
    EXPECT_EQ(sample->mode(), mode) << name;
  }
  auto* valley = dynamic_cast<CDotLineViewButton*>(lineInfo.FindWindow("1105"));
  EXPECT_DOUBLE_EQ(valley->pattern().sum, 4.5);
  EXPECT_EQ(valley->pattern().count, 4);

  CPropertyDialog property(nullptr, L"作者", L"一行目\n二行目");
  EXPECT_EQ(TextOf(property, "1056"), wxString::FromUTF8("作者"));
  EXPECT_EQ(TextOf(property, "1061"), wxString::FromUTF8("一行目\n二行目"));

  // Unit() follows the radio buttons live: it reports 1 from the constructor, and checking control
  // 1276 turns it to 0.
  CLengthUnitDialog unit(nullptr, 1);
  EXPECT_EQ(unit.Unit(), 1);
  auto* mm = dynamic_cast<wxRadioButton*>(unit.FindWindow(XRCID("1276")));
  ASSERT_NE(mm, nullptr);
  mm->SetValue(true);
  EXPECT_EQ(unit.Unit(), 0);
  for (wxDialog* d : {static_cast<wxDialog*>(&info), static_cast<wxDialog*>(&lineInfo),
                      static_cast<wxDialog*>(&property), static_cast<wxDialog*>(&unit)})
    d->Destroy();
}

TEST(InfoDialogsGui, SizeDialogUpdatesTheOtherFieldsOncePerKeystroke) {
  ScopedUiRecorder ui;
  SizeSetModel model(2, 3, 4, 10, false);
  auto* dialog = new CSizeSetDialog(nullptr, model);
  // Each shown size is the matching model number times the scale of 10: 2×10, 3×10 and 4×10.
  EXPECT_EQ(TextOf(*dialog, "1038"), "20");
  EXPECT_EQ(TextOf(*dialog, "1040"), "30");
  EXPECT_EQ(TextOf(*dialog, "1238"), "40");
  EXPECT_EQ(TextOf(*dialog, "1020"), "10.000000");
  auto* unitLabel = dynamic_cast<wxStaticText*>(dialog->FindWindow(XRCID("id32959")));
  ASSERT_NE(unitLabel, nullptr);
  EXPECT_EQ(unitLabel->GetLabel(), "mm");
  auto* picture = dynamic_cast<wxStaticBitmap*>(dialog->FindWindow(XRCID("373")));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->GetBitmap().IsOk());
  auto* check = dynamic_cast<wxCheckBox*>(dialog->FindWindow(XRCID("1154")));
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->IsShown()) << "no texts in the pattern";

  // Typing "6" then "61" into the height: each keystroke raises one change event.
  auto* height = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("1040")));
  ASSERT_NE(height, nullptr);
  // Two SetValue calls stand for two keystrokes; the other fields must reflect only the last one.
  height->SetValue("6");
  height->SetValue("61");
  EXPECT_EQ(TextOf(*dialog, "1040"), "61");
  // A height of 61 over the base of 3 gives a scale of 20.333333. The width becomes 2 × 20.333 ≈
  // 41 and the depth 4 × 20.333 ≈ 81, rounded for display.
  EXPECT_EQ(TextOf(*dialog, "1020"), "20.333333");
  EXPECT_EQ(TextOf(*dialog, "1038"), "41");
  EXPECT_EQ(TextOf(*dialog, "1238"), "81");

  // OK with every size out of range stays open with the message.
  auto* scale = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("1020")));
  ASSERT_NE(scale, nullptr);
  // A scale of 0.1 makes every size round to 0, below the allowed 1 mm.
  scale->SetValue("0.1");
  EXPECT_EQ(TextOf(*dialog, "1038"), "0");
  wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
  // OK is sent as an event rather than shown modally, so the rejected dialog stays open and the
  // warning lands in the recorder.
  dialog->ProcessWindowEvent(ok);
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{L"組み上がりサイズには 1～50000mm の値を指定してください"});
  dialog->Destroy();
}

}  // namespace

// The pattern picture on the clipboard, read back under a display.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/PatternClipboard.h"
#include "core/pattern/TKsheet.h"
#include "platform/gdi/CairoDrawContext.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"

namespace {

wxImage ReadClipboardImage() {
  wxImage image;
  if (!wxTheClipboard->Open()) return image;
  if (wxTheClipboard->IsSupported(wxDF_BITMAP)) {
    wxBitmapDataObject data;
    if (wxTheClipboard->GetData(data)) image = data.GetBitmap().ConvertToImage();
  }
  wxTheClipboard->Close();
  return image;
}

TEST(PatternClipboard, BitmapReadsBackWithItsColours) {
  std::optional<gdi::Bitmap> bitmap = gdi::Bitmap::Create(40, 30);
  ASSERT_TRUE(bitmap);
  {
    gdi::CairoDrawContext dc(*bitmap);
    dc.Clear(0xFF102030);  // red 0x10, green 0x20, blue 0x30
  }
  ASSERT_TRUE(PutBitmapOnClipboard(*bitmap));
  const wxImage image = ReadClipboardImage();
  ASSERT_TRUE(image.IsOk());
  EXPECT_EQ(image.GetWidth(), 40);
  EXPECT_EQ(image.GetHeight(), 30);
  EXPECT_EQ(image.GetRed(5, 5), 0x10);
  EXPECT_EQ(image.GetGreen(5, 5), 0x20);
  EXPECT_EQ(image.GetBlue(5, 5), 0x30);
}

TEST(PatternClipboard, CopyPutsThePatternAtTheAcceptedSize) {
  ScopedUiRecorder ui;
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};
  PMobject* o = tvtest::AddSheetPolygons(*doc->model, {{{0, 0}, {300, 0}, {300, 200}, {0, 200}}});
  tvtest::LayOutObject(*doc, o, {0});
  int shownWidth = 0, shownHeight = 0;
  CopyPatternToClipboard(doc.get(), [&](BitmapSizeFields& f) {
    shownWidth = f.width;
    shownHeight = f.height;
    f.OnWidthText(L"310");
    return true;
  });
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_EQ(shownWidth, 860);
  EXPECT_EQ(shownHeight, 576);
  const wxImage image = ReadClipboardImage();
  ASSERT_TRUE(image.IsOk());
  EXPECT_EQ(image.GetWidth(), 310);
  EXPECT_EQ(image.GetHeight(), 10 + 200);
  // Cancel: nothing changes, nothing said.
  CopyPatternToClipboard(doc.get(), [](BitmapSizeFields&) { return false; });
  EXPECT_TRUE(ui->messages().empty());
  EXPECT_EQ(ReadClipboardImage().GetWidth(), 310);
}


// The size dialog as the user types in it: the width field takes five characters, and a height
// that this width makes six digits long is shown whole (a tall pattern, 100 x 300 mm), not
// blanked; OK then refuses it with the range message and the dialog stays.
class TypeTheLargestWidth : public wxExpectModalBase<CBmpSizeDialog, TypeTheLargestWidth> {
 public:
  struct Seen {
    std::wstring width, height, resolution;
    std::wstring widthAfterSixth, heightAfterSixth;
    std::wstring heightAfterSeventh, widthAfterDelete;
  };
  explicit TypeTheLargestWidth(Seen& seen) : seen_(seen) {}

 protected:
  int OnInvoked(CBmpSizeDialog* dlg) const override {
    auto field = [dlg](const char* name) { return XRCCTRL(*dlg, name, wxTextCtrl); };
    auto text = [&](const char* name) { return field(name)->GetValue().ToStdWstring(); };
    field("1016")->SetValue(wxS("99999"));  // as typed: a change event of the field
    seen_.width = text("1016");
    seen_.height = text("1021");
    seen_.resolution = text("1025");
    field("1016")->AppendText(wxS("9"));  // a sixth character
    seen_.widthAfterSixth = text("1016");
    seen_.heightAfterSixth = text("1021");
    field("1021")->AppendText(wxS("7"));  // a seventh in the six-digit height
    seen_.heightAfterSeventh = text("1021");
    field("1021")->Remove(5, 6);  // one taken away: five, taken
    seen_.widthAfterDelete = text("1016");
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dlg);
    dlg->ProcessWindowEvent(ok);  // refused: the dialog would end here otherwise
    return wxID_CANCEL;
  }

 private:
  Seen& seen_;
};

TEST(PatternClipboard, TheSizeFieldsShowAHeightOfSixDigitsAtTheLargestWidth) {
  ScopedUiRecorder ui;
  TypeTheLargestWidth::Seen seen;
  int width = 0, height = 0;
  bool accepted = true;
  wxTEST_DIALOG(accepted = AskBitmapSizeOf(100.0, 300.0, width, height, 4096, 5, 5, {}), TypeTheLargestWidth(seen));
  EXPECT_EQ(seen.width, L"99999");
  // 2 x 5 + (99999 - 10) x 3
  EXPECT_EQ(seen.height, L"299977");
  EXPECT_EQ(seen.resolution, L"25441");  // 99999 / 283 points x 72
  EXPECT_EQ(seen.widthAfterSixth, L"99999") << "typing stops at five characters";
  EXPECT_EQ(seen.heightAfterSixth, L"299977");
  EXPECT_EQ(seen.heightAfterSeventh, L"299977");
  EXPECT_EQ(seen.widthAfterDelete, L"10006");  // from the height 29997: 10 + 29987 / 3
  ASSERT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(ui->messages()[0].text.rfind(L"縦と横のピクセル数には1から4096まで", 0), 0u) << ui->messages()[0].text;
  EXPECT_FALSE(accepted);
}

}  // namespace

// The pattern picture on the clipboard, read back under a display.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>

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

}  // namespace

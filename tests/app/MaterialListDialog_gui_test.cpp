// The texture settings panel under a display: numbered unnamed materials, the first selected
// and outlined, its image state shown, and closing clears the outline; the thumbnail shows the
// texture or the base colour; a file that is no picture is refused and the old texture stays.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/listbox.h>

#include <fstream>

#include "app/CMaterialListDialog.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMmodel.h"
#include "platform/StringTable.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"

namespace {

wxListBox* ListOf(wxDialog& dlg) { return dynamic_cast<wxListBox*>(dlg.FindWindow("1086")); }

void Select(wxListBox* list, unsigned item) {
  list->SetSelection(item);
  wxCommandEvent e(wxEVT_LISTBOX, list->GetId());
  e.SetEventObject(list);
  e.SetInt(static_cast<int>(item));
  list->HandleWindowEvent(e);
}

// The thumbnail's face painted on a bitmap of its size; its middle pixel.
wxColour MiddleOf(CTextureImgButton* button) {
  const wxSize size = button->GetClientSize();
  wxBitmap bitmap(size.x, size.y, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    button->PaintTo(dc, wxRect(size));
  }
  const wxImage image = bitmap.ConvertToImage();
  return wxColour(image.GetRed(size.x / 2, size.y / 2), image.GetGreen(size.x / 2, size.y / 2),
                  image.GetBlue(size.x / 2, size.y / 2));
}

TEST(MaterialListDialog, FirstMaterialOutlinedUntilClosed) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  tvtest::AddMaterial(*doc->model, L"");
  tvtest::AddTexturedMaterial(*doc->model, L"tex", 64);
  int redraws = 0;
  CMaterialListDialog::Links links;
  links.updateAllViews = [&](int) { ++redraws; };
  auto* dlg = new CMaterialListDialog(nullptr, links);
  wxListBox* list = ListOf(*dlg);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(list->GetString(0), wxString(LoadResString(145) + L"-1"));
  EXPECT_EQ(list->GetString(1), wxString(L"tex"));
  dlg->SelectFirst();
  EXPECT_EQ(doc->model->highlightedMaterial, doc->model->materials[0]);
  EXPECT_EQ(redraws, 1);
  dlg->Close();
  EXPECT_EQ(doc->model->highlightedMaterial, nullptr);
  EXPECT_FALSE(dlg->IsShown());
  dlg->Destroy();
}

TEST(MaterialListDialog, ThumbnailShowsTheTextureAndANonPictureIsRefused) {
  ScopedUiRecorder ui;
  TempFolder folder{"texture_panel"};
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  tvtest::AddMaterial(*doc->model, L"plain", 0.5f, 0.25f, 1.0f);
  tvtest::AddTexturedMaterial(*doc->model, L"tex", 64);
  PMmaterial* plain = doc->model->materials[0];
  PMmaterial* textured = doc->model->materials[1];
  int rebuilds = 0, modified = 0;
  CMaterialListDialog::Links links;
  links.rebuildTextures = [&] { ++rebuilds; };
  links.setModified = [&] { ++modified; };
  auto* dlg = new CMaterialListDialog(nullptr, links);
  auto* thumbnail = dynamic_cast<CTextureImgButton*>(dlg->FindWindow("1100"));
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_FALSE(thumbnail->IsEnabled());
  EXPECT_EQ(thumbnail->material(), nullptr);
  wxListBox* list = ListOf(*dlg);
  ASSERT_NE(list, nullptr);

  // Without an image: the base colour (each component x 255, truncated).
  Select(list, 0);
  EXPECT_EQ(thumbnail->material(), plain);
  EXPECT_EQ(MiddleOf(thumbnail), wxColour(127, 63, 255));

  // A file that is no picture: said, and the material keeps its texture and its pixels.
  Select(list, 1);
  EXPECT_EQ(thumbnail->material(), textured);
  const RGBImage* before = textured->sourceImage;
  const std::vector<unsigned char> pixels = before->pixels;
  const auto notPicture = folder.path() / "notes.png";
  std::ofstream(notPicture) << "not a picture";
  ui->QueueFile(Utf8ToWide(notPicture.string()));
  dlg->OnSetTexture();
  ASSERT_EQ(ui->texts().size(), 1u);
  EXPECT_NE(ui->texts()[0].find(Utf8ToWide(notPicture.string())), std::wstring::npos);
  EXPECT_EQ(textured->sourceImage, before);
  EXPECT_EQ(textured->sourceImage->pixels, pixels);
  EXPECT_EQ(rebuilds, 0);
  EXPECT_EQ(modified, 0);
  ASSERT_EQ(ui->fileRequests().size(), 1u);
  EXPECT_EQ(ui->fileRequests()[0].title, L"テクスチャ画像の指定");

  // A picture: it becomes the texture and the thumbnail shows it stretched.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxImage blue(8, 4);
  blue.SetRGB(wxRect(0, 0, 8, 4), 0, 0, 255);
  const auto picture = folder.path() / "blue.png";
  ASSERT_TRUE(blue.SaveFile(wxString::FromUTF8(picture.string()), wxBITMAP_TYPE_PNG));
  ui->QueueFile(Utf8ToWide(picture.string()));
  dlg->OnSetTexture();
  EXPECT_EQ(ui->texts().size(), 1u);
  ASSERT_NE(textured->sourceImage, nullptr);
  EXPECT_EQ(textured->sourceImage->width, 8);
  EXPECT_EQ(textured->sourceImage->height, 4);
  EXPECT_EQ(textured->texturePath, Utf8ToWide(picture.string()));
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(MiddleOf(thumbnail), wxColour(0, 0, 255));

  // A new list forgets the material.
  dlg->RefreshList();
  EXPECT_EQ(thumbnail->material(), nullptr);
  dlg->Destroy();
}

}  // namespace

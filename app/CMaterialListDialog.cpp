/*
 * Fills the texture settings panel from its layout resource and keeps it in step with the selected
 * material. Each list row carries a pointer to its material; a selection outlines that material in
 * the views, shows its size or lack of image, and feeds the thumbnail. Choosing or clearing a
 * texture changes the material, then calls the rebuild, modified and update links in that order
 * and reruns the selection handling, so labels and outline follow. Closing only hides the panel
 * and removes the outline, so RefreshList must be called again when the model changes.
 */
#include "app/CMaterialListDialog.h"

#include <wx/button.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/renderer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <filesystem>

#include "app/ListLogic.h"
#include "res/xrc/XrcResources.h"
#include "core/CMyFilePath.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/material/RGBImage.h"
#include "core/mesh/PMmodel.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"

namespace {
enum : unsigned { IDS_IMAGE_FILTER = 114, IDS_IMAGE_SIZE = 341, IDS_NO_IMAGE = 342 };
const wchar_t kNotAnImage[] = L"画像として読み込めないファイルです。\n";
const wchar_t kChooseImageTitle[] = L"テクスチャ画像の指定";
}  // namespace

// --- The thumbnail.

CTextureImgButton::CTextureImgButton(wxWindow* parent, const wxSize& size, const wxString& name)
    : OwnerDrawnButton(parent, wxID_ANY, size, name) {
  // Disabled so that the thumbnail takes no clicks and only shows a picture.
  Enable(false);
}

void CTextureImgButton::SetMaterial(PMmaterial* material) {
  material_ = material;
  Refresh(false);
}

void CTextureImgButton::ClearMaterial() { SetMaterial(nullptr); }

void CTextureImgButton::DrawItem(wxDC& dc, const wxRect& rect) {
  // The face is always drawn disabled; a picture or colour is then drawn over it, 2 pixels in from
  // each side.
  wxRendererNative::Get().DrawPushButton(this, dc, rect, wxCONTROL_DISABLED);
  if (!material_) return;
  const wxRect inner = wxRect(rect).Deflate(2);
  if (inner.width <= 0 || inner.height <= 0) return;
  const RGBImage* gl = material_->glImage;
  if (material_->HasSourceImage() && gl && gl->width > 0 && gl->height > 0 && gl->IsConsistent()) {
    // The picture as the views use it, stretched to the face.
    const wxImage picture(gl->width, gl->height, const_cast<unsigned char*>(gl->pixels.data()), true);
    dc.DrawBitmap(wxBitmap(picture.Scale(inner.width, inner.height, wxIMAGE_QUALITY_HIGH)), inner.x, inner.y);
    return;
  }
  // Clamps a 0..1 colour channel to a byte, truncating: 0.5 gives 127, 1.2 gives 255, -0.1 gives
  // 0.
  auto byte = [](float v) { return static_cast<unsigned char>(v <= 0 ? 0 : v >= 1 ? 255 : static_cast<int>(v * 255)); };
  const float* c = material_->baseColor;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxColour(byte(c[0]), byte(c[1]), byte(c[2]))));
  dc.DrawRectangle(inner);
}

// --- The panel.

CMaterialListDialog::CMaterialListDialog(wxWindow* parent, Links links) : links_(std::move(links)) {
  LoadDialogLayout(*this, parent, "CMaterialListDialog");
  list_ = XRCCTRL(*this, "1086", wxListBox);
  clear_ = XRCCTRL(*this, "1089", wxButton);
  size_ = XRCCTRL(*this, "1056", wxStaticText);
  auto* set = XRCCTRL(*this, "1088", wxButton);
  wxCHECK_RET(list_ && clear_ && size_ && set, "the texture panel's layout is incomplete");
  thumbnail_ = new CTextureImgButton(this, FromDIP(wxSize(100, 100)), "1100");
  // Puts the thumbnail in the layout's placeholder; when that fails it is dropped, and every later
  // use checks for null.
  if (!wxXmlResource::Get()->AttachUnknownControl("1100", thumbnail_, this)) {
    thumbnail_->Destroy();
    thumbnail_ = nullptr;
  }
  list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelectionChange(); });
  // Double clicks do nothing.
  list_->Bind(wxEVT_LISTBOX_DCLICK, [](wxCommandEvent&) {});
  set->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSetTexture(); });
  clear_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearTexture(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, wxID_OK);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
  Fit();
  RefreshList();
}

void CMaterialListDialog::RefreshList() {
  if (!list_) return;
  list_->Clear();
  if (thumbnail_) thumbnail_->ClearMaterial();
  // Each row keeps its material pointer as client data, which Selected reads back; the clear
  // button and size label reset until a row is chosen.
  for (const auto& item : MaterialListItems(g_pmdoc)) list_->Append(wxString(item.text), static_cast<void*>(item.data));
  clear_->Enable(false);
  size_->SetLabel(wxString());
}

PMmaterial* CMaterialListDialog::Selected() const {
  const int i = list_ ? list_->GetSelection() : wxNOT_FOUND;
  return i == wxNOT_FOUND ? nullptr : static_cast<PMmaterial*>(list_->GetClientData(static_cast<unsigned>(i)));
}

void CMaterialListDialog::SelectFirst() {
  if (!list_ || list_->GetCount() == 0) return;
  list_->SetSelection(0);
  OnSelectionChange();
}

void CMaterialListDialog::OnSelectionChange() {
  PMmaterial* m = Selected();
  // Without a selection or a model, the buttons, labels and outline are left as they were.
  if (!m || !g_pmdoc || !g_pmdoc->model) return;
  if (m->HasSourceImage()) {
    clear_->Enable(true);
    size_->SetLabel(
        wxString::Format(wxString(LoadResString(IDS_IMAGE_SIZE)), m->sourceImage->width, m->sourceImage->height));
  } else {
    clear_->Enable(false);
    size_->SetLabel(wxString(LoadResString(IDS_NO_IMAGE)));
  }
  if (thumbnail_) thumbnail_->SetMaterial(m);
  // The views outline this material until another is chosen or the panel closes.
  g_pmdoc->model->highlightedMaterial = m;
  if (links_.updateAllViews) links_.updateAllViews(0);
}

void CMaterialListDialog::OnSetTexture() {
  PMmaterial* m = Selected();
  if (!m) return;
  FileChooserRequest request;
  request.title = kChooseImageTitle;
  request.filter = LoadResString(IDS_IMAGE_FILTER);
  std::error_code ec;
  // The last folder is offered only while it still exists; the error_code form keeps a vanished or
  // unreadable folder from throwing.
  if (!sLastTextureOpenedDir.empty() && std::filesystem::is_directory(WideToUtf8(sLastTextureOpenedDir), ec))
    request.initialFolder = sLastTextureOpenedDir;
  const std::wstring path = Ui().ChooseFile(request);
  if (path.empty()) return;
  // Remembered even when the file is then refused as no image.
  sLastTextureOpenedDir = CMyFilePath::GetFolder(path);
  // The file is read aside first: one that is no picture (or a picture of no pixels) must not
  // cost the material the texture it has.
  PMmaterial loaded;
  loaded.LoadTextureFile(path);
  const RGBImage* image = loaded.sourceImage;
  if (!image || image->width <= 0 || image->height <= 0 || !image->IsConsistent()) {
    ShowMessage(kNotAnImage + path, MB_OK | MB_ICONWARNING);
    return;
  }
  // The material takes the image read aside; `loaded` no longer refers to it.
  m->SetImage(loaded.sourceImage);
  loaded.sourceImage = nullptr;
  m->texturePath = loaded.texturePath;
  if (thumbnail_) thumbnail_->SetMaterial(m);
  clear_->Enable(true);
  if (links_.rebuildTextures) links_.rebuildTextures();
  if (links_.setModified) links_.setModified();
  // Rewrites the size label from the new image and redraws the views.
  OnSelectionChange();
}

void CMaterialListDialog::OnClearTexture() {
  PMmaterial* m = Selected();
  if (!m) return;
  m->ClearImage();
  if (thumbnail_) thumbnail_->SetMaterial(m);
  clear_->Enable(false);
  if (links_.rebuildTextures) links_.rebuildTextures();
  if (links_.setModified) links_.setModified();
  OnSelectionChange();
}

void CMaterialListDialog::OnClose() {
  // The outline goes with the panel; the panel is hidden, not destroyed, so it can be shown again.
  if (g_pmdoc && g_pmdoc->model) g_pmdoc->model->highlightedMaterial = nullptr;
  if (links_.updateAllViews) links_.updateAllViews(0);
  Hide();
}

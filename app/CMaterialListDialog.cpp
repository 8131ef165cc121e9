#include "app/CMaterialListDialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <filesystem>

#include "app/ListLogic.h"
#include "core/CMyFilePath.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/material/RGBImage.h"
#include "core/mesh/PMmodel.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"

CMaterialListDialog::CMaterialListDialog(wxWindow* parent, Links links)
    : wxDialog(parent, wxID_ANY, wxString(L"テクスチャの設定"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX),
      links_(std::move(links)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(240, 200), 0, nullptr, wxLB_SINGLE);
  top->Add(list_, 1, wxEXPAND | wxALL, 4);
  size_ = new wxStaticText(this, wxID_ANY, wxString());
  top->Add(size_, 0, wxALL, 4);
  top->Add(new wxStaticText(this, wxID_ANY, wxString(L"設定に対応する面の周囲が黄または白で表示されます\n"
                                                      L"黄： テクスチャの設定ができます\n"
                                                      L"白： UV座標がないためテクスチャの設定はできません")),
           0, wxALL, 4);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* set = new wxButton(this, wxID_ANY, wxString(L"テクスチャ画像の指定..."));
  clear_ = new wxButton(this, wxID_ANY, wxString(L"テクスチャの解除"));
  auto* close = new wxButton(this, wxID_OK, wxString(L"閉じる"));
  row->Add(set, 0, wxALL, 4);
  row->Add(clear_, 0, wxALL, 4);
  row->AddStretchSpacer();
  row->Add(close, 0, wxALL, 4);
  top->Add(row, 0, wxEXPAND);
  SetSizerAndFit(top);
  list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelectionChange(); });
  set->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSetTexture(); });
  clear_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearTexture(); });
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
  RefreshList();
}

void CMaterialListDialog::RefreshList() {
  list_->Clear();
  for (const auto& item : MaterialListItems(g_pmdoc)) list_->Append(wxString(item.text), static_cast<void*>(item.data));
  clear_->Enable(false);
  size_->SetLabel(wxString());
}

PMmaterial* CMaterialListDialog::Selected() const {
  const int i = list_->GetSelection();
  return i == wxNOT_FOUND ? nullptr : static_cast<PMmaterial*>(list_->GetClientData(static_cast<unsigned>(i)));
}

void CMaterialListDialog::SelectFirst() {
  if (list_->GetCount() == 0) return;
  list_->SetSelection(0);
  OnSelectionChange();
}

void CMaterialListDialog::OnSelectionChange() {
  PMmaterial* m = Selected();
  if (!m || !g_pmdoc || !g_pmdoc->model) return;
  if (m->HasSourceImage()) {
    clear_->Enable(true);
    size_->SetLabel(wxString::Format(wxString(LoadResString(341)), m->sourceImage->width, m->sourceImage->height));
  } else {
    clear_->Enable(false);
    size_->SetLabel(wxString(LoadResString(342)));
  }
  g_pmdoc->model->highlightedMaterial = m;
  if (links_.updateAllViews) links_.updateAllViews(0);
}

void CMaterialListDialog::OnSetTexture() {
  PMmaterial* m = Selected();
  if (!m) return;
  FileChooserRequest request;
  request.filter = LoadResString(114);
  std::error_code ec;
  if (!sLastTextureOpenedDir.empty() && std::filesystem::is_directory(WideToUtf8(sLastTextureOpenedDir), ec))
    request.initialFolder = sLastTextureOpenedDir;
  const std::wstring path = Ui().ChooseFile(request);
  if (path.empty()) return;
  m->LoadTextureFile(path);
  if (links_.rebuildTextures) links_.rebuildTextures();
  if (links_.setModified) links_.setModified();
  sLastTextureOpenedDir = CMyFilePath::GetFolder(path);
  OnSelectionChange();
}

void CMaterialListDialog::OnClearTexture() {
  PMmaterial* m = Selected();
  if (!m) return;
  m->ClearImage();
  if (links_.rebuildTextures) links_.rebuildTextures();
  if (links_.setModified) links_.setModified();
  OnSelectionChange();
}

void CMaterialListDialog::OnClose() {
  if (g_pmdoc && g_pmdoc->model) g_pmdoc->model->highlightedMaterial = nullptr;
  if (links_.updateAllViews) links_.updateAllViews(0);
  Hide();
}

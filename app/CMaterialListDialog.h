#pragma once
// The texture settings panel (res/CMaterialListDialog.xrc): the model's materials (unnamed ones
// numbered), the selected one outlined in the views and shown in the thumbnail, and buttons to
// choose or clear its texture image.

#include <wx/dialog.h>

#include <functional>

#include "app/OwnerDrawnButtons.h"

class wxListBox;
class wxButton;
class wxStaticText;
class PMmaterial;

// The thumbnail 1100: inside its face less 2 pixels on each side, the material's texture
// stretched to fit, or its base colour when it has no image; an empty button face without a
// material. It takes no clicks.
class CTextureImgButton : public OwnerDrawnButton {
 public:
  CTextureImgButton(wxWindow* parent, const wxSize& size, const wxString& name);
  // Shows `material` (repainted, not erased first); ClearMaterial shows none.
  void SetMaterial(PMmaterial* material);
  void ClearMaterial();
  PMmaterial* material() const { return material_; }

 protected:
  void DrawItem(wxDC& dc, const wxRect& rect) override;

 private:
  PMmaterial* material_ = nullptr;
};

class CMaterialListDialog : public wxDialog {
 public:
  struct Links {
    std::function<void(int hint)> updateAllViews;
    std::function<void()> rebuildTextures;  // the 3D view remakes its textures
    std::function<void()> setModified;
  };
  CMaterialListDialog(wxWindow* parent, Links links);
  void RefreshList();
  // Selects the first material (when there is one) and outlines it.
  void SelectFirst();
  // The texture button (1088): asks for an image file and makes it the selected material's
  // texture. A file that is no readable image is refused with a message; the material keeps
  // the texture it had.
  void OnSetTexture();

 private:
  PMmaterial* Selected() const;
  void OnSelectionChange();
  void OnClearTexture();
  void OnClose();
  wxListBox* list_ = nullptr;
  wxButton* clear_ = nullptr;
  wxStaticText* size_ = nullptr;
  CTextureImgButton* thumbnail_ = nullptr;
  Links links_;
};

#pragma once
// The texture settings panel: the model's materials (unnamed ones numbered), the selected one
// outlined in the views, its image size, and buttons to choose or clear its texture image.

#include <wx/dialog.h>

#include <functional>

class wxListBox;
class wxButton;
class wxStaticText;
class PMmaterial;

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

 private:
  PMmaterial* Selected() const;
  void OnSelectionChange();
  void OnSetTexture();
  void OnClearTexture();
  void OnClose();
  wxListBox* list_ = nullptr;
  wxButton* clear_ = nullptr;
  wxStaticText* size_ = nullptr;
  Links links_;
};

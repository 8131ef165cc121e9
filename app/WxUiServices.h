#pragma once
// The user-interface services of the libraries below the views, shown with wx windows.

#include <memory>
#include <string>
#include <vector>

#include "platform/UiServices.h"

class WxUiServices final : public UiServices {
 public:
  int MessageBox(const std::wstring& text, unsigned type) override;
  int MessageBoxWithCheckBox(const std::wstring& text, bool okCancel, bool& checked) override;
  std::unique_ptr<IProgressWindow> CreateProgress(const std::wstring& title, bool cancelDisabled) override;
  std::wstring ChooseFile(const FileChooserRequest& request) override;
  int ChooseOption(unsigned dialogId, const std::wstring& caption, const std::vector<std::wstring>& options,
                   int initial) override;
  void Refresh(UiRefresh what) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  // The splash goes once its time is up, and the windows' paints, sizes and moves run.
  void PaintPending() override;

 private:
  void ShowDeferred();
  std::vector<std::wstring> deferred_;  // OK-only messages raised while a view was being sized
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "Name (*.x)|*.x||" (the empty pair ends the list) as a wx wildcard "Name (*.x)|*.x".
std::wstring WxWildcardFromFilter(const std::wstring& filter);

class wxWindow;
// The window a message, a file chooser or a progress window opened now belongs to, and is
// centred on: the innermost modal dialog being shown (a message raised by a dialog's OK stands
// over that dialog), else the main window.
wxWindow* DialogParent();

// The file a save dialog's answer `typed` comes to: completed with the extension of the chosen
// type `filterIndex` when the request asks for it, and, when a file of that name is there and
// the request asks before replacing, only once the user agreed (a question over `parent` with
// the program's title); empty when the user would not replace it, and empty after saying so when
// the name is longer than the system can hold.
std::wstring AcceptSavePath(wxWindow* parent, const FileChooserRequest& request, const std::wstring& typed,
                            int filterIndex);

#pragma once
// The document's shell in the running program: the main frame's caption and status bar, the
// application's recent files, the information dialogs and the start of another program.

#include "app/DocumentShell.h"

class CModelviewerApp;

class WxDocumentShell : public DocumentShell {
 public:
  explicit WxDocumentShell(CModelviewerApp& app) : app_(app) {}

  void SetTitle(const std::wstring& title) override;
  void AddToRecentFileList(const std::wstring& path) override;
  void StopAnimation() override;
  void RefreshStatusBar() override;
  void PaintViews(const std::function<void()>& beforeEach) override;
  void StartReloadTimer() override;
  void ResetTools() override;
  void ShowWorkInfo(const std::wstring& author, const std::wstring& comment) override;
  bool RunSizeSetDialog(SizeSetModel& model) override;
  bool StartProgram(const std::wstring& program, const std::wstring& document) override;

 private:
  CModelviewerApp& app_;
};

#pragma once
// The popup of a long operation: a text line, a bar and a Cancel button. The caller makes it
// modal over the main window, pushes positions and texts, pumps events through it and polls its
// cancelled state. Pumping lets the windows repaint; the main window, disabled meanwhile, takes
// no input and runs no command, and the main frame refuses to close while one is modal. The
// window's place on the screen is kept in the profile section "Settings" as "X" and "Y".

#include <wx/frame.h>

#include <memory>
#include <string>

#include "platform/UiServices.h"

class wxButton;
class wxGauge;
class wxStaticText;
class wxWindowDisabler;

// The percent shown in the caption: pos x 100 / (upper - lower) when upper > lower, at most 100,
// else 0 (the lower bound is not subtracted from pos).
int ProgressPercent(int pos, int lower, int upper);
// The caption with its percent: "%s [%d%%]".
std::wstring ProgressCaption(const std::wstring& title, int percent);

class CProgressWnd final : public IProgressWindow {
 public:
  // Defaults only; BeginModal creates the window.
  CProgressWnd();
  // Creates the window at once (a null parent means the application's main window).
  CProgressWnd(wxWindow* parent, const std::wstring& title, bool smooth, bool cancelDisabled);
  ~CProgressWnd() override;
  CProgressWnd(const CProgressWnd&) = delete;
  CProgressWnd& operator=(const CProgressWnd&) = delete;

  bool BeginModal(const std::wstring& title, bool smooth) override;
  void SetRange(int lower, int upper, int step) override;
  int SetStep(int step);
  int SetPos(int pos) override;
  int StepIt() override;
  int OffsetPos(int delta);
  void SetText(const std::wstring& text) override;
  void Clear() override;
  void Show() override;
  void Hide() override;
  void PumpMessages(bool cancelOnEsc) override;
  bool IsCancelled() const override { return cancelled_; }
  void DisableCancel() override;
  void Cancel();

  wxWindow* window() const { return window_; }
  std::wstring caption() const;

  // How many progress windows are modal now.
  static int ModalCount();

 private:
  bool CreateProgressWindow(wxWindow* parent, const std::wstring& title, bool smooth);
  void LayoutWindow();
  void RestorePosition();
  void SavePosition();
  void DestroyWindow();

  bool cancelDisabled_ = false;
  bool cancelled_ = false;
  bool modal_ = false;
  bool savePosition_ = true;
  bool escArmed_ = false;
  int pos_ = 0, percent_ = 0, step_ = 1, upper_ = 100, lower_ = 0;
  int lines_ = 1;
  std::wstring title_ = L"Progress";
  std::wstring cancelText_;
  wxFrame* window_ = nullptr;
  wxStaticText* text_ = nullptr;
  wxGauge* bar_ = nullptr;
  wxButton* cancel_ = nullptr;
  wxWindow* disabledMain_ = nullptr;
  // Every other top-level window (the modeless lists too) takes no input while modal.
  std::unique_ptr<wxWindowDisabler> disabler_;
  std::shared_ptr<CProgressWnd*> self_ = std::make_shared<CProgressWnd*>(this);
};

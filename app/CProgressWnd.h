#pragma once
// The popup of a long operation: a text line, a bar and a Cancel button. The caller makes it
// modal over the main window, pushes positions and texts, pumps events through it and polls its
// cancelled state. Pumping lets the windows repaint; the main window, disabled meanwhile, takes
// no input and runs no command, and the main frame refuses to close while one is modal. The
// window's place on the screen is kept in the profile section "Settings" as "X" and "Y": a place
// that lies over the window the progress belongs to (its owner) as that window stands now is
// used again; otherwise the progress opens in the middle of its owner and stays there while the
// owner is moved or sized (a main window that the window manager places after the work began).
// The caption shows the percent from the start.

#include <wx/frame.h>
#include <wx/weakref.h>

#include <memory>
#include <string>

#include "platform/UiServices.h"

class wxButton;
class wxMoveEvent;
class wxSizeEvent;
class wxGauge;
class wxStaticText;
class wxWindowDisabler;

// Runs the toolkit's pending events of `categories` (wxEVT_CATEGORY_... bits) now, with an event
// loop of its own before the main loop runs (a document opened at start-up).
void YieldToolkitEvents(long categories);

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
  // The top-level window the progress belongs to: its parent's, else the main window.
  wxWindow* Owner() const;
  // Puts the window in the middle of its owner as the owner stands now, inside the work area.
  void PlaceOverOwner();
  // Once shown, the window is given a moment to be put on the screen and painted, its Cancel
  // button with it, before the work goes on without looking at events.
  void WaitUntilPainted();
  void OnOwnerMoved(wxMoveEvent& event);
  void OnOwnerSized(wxSizeEvent& event);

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
  wxWeakRef<wxWindow> followed_;  // the owner whose moves the window follows
  bool followsOwner_ = false;     // placed in the middle of its owner, not at a kept place
  bool painted_ = false;          // the window has been painted since it was shown
  // Every other top-level window (the modeless lists too) takes no input while modal.
  std::unique_ptr<wxWindowDisabler> disabler_;
  std::shared_ptr<CProgressWnd*> self_ = std::make_shared<CProgressWnd*>(this);
};

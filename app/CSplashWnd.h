#pragma once
// The splash picture in a borderless window centred over the main frame while the program
// starts; it goes after 750 ms or at the first key press or mouse click, which it swallows.

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

class wxEvent;

class CSplashWnd : public wxFrame {
 public:
  static void EnableSplash(bool enable);
  static void ShowSplash(wxWindow* parent);
  // True (event consumed) when a splash is up and the event is a key press or a button press.
  static bool FilterInputMessage(const wxEvent& event);
  static void HideSplash();
  static CSplashWnd* Current();
  // The one-shot timer that takes the splash away; tests drive it rather than wait for it.
  wxTimer& timer() { return timer_; }

 private:
  CSplashWnd(wxWindow* parent, const wxBitmap& bitmap);
  ~CSplashWnd() override;
  void OnTimer(wxTimerEvent&);

  wxBitmap bitmap_;
  wxTimer timer_;
};

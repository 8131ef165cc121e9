#pragma once
// The splash picture in a borderless window centred over the main frame while the program
// starts. The frame makes it as it is created and shows it once the window manager has placed
// the frame, over the frame where it then stands; it goes 750 ms after it was shown, or at the
// first key press or mouse click, which it swallows. Work of the start-up that keeps the event
// loop from its timer beyond that time hides it when it next lets the windows paint, so it never
// stays behind the time it was shown for.

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/longlong.h>
#include <wx/timer.h>

class wxEvent;

class CSplashWnd : public wxFrame {
 public:
  static void EnableSplash(bool enable);
  // Makes the splash over `parent`, shown once the parent has been placed (ShowOverParent); with
  // no parent it is shown at once, in the middle of the screen.
  static void ShowSplash(wxWindow* parent);
  // The parent stands where it belongs: the splash made over it is shown in its middle, and its
  // time begins.
  static void ShowOverParent();
  // True (event consumed) when a splash is up and the event is a key press or a button press.
  static bool FilterInputMessage(const wxEvent& event);
  static void HideSplash();
  // Hides the splash once its time is up: the timer that does it runs only with the event loop,
  // and work at start-up may hold the loop beyond that time.
  static void HideSplashIfDue();
  static CSplashWnd* Current();
  // The one-shot timer that takes the splash away (running once it is shown); tests drive it
  // rather than wait for it.
  wxTimer& timer() { return timer_; }

 private:
  CSplashWnd(wxWindow* parent, const wxBitmap& bitmap);
  ~CSplashWnd() override;
  void Present();
  void OnTimer(wxTimerEvent&);

  wxBitmap bitmap_;
  wxTimer timer_;
  bool presented_ = false;
  wxLongLong due_;  // when its time is up, in milliseconds of the toolkit's clock
};

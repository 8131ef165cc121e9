#include "app/CSplashWnd.h"

#include <wx/app.h>
#include <wx/statbmp.h>
#include <wx/time.h>

#include "app/ResourceImages.h"

namespace {
bool g_splashEnabled = true;
CSplashWnd* g_splash = nullptr;
constexpr int kSplashTimer = 1;
constexpr int kSplashMs = 750;
}  // namespace

void CSplashWnd::EnableSplash(bool enable) { g_splashEnabled = enable; }

CSplashWnd* CSplashWnd::Current() { return g_splash; }

CSplashWnd::CSplashWnd(wxWindow* parent, const wxBitmap& bitmap)
    // Borderless, but sized as a window with a resize border is: the toolkit makes a window
    // that may not be resized as small as what it holds asks, and a picture asks for nothing,
    // so such a splash reached the screen one pixel small whenever the window manager had
    // placed another window before it.
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, bitmap.GetSize(),
              wxBORDER_NONE | wxRESIZE_BORDER | wxFRAME_NO_TASKBAR | (parent ? wxFRAME_FLOAT_ON_PARENT : wxSTAY_ON_TOP)),
      bitmap_(bitmap),
      timer_(this, kSplashTimer) {
  g_splash = this;
  // The picture as the window's one child gives the window its size on every system.
  new wxStaticBitmap(this, wxID_ANY, bitmap_, wxPoint(0, 0), bitmap.GetSize());
  SetClientSize(bitmap.GetSize());
  Bind(wxEVT_TIMER, &CSplashWnd::OnTimer, this);
  // Should the splash get the focus after all, its own key presses hide it too (later, not
  // from inside its own event).
  auto hideLater = [](wxKeyEvent&) {
    if (wxTheApp) wxTheApp->CallAfter([] { HideSplash(); });
  };
  Bind(wxEVT_KEY_DOWN, hideLater);
  Bind(wxEVT_CHAR_HOOK, hideLater);
}

CSplashWnd::~CSplashWnd() {
  if (g_splash == this) g_splash = nullptr;
}

void CSplashWnd::ShowSplash(wxWindow* parent) {
  if (!g_splashEnabled || g_splash) return;
  wxBitmap bitmap = SplashBitmap();
  if (!bitmap.IsOk()) return;
  auto* splash = new CSplashWnd(parent, bitmap);
  if (!parent) splash->Present();
}

void CSplashWnd::ShowOverParent() {
  if (g_splash && !g_splash->presented_) g_splash->Present();
}

void CSplashWnd::Present() {
  presented_ = true;
  if (GetParent())
    CentreOnParent();
  else
    CentreOnScreen();
  // Shown without taking the focus: key presses keep going to the main window, where the
  // application's filter hides the splash.
  ShowWithoutActivating();
  Update();
  timer_.Start(kSplashMs, wxTIMER_ONE_SHOT);
  due_ = wxGetLocalTimeMillis() + kSplashMs;
}

void CSplashWnd::OnTimer(wxTimerEvent&) { HideSplash(); }

void CSplashWnd::HideSplashIfDue() {
  if (g_splash && g_splash->presented_ && wxGetLocalTimeMillis() >= g_splash->due_) HideSplash();
}

void CSplashWnd::HideSplash() {
  if (!g_splash) return;
  CSplashWnd* splash = g_splash;
  g_splash = nullptr;
  splash->timer_.Stop();
  splash->Hide();
  splash->Destroy();
  if (wxTheApp && wxTheApp->GetTopWindow()) wxTheApp->GetTopWindow()->Update();
}

bool CSplashWnd::FilterInputMessage(const wxEvent& event) {
  if (!g_splash || !g_splash->presented_) return false;
  const wxEventType t = event.GetEventType();
  if (t == wxEVT_CHAR_HOOK || t == wxEVT_KEY_DOWN || t == wxEVT_LEFT_DOWN || t == wxEVT_RIGHT_DOWN ||
      t == wxEVT_MIDDLE_DOWN) {
    HideSplash();
    return true;
  }
  return false;
}

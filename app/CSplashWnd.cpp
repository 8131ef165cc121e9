#include "app/CSplashWnd.h"

#include <wx/app.h>
#include <wx/statbmp.h>

#include "app/ResourceImages.h"

namespace {
bool g_splashEnabled = true;
CSplashWnd* g_splash = nullptr;
constexpr int kSplashTimer = 1;
}  // namespace

void CSplashWnd::EnableSplash(bool enable) { g_splashEnabled = enable; }

CSplashWnd* CSplashWnd::Current() { return g_splash; }

CSplashWnd::CSplashWnd(wxWindow* parent, const wxBitmap& bitmap)
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, bitmap.GetSize(),
              wxBORDER_NONE | wxFRAME_NO_TASKBAR | (parent ? wxFRAME_FLOAT_ON_PARENT : wxSTAY_ON_TOP)),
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
  if (parent)
    CentreOnParent();
  else
    CentreOnScreen();
  timer_.Start(750, wxTIMER_ONE_SHOT);
}

CSplashWnd::~CSplashWnd() {
  if (g_splash == this) g_splash = nullptr;
}

void CSplashWnd::ShowSplash(wxWindow* parent) {
  if (!g_splashEnabled || g_splash) return;
  wxBitmap bitmap = SplashBitmap();
  if (!bitmap.IsOk()) return;
  auto* splash = new CSplashWnd(parent, bitmap);
  // Shown without taking the focus: key presses keep going to the main window, where the
  // application's filter hides the splash.
  splash->ShowWithoutActivating();
  // Some systems size an undecorated window only once it is shown.
  splash->SetClientSize(bitmap.GetSize());
  if (parent)
    splash->CentreOnParent();
  splash->Update();
}

void CSplashWnd::OnTimer(wxTimerEvent&) { HideSplash(); }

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
  if (!g_splash) return false;
  const wxEventType t = event.GetEventType();
  if (t == wxEVT_CHAR_HOOK || t == wxEVT_KEY_DOWN || t == wxEVT_LEFT_DOWN || t == wxEVT_RIGHT_DOWN ||
      t == wxEVT_MIDDLE_DOWN) {
    HideSplash();
    return true;
  }
  return false;
}

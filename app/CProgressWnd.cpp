#include "app/CProgressWnd.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/WindowStacking.h"
#include "platform/StringTable.h"

namespace {
int g_modalProgressWindows = 0;
// The interval of the windows' command-state updates before the first modal window suspended them.
long g_updateIntervalBefore = 0;
constexpr int kMargin = 15;
constexpr int kTextWidth = 280;
constexpr int kCancelId = 10, kTextId = 11, kBarId = 12;
// How long a window just shown is given to reach the screen before the work goes on.
constexpr int kPaintWaitMs = 500;
}  // namespace

int ProgressPercent(int pos, int lower, int upper) {
  if (upper <= lower) return 0;
  long long percent = static_cast<long long>(pos) * 100 / (static_cast<long long>(upper) - lower);
  return static_cast<int>(std::min<long long>(percent, 100));
}

std::wstring ProgressCaption(const std::wstring& title, int percent) {
  return title + L" [" + std::to_wstring(percent) + L"%]";
}

int CProgressWnd::ModalCount() { return g_modalProgressWindows; }

void YieldToolkitEvents(long categories) {
  if (!wxTheApp) return;
  std::unique_ptr<wxGUIEventLoop> own;
  std::unique_ptr<wxEventLoopActivator> active;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (!loop) {
    own = std::make_unique<wxGUIEventLoop>();
    active = std::make_unique<wxEventLoopActivator>(own.get());
    loop = own.get();
  }
  loop->YieldFor(categories);
}

CProgressWnd::CProgressWnd() : cancelText_(LoadResString(143)) {}

CProgressWnd::CProgressWnd(wxWindow* parent, const std::wstring& title, bool smooth, bool cancelDisabled)
    : CProgressWnd() {
  title_ = title;
  cancelDisabled_ = cancelDisabled;
  CreateProgressWindow(parent, title, smooth);
}

CProgressWnd::~CProgressWnd() {
  DestroyWindow();
  *self_ = nullptr;
}

bool CProgressWnd::CreateProgressWindow(wxWindow* parent, const std::wstring& title, bool smooth) {
  if (window_) return true;
  if (!parent) parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  title_ = title;
  window_ = new wxFrame(parent, wxID_ANY, wxString(ProgressCaption(title, 0)), wxPoint(0, 0), wxSize(390, 130),
                        wxCAPTION | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT);
  window_->SetCursor(wxCursor(wxCURSOR_ARROWWAIT));
  // The message font, given once to the window and its controls: every repaint of the window
  // otherwise asks the toolkit's theme for the defaults again, which costs the work a share of
  // its thread at every step shown.
  window_->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  window_->SetOwnForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
  auto* panel = new wxPanel(window_, wxID_ANY);
  panel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  text_ = new wxStaticText(panel, kTextId, wxString(), wxDefaultPosition, wxDefaultSize,
                           wxST_NO_AUTORESIZE | wxALIGN_LEFT | wxST_ELLIPSIZE_END);
  bar_ = new wxGauge(panel, kBarId, 100, wxDefaultPosition, wxDefaultSize,
                     wxGA_HORIZONTAL | (smooth ? wxGA_SMOOTH : 0));
  cancel_ = new wxButton(panel, kCancelId, wxString(cancelText_));
  panel->Bind(wxEVT_PAINT, [self = self_](wxPaintEvent& e) {
    e.Skip();
    if (*self) (*self)->painted_ = true;
  });
  if (cancelDisabled_) {
    cancel_->Hide();
    cancel_->Disable();
  }
  // The window may outlive this object by a few events (its deletion is deferred): the
  // handlers reach the object only while it exists.
  std::shared_ptr<CProgressWnd*> self = self_;
  cancel_->Bind(wxEVT_BUTTON, [self](wxCommandEvent&) {
    if (*self) (*self)->Cancel();
  });
  window_->Bind(wxEVT_CHAR_HOOK, [self](wxKeyEvent& e) {
    if (*self && e.GetKeyCode() == WXK_ESCAPE && (*self)->escArmed_)
      (*self)->Cancel();
    else
      e.Skip();
  });
  // A progress window goes away with its owner, never by the user closing it.
  wxFrame* frame = window_;
  window_->Bind(wxEVT_CLOSE_WINDOW, [frame](wxCloseEvent& e) {
    if (e.CanVeto())
      e.Veto();
    else
      frame->Destroy();
  });
  LayoutWindow();
  if (savePosition_)
    RestorePosition();
  else
    PlaceOverOwner();
  // The owner may still be placed or sized by the window manager (a main window just shown):
  // a progress in its middle goes with it.
  if (wxWindow* owner = Owner()) {
    followed_ = owner;
    owner->Bind(wxEVT_MOVE, &CProgressWnd::OnOwnerMoved, this);
    owner->Bind(wxEVT_SIZE, &CProgressWnd::OnOwnerSized, this);
  }
  Show();
  return true;
}

wxWindow* CProgressWnd::Owner() const {
  wxWindow* owner = window_ && window_->GetParent() ? wxGetTopLevelParent(window_->GetParent()) : nullptr;
  if (!owner && wxTheApp) owner = wxTheApp->GetTopWindow();
  return owner != window_ ? owner : nullptr;
}

void CProgressWnd::PlaceOverOwner() {
  if (!window_) return;
  wxWindow* owner = Owner();
  const int at = owner ? wxDisplay::GetFromWindow(owner) : wxNOT_FOUND;
  const wxRect area = wxDisplay(static_cast<unsigned>(at == wxNOT_FOUND ? 0 : at)).GetClientArea();
  const wxRect over = owner && owner->IsShown() ? owner->GetScreenRect() : area;
  window_->Move(CentredOver(over, window_->GetSize(), area).GetPosition());
  followsOwner_ = true;
}

void CProgressWnd::OnOwnerMoved(wxMoveEvent& event) {
  event.Skip();
  if (followsOwner_) PlaceOverOwner();
}

void CProgressWnd::OnOwnerSized(wxSizeEvent& event) {
  event.Skip();
  if (followsOwner_) PlaceOverOwner();
}

void CProgressWnd::LayoutWindow() {
  if (!window_) return;
  wxString probe = wxS("M");
  for (int i = 1; i < lines_; ++i) probe += wxS("\nM");
  wxSize textSize = text_->GetTextExtent(probe);
  int lineHeight = text_->GetCharHeight();
  int textHeight = std::max(textSize.y, lineHeight * lines_);
  const int edgeW = wxSystemSettings::GetMetric(wxSYS_EDGE_X) > 0 ? wxSystemSettings::GetMetric(wxSYS_EDGE_X) : 2;
  const int edgeH = wxSystemSettings::GetMetric(wxSYS_EDGE_Y) > 0 ? wxSystemSettings::GetMetric(wxSYS_EDGE_Y) : 2;
  wxSize label = cancel_->GetTextExtent(wxString(cancelText_) + wxS("  "));
  int buttonW = cancelDisabled_ ? 0 : std::max(label.x + 4 * edgeW, cancel_->GetBestSize().x);
  int buttonH = std::max(label.y + 3 * edgeH, cancel_->GetBestSize().y);
  wxRect textRect(kMargin, kMargin, kTextWidth, textHeight);
  wxRect buttonRect(textRect.GetRight() + 1 - buttonW, textRect.GetBottom() + 1 + kMargin, buttonW, buttonH);
  int barRight = cancelDisabled_ ? textRect.GetRight() + 1 : buttonRect.x - kMargin;
  wxRect barRect(kMargin, buttonRect.y + edgeH, std::max(1, barRight - kMargin), std::max(1, buttonH - 2 * edgeH));
  window_->SetClientSize(kTextWidth + 2 * kMargin, textHeight + buttonH + 3 * kMargin);
  text_->SetSize(textRect);
  cancel_->SetSize(buttonRect);
  bar_->SetSize(barRect);
}

void CProgressWnd::RestorePosition() {
  long x = -1, y = -1;
  if (wxConfigBase* config = wxConfigBase::Get(false)) {
    config->Read(wxS("/Settings/X"), &x, -1);
    config->Read(wxS("/Settings/Y"), &y, -1);
  }
  const wxRect screen = wxDisplay(window_).GetGeometry();
  const bool onScreen = x >= 0 && x < screen.GetWidth() && y >= 0 && y < screen.GetHeight();
  // A place the user dragged a progress to is kept while it stands over the owner as the owner
  // is now; one the owner has left (moved, or placed by the window manager since) is not.
  wxWindow* owner = Owner();
  const wxRect kept(wxPoint(static_cast<int>(onScreen ? x : 0), static_cast<int>(onScreen ? y : 0)), window_->GetSize());
  if (onScreen && owner && owner->IsShown() && owner->GetScreenRect().Contains(kept)) {
    window_->Move(kept.GetPosition());
    followsOwner_ = false;
  } else {
    PlaceOverOwner();
  }
}

void CProgressWnd::SavePosition() {
  if (!window_) return;
  if (wxConfigBase* config = wxConfigBase::Get(false)) {
    wxPoint p = window_->GetPosition();
    config->Write(wxS("/Settings/X"), static_cast<long>(p.x));
    config->Write(wxS("/Settings/Y"), static_cast<long>(p.y));
  }
}

void CProgressWnd::DestroyWindow() {
  if (wxWindow* owner = followed_.get()) {
    owner->Unbind(wxEVT_MOVE, &CProgressWnd::OnOwnerMoved, this);
    owner->Unbind(wxEVT_SIZE, &CProgressWnd::OnOwnerSized, this);
  }
  followed_ = nullptr;
  if (savePosition_) SavePosition();
  if (modal_) {
    modal_ = false;
    disabler_.reset();
    if (disabledMain_) disabledMain_->Enable(true);
    if (--g_modalProgressWindows == 0) {
      wxUpdateUIEvent::SetUpdateInterval(g_updateIntervalBefore);
      // The commands show what they may do again at once, not at the next idle time.
      if (wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr) main->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    }
    disabledMain_ = nullptr;
  }
  if (window_) {
    window_->Hide();
    window_->Destroy();
    window_ = nullptr;
    text_ = nullptr;
    bar_ = nullptr;
    cancel_ = nullptr;
  }
}

bool CProgressWnd::BeginModal(const std::wstring& title, bool smooth) {
  if (!window_ && !CreateProgressWindow(nullptr, title, smooth)) return false;
  if (!modal_) {
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (main && main != window_ && main->IsEnabled()) {
      main->Enable(false);
      disabledMain_ = main;
    }
    disabler_ = std::make_unique<wxWindowDisabler>(window_);
    window_->Enable(true);
    modal_ = true;
    // Every pump would otherwise ask every command of the disabled windows whether it may run,
    // which costs the work a share of its thread; the windows take no command meanwhile anyway.
    if (g_modalProgressWindows++ == 0) {
      g_updateIntervalBefore = wxUpdateUIEvent::GetUpdateInterval();
      wxUpdateUIEvent::SetUpdateInterval(-1);
    }
  }
  return true;
}

void CProgressWnd::SetRange(int lower, int upper, int step) {
  if (!window_) return;
  lower_ = lower;
  upper_ = upper;
  step_ = step;
  bar_->SetRange(std::max(1, upper - lower));
}

int CProgressWnd::SetStep(int step) {
  int old = step_;
  step_ = step;
  return old;
}

int CProgressWnd::SetPos(int pos) {
  if (!window_) return pos_;
  Show();
  int old = pos_;
  pos_ = pos;
  int percent = ProgressPercent(pos, lower_, upper_);
  if (percent != percent_) {
    percent_ = percent;
    window_->SetTitle(wxString(ProgressCaption(title_, percent)));
  }
  int range = bar_->GetRange();
  bar_->SetValue(std::clamp(pos - lower_, 0, range));
  return old;
}

int CProgressWnd::StepIt() { return window_ ? SetPos(pos_ + step_) : pos_; }

int CProgressWnd::OffsetPos(int delta) { return window_ ? SetPos(pos_ + delta) : pos_; }

void CProgressWnd::SetText(const std::wstring& text) {
  if (!window_) return;
  // The line holds what a 512-unit buffer held: longer texts are cut.
  // Shown with the next pump, which the work makes every few hundredths of a second: a repaint
  // at every text would cost the work more than the user sees.
  text_->SetLabel(wxString(text.substr(0, 511)));
}

void CProgressWnd::Clear() {
  if (!window_) return;
  text_->SetLabel(wxString());
  pos_ = 0;
  bar_->SetValue(0);
  cancelled_ = false;
  window_->Refresh();
  window_->Update();
}

void CProgressWnd::Show() {
  if (window_ && !window_->IsShown()) {
    painted_ = false;
    window_->ShowWithoutActivating();
    window_->Refresh();
    window_->Update();
    WaitUntilPainted();
  }
}

void CProgressWnd::WaitUntilPainted() {
  // The window manager maps the window a moment after it is shown; the work that follows may
  // look at no event for a second or more, and the window would stand black until then. Only
  // paints and the window system's own events run meanwhile, no input.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPaintWaitMs);
  while (window_ && !painted_ && std::chrono::steady_clock::now() < end) {
    YieldToolkitEvents(wxEVT_CATEGORY_UI);
    if (!painted_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void CProgressWnd::Hide() {
  if (window_ && window_->IsShown()) window_->Hide();
}

void CProgressWnd::DisableCancel() {
  cancelDisabled_ = true;
  if (cancel_) cancel_->Disable();
}

void CProgressWnd::Cancel() {
  if (cancelDisabled_) return;
  cancelled_ = true;
  Hide();
}

void CProgressWnd::PumpMessages(bool cancelOnEsc) {
  if (!window_) return;
  if (modal_ && wxWindow::FindFocus() != window_ && window_->IsShown()) window_->SetFocus();
  escArmed_ = cancelOnEsc;
  // Paints of every window and the input of this one; the disabled main window takes none.
  YieldToolkitEvents(wxEVT_CATEGORY_ALL);
  escArmed_ = false;
}

std::wstring CProgressWnd::caption() const {
  return window_ ? window_->GetTitle().ToStdWstring() : std::wstring();
}

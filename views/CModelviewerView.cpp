/*
 * Connects the 3D model pane's window to ModelViewCore. The constructor gives the core a Host of
 * callbacks for repainting, announcing updates, making the GL context current, running the turn
 * timer, capturing the mouse and reading held keys. It then binds mouse, wheel, key and timer
 * events, whose handlers turn wx events into the core's ModelMouse, ModelKey and plain
 * coordinates. Document updates and projection changes also pass through here, and running out of
 * memory during an update is reported to the GL frame as a failed frame.
 */
#include "views/CModelviewerView.h"

#include <wx/window.h>

#include <new>

#include "platform/EglContext.h"
#include "views/UpdateHints.h"

namespace {
// Id shared by the turn timer and its wxEVT_TIMER binding; the two must match for ticks to reach
// OnTurnTimer.
constexpr int kTurnTimerId = 10;

// Copies the button and modifier state as it stands during the event, not which button caused it.
ModelMouse MouseOf(const wxMouseEvent& e) {
  ModelMouse m;
  m.left = e.LeftIsDown();
  m.middle = e.MiddleIsDown();
  m.right = e.RightIsDown();
  m.shift = e.ShiftDown();
  m.control = e.ControlDown();
  return m;
}

// Only the arrow keys and Escape reach the core by name; every other code becomes Other.
ModelKey KeyOf(int code) {
  switch (code) {
    case WXK_LEFT: return ModelKey::Left;
    case WXK_RIGHT: return ModelKey::Right;
    case WXK_UP: return ModelKey::Up;
    case WXK_DOWN: return ModelKey::Down;
    case WXK_ESCAPE: return ModelKey::Escape;
    default: return ModelKey::Other;
  }
}
}  // namespace

CModelviewerView::CModelviewerView(wxWindow* parent, GlViewFrame::ShareProvider share,
                                   std::function<void(EglContext*)> contextCreated)
    : GlViewWindow(parent, std::move(share), std::move(contextCreated)),
      input_(this),
      turnTimer_(this, kTurnTimerId) {
  ModelViewCore::Host host;
  host.invalidate = [this] { Refresh(false); };
  host.updateAllViews = [this](int hint) {
    if (updateAllViews_)
      updateAllViews_(hint);
    else
      OnUpdate(hint);
  };
  host.makeCurrent = [this] { return frame().MakeCurrent(); };
  host.releaseContext = [] { EglContext::ReleaseCurrent(); };
  host.startTurnTimer = [this](int ms) { turnTimer_.Start(ms); };
  host.stopTurnTimer = [this] { turnTimer_.Stop(); };
  host.captureMouse = [this] { input_.Capture(); };
  host.releaseMouse = [this] { input_.Release(); };
  host.isKeyHeld = [this](int code) { return input_.IsKeyHeld(code); };
  host.focusPatternView = [this] {
    if (patternView_) patternView_->SetFocus();
  };
  core_.SetHost(std::move(host));
  core_.ResetView();
  // The picture is kept while nothing it shows changed: a repaint for a hovered corner the
  // frame does not mark, or for a mouse move that left the camera where it was, draws nothing.
  frame().SetFrameKey([this] { return core_.FrameKey(); });
  input_.SetOnCaptureLost([this] { core_.OnCaptureLost(); });

  for (auto type : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN,
                    wxEVT_RIGHT_UP, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP})
    Bind(type, &CModelviewerView::OnMouseEvent, this);
  Bind(wxEVT_MOUSEWHEEL, &CModelviewerView::OnWheel, this);
  Bind(wxEVT_KEY_DOWN, &CModelviewerView::OnKey, this);
  Bind(wxEVT_KEY_UP, &CModelviewerView::OnKey, this);
  Bind(wxEVT_TIMER, &CModelviewerView::OnTurnTimer, this, kTurnTimerId);
}

// Stopped before the members go, so the timer posts no further tick to this view.
CModelviewerView::~CModelviewerView() { turnTimer_.Stop(); }

void CModelviewerView::OnUpdate(int hint) {
  // A new document may fit where the last frame did not.
  if (hint == kHintNewDocument) frame().Retry();
  try {
    core_.OnUpdate(hint);
  } catch (const std::bad_alloc&) {
    frame().Failed();
  }
}

void CModelviewerView::StartTurnAnimation(double targetX, double targetY) {
  core_.StartTurnAnimation(targetX, targetY);
}

void CModelviewerView::UpdateProjection() {
  // The frame's size is the last non-empty client size: a pane the splitter hides keeps it.
  core_.SetClientSize(frame().clientWidth(), frame().clientHeight());
  core_.UpdateProjection();
}

void CModelviewerView::OnMouseEvent(wxMouseEvent& e) {
  // Skipped so the event continues to other handlers and default processing.
  e.Skip();
  const ModelMouse m = MouseOf(e);
  const int x = e.GetX(), y = e.GetY();
  const wxEventType t = e.GetEventType();
  if (t == wxEVT_MOTION)
    core_.OnMouseMove(m, x, y);
  else if (t == wxEVT_LEFT_DOWN)
    core_.OnLButtonDown(m, x, y);
  else if (t == wxEVT_LEFT_UP)
    core_.OnLButtonUp(m, x, y);
  else if (t == wxEVT_LEFT_DCLICK)
    core_.OnLButtonDblClk(m, x, y);
  else if (t == wxEVT_RIGHT_DOWN)
    core_.OnRButtonDown(m, x, y);
  else if (t == wxEVT_RIGHT_UP)
    core_.OnRButtonUp(m, x, y);
  else if (t == wxEVT_MIDDLE_DOWN)
    core_.OnMButtonDown();
  else if (t == wxEVT_MIDDLE_UP)
    core_.OnMButtonUp();
}

void CModelviewerView::OnWheel(wxMouseEvent& e) {
  const wxPoint screen = ClientToScreen(e.GetPosition());
  const bool inView = GetScreenRect().Contains(screen);
  // The 2D pane counts only when the point lies outside this view.
  const bool inPattern = !inView && patternView_ && patternView_->GetScreenRect().Contains(screen);
  // Wheel deltas come in units of 120 per notch, as the camera counts them.
  const int delta = e.GetWheelDelta() > 0 ? e.GetWheelRotation() * 120 / e.GetWheelDelta() : e.GetWheelRotation();
  core_.OnMouseWheel(delta, inView, inPattern);
}

void CModelviewerView::OnKey(wxKeyEvent& e) {
  e.Skip();
  // Down and up both go through KeyOf, so the core sees matching codes for a held arrow.
  if (e.GetEventType() == wxEVT_KEY_DOWN)
    core_.OnKeyDown(KeyOf(e.GetKeyCode()));
  else
    core_.OnKeyUp(KeyOf(e.GetKeyCode()));
}

void CModelviewerView::OnTurnTimer(wxTimerEvent&) { core_.OnTurnTimer(); }

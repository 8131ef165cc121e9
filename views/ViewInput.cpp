/*
 * Tracks held letter keys in a 26-bit set and binds a window's key, focus, mouse-button and
 * capture-lost events. Capture calls are guarded by the window's own capture state. Every handler
 * except capture-lost calls Skip, so later handlers still receive the event.
 */
#include "views/ViewInput.h"

#include <wx/event.h>
#include <wx/window.h>

int HeldKeys::Index(int keyCode) {
  // Upper and lower case share one bit, so 'x' and 'X' both map to index 23; other codes give -1
  // and change nothing.
  if (keyCode >= 'A' && keyCode <= 'Z') return keyCode - 'A';
  if (keyCode >= 'a' && keyCode <= 'z') return keyCode - 'a';
  return -1;
}

void HeldKeys::KeyDown(int keyCode) {
  int i = Index(keyCode);
  if (i >= 0) held_.set(static_cast<size_t>(i));
}

void HeldKeys::KeyUp(int keyCode) {
  int i = Index(keyCode);
  if (i >= 0) held_.reset(static_cast<size_t>(i));
}

bool HeldKeys::IsHeld(int keyCode) const {
  int i = Index(keyCode);
  return i >= 0 && held_.test(static_cast<size_t>(i));
}

ViewInput::ViewInput(wxWindow* window) : window_(window) {
  window_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    keys_.KeyDown(e.GetKeyCode());
    e.Skip();
  });
  window_->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
    keys_.KeyUp(e.GetKeyCode());
    e.Skip();
  });
  window_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    // A key-up that happens while focus is elsewhere never arrives, so every held key is cleared
    // here.
    keys_.Reset();
    e.Skip();
  });
  auto focus = [this](wxMouseEvent& e) {
    // Focus is requested only when the window lacks it, and the press still goes on to the view.
    if (!window_->HasFocus()) window_->SetFocus();
    e.Skip();
  };
  window_->Bind(wxEVT_LEFT_DOWN, focus);
  window_->Bind(wxEVT_RIGHT_DOWN, focus);
  window_->Bind(wxEVT_MIDDLE_DOWN, focus);
  window_->Bind(wxEVT_LEFT_DCLICK, focus);
  // This handler does not Skip, and it does nothing when no callback has been set.
  window_->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
    // The capture is gone already; nothing to release. The view ends its drag.
    if (onCaptureLost_) onCaptureLost_();
  });
}

ViewInput::~ViewInput() {
  // Never leave the mouse captured by a window that is going away.
  if (window_->HasCapture()) window_->ReleaseMouse();
}

void ViewInput::Capture() {
  if (!window_->HasCapture()) window_->CaptureMouse();
}

void ViewInput::Release() {
  if (window_->HasCapture()) window_->ReleaseMouse();
}

bool ViewInput::HasCapture() const { return window_->HasCapture(); }

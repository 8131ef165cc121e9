#pragma once
// Mouse and keyboard plumbing shared by the 3D and 2D views.
//
// - Mouse capture: CaptureMouse only when this window does not hold the capture already, and
//   ReleaseMouse only when it does (wx asserts on unbalanced calls, and a second capture would
//   need a second release). A lost capture (another window or the toolkit took it) is noted so
//   that the view can drop a drag in progress.
// - Held letter keys ('X', 'Y' lock the rotation axis): tracked from key-down and key-up events
//   instead of polling the keyboard, and all forgotten when the view loses the focus (a key
//   released while another window had the focus never reaches us).
// - A mouse button pressed in the view gives it the keyboard focus, so the arrow keys and the
//   letter locks work after a click.
//
// HeldKeys is plain data and testable without a window; ViewInput wires it and the capture
// rules to a wxWindow. Every handler ViewInput binds lets the event go on (Skip), so the view's
// own handlers still run.

#include <bitset>
#include <functional>

class wxWindow;
class wxKeyEvent;

// The letter keys 'A'..'Z' currently held down.
class HeldKeys {
 public:
  // Key codes are wx key codes; letters arrive as their upper-case character. Others are ignored.
  void KeyDown(int keyCode);
  void KeyUp(int keyCode);
  bool IsHeld(int keyCode) const;
  // Forgets every key (focus lost).
  void Reset() { held_.reset(); }

 private:
  static int Index(int keyCode);
  std::bitset<26> held_;
};

class ViewInput {
 public:
  // Binds to the window's key, focus, button and capture-lost events. The window must outlive
  // nothing bound here: ViewInput is a member of the view and is destroyed with it.
  explicit ViewInput(wxWindow* window);
  ~ViewInput();
  ViewInput(const ViewInput&) = delete;
  ViewInput& operator=(const ViewInput&) = delete;

  // Takes the mouse capture unless this window holds it already.
  void Capture();
  // Releases the mouse capture only when this window holds it.
  void Release();
  bool HasCapture() const;

  // Runs when the capture is taken away (after the state is updated).
  void SetOnCaptureLost(std::function<void()> f) { onCaptureLost_ = std::move(f); }

  const HeldKeys& keys() const { return keys_; }
  bool IsKeyHeld(int keyCode) const { return keys_.IsHeld(keyCode); }

 private:
  wxWindow* window_;
  HeldKeys keys_;
  std::function<void()> onCaptureLost_;
};

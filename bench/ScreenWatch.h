#pragma once
// What the X server shows of a process's windows, watched from outside the program: a thread of
// its own with its own connection to the server looks every few milliseconds at the top-level
// windows of the process (the windows that carry its process id) and at screen pixels. So a
// benchmark times what the user sees (a window mapped, where it stood, how long it stayed black
// or kept another window's pixels) whatever the program's own event loop is doing meanwhile.
// Needs a display; with a window manager (openbox under Xvfb) the places are the manager's.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace screenwatch {

using Clock = std::chrono::steady_clock;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;  // screen pixels
  double CentreX() const { return x + width / 2.0; }
  double CentreY() const { return y + height / 2.0; }
};

// A top-level window of the process as the server showed it.
struct ShownWindow {
  unsigned long id = 0;
  std::string name;              // its title, UTF-8 (empty for none)
  Clock::time_point first, last; // first and last time it was seen viewable
  Rect place;                    // its client area when first seen viewable
  Rect lastPlace;                // and when last seen
  int smallestSide = 0;          // the smallest width or height seen while viewable
  // The longest time the window's sample pixels stayed black while it was viewable (a window
  // mapped before anything was drawn in it), and when its samples were first all drawn.
  double longestBlackMs = 0;
  Clock::time_point firstDrawn{};
};

class ScreenWatch {
 public:
  // Starts watching the windows of process `pid`. `samples` are points of a window's client
  // area, as fractions of its size, whose pixels tell whether it has been drawn (black: not).
  explicit ScreenWatch(pid_t pid, std::vector<std::pair<double, double>> samples = {{0.25, 0.85}, {0.75, 0.85}});
  ~ScreenWatch();
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  bool ok() const;

  // Every window seen viewable so far, in the order they were first seen.
  std::vector<ShownWindow> Windows() const;

  // From now on, the screen pixels at `points` (screen coordinates) are looked at: Changed()
  // gives the first time all of them differed from `rgb` (0xRRGGBB), or nothing yet.
  void WatchPixels(std::vector<std::pair<int, int>> points, std::uint32_t rgb);
  bool Changed(Clock::time_point& when) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace screenwatch

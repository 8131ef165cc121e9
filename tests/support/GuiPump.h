// Running the toolkit's events from a test that drives real windows.
#pragma once

#include <wx/app.h>

#include <chrono>
#include <thread>

namespace tvtest {

// How long a test waits for something that must happen (a print job's file, a window manager's
// answer): only a hang ends there, so a loaded or 2-core machine never fails a test by being slow.
inline constexpr int kHangGuardMs = 300000;

// Pumps until `done` holds, for at most `maxMs`; a slow machine gets the time it needs and a
// fast one does not wait for nothing.
template <class Pred>
bool PumpUntil(Pred done, int maxMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Runs pending events and idle handlers for `ms` milliseconds.
inline void Pump(int ms) {
  PumpUntil([] { return false; }, ms);
}

}  // namespace tvtest

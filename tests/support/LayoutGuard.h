#pragma once
// Saves the part layout settings for the lifetime of the guard and restores them afterwards;
// while it lives the unfolder looks at the progress window's events after every step (no
// waiting between looks), so a test's unfold does not depend on the clock.

#include <chrono>

#include "core/unfold/CUnfolder.h"
#include "core/unfold/PartLayout.h"

namespace tvtest {

class LayoutGuard {
 public:
  LayoutGuard() { CUnfolder::SetPumpInterval(std::chrono::milliseconds(0)); }
  ~LayoutGuard() {
    g_layoutFitToPage = fit_;
    g_layoutKeepInPages = keep_;
    g_layoutPartSpacingMM = spacing_;
    // The program's own interval.
    CUnfolder::SetPumpInterval(std::chrono::milliseconds(50));
  }
  LayoutGuard(const LayoutGuard&) = delete;
  LayoutGuard& operator=(const LayoutGuard&) = delete;

 private:
  bool fit_ = g_layoutFitToPage, keep_ = g_layoutKeepInPages;
  double spacing_ = g_layoutPartSpacingMM;
};

}  // namespace tvtest

#include "app/DisplayCommandsWx.h"

#include "app/CMainFrame.h"
#include "app/CModelviewerDoc.h"
#include "views/CTenkaizuView.h"

DisplayCommandHooks FrameDisplayHooks(CMainFrame& frame, CModelviewerDoc& doc, FrameWindowHooks windows) {
  DisplayCommandHooks h;
  h.updateAllViews = [&doc](int hint) { doc.UpdateAllViews(hint); };
  h.statusRefresh = [&frame] { frame.OnSetMessageString(AFX_IDS_IDLEMESSAGE); };
  h.layoutSplitter = [&frame](bool) { frame.ApplySplitterRatio(); };
  h.clearPatternSelection = [&frame] {
    if (CTenkaizuView* v = frame.patternView()) v->core().ClearSelectionState(true);
  };
  h.syncRenderPanel = std::move(windows.syncRenderPanel);
  h.showWindow = std::move(windows.showWindow);
  h.showAnimationPanel = std::move(windows.showAnimationPanel);
  h.hideAnimationPanel = std::move(windows.hideAnimationPanel);
  h.hideModelToolWindows = std::move(windows.hideModelToolWindows);
  return h;
}

#include "app/DisplayCommandsWx.h"

#include "app/CMainFrame.h"
#include "app/CModelviewerDoc.h"
#include "app/CUnfoldAnimationDialog.h"
#include "views/UpdateHints.h"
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
  if (!h.showAnimationPanel) {
    // The panel is made hidden the first time it is needed and lives as the frame's child.
    auto panel = std::make_shared<CUnfoldAnimationDialog*>(nullptr);
    h.showAnimationPanel = [&frame, &doc, panel] {
      if (!*panel) *panel = new CUnfoldAnimationDialog(&frame, [&doc] { doc.UpdateAllViews(kHintRedraw); });
      (*panel)->Show();
      (*panel)->StartAnimation();
    };
    h.hideAnimationPanel = [panel] {
      if (!*panel) return;
      (*panel)->Hide();
      (*panel)->StopAnimation();
    };
  }
  h.hideModelToolWindows = std::move(windows.hideModelToolWindows);
  return h;
}

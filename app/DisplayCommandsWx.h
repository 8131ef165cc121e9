#pragma once
// The display and tool commands' hooks as the main frame fills them: the document hub's hints,
// the status bar, the splitter and the 2D view, plus the frame's modeless windows.

#include "app/DisplayCommands.h"

class CMainFrame;
class CModelviewerDoc;

// The modeless windows' part of the hooks (each may be empty while the window does not exist).
struct FrameWindowHooks {
  std::function<void(int faceMode, int lightingRadio, int separation)> syncRenderPanel;
  std::function<void(ModelessWindow)> showWindow;
  std::function<void()> showAnimationPanel;
  std::function<void()> hideAnimationPanel;
  std::function<void()> hideModelToolWindows;
};

DisplayCommandHooks FrameDisplayHooks(CMainFrame& frame, CModelviewerDoc& doc, FrameWindowHooks windows = {});

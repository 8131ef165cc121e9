#pragma once
// The main frame's commands that change what the two views show or which tool they work with:
// display switches, the document's display flags, the splitter layout, the length unit, the
// tool-bar size, the modeless windows, the fold animation, the rotation-centre pick and the
// tool modes of both views. Each changes its value and tells the views with one hint. The
// windows the commands touch are reached through hooks, so the commands run without a display.

#include <functional>

class CommandTarget;
class PMdoc;

// Flap overlap marks take part in the flap fill of the 2D view (set with the collision check).
extern bool g_checkFlapCollision;

// The modeless windows of the frame.
enum class ModelessWindow { RenderSettings, ObjectList, PartsList, TextureSettings };

struct DisplayCommandHooks {
  // The document the commands work on; g_pmdoc when empty.
  std::function<PMdoc*()> document;
  // Tells both views what changed.
  std::function<void(int hint)> updateAllViews;
  // Tells of a change that only the 2D view shows (a switch the 3D view never reads): the 3D
  // view is not drawn again for it. Unset: updateAllViews.
  std::function<void(int hint)> updatePatternViews;
  // Rewrites the idle text and the assembled size of the status bar.
  std::function<void()> statusRefresh;
  // Lays the splitter out: the 3D pane half the width, or none of it.
  std::function<void(bool patternOnly)> layoutSplitter;
  // The drawing-settings window takes the face mode, the lighting radio (0 lit, 1 unlit) and the
  // separation level, and shows them.
  std::function<void(int faceMode, int lightingRadio, int separation)> syncRenderPanel;
  // Shows a modeless window (the texture settings select their first material).
  std::function<void(ModelessWindow)> showWindow;
  // The fold-animation panel: shown and started, or hidden with its timer stopped.
  std::function<void()> showAnimationPanel;
  std::function<void()> hideAnimationPanel;
  // The 2D view forgets its selection (and its list).
  std::function<void()> clearPatternSelection;
  // The edge-subdivision and shape-tool windows are hidden.
  std::function<void()> hideModelToolWindows;
};

// Connects every display and tool command to the frame's map.
void ConnectDisplayCommands(CommandTarget& frame, DisplayCommandHooks hooks = {});

// The 2D tool setter used by the tool commands: it always stores the parts-check tool (6).
void SetPatternTool(int tool);

// The document half of the fold animation's start (running, position 0, step 0.01) and stop
// (not running, the 2D view back to select and move).
void StartFoldAnimation(PMdoc* doc);
void StopFoldAnimation(PMdoc* doc);

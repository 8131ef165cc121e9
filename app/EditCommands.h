#pragma once
// The main frame's commands that change the model or the pattern: model operations, pattern
// scale, grouping, flap merging, joining near edges, undo and redo, discarding the pattern, the
// orientation wizard and the save and reload commands that do nothing in this program. The
// dialogs and windows they need are reached through hooks, so the commands run without a
// display.

#include <functional>
#include <string>

#include "app/PatternEditLogic.h"

class CommandTarget;
class PMdoc;

// The last near-edge joining distance (mm), kept for the run.
extern double g_joinNearDistance;

struct EditCommandHooks {
  // The document the commands work on; g_pmdoc when empty.
  std::function<PMdoc*()> document;
  std::function<void(int hint)> updateAllViews;
  std::function<void()> setModified;
  std::function<void()> statusRefresh;
  // The 2D view forgets its selection, its picks and a rotation in progress.
  std::function<void()> clearPatternSelectionState;
  // The 3D view forgets its picks, is reset and its projection recomputed (after a mirror).
  std::function<void()> resetModelView;
  // Asks before the pattern is discarded (false: cancelled). `textCount` says whether the
  // reuse-texts box is usable.
  std::function<bool(int textCount, DiscardChoice& choice)> askDiscard;
  // Asks for the near-edge joining distance, filled with the current one (false: cancelled).
  std::function<bool(double& distance)> askJoinDistance;
  // Asks for the new pattern scale (mm per model unit) and whether text sizes follow.
  std::function<bool(double& scale, bool& scaleFonts)> askPatternScale;
  // Runs the picture placement of the 2D view.
  std::function<void()> pasteImage;
  // Asks for a ".tvd" file to add; empty when cancelled. `addTvd` adds it.
  std::function<std::wstring()> askTvdToAdd;
  std::function<void(const std::wstring& path)> addTvd;
  // Stops a running fold animation and hides its panel.
  std::function<void()> stopAnimation;
  // The wizard's dialog of step 0..3, returning its end code.
  std::function<int(int step)> runAxisStep;
  // The shape-tool window is hidden.
  std::function<void()> hideShapeTool;
  // The edge-subdivision and shape tool windows shown and hidden.
  std::function<void()> showSubdivisionTool;
  std::function<void()> hideSubdivisionTool;
  std::function<void()> showShapeTool;
  // The layout options before unfolding and before the automatic layout (false: cancelled).
  // Empty: the current options stand.
  std::function<bool()> editLayoutOptions;
  // The drawing-settings window's separation slider, usable only while there is a pattern:
  // enabled after unfolding, disabled after discarding, and the window repainted.
  std::function<void(bool enable)> enableSeparationSlider;
};

// Connects every editing command to the frame's map.
void ConnectEditCommands(CommandTarget& frame, EditCommandHooks hooks = {});

// What the tool panels call. The subdivision runs only while the document has no pattern
// (false then, nothing changed): the pattern's parts refer to the faces it replaces. Otherwise
// the tool ends with a model undo entry, the document marked modified and a redraw, also when
// no edge was marked (false then).
bool ApplyEdgeSubdivision(PMdoc& doc, int splitPercent, const EditCommandHooks& hooks);
void EndEdgeSubdivTool(const EditCommandHooks& hooks);
void EndShapeTool(const EditCommandHooks& hooks);

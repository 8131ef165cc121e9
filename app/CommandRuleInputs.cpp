/*
 * Takes one snapshot of all that the command rules read: the current document's facts, the
 * process-wide display switches, tools and settings, and the parts-list visibility that only the
 * caller knows.
 */
#include "app/CommandRules.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/Flaps.h"
#include "views/DisplayState.h"

RuleInputs CurrentRuleInputs(bool partsListVisible) {
  RuleInputs in;
  FillDocumentFacts(g_pmdoc, in);
  in.lighting = g_lighting;
  in.showFaces = g_showFaces;
  in.showEdges = g_showEdges;
  in.emphasizeFoldLines = g_emphasizeFoldLines;
  in.showGrid = g_showGrid;
  in.showGuides = g_showGuides;
  in.showPageNumbers = g_showPageNumbers;
  in.checkCollision = g_checkCollisionOnMove;
  in.symmetricEdges = g_symmetricEdgeSelect;
  in.autoMergeFlaps = g_autoMergeFlaps;
  in.faceDisplayMode = g_faceDisplayMode;
  in.patternTool = g_patternTool;
  in.modelTool = g_modelTool;
  in.edgePickMode = g_edgePickMode;
  in.partsSeparateIndex = iPartsSeparateIndex;
  in.lengthUnit = iLengthUnitID;
  // Copied as stored; the toolbar rules compare with 40, so any other value reads as the small
  // size.
  in.toolbarSize = iToolbarSize;
  in.partNames = bDispPartsName;
  in.printLineDarkness = bApplyTransparencyToEdgeDraw;
  in.assembledSize = bShowAssembledSizeOnScreen;
  in.snapToGrid = bSnapToGrid;
  in.partsListVisible = partsListVisible;
  return in;
}

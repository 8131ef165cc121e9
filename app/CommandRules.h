#pragma once
// Enable and check rules of the command table, evaluated on a snapshot of what they read: the
// current document and the display, tool and setting values.

#include <string>

#include "app/CommandTable.h"

class PMdoc;

struct RuleInputs {
  // The current document.
  bool model = false;
  bool sheet = false;
  int layoutUndo = 0, layoutRedo = 0, modelUndo = 0, modelRedo = 0;
  int selected = 0;
  bool groupSelected = false;
  bool edgeNumbers = false, foldAngles = false, showFlaps = false, overlapPaint = false;
  // Switches, tools and settings.
  bool lighting = false, showFaces = false, showEdges = false, emphasizeFoldLines = false;
  bool showGrid = false, showGuides = false, showPageNumbers = false, checkCollision = false;
  bool symmetricEdges = false, autoMergeFlaps = false;
  int faceDisplayMode = 0, patternTool = 0, modelTool = 0, edgePickMode = 0;
  int partsSeparateIndex = 0, lengthUnit = 0, toolbarSize = 20;
  bool partNames = false, printLineDarkness = false, assembledSize = false, snapToGrid = false;
  bool partsListVisible = false;
};

// Fills the document part of `in` from `doc` (null: no document).
void FillDocumentFacts(const PMdoc* doc, RuleInputs& in);
// A snapshot of the current document and of the process-wide switches and settings.
RuleInputs CurrentRuleInputs(bool partsListVisible);

bool EnableRuleHolds(EnableRule rule, const RuleInputs& in);
bool CheckRuleHolds(CheckRule rule, int arg, const RuleInputs& in);

struct CommandUiState {
  bool enabled = false;
  bool checked = false;
  std::wstring text;  // a menu text replacing the item's own (empty: keep it)
};
// The state a command's update handler gives it, from its table row.
CommandUiState RuleState(const CommandDef& def, const RuleInputs& in);

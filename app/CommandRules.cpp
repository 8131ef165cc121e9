/*
 * Evaluates a command row's enable and check rules against a RuleInputs snapshot and combines them
 * into the state a menu item or button shows. FillDocumentFacts turns a null document into no
 * model, no sheet, zero counts and document flags off, so rules reading the document fail without
 * one.
 */
#include "app/CommandRules.h"

#include "core/PMdoc.h"
#include "core/pattern/TKelement.h"

void FillDocumentFacts(const PMdoc* doc, RuleInputs& in) {
  in.model = doc && doc->model;
  in.sheet = doc && doc->sheet;
  // The counts are the sizes of the document's four undo and redo stacks.
  in.layoutUndo = doc ? static_cast<int>(doc->layoutUndo.size()) : 0;
  in.layoutRedo = doc ? static_cast<int>(doc->layoutRedo.size()) : 0;
  in.modelUndo = doc ? static_cast<int>(doc->modelUndo.size()) : 0;
  in.modelRedo = doc ? static_cast<int>(doc->modelRedo.size()) : 0;
  in.selected = doc ? static_cast<int>(doc->selection.size()) : 0;
  in.groupSelected = false;
  if (doc)
    for (const TKelement* e : doc->selection)
      if (e && e->type == TKelement::kGroup) in.groupSelected = true;
  in.edgeNumbers = doc && doc->bDrawNumber;
  in.foldAngles = doc && doc->bDrawAngle;
  in.showFlaps = doc && doc->bDrawFlap;
  in.overlapPaint = doc && doc->overlapPaint;
}

bool EnableRuleHolds(EnableRule rule, const RuleInputs& in) {
  switch (rule) {
    case EnableRule::Always: return true;
    case EnableRule::Model: return in.model;
    case EnableRule::Sheet: return in.sheet;
    case EnableRule::ModelWithoutSheet: return in.model && !in.sheet;
    case EnableRule::ModelAndSheet: return in.model && in.sheet;
    case EnableRule::UndoAvailable:
      // A sheet decides by its layout stack alone; e.g. a sheet with one layout entry gives false
      // even with model entries, while a model without sheet and two model entries gives true.
      // Redo needs only one entry.
      return in.sheet ? in.layoutUndo >= 2 : (in.model && in.modelUndo >= 2);
    case EnableRule::RedoAvailable:
      return in.sheet ? in.layoutRedo >= 1 : (in.model && in.modelRedo >= 1);
    case EnableRule::MultipleSelected: return in.selected > 1;
    case EnableRule::GroupSelected: return in.groupSelected;
    case EnableRule::AnySelected: return in.selected > 0;
  }
  // Reached only for a value outside the enum.
  return false;
}

bool CheckRuleHolds(CheckRule rule, int arg, const RuleInputs& in) {
  switch (rule) {
    case CheckRule::None: return false;
    case CheckRule::Lighting: return in.lighting;
    case CheckRule::DocEdgeNumbers: return in.edgeNumbers;
    case CheckRule::DocFoldAngles: return in.foldAngles;
    case CheckRule::DocShowFlaps: return in.showFlaps;
    case CheckRule::DocOverlapPaint: return in.overlapPaint;
    // Texture display is checked only in face mode zero; every other mode leaves it unchecked.
    case CheckRule::TextureDisplay: return in.faceDisplayMode == 0;
    case CheckRule::PartsSeparated: return in.partsSeparateIndex != 0;
    case CheckRule::PageNumbers: return in.showPageNumbers;
    case CheckRule::PartNames: return in.partNames;
    case CheckRule::PrintLineDarkness: return in.printLineDarkness;
    case CheckRule::FoldLineEmphasis: return in.emphasizeFoldLines;
    case CheckRule::AssembledSize: return in.assembledSize;
    case CheckRule::UnitMillimetre: return in.lengthUnit == 0;
    case CheckRule::UnitInch: return in.lengthUnit == 1;
    // Every size but 40 checks the small item, so exactly one of the two toolbar items is checked
    // for any value.
    case CheckRule::SmallToolbar: return in.toolbarSize != 40;
    case CheckRule::LargeToolbar: return in.toolbarSize == 40;
    // The row's checkArg is compared with the current tool; e.g. a row with arg 3 is checked only
    // while the pattern tool is 3.
    case CheckRule::PatternToolIs: return in.patternTool == arg;
    case CheckRule::ModelToolIs: return in.modelTool == arg;
    case CheckRule::EdgePickModeIs: return in.edgePickMode == arg;
    case CheckRule::SymmetricEdges: return in.symmetricEdges;
    case CheckRule::FacesHidden: return !in.showFaces;
    case CheckRule::ShowFaces: return in.showFaces;
    case CheckRule::ShowEdges: return in.showEdges;
    case CheckRule::Grid: return in.showGrid;
    case CheckRule::Guides: return in.showGuides;
    case CheckRule::SnapToGrid: return in.snapToGrid;
    case CheckRule::CollisionCheck: return in.checkCollision;
    case CheckRule::PartsListVisible: return in.partsListVisible;
    case CheckRule::AutoMergeFlaps: return in.autoMergeFlaps;
  }
  return false;
}

CommandUiState RuleState(const CommandDef& def, const RuleInputs& in) {
  CommandUiState s;
  s.enabled = EnableRuleHolds(def.enable, in);
  s.checked = CheckRuleHolds(def.check, def.checkArg, in);
  // Only command 1078 gets a replacement text, chosen by whether a sheet is open; every other
  // command keeps its own menu text.
  if (def.id == 1078) s.text = in.sheet ? L"元に戻す" : L"展開";
  return s;
}

/*
 * Connects the frame's editing commands to its command map: model edits, joining and grouping on
 * the pattern, undo and redo, pattern size, discarding, unfolding, automatic layout, the 3D tool
 * windows, the orientation wizard and the document commands. Each handler shares one Edit holder,
 * which reaches the document and the windows through the hooks and skips any hook left empty.
 * Model commands act only while the document has no pattern, and pattern commands need a sheet. A
 * handler that changes something sends one or two hints at its end; many also push an undo step
 * and mark the document modified. The free functions at the end let the subdivision and shape
 * windows finish their tools the same way.
 */
#include "app/EditCommands.h"

#include <memory>

#include "app/AxisWizardLogic.h"
#include "app/CommandDispatcher.h"
#include "app/DisplayCommands.h"
#include "core/PMdoc.h"
#include "core/PostLoad.h"
#include "core/mesh/EdgeSubdivision.h"
#include "core/mesh/EdgeWelding.h"
#include "core/mesh/ModelEdits.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/MirrorPairing.h"
#include "core/pattern/PartSplitJoin.h"
#include "core/pattern/TKsheet.h"
#include "core/pattern/WholeTransforms.h"
#include "core/unfold/CUnfolder.h"
#include "views/DisplayState.h"
#include "views/UpdateHints.h"

// Starts at 0.1. It is offered to askJoinDistance, and the value the user accepts is kept here for
// the next time.
double g_joinNearDistance = 0.1;

namespace {

struct Edit {
  EditCommandHooks h;

  // Falls back to g_pmdoc when no document hook is set.
  PMdoc* Doc() const { return h.document ? h.document() : g_pmdoc; }
  void Hint(int hint) const {
    if (h.updateAllViews) h.updateAllViews(hint);
  }
  void Modified() const {
    if (h.setModified) h.setModified();
  }
  void Status() const {
    if (h.statusRefresh) h.statusRefresh();
  }
  void SeparationSlider(bool enable) const {
    if (h.enableSeparationSlider) h.enableSeparationSlider(enable);
  }
  // Captures this. It stays valid while the shared Edit lives, and every connected handler keeps
  // it alive.
  DocModifiedMark Mark() const { return [this] { Modified(); }; }
  // The model, only while the document has no pattern (the model commands would leave the
  // pattern's edge records pointing at replaced edges).
  PMmodel* ModelWithoutSheet() const {
    PMdoc* d = Doc();
    return d && d->model && !d->sheet ? d->model : nullptr;
  }
};

}  // namespace

void ConnectEditCommands(CommandTarget& frame, EditCommandHooks hooks) {
  // Shared so that each connected lambda holds a reference. The hooks live as long as any handler
  // does.
  auto e = std::make_shared<Edit>();
  e->h = std::move(hooks);

  // --- model -------------------------------------------------------------------------------------
  frame.Connect(32784, [e] {  // faces inside out
    PMmodel* m = e->ModelWithoutSheet();
    if (!m) return;
    FlipFaces(*m, true);
    e->Hint(kHintRedraw);
    // Doc() has just given a document inside ModelWithoutSheet, so it is not null here.
    e->Doc()->PushModelUndo();
    e->Modified();
  });
  frame.Connect(32802, [e] {  // mirror model and pattern
    PMdoc* d = e->Doc();
    if (!d || !d->model) return;
    if (e->h.clearPatternSelectionState) e->h.clearPatternSelectionState();
    // Both undo histories are emptied before the mirror. Afterwards the only step is the layout
    // state pushed after it.
    d->ClearModelUndo();
    d->ClearLayoutUndo();
    MirrorModelAndPattern(*d);
    d->PushLayoutUndo(0);
    if (e->h.resetModelView) e->h.resetModelView();
    e->Hint(kHintRedraw);
  });
  const std::pair<unsigned, char> axes[] = {{32865, 'x'}, {32866, 'y'}, {32867, 'z'}};
  for (auto [id, axis] : axes)
    frame.Connect(id, [e, axis = axis] {
      PMmodel* m = e->ModelWithoutSheet();
      if (!m) return;
      Mirror(*m, axis);
      // Sends the projection hint alone. No undo step is pushed and the document is not marked
      // modified.
      e->Hint(kHintProjection);
    });
  const std::pair<unsigned, char> uv[] = {{32869, 'u'}, {32868, 'v'}};
  for (auto [id, axis] : uv)
    frame.Connect(id, [e, axis = axis] {
      PMmodel* m = e->ModelWithoutSheet();
      if (!m) return;
      FlipTextureAxis(*m, axis);
      e->Hint(kHintRedraw);
      e->Doc()->PushModelUndo();
      e->Modified();
    });
  frame.Connect(32850, [e] {
    PMmodel* m = e->ModelWithoutSheet();
    if (!m) return;
    m->ClearEdgeMarks();
    e->Modified();
    e->Doc()->PushModelUndo();
    e->Hint(kHintRedraw);
  });
  frame.Connect(32936, [e] {
    PMmodel* m = e->ModelWithoutSheet();
    if (!m) return;
    MarkAllEdgesCut(m);
    e->Hint(kHintRedraw);
  });
  frame.Connect(32875, [e] {
    PMmodel* m = e->ModelWithoutSheet();
    if (!m) return;
    e->Doc()->ClearModelUndo();
    JoinIsolatedEdges(m, true);
    e->Hint(kHintRedraw);
  });

  // --- pattern -----------------------------------------------------------------------------------
  frame.Connect(32899, [e] {  // join near edges
    PMdoc* d = e->Doc();
    // Without the distance dialog hook the command does nothing.
    if (!d || !d->sheet || !e->h.askJoinDistance) return;
    double distance = g_joinNearDistance;
    // False means the dialog was cancelled, and the stored distance stays. If 0.25 is accepted, it
    // is used now and offered next time.
    if (!e->h.askJoinDistance(distance)) return;
    g_joinNearDistance = distance;
    JoinNearEdges(d->sheet, distance);
    // The edges are classified again on the joined sheet before the undo step records it.
    ClassifyPatternEdges(d->sheet, d);
    d->PushLayoutUndo(0);
    e->Modified();
    e->Hint(kHintRedraw);
  });
  frame.Connect(33000, [e] {
    // The switch flips even without a pattern. Only an existing sheet has its flap merging
    // updated.
    g_autoMergeFlaps = !g_autoMergeFlaps;
    PMdoc* d = e->Doc();
    if (d && d->sheet) UpdateSheetFlapMerging(d->sheet);
    e->Hint(kHintRedraw);
  });
  frame.Connect(32950, [e] {
    PMdoc* d = e->Doc();
    if (!d || !d->sheet) return;
    GroupSelection(*d);
    d->PushLayoutUndo(0);
    e->Hint(kHintRedraw);
  });
  frame.Connect(32951, [e] {
    PMdoc* d = e->Doc();
    if (!d || !d->sheet) return;
    UngroupSelection(*d);
    d->PushLayoutUndo(0);
    e->Hint(kHintRedraw);
  });
  frame.Connect(32880, [e] {
    if (e->h.pasteImage) e->h.pasteImage();
  });
  frame.Connect(32849, [e] {
    PMdoc* d = e->Doc();
    if (!d) return;
    // The view's picks and a rotation in progress name elements the undo replaces.
    if (e->h.clearPatternSelectionState) e->h.clearPatternSelectionState();
    d->Undo();
    e->Hint(kHintUndoRedo);
  });
  frame.Connect(57644, [e] {
    PMdoc* d = e->Doc();
    if (!d) return;
    if (e->h.clearPatternSelectionState) e->h.clearPatternSelectionState();
    d->Redo();
    e->Hint(kHintUndoRedo);
  });

  // --- pattern size ------------------------------------------------------------------------------
  frame.Connect(32876, [e] {
    PMdoc* d = e->Doc();
    if (!d || !d->model || !e->h.askPatternScale) return;
    // The dialog opens with the current scale, and the fonts choice starts off.
    double scale = d->patternScale;
    bool fonts = false;
    if (!e->h.askPatternScale(scale, fonts)) return;
    // Decides the hints. A resized pattern gets kHintPatternResized and a status rewrite for the
    // assembled size; a model alone gets only a redraw.
    const bool hadSheet = d->sheet != nullptr;
    if (!ResizePattern(*d, scale, fonts, e->Mark())) return;
    if (hadSheet) {
      e->Hint(kHintPatternResized);
      e->Status();
    } else {
      e->Hint(kHintRedraw);
    }
  });
  frame.Connect(32889, [e] {
    PMdoc* d = e->Doc();
    if (!d || !d->model) return;
    const bool hadSheet = d->sheet != nullptr;
    if (!EnlargePattern(*d, e->Mark())) return;  // at the limit: silently nothing
    if (hadSheet) {
      e->Hint(kHintPatternResized);
      e->Hint(kHintRedraw);
      e->Status();
    } else {
      e->Hint(kHintRedraw);
    }
  });
  frame.Connect(32890, [e] {
    PMdoc* d = e->Doc();
    if (!d || !d->model) return;
    const bool hadSheet = d->sheet != nullptr;
    if (!ReducePattern(*d, e->Mark())) return;
    if (hadSheet) {
      e->Hint(kHintPatternResized);
      e->Hint(kHintRedraw);
      e->Status();
    } else {
      e->Hint(kHintRedraw);
    }
  });

  // --- discarding the pattern ----------------------------------------------------------------------
  auto discard = [e] {
    PMdoc* d = e->Doc();
    if (!d || !d->sheet || !e->h.askDiscard) return;
    DiscardChoice choice;
    // askDiscard receives the sheet's text count and fills in the choice. False means cancelled.
    if (!e->h.askDiscard(SheetTextCount(*d), choice)) return;
    if (e->h.stopAnimation) e->h.stopAnimation();
    // SetPatternTool stores 6 whatever it is given.
    SetPatternTool(0);
    // The view reads every selected element when it updates: forget them before the sheet goes.
    if (e->h.clearPatternSelectionState) e->h.clearPatternSelectionState();
    DiscardPattern(*d, choice, e->Mark());
    e->Status();
    e->SeparationSlider(false);
    // Fold-line emphasis is switched off along with the pattern.
    g_emphasizeFoldLines = false;
    e->Hint(kHintRedraw);
  };
  frame.Connect(32782, discard);

  // --- unfolding -----------------------------------------------------------------------------------
  auto unfold = [e] {
    PMmodel* m = e->ModelWithoutSheet();
    if (!m) return;
    PMdoc* d = e->Doc();
    // Every object is made visible and shown, so the whole model is unfolded.
    for (PMobject* o : m->objects) o->visible = o->shown = true;
    e->Hint(kHintRedraw);
    g_modelTool = 0;
    g_patternTool = 1;
    if (e->h.hideSubdivisionTool) e->h.hideSubdivisionTool();
    if (e->h.hideShapeTool) e->h.hideShapeTool();
    m->UpdateBoundingBox();
    m->UpdateFlapAngles();
    m->UpdateEdgeGeometry();
    // Declining the layout options stops here. The visibility, tools and geometry updates above
    // have already happened.
    if (e->h.editLayoutOptions && !e->h.editLayoutOptions()) return;
    e->Modified();
    // The model undo history is emptied before the unfold, without any undo step for the model.
    d->ClearModelUndo();
    CUnfolder unfolder;
    TKsheet* sheet = unfolder.Unfold(*d);
    if (!sheet) return;  // cancelled: the unfolder has told the user
    AdoptUnfoldedSheet(*d, sheet);
    e->Status();
    e->SeparationSlider(true);
    e->Hint(kHintUnfolded);
  };
  frame.Connect(32781, unfold);
  // Toggles: it discards when a pattern exists and unfolds otherwise. Each path checks its own
  // conditions again.
  frame.Connect(1078, [e, unfold, discard] {
    PMdoc* d = e->Doc();
    if (!d || !d->model) return;
    if (d->sheet) discard();
    else unfold();
  });

  // --- automatic layout ------------------------------------------------------------------------------
  frame.Connect(32827, [e] {
    PMdoc* d = e->Doc();
    if (!d || !d->sheet) return;
    if (e->h.editLayoutOptions && !e->h.editLayoutOptions()) return;
    // False from the layout leaves the views untouched.
    if (!AutoLayoutPattern(*d, e->Mark())) return;
    e->Hint(kHintPatternResized);
    e->Status();
  });

  // --- 3D tools ----------------------------------------------------------------------------------
  frame.Connect(32823, [e] {
    if (!e->ModelWithoutSheet()) return;
    // The shape tool window is hidden first. Tool 3 starts with edge pick mode 0.
    if (e->h.hideShapeTool) e->h.hideShapeTool();
    g_modelTool = 3;
    g_edgePickMode = 0;
    e->Hint(kHintRedraw);
    if (e->h.showSubdivisionTool) e->h.showSubdivisionTool();
    e->Status();
  });
  frame.Connect(32836, [e] {
    if (!e->ModelWithoutSheet()) return;
    if (e->h.hideSubdivisionTool) e->h.hideSubdivisionTool();
    g_modelTool = 4;
    e->Hint(kHintToolChanged);
    if (e->h.showShapeTool) e->h.showShapeTool();
    e->Status();
  });

  // --- orientation wizard --------------------------------------------------------------------------
  frame.Connect(32809, [e] {
    PMmodel* m = e->ModelWithoutSheet();
    if (!m) return;
    if (e->h.hideShapeTool) e->h.hideShapeTool();
    // Leaving tool 4 before the wizard runs needs a status rewrite and a tool hint.
    if (g_modelTool == 4) {
      g_modelTool = 0;
      e->Status();
      e->Hint(kHintToolChanged);
    }
    AxisWizardHost host;
    host.runStep = e->h.runAxisStep;
    host.updateAllViews = [e](int hint) { e->Hint(hint); };
    // Mirror edges are paired again only when ChangeModelAxes reports a change.
    if (ChangeModelAxes(*m, host)) PairMirrorEdges(m);
  });

  // --- documents -----------------------------------------------------------------------------------
  frame.Connect(32841, [e] {
    if (e->h.stopAnimation) e->h.stopAnimation();
    // The animation is stopped even when the add hooks are missing.
    if (!e->h.askTvdToAdd || !e->h.addTvd) return;
    const std::wstring path = e->h.askTvdToAdd();
    // An empty path means the choice was cancelled.
    if (!path.empty()) e->h.addTvd(path);
  });
  // Saving writes nothing in this program: the commands exist and succeed quietly.
  frame.Connect(32820, [] {});
  frame.Connect(32821, [] {});
  frame.Connect(32926, [] {});
  frame.Connect(32907, [e] {
    if (e->h.stopAnimation) e->h.stopAnimation();
  });
}

// Refuses when a pattern exists or there is no model, and changes nothing in that case.
bool ApplyEdgeSubdivision(PMdoc& doc, int splitPercent, const EditCommandHooks& hooks) {
  if (doc.sheet || !doc.model) return false;
  // Clamps the percentage to 1..25, so 40 gives 25, 0 gives 1 and 12 stays 12.
  g_subdivSplitLimitPercent = splitPercent < 1 ? 1 : (splitPercent > 25 ? 25 : splitPercent);
  const bool done = SubdivideMarkedEdges(doc.model);
  // The tool ends the same way whether or not an edge was marked: the views leave tool 3.
  g_modelTool = 0;
  if (hooks.statusRefresh) hooks.statusRefresh();
  // The undo step and the modified mark come whether or not SubdivideMarkedEdges did anything.
  // Only the return value tells the two apart.
  doc.PushModelUndo();
  if (hooks.setModified) hooks.setModified();
  if (hooks.updateAllViews) hooks.updateAllViews(kHintRedraw);
  return done;
}

void EndEdgeSubdivTool(const EditCommandHooks& hooks) {
  g_modelTool = 0;
  if (hooks.statusRefresh) hooks.statusRefresh();
  if (hooks.updateAllViews) hooks.updateAllViews(kHintRedraw);
}

// Unlike EndEdgeSubdivTool, it does not rewrite the status bar, and it sends the tool-changed hint
// instead of a redraw.
void EndShapeTool(const EditCommandHooks& hooks) {
  if (hooks.hideSubdivisionTool) hooks.hideSubdivisionTool();
  g_modelTool = 0;
  if (hooks.updateAllViews) hooks.updateAllViews(kHintToolChanged);
}

/*
 * Wires the 2D view's element commands to their ids. Each handler holds one shared View2D, which
 * reaches the view, the document and the redraw through the hooks. A handler finds its target (the
 * first selected picture or text, the whole selection, or the view's tool edge), calls the
 * matching pattern-editing function, then updates the page grid and redraws. Every handler returns
 * at once while there is no view, no document, or the document has no sheet. The modified mark
 * goes to the editing functions as a callback.
 */
#include "app/EditCommands2D.h"

#include <memory>

#include "app/CommandDispatcher.h"
#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "views/DisplayState.h"
#include "views/PatternElementEdits.h"
#include "views/PatternViewCore.h"

namespace {

// The state shared by every handler of one connection: the hooks, plus helpers that turn them into
// the view, the document and the redraw.
struct View2D {
  PatternElementHooks h;

  PatternViewCore* Core() const { return h.view ? h.view() : nullptr; }
  PMdoc* Doc() const {
    PatternViewCore* v = Core();
    PMdoc* d = v ? v->Doc() : nullptr;
    // A document without a sheet counts as no document, so no command runs before a pattern
    // exists.
    return d && d->sheet ? d : nullptr;
  }
  void Invalidate() const {
    if (h.invalidate) h.invalidate();
  }
  ModifiedMark Mark() const {
    // Captures `this`. That is valid because each connected handler keeps the shared View2D alive
    // for as long as the handler exists.
    return [this] {
      if (h.setModified) h.setModified();
    };
  }
  // The first selected element when it is of `type`.
  TKelement* First(int type) const {
    PMdoc* d = Doc();
    if (!d || d->selection.empty()) return nullptr;
    // Only the front of the selection is looked at. If it has another type the result is null,
    // even when a later element would match.
    TKelement* e = d->selection.front();
    return e && e->type == type ? e : nullptr;
  }
  // Deletes a text or picture of the menu commands: the selection and the view's picks go
  // first (they may name it), then the element with its group left too small.
  void DeleteElement(TKelement* e) const {
    PatternViewCore* v = Core();
    PMdoc* d = Doc();
    if (!v || !d || !e) return;
    // The selection and the picks are cleared before the delete so that none of them keeps
    // pointing at the removed element.
    v->ClearSelectionState(true);
    // When the delete reports failure, the bounds, the grid and the redraw are all skipped.
    if (!DeleteSheetElement(*d, e, Mark())) return;
    d->sheet->UpdateBounds(true);
    v->UpdatePageGrid(false);
    Invalidate();
  }
  // The flap commands' ending when `changed`: bounds, edge kinds, grid, undo, modified.
  void FinishFlaps(bool changed) const {
    PatternViewCore* v = Core();
    // The bounds, edge kinds, grid and undo work runs only on a change. The redraw happens either
    // way.
    if (changed && v) RefreshFlaps(*v);
    Invalidate();
  }
};

}  // namespace

void ConnectPatternElementCommands(CommandTarget& view, PatternElementHooks hooks) {
  // One View2D is created here and captured by value as a shared_ptr in every lambda below.
  auto c = std::make_shared<View2D>();
  c->h = std::move(hooks);

  // --- pictures ----------------------------------------------------------------------------------
  view.Connect(32801, [c] { c->DeleteElement(c->First(TKelement::kImage)); });
  const std::pair<unsigned, PictureStackOp> stacking[] = {
      {32808, PictureStackOp::kAbovePattern}, {32803, PictureStackOp::kBelowPattern},
      {32797, PictureStackOp::kTop},          {32800, PictureStackOp::kBottom},
      {32795, PictureStackOp::kUp},           {32798, PictureStackOp::kDown}};
  for (auto [id, op] : stacking)
    view.Connect(id, [c, op = op] {
      PMdoc* d = c->Doc();
      if (!d) return;
      RestackSelectedPicture(*d, op, c->Mark());
      c->Invalidate();
    });
  view.Connect(32922, [c] {
    PMdoc* d = c->Doc();
    auto* picture = static_cast<TKimage*>(c->First(TKelement::kImage));
    if (!d || !picture || !c->h.askImageSize) return;
    // Inch mode follows the global length unit. Unit 1 means inches; every other value means
    // millimetres.
    const bool inch = iLengthUnitID == 1;
    ImageSizeFields fields = PictureSizeFields(*picture, inch);
    if (!c->h.askImageSize(inch, fields)) return;
    // Redraws only when the size was applied. A cancelled dialog returns earlier without any
    // change.
    if (ApplyPictureSize(*d, picture, fields, inch, c->Mark())) c->Invalidate();
  });

  // --- texts -------------------------------------------------------------------------------------
  view.Connect(32853, [c] {
    PMdoc* d = c->Doc();
    auto* text = static_cast<TKstring*>(c->First(TKelement::kText));
    if (!d || !text || !c->h.editText) return;
    // The text pointer is not used after the dialog returns. The element may already be gone by
    // then.
    c->h.editText(text, 0, 0);  // may delete the text: not touched afterwards
    // The selection is cleared and the grid refreshed after the dialog in every case, whether it
    // was confirmed or cancelled.
    ClearSelection(d->selection, true);
    if (PatternViewCore* v = c->Core()) v->UpdatePageGrid(false);
    c->Invalidate();
  });
  view.Connect(32855, [c] { c->DeleteElement(c->First(TKelement::kText)); });
  view.Connect(32905, [c] {
    PMdoc* d = c->Doc();
    TKelement* text = c->First(TKelement::kText);
    if (!d || !text) return;
    if (!DuplicateText(*d, text, c->Mark())) return;
    if (PatternViewCore* v = c->Core()) v->UpdatePageGrid(false);
    c->Invalidate();
  });

  // --- align and turn ------------------------------------------------------------------------------
  const std::pair<unsigned, int> aligns[] = {{32937, 0}, {32938, 1}, {32939, 2},
                                             {32940, 3}, {32946, 4}, {32947, 5}};
  for (auto [id, mode] : aligns)
    view.Connect(id, [c, mode = mode] {
      PMdoc* d = c->Doc();
      // The mode is the table's index, 0..5, paired with its command id. The global collision
      // setting decides whether the move is checked against other parts.
      if (!d || !AlignSelection(*d, mode, g_checkCollisionOnMove, c->Mark())) return;
      if (PatternViewCore* v = c->Core()) v->UpdatePageGrid(false);
      c->Invalidate();
    });
  for (auto [id, positive] : {std::pair<unsigned, bool>{32941, false}, {32942, true}})
    view.Connect(id, [c, positive = positive] {
      PMdoc* d = c->Doc();
      if (!d || !RotateSelection90(*d, positive, g_checkCollisionOnMove, c->Mark())) return;
      if (PatternViewCore* v = c->Core()) {
        v->UpdatePageGrid(false);
        // After a turn the picked tool edge is dropped, so later flap commands need a fresh pick.
        v->toolEdge = nullptr;
      }
      c->Invalidate();
    });

  // --- flaps of the picked edge ------------------------------------------------------------------
  const std::pair<unsigned, int> boundary[] = {{32931, 1}, {32932, 2}, {32933, 3}, {32934, 0}};
  for (auto [id, mode] : boundary)
    view.Connect(id, [c, mode = mode] {
      PMdoc* d = c->Doc();
      PatternViewCore* v = c->Core();
      // Each flap command needs an edge picked by a tool. With none, it does nothing.
      if (!d || !v || !v->toolEdge) return;
      c->FinishFlaps(SetBoundaryFlapMode(*d, v->toolEdge, mode));
    });
  view.Connect(32898, [c] {
    PMdoc* d = c->Doc();
    PatternViewCore* v = c->Core();
    if (!d || !v || !v->toolEdge) return;
    c->FinishFlaps(RemoveThisSideFlap(*d, v->toolEdge));
  });
  // The four flap-pair commands differ only in which sides get a flap. The two flags cover all
  // four combinations.
  struct Pair {
    unsigned id;
    bool thisSide, otherSide;
  };
  for (Pair p : {Pair{32920, true, true}, Pair{32917, true, false}, Pair{32916, false, true},
                 Pair{32919, false, false}})
    view.Connect(p.id, [c, p] {
      PMdoc* d = c->Doc();
      PatternViewCore* v = c->Core();
      if (!d || !v || !v->toolEdge) return;
      c->FinishFlaps(SetFlapPair(*d, v->toolEdge, p.thisSide, p.otherSide));
    });
  view.Connect(32881, [c] {
    PMdoc* d = c->Doc();
    PatternViewCore* v = c->Core();
    if (!d || !v || !v->toolEdge) return;
    if (!ToggleFlapSide(*d, v->toolEdge, c->Mark())) return;
    // The hovered edge is forgotten along with the grid update. This command does not go through
    // FinishFlaps and passes the modified mark instead.
    v->toolHover = nullptr;
    v->UpdatePageGrid(false);
    c->Invalidate();
  });
}

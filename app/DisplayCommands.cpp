#include "app/DisplayCommands.h"

#include "app/CMainFrame.h"
#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "core/PMdoc.h"
#include "core/Selection.h"
#include "core/Settings.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/ExplodedView.h"
#include "core/pattern/TKsheet.h"
#include "platform/UiServices.h"
#include "views/DisplayState.h"
#include "views/UpdateHints.h"

bool g_checkFlapCollision = true;

namespace {

enum : unsigned {
  IDS_RESTART_TO_APPLY = 2,
  IDS_NO_MATERIAL = 298,
};

constexpr int kLargeToolbar = 40;
constexpr int kSmallToolbar = 20;
constexpr int kDefaultSeparation = 3;
constexpr int kRotationCentreTool = 5;

class Handlers {
 public:
  explicit Handlers(DisplayCommandHooks h) : h_(std::move(h)) {}

  PMdoc* Doc() const { return h_.document ? h_.document() : g_pmdoc; }
  void Hint(int hint) const {
    if (h_.updateAllViews) h_.updateAllViews(hint);
  }
  // A change the 3D view does not show.
  void PatternHint(int hint) const {
    if (h_.updatePatternViews)
      h_.updatePatternViews(hint);
    else
      Hint(hint);
  }
  void Status() const {
    if (h_.statusRefresh) h_.statusRefresh();
  }
  void SyncPanel() const {
    if (h_.syncRenderPanel) h_.syncRenderPanel(g_faceDisplayMode, g_lighting ? 0 : 1, iPartsSeparateIndex);
  }
  void Show(ModelessWindow w) const {
    if (h_.showWindow) h_.showWindow(w);
  }
  void HideModelToolWindows() const {
    if (h_.hideModelToolWindows) h_.hideModelToolWindows();
  }

  // A redraw after a change of display switches alone: the document is the same.
  void SwitchHint() const {
    ViewStateNotice switchesOnly;
    Hint(kHintRedraw);
  }
  // A global switch followed by a redraw (or nothing).
  void Toggle(bool& flag, bool redraw = true) const {
    flag = !flag;
    if (redraw) SwitchHint();
  }
  // The 2D view's redraw after a change of its display switches alone.
  void PatternSwitchHint() const {
    ViewStateNotice switchesOnly;
    PatternHint(kHintRedraw);
  }
  // A switch that only the 2D view reads, followed by its redraw.
  void TogglePattern(bool& flag) const {
    flag = !flag;
    PatternSwitchHint();
  }
  // A display flag of the current document that only the 2D view reads, followed by its redraw.
  void ToggleDoc(bool PMdoc::*flag) const {
    if (PMdoc* d = Doc()) d->*flag = !(d->*flag);
    PatternSwitchHint();
  }

  void Texture() const {
    g_faceDisplayMode = g_faceDisplayMode == 0 ? 1 : 0;
    SyncPanel();
    SwitchHint();
  }
  void Lighting() const {
    g_lighting = !g_lighting;
    SyncPanel();
    SwitchHint();
  }
  void CutHighlight() const {
    iPartsSeparateIndex = iPartsSeparateIndex == 0 ? kDefaultSeparation : 0;
    if (PMdoc* d = Doc(); d && d->model) UpdateExplodedView(d->model);
    SyncPanel();
    Hint(kHintRedraw);
  }
  // Edge numbers and fold angles never show together: switching one on switches the other off.
  void EdgeNumbers() const {
    if (PMdoc* d = Doc()) {
      d->bDrawNumber = !d->bDrawNumber;
      if (d->bDrawNumber) d->bDrawAngle = false;
    }
    PatternSwitchHint();
  }
  void FoldAngles() const {
    if (PMdoc* d = Doc()) {
      d->bDrawAngle = !d->bDrawAngle;
      if (d->bDrawAngle) d->bDrawNumber = false;
    }
    PatternSwitchHint();
  }
  void Flaps() const {
    if (PMdoc* d = Doc()) {
      d->bDrawFlap = !d->bDrawFlap;
      if (d->sheet) {
        // Flap edges change their line type with the flap display.
        ClassifyPatternEdges(d->sheet, d);
        d->sheet->UpdateBounds(true);
        if (g_checkCollisionOnMove) d->sheet->MarkOverlaps(d);
      }
    }
    // The line types, edge numbers and overlap marks it changes are the 2D view's.
    PatternHint(kHintFlapsShown);
  }
  void CollisionCheck() const {
    const bool on = !g_checkCollisionOnMove;
    g_checkCollisionOnMove = on;
    g_checkFlapCollision = on;
    if (on)
      if (PMdoc* d = Doc(); d && d->sheet) d->sheet->MarkOverlaps(d);
    PatternHint(kHintRedraw);
  }

  void Split(bool patternOnly) const {
    g_splitterRatio = patternOnly ? 0.0 : 0.5;
    if (h_.layoutSplitter) h_.layoutSplitter(patternOnly);
  }

  void Unit(int unit) const {
    if (iLengthUnitID == unit) return;
    iLengthUnitID = unit;
    Hint(kHintRedraw);
    // The assembled size in the status bar is written in the unit too.
    Status();
  }
  // The running tool bar keeps its size; the new one is used from the next start.
  void ToolbarSize(bool large) const {
    if (large == (iToolbarSize == kLargeToolbar)) return;
    iToolbarSize = large ? kLargeToolbar : kSmallToolbar;
    ShowMessage(IDS_RESTART_TO_APPLY, MB_OK);
    g_resetToolbarLayout = true;
  }

  void TextureSettings() const {
    PMdoc* d = Doc();
    if (!d || !d->model || d->model->materials.empty()) {
      ShowMessage(IDS_NO_MATERIAL, MB_OK);
      return;
    }
    Show(ModelessWindow::TextureSettings);
  }

  void Animation() const {
    PMdoc* d = Doc();
    if (d && d->animRunning) {
      if (h_.hideAnimationPanel) h_.hideAnimationPanel();
      StopFoldAnimation(d);
      return;
    }
    g_modelTool = 0;
    g_patternTool = 0;
    if (h_.clearPatternSelection) h_.clearPatternSelection();
    StartFoldAnimation(d);
    if (h_.showAnimationPanel) h_.showAnimationPanel();
  }

  void RotationCentre() const {
    if (g_modelTool != kRotationCentreTool) g_prevModelTool = g_modelTool;
    g_modelTool = kRotationCentreTool;
  }
  void ModelTool(int tool, bool hint) const {
    HideModelToolWindows();
    g_modelTool = g_modelTool == tool ? 0 : tool;
    Status();
    if (hint) Hint(kHintToolChanged);
  }
  void EdgePickMode(int mode) const {
    g_edgePickMode = mode;
    Status();
    Hint(kHintToolChanged);
  }

 private:
  DisplayCommandHooks h_;
};

}  // namespace

void SetPatternTool(int /*tool*/) {
  // Every 2D tool command lands on the parts-check tool; the other tools are reached only by
  // unfolding and by the fold animation.
  g_patternTool = 6;
}

void StartFoldAnimation(PMdoc* doc) {
  if (!doc) return;
  doc->animRunning = true;
  doc->animPos = 0.0;
  doc->animStep = 0.01;
}

void StopFoldAnimation(PMdoc* doc) {
  if (doc) doc->animRunning = false;
  g_patternTool = 1;
}

void ConnectDisplayCommands(CommandTarget& frame, DisplayCommandHooks hooks) {
  auto h = std::make_shared<Handlers>(std::move(hooks));
  auto on = [&frame, h](unsigned id, auto fn) { frame.Connect(id, [h, fn] { fn(*h); }); };

  // Plain switches.
  on(32958, [](const Handlers& x) { x.Toggle(bShowAssembledSizeOnScreen); });
  on(ID_TOGGLE_OVERLAP_PAINT, [](const Handlers& x) { x.ToggleDoc(&PMdoc::overlapPaint); });
  on(32924, [](const Handlers& x) { x.ToggleDoc(&PMdoc::overlapPaint); });
  on(ID_TOGGLE_PAGE_NUMBERS, [](const Handlers& x) { x.TogglePattern(g_showPageNumbers); });
  on(ID_TOGGLE_PART_NAMES, [](const Handlers& x) { x.TogglePattern(bDispPartsName); });
  on(ID_TOGGLE_PRINT_LINE_DARKNESS, [](const Handlers& x) { x.TogglePattern(bApplyTransparencyToEdgeDraw); });
  on(ID_TOGGLE_FOLD_LINE_EMPHASIS, [](const Handlers& x) { x.Toggle(g_emphasizeFoldLines); });
  on(ID_TOGGLE_GRID, [](const Handlers& x) { x.TogglePattern(g_showGrid); });
  on(ID_TOGGLE_GUIDES, [](const Handlers& x) { x.TogglePattern(g_showGuides); });
  on(32825, [](const Handlers& x) { x.Toggle(g_showFaces); });
  on(32923, [](const Handlers& x) { x.Toggle(bSnapToGrid, false); });
  on(32819, [](const Handlers& x) { x.Toggle(g_symmetricEdgeSelect, false); });

  // Switches with side effects.
  on(ID_TOGGLE_TEXTURE, [](const Handlers& x) { x.Texture(); });
  on(ID_TOGGLE_LIGHTING, [](const Handlers& x) { x.Lighting(); });
  on(ID_TOGGLE_CUT_HIGHLIGHT, [](const Handlers& x) { x.CutHighlight(); });
  on(ID_TOGGLE_EDGE_NUMBERS, [](const Handlers& x) { x.EdgeNumbers(); });
  on(ID_TOGGLE_FOLD_ANGLES, [](const Handlers& x) { x.FoldAngles(); });
  on(ID_TOGGLE_FLAPS, [](const Handlers& x) { x.Flaps(); });
  on(ID_TOGGLE_COLLISION_CHECK, [](const Handlers& x) { x.CollisionCheck(); });

  // Layout, view positions, units, tool bar.
  on(32817, [](const Handlers& x) { x.Split(false); });
  on(32818, [](const Handlers& x) { x.Split(true); });
  on(32857, [](const Handlers& x) {
    x.Hint(kHintResetView);
    x.Hint(kHintFitPattern);
  });
  on(ID_FIT_PATTERN, [](const Handlers& x) { x.Hint(kHintFitPattern); });
  on(32962, [](const Handlers& x) { x.Unit(0); });
  on(32964, [](const Handlers& x) { x.Unit(1); });
  on(32969, [](const Handlers& x) { x.ToolbarSize(true); });
  on(32968, [](const Handlers& x) { x.ToolbarSize(false); });

  // Modeless windows.
  on(32911, [](const Handlers& x) { x.Show(ModelessWindow::RenderSettings); });
  on(32832, [](const Handlers& x) { x.Show(ModelessWindow::ObjectList); });
  on(32912, [](const Handlers& x) { x.Show(ModelessWindow::PartsList); });
  on(32833, [](const Handlers& x) { x.TextureSettings(); });

  // Fold animation and rotation centre.
  on(ID_ANIMATION, [](const Handlers& x) { x.Animation(); });
  on(32921, [](const Handlers& x) { x.RotationCentre(); });

  // 3D tools.
  on(32813, [](const Handlers& x) { x.ModelTool(1, true); });
  on(32814, [](const Handlers& x) { x.ModelTool(2, false); });
  on(32828, [](const Handlers& x) { x.EdgePickMode(0); });
  on(32830, [](const Handlers& x) { x.EdgePickMode(1); });

  // 2D tools.
  const struct {
    unsigned id;
    int tool;
  } patternTools[] = {{32829, 1}, {32812, 2}, {32826, 3}, {32839, 4},
                      {ID_PARTS_CHECK_TOOL, 6}, {32851, 5}, {32879, 7}, {32944, 8}};
  for (const auto& t : patternTools) frame.Connect(t.id, [tool = t.tool] { SetPatternTool(tool); });
}

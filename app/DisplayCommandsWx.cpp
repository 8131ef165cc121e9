#include "app/DisplayCommandsWx.h"

#include <wx/weakref.h>

#include "app/CMainFrame.h"
#include "app/CModelviewerDoc.h"
#include "app/CMaterialListDialog.h"
#include "app/CRenderSettingDialog.h"
#include "app/CUnfoldAnimationDialog.h"
#include "views/CModelviewerView.h"
#include "app/ListPanels.h"
#include "views/DisplayState.h"
#include "views/UpdateHints.h"
#include "views/CTenkaizuView.h"

DisplayCommandHooks FrameDisplayHooks(CMainFrame& frame, CModelviewerDoc& doc, FrameWindowHooks windows) {
  DisplayCommandHooks h;
  h.updateAllViews = [&doc](int hint) { doc.UpdateAllViews(hint); };
  h.updatePatternViews = [&doc](int hint) { doc.UpdatePatternViews(hint); };
  h.statusRefresh = [&frame] { frame.OnSetMessageString(AFX_IDS_IDLEMESSAGE); };
  h.layoutSplitter = [&frame](bool) { frame.ApplySplitterRatio(); };
  h.clearPatternSelection = [&frame] {
    if (CTenkaizuView* v = frame.patternView()) v->core().ClearSelectionState(true);
  };
  h.syncRenderPanel = std::move(windows.syncRenderPanel);
  h.showWindow = std::move(windows.showWindow);
  if (!h.showWindow) {
    // The lists are made the first time they are shown and then follow the document. They are
    // the frame's children: the references let go when the frame takes them with it.
    struct Lists {
      wxWeakRef<CObjectListDialog> objects;
      wxWeakRef<CPartsListDialog> parts;
      wxWeakRef<CRenderSettingDialog> render;
      wxWeakRef<CMaterialListDialog> materials;
    };
    auto lists = std::make_shared<Lists>();
    // A new document (opened or imported) replaces the one the lists show: they let go of its
    // objects, parts and materials before it is deleted, and show the new one's.
    doc.AddReleaseHook([lists](PMdoc*, PMdoc*) {
      if (lists->objects) lists->objects->RefreshList();
      if (lists->parts) lists->parts->RefreshList();
      if (lists->materials) lists->materials->RefreshList();
      if (lists->render) lists->render->SetValues(CurrentRenderSettings());
    });
    // The separation slider works only on a pattern: it follows a pattern that appears or goes
    // (unfolding, undo, discarding) while the panel is shown.
    doc.AddHintListener([lists](int) {
      if (lists->render) lists->render->FollowPattern();
    });
    auto redraw = [&doc](int hint) { doc.UpdateAllViews(hint); };
    SetUiRefreshReceiver([lists](UiRefresh what) {
      switch (what) {
        case UiRefresh::ObjectList:
          if (lists->objects) lists->objects->RefreshList();
          break;
        case UiRefresh::PartsList:
          if (lists->parts) lists->parts->RefreshList();
          break;
        case UiRefresh::MaterialList:
          if (lists->materials) lists->materials->RefreshList();
          break;
        case UiRefresh::PartsListSelection:
          if (lists->parts && g_patternTool == 6) lists->parts->SyncSelection();
          break;
        default:
          break;
      }
    });
    if (!h.syncRenderPanel)
      h.syncRenderPanel = [lists](int faceMode, int lightingRadio, int separation) {
        if (!lists->render) return;
        RenderSettingsValues v = CurrentRenderSettings();
        v.faceMode = faceMode, v.lighting = lightingRadio, v.separation = separation;
        lists->render->SetValues(v);
      };
    h.showWindow = [&frame, &doc, lists, redraw](ModelessWindow w) {
      if (w == ModelessWindow::TextureSettings) {
        if (!lists->materials) {
          CMaterialListDialog::Links links;
          links.updateAllViews = redraw;
          links.rebuildTextures = [&frame] {
            if (CModelviewerView* v = frame.modelView()) v->RebuildModelTextures();
          };
          links.setModified = [&doc] { doc.SetModifiedFlag(true); };
          lists->materials = new CMaterialListDialog(&frame, links);
        }
        lists->materials->RefreshList();
        lists->materials->Show();
        lists->materials->SelectFirst();
      } else if (w == ModelessWindow::RenderSettings) {
        if (!lists->render)
          lists->render = new CRenderSettingDialog(&frame, redraw, [&frame](double p) {
            if (CModelviewerView* v = frame.modelView()) v->SetPerspective(p);
          });
        lists->render->SetValues(CurrentRenderSettings());
        lists->render->Show();
      } else if (w == ModelessWindow::ObjectList) {
        if (!lists->objects)
          lists->objects = new CObjectListDialog(&frame, redraw, [&doc] { doc.SetModifiedFlag(true); });
        lists->objects->RefreshList();
        lists->objects->Show();
      } else if (w == ModelessWindow::PartsList) {
        if (!lists->parts) lists->parts = new CPartsListDialog(&frame, redraw);
        lists->parts->RefreshList();
        lists->parts->Show();
      }
    };
  }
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

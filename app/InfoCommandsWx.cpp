/*
 * Fills the information-command hooks for the main frame; each dialog hook reads the global
 * document and does nothing when the part it would show is missing.
 */
#include "app/InfoCommandsWx.h"

#include <wx/config.h>

#include "app/CMainFrame.h"
#include "app/CModelviewerDoc.h"
#include "app/CSettingPropertySheetViewer.h"
#include "app/InfoDialogs.h"
#include "app/UpdateCheckWx.h"
#include "core/PMdoc.h"
#include "views/UpdateHints.h"

// The lambdas keep references to frame and doc, so both must outlive the returned hooks.
InfoCommandHooks FrameInfoHooks(CMainFrame& frame, CModelviewerDoc& doc) {
  InfoCommandHooks h;
  h.doc = &doc;
  h.authorInfo = [&frame] {
    if (!g_pmdoc) return;
    CPropertyDialog dlg(&frame, g_pmdoc->author, g_pmdoc->comment);
    dlg.ShowModal();
  };
  h.patternInfo = [&frame] {
    if (!g_pmdoc || !g_pmdoc->sheet) return;
    CDialogLineInfo dlg(&frame, FillLineInfo(*g_pmdoc));
    dlg.ShowModal();
  };
  h.modelInfo = [&frame] {
    if (!g_pmdoc || !g_pmdoc->model) return;
    CModelInfoDialog dlg(&frame, FillModelInfo(*g_pmdoc));
    dlg.ShowModal();
  };
  h.settingsSheet = [&frame, &doc] {
    SettingsSheetValues values = FillSettingsSheet();
    // A colour changed on the colour page is drawn at once, even when the sheet is cancelled.
    if (!RunSettingsSheet(&frame, values, [&doc] { doc.UpdateAllViews(kHintRedraw); })) return;
    doc.UpdateAllViews(ApplySettingsSheet(values));
  };
  // The interactive flag is ignored: every check started from here is the interactive one.
  h.checkForUpdate = [](bool) { StartInteractiveUpdateCheck(); };
  // Get(false) creates no store; a null result makes the reset open the settings file itself.
  h.settingsStore = [] { return wxConfigBase::Get(false); };
  return h;
}

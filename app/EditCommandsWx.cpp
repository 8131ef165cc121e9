/*
 * Builds the hook sets the editing and 2D element commands use in the wx program. Each hook is a
 * lambda that reaches the main frame's views and dialogs, or the document hub, at call time. The
 * frame and document are captured by reference, so the returned hooks must not outlive them.
 */
#include "app/EditCommandsWx.h"

#include "app/CMainFrame.h"
#include "app/AxisWizardDialogs.h"
#include "app/CLayoutDialog.h"
#include "app/CModelviewerDoc.h"
#include "app/CommandTable.h"
#include "app/CRenderSettingDialog.h"
#include "app/EditDialogs.h"
#include "app/InfoDialogs.h"
#include "app/OutputCommands.h"
#include "app/SizeSetModel.h"
#include "core/CMyFilePath.h"
#include "core/FontNames.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "views/CModelviewerView.h"
#include "views/CTenkaizuView.h"

namespace {
constexpr unsigned kTvdFilter = 118;  // "タベルンデザイナー ファイル (*.tvd)|*.tvd||"
}  // namespace

// Leaves `document`, `hideShapeTool`, `showSubdivisionTool`, `hideSubdivisionTool` and
// `showShapeTool` empty. Building the hooks also installs the view-wide text dialog as a side
// effect.
EditCommandHooks FrameEditHooks(CMainFrame& frame, CModelviewerDoc& doc) {
  EditCommandHooks h;
  CTenkaizuView::SetTextDialog([&frame](const std::wstring& title, bool inch, TextInputFields& fields) {
    return AskTextInput(&frame, title, g_fontNames, inch, fields);
  });
  h.updateAllViews = [&doc](int hint) { doc.UpdateAllViews(hint); };
  // Showing the idle message string is what refreshes the status bar.
  h.statusRefresh = [&frame] { frame.OnSetMessageString(AFX_IDS_IDLEMESSAGE); };
  h.setModified = [&doc] { doc.SetModifiedFlag(); };
  h.clearPatternSelectionState = [&frame] {
    // Does nothing while the frame has no pattern view.
    if (CTenkaizuView* v = frame.patternView()) v->core().ClearSelectionState(true);
  };
  h.askDiscard = [&frame](int textCount, DiscardChoice& choice) {
    return AskDiscardPattern(&frame, textCount, choice);
  };
  h.askJoinDistance = [&frame](double& distance) { return AskJoinDistance(&frame, distance); };
  h.askPatternScale = [&frame](double& scale, bool& scaleFonts) {
    // Reads the global document, not the `document` hook. With no document the question counts as
    // cancelled.
    PMdoc* d = g_pmdoc;
    if (!d) return false;
    SizeSetModel model = SizeSetModel::ForDocument(*d, scale);
    CSizeSetDialog dialog(&frame, model);
    // The scale and the font choice are written back only on OK. Until then the caller's values
    // stay as they were.
    if (dialog.ShowModal() != wxID_OK) return false;
    scale = model.ResultScaleMM();
    scaleFonts = model.changeFontSize;
    return true;
  };
  h.askTvdToAdd = []() -> std::wstring {
    FileChooserRequest request;
    request.title = CommandTitle(32841);
    request.filter = LoadResString(kTvdFilter);
    // The folder of the last opened document, while it still exists.
    if (!sLastDataOpenedDir.empty() && CMyFilePath::FileExists(sLastDataOpenedDir))
      request.initialFolder = sLastDataOpenedDir;
    return Ui().ChooseFile(request);
  };
  h.stopAnimation = [&frame] { StopFoldAnimationOf(frame); };
  h.resetModelView = [&frame] {
    CModelviewerView* v = frame.modelView();
    if (!v) return;
    v->ClearPicks();
    v->ResetView();
    v->UpdateProjection();
  };
  h.enableSeparationSlider = [&frame](bool enable) {
    // Only the frame's direct children are searched. Every render-settings dialog among them is
    // switched.
    for (wxWindow* child : frame.GetChildren())
      if (auto* render = dynamic_cast<CRenderSettingDialog*>(child)) render->EnableSeparation(enable);
  };
  h.pasteImage = [&frame] {
    if (CTenkaizuView* v = frame.patternView()) v->PasteImageFromFile();
  };
  h.runAxisStep = [&frame](int step) { return RunAxisWizardStep(&frame, step); };
  h.addTvd = [&doc](const std::wstring& path) { doc.AddTvdFile(path); };
  // False, as if cancelled, when there is no global document.
  h.editLayoutOptions = [] { return g_pmdoc && AskLayoutOptions(*g_pmdoc); };
  return h;
}

// The view hook returns the pattern view's core, or null when the frame has none. That null makes
// the element commands do nothing.
PatternElementHooks FramePatternElementHooks(CMainFrame& frame, CModelviewerDoc& doc) {
  PatternElementHooks h;
  h.view = [&frame]() -> PatternViewCore* {
    CTenkaizuView* v = frame.patternView();
    return v ? &v->core() : nullptr;
  };
  h.invalidate = [&frame] {
    // Refresh(false) repaints without erasing the background first.
    if (CTenkaizuView* v = frame.patternView()) v->Refresh(false);
  };
  h.setModified = [&doc] { doc.SetModifiedFlag(); };
  h.editText = [&frame](TKstring* text, int x, int y) {
    if (CTenkaizuView* v = frame.patternView()) v->EditText(text, x, y);
  };
  h.askImageSize = [&frame](bool inchMode, ImageSizeFields& fields) {
    return AskImageSize(&frame, inchMode, fields);
  };
  return h;
}

#include "app/EditCommandsWx.h"

#include <wx/filedlg.h>

#include "app/CMainFrame.h"
#include "app/AxisWizardDialogs.h"
#include "app/CLayoutDialog.h"
#include "app/CModelviewerDoc.h"
#include "app/EditDialogs.h"
#include "app/InfoDialogs.h"
#include "app/SizeSetModel.h"
#include "core/FontNames.h"
#include "core/PMdoc.h"
#include "views/CTenkaizuView.h"

EditCommandHooks FrameEditHooks(CMainFrame& frame, CModelviewerDoc& doc) {
  EditCommandHooks h;
  CTenkaizuView::SetTextDialog([&frame](const std::wstring& title, bool inch, TextInputFields& fields) {
    return AskTextInput(&frame, title, g_fontNames, inch, fields);
  });
  h.updateAllViews = [&doc](int hint) { doc.UpdateAllViews(hint); };
  h.statusRefresh = [&frame] { frame.OnSetMessageString(AFX_IDS_IDLEMESSAGE); };
  h.setModified = [&doc] { doc.SetModifiedFlag(); };
  h.clearPatternSelectionState = [&frame] {
    if (CTenkaizuView* v = frame.patternView()) v->core().ClearSelectionState(true);
  };
  h.askDiscard = [&frame](int textCount, DiscardChoice& choice) {
    return AskDiscardPattern(&frame, textCount, choice);
  };
  h.askJoinDistance = [&frame](double& distance) { return AskJoinDistance(&frame, distance); };
  h.askPatternScale = [&frame](double& scale, bool& scaleFonts) {
    PMdoc* d = g_pmdoc;
    if (!d) return false;
    SizeSetModel model = SizeSetModel::ForDocument(*d, scale);
    CSizeSetDialog dialog(&frame, model);
    if (dialog.ShowModal() != wxID_OK) return false;
    scale = model.ResultScaleMM();
    scaleFonts = model.changeFontSize;
    return true;
  };
  h.askTvdToAdd = [&frame]() -> std::wstring {
    wxFileDialog ask(&frame, wxString(CommandTitle(32841)), wxEmptyString, wxEmptyString,
                     wxString(L"タベルンデザイナー ファイル (*.tvd)|*.tvd"),
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (ask.ShowModal() != wxID_OK) return {};
    return ask.GetPath().ToStdWstring();
  };
  h.pasteImage = [&frame] {
    if (CTenkaizuView* v = frame.patternView()) v->PasteImageFromFile();
  };
  h.runAxisStep = [&frame](int step) { return RunAxisWizardStep(&frame, step); };
  h.addTvd = [&doc](const std::wstring& path) { doc.AddTvdFile(path); };
  h.editLayoutOptions = [] { return g_pmdoc && AskLayoutOptions(*g_pmdoc); };
  return h;
}

PatternElementHooks FramePatternElementHooks(CMainFrame& frame, CModelviewerDoc& doc) {
  PatternElementHooks h;
  h.view = [&frame]() -> PatternViewCore* {
    CTenkaizuView* v = frame.patternView();
    return v ? &v->core() : nullptr;
  };
  h.invalidate = [&frame] {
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

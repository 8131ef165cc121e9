#include "app/OutputCommands.h"

#include <wx/numdlg.h>
#include <wx/print.h>
#include <wx/printdlg.h>

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "app/CMainFrame.h"
#include "app/CModelviewerDoc.h"
#include "app/CommandDispatcher.h"
#include "app/OutputDialogs.h"
#include "app/PatternClipboard.h"
#include "core/CMyFilePath.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/TKsheet.h"
#include "output/ExporterDXF.h"
#include "output/ExporterPDF.h"
#include "output/PageList.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "views/DisplayState.h"
#include "views/PatternPrintout.h"
#include "views/PrintPagePainter.h"

int g_cutShrinkPercent = 100;

namespace {

enum : unsigned {
  ID_COPY_PATTERN = 32799,
  ID_PRINT_SETTINGS = 32846,
  ID_CUT_MARK_SETTINGS = 32883,
  ID_SHRINK_FOR_CUT = 32886,
  ID_EXPORT_CUTTER_DXF = 32943,
  ID_EXPORT_PDF = 32955,
  ID_PRINT = 57607,
  ID_PRINT_PREVIEW = 57609,
  IDS_WRONG_EXTENSION = 189,
  IDS_EXPORT_FAILED = 204,
  IDS_PRINTER_FAILED = 254,
  IDS_FILE = 299,
  IDS_OVERWRITE = 343,
};

// Said instead of starting a job when the page list is empty.
const wchar_t kNothingToPrint[] = L"印刷するページがありません";

bool SameWithoutCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

std::wstring ChooseSavePath(const PMdoc& doc, const std::wstring& kind, const std::wstring& pattern,
                            const std::wstring& extension) {
  FileChooserRequest request;
  request.save = true;
  request.filter = kind + LoadResString(IDS_FILE) + pattern;
  request.defaultExtension = extension;
  request.defaultName = CMyFilePath::GetNameWithoutExtension(doc.path);
  return Ui().ChooseFile(request);
}

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// The path with its extension in lower case ("/a/Cut.DXF" -> "/a/Cut.dxf").
std::wstring LowerExtension(const std::wstring& path) {
  const std::wstring ext = CMyFilePath::GetExtension(path);
  return path.substr(0, path.size() - ext.size()) + Lower(ext);
}

// Builds the page list; false (after saying so) when there is nothing to print.
bool PreparePages(PMdoc* doc) {
  BuildPrintPageList(doc);
  if (g_printPageCount > 0) return true;
  ShowMessage(std::wstring(kNothingToPrint));
  return false;
}

void RunPrint(PMdoc* doc, wxWindow* parent) {
  if (!doc || !PreparePages(doc)) return;
  wxPrintData& data = PatternPrintData();
  CopyPaperToPrintData(*doc, data);
  wxPrintDialogData dialogData(data);
  dialogData.SetMinPage(1);
  dialogData.SetMaxPage(g_printPageCount);
  dialogData.SetFromPage(1);
  dialogData.SetToPage(g_printPageCount);
  wxPrinter printer(&dialogData);
  PatternPrintout printout(doc, false);
  if (printer.Print(parent, &printout, true)) {
    data = printer.GetPrintDialogData().GetPrintData();
  } else if (wxPrinter::GetLastError() == wxPRINTER_ERROR) {
    ShowMessage(IDS_PRINTER_FAILED);
  }
}

void RunPreview(PMdoc* doc, wxWindow* parent) {
  if (!doc || !PreparePages(doc)) return;
  wxPrintData& data = PatternPrintData();
  CopyPaperToPrintData(*doc, data);
  g_inPrintPreview = true;
  auto* preview = new wxPrintPreview(new PatternPrintout(doc, true), new PatternPrintout(doc, false), &data);
  if (!preview->IsOk()) {
    delete preview;
    g_inPrintPreview = false;
    ShowMessage(IDS_PRINTER_FAILED);
    return;
  }
  auto* frame = new wxPreviewFrame(preview, parent, wxS("Tavelund Pattern"), wxDefaultPosition, wxSize(800, 900));
  // The toolkit has no end-of-preview hook: the frame's end is the preview's end.
  frame->Bind(wxEVT_DESTROY, [frame](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == frame) g_inPrintPreview = false;
    e.Skip();
  });
  frame->Initialize();
  frame->Show(true);
}

}  // namespace

std::wstring CutterPagePath(const std::wstring& chosen, int page) {
  return CutterPageFileName(LowerExtension(chosen), page);
}

void OnExportPdf(PMdoc* doc) {
  if (!doc) return;
  std::wstring path = ChooseSavePath(*doc, L"PDF ", L"(*.pdf)|*.pdf||", L"pdf");
  if (path.empty()) return;
  if (!SameWithoutCase(CMyFilePath::GetExtension(path), L".pdf")) path += L".pdf";
  WaitCursor wait;
  ExporterPDF exporter(path, doc);
  if (exporter.Write() != 0) ShowMessage(IDS_EXPORT_FAILED);
}

void OnExportCutterDxf(PMdoc* doc) {
  if (!doc || !doc->sheet) return;
  const std::wstring path = ChooseSavePath(*doc, L"DXF ", L"(*.dxf)|*.dxf||", L"dxf");
  if (path.empty()) return;
  if (!SameWithoutCase(CMyFilePath::GetExtension(path), L".dxf")) {
    ShowMessage(IDS_WRONG_EXTENSION);
    return;
  }
  BuildPrintPageList(doc);
  if (g_printPageCount <= 0) return;
  // The save dialog asked about the name typed, not about the page files made from it.
  if (CMyFilePath::FileExists(CutterPagePath(path, 1)) && ShowMessage(IDS_OVERWRITE, MB_YESNO) != IDYES)
    return;
  WaitCursor wait;
  if (ExportCutterDXF(LowerExtension(path), doc) != 0) ShowMessage(IDS_EXPORT_FAILED);
}

bool ApplyCutShrink(PMdoc& doc, int percent) {
  if (!doc.sheet || percent < 50 || percent > 100) return false;
  if (g_cutShrinkPercent < 1) g_cutShrinkPercent = 100;
  const double k = static_cast<double>(percent) / g_cutShrinkPercent;
  doc.sheet->Scale(k, true, true, &doc);
  const double W = doc.paper.GetWidth(), H = doc.paper.GetHeight();
  const double side = std::trunc((W - (W - 2.0 * doc.paper.marginSide) * k) * 0.5);
  const double top = std::trunc((H - (H - 2.0 * doc.paper.marginTop) * k) * 0.5);
  // Growing back past the page would make the margins negative: they stop at 0.
  doc.paper.marginSide = static_cast<int>(std::max(0.0, side));
  doc.paper.marginTop = static_cast<int>(std::max(0.0, top));
  g_cutShrinkPercent = percent;
  return true;
}

void ConnectOutputCommands(CommandTarget& frame, CommandTarget& patternView, OutputCommandHooks hooks) {
  RegisterClipboardImageHandlers();
  auto document = [get = hooks.document]() -> PMdoc* { return get ? get() : g_pmdoc; };
  auto parent = [get = hooks.parent]() -> wxWindow* { return get ? get() : nullptr; };
  auto print = [=](bool preview) {
    if (hooks.stopAnimation) hooks.stopAnimation();
    if (preview)
      RunPreview(document(), parent());
    else
      RunPrint(document(), parent());
  };
  for (CommandTarget* target : {&frame, &patternView}) {
    target->Connect(ID_PRINT, [print] { print(false); });
    target->Connect(ID_PRINT_PREVIEW, [print] { print(true); });
  }
  frame.Connect(ID_EXPORT_PDF, [document] { OnExportPdf(document()); });
  frame.Connect(ID_COPY_PATTERN, [document] { CopyPatternToClipboard(document()); });
  frame.Connect(ID_EXPORT_CUTTER_DXF, [document] { OnExportCutterDxf(document()); });
  frame.Connect(ID_PRINT_SETTINGS, [=] {
    PMdoc* doc = document();
    PrintSettingsFields fields = PrintSettingsFields::FromGlobals();
    CConfigPaperAndPrintDailog_ZENTA dialog(parent(), fields);
    if (!dialog.DoModal()) return;
    fields.StoreToGlobals(doc ? doc->paper : g_defaultPaper);
    if (hooks.updateAllViews) hooks.updateAllViews(0);
  });
  frame.Connect(ID_CUT_MARK_SETTINGS, [=] {
    const bool inch = iLengthUnitID == 1;
    CutMarkFields fields = CutMarkFields::FromGlobals(inch);
    CConfigCutTombo dialog(parent(), fields, inch);
    if (!dialog.DoModal()) return;
    fields.StoreToGlobals(inch);
    if (hooks.updateAllViews) hooks.updateAllViews(0);
  });
  frame.Connect(ID_SHRINK_FOR_CUT, [=] {
    PMdoc* doc = document();
    if (!doc || !doc->sheet) return;
    int percent = g_cutShrinkPercent;
    if (hooks.askShrinkPercent) {
      if (!hooks.askShrinkPercent(percent)) return;
    } else {
      const long v = wxGetNumberFromUser(wxString(), wxS("%"), wxString(), g_cutShrinkPercent, 50, 100, parent());
      if (v < 0) return;
      percent = static_cast<int>(v);
    }
    if (!ApplyCutShrink(*doc, percent)) return;
    if (hooks.updateAllViews) hooks.updateAllViews(5);
  });
}

OutputCommandHooks FrameOutputHooks(CMainFrame& frame, CModelviewerDoc& doc) {
  ResetCutShrinkOnNewDocument(doc);
  OutputCommandHooks hooks;
  hooks.parent = [&frame]() -> wxWindow* { return &frame; };
  hooks.updateAllViews = [&doc](int hint) { doc.UpdateAllViews(hint); };
  return hooks;
}

void ResetCutShrinkOnNewDocument(CModelviewerDoc& doc) {
  doc.AddReleaseHook([](PMdoc*, PMdoc*) { g_cutShrinkPercent = 100; });
}

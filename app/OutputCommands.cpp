#include "app/OutputCommands.h"

#include <dlfcn.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/gtk/print.h>
#include <wx/log.h>
#include <wx/print.h>
#include <wx/printdlg.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <thread>

#include "app/CMainFrame.h"
#include "app/CMaterialListDialog.h"
#include "app/CModelviewerDoc.h"
#include "app/CUnfoldAnimationDialog.h"
#include "app/CommandDispatcher.h"
#include "app/DisplayCommands.h"
#include "app/FoldAnimation.h"
#include "app/OutputJob.h"
#include "app/PatternClipboard.h"
#include "app/WindowStacking.h"
#include "core/CMyFilePath.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/TKsheet.h"
#include "output/CutterPagePainter.h"
#include "output/ExporterDXF.h"
#include "output/ExporterPDF.h"
#include "output/PageList.h"
#include "output/PatternRenderer.h"
#include "output/dialogs/OutputDialogs.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"
#include "platform/gdi/CairoDrawContext.h"
#include "platform/gdi/EmfDrawContext.h"
#include "views/DisplayState.h"
#include "views/PatternPrintout.h"
#include "views/PrintPagePainter.h"
#include "views/UpdateHints.h"

int g_cutShrinkPercent = 100;

namespace {

enum : unsigned {
  ID_COPY_PATTERN = 32799,
  ID_EXPORT_BMP = 32824,
  ID_CUT_PATTERN = 32882,
  ID_CUT_HELP = 32884,
  ID_EXPORT_PAGE_BMPS = 32893,
  ID_EXPORT_DXF = 32895,
  ID_EXPORT_EMF = 32900,
  ID_PRINT_SETTINGS = 32846,
  ID_CUT_MARK_SETTINGS = 32883,
  ID_SHRINK_FOR_CUT = 32886,
  ID_EXPORT_CUTTER_DXF = 32943,
  ID_EXPORT_PDF = 32955,
  ID_PRINT = 57607,
  ID_PRINT_PREVIEW = 57609,
  IDS_WRONG_EXTENSION = 189,
  IDS_EXPORT_FAILED = 204,
  IDS_FIRST_CUT = 250,
  IDS_PRINTER_FAILED = 254,
  IDS_FILE = 299,
  IDS_OVERWRITE = 343,
};

// Said instead of starting a job when the page list is empty.
const wchar_t kNothingToPrint[] = L"印刷するページがありません";
// Said when a job printed to a file (the print dialog's "print to file") could not write it.
const wchar_t kPrintFileNotWritten[] = L"印刷先のファイルに書き込めませんでした";
// Title of the printer set-up: the command's own text.
const wchar_t kPrinterSetupTitle[] = L"プリンタの設定";
// The print preview's status line and control-bar labels, used where the toolkit's own
// translation has none.
const wchar_t kPreviewPageOf[] = L"%d / %d ページ";
const wchar_t kPreviewPrint[] = L"印刷";
const wchar_t kPreviewFirst[] = L"最初のページ";
const wchar_t kPreviewPrevious[] = L"前のページ";
const wchar_t kPreviewNext[] = L"次のページ";
const wchar_t kPreviewLast[] = L"最後のページ";
const wchar_t kPreviewZoomOut[] = L"縮小";
const wchar_t kPreviewZoomIn[] = L"拡大";
const wchar_t kPreviewClose[] = L"閉じる(&C)";
// The PDF export's progress: the page being drawn of all pages, then the file being saved.
const wchar_t kPdfDrawingPage[] = L"%d / %d ページ目を出力中...";
const wchar_t kPdfSaving[] = L"ファイルに保存中...";
// A print job's progress: the page being drawn of the pages printed.
const wchar_t kPrintingPage[] = L"%d / %d ページを印刷中...";

bool SameWithoutCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// The save dialog of `command` (its text is the title), offering the document's name in the
// document's folder.
std::wstring ChooseSavePath(const PMdoc& doc, unsigned command, const std::wstring& kind, const std::wstring& pattern,
                            const std::wstring& extension) {
  FileChooserRequest request;
  request.save = true;
  request.title = CommandTitle(command);
  request.filter = kind + LoadResString(IDS_FILE) + pattern;
  request.defaultExtension = extension;
  request.defaultName = CMyFilePath::GetNameWithoutExtension(doc.path);
  std::error_code ec;
  const std::wstring folder = doc.path.empty() ? std::wstring() : CMyFilePath::GetFolder(doc.path);
  if (!folder.empty() && std::filesystem::is_directory(WideToUtf8(folder), ec)) request.initialFolder = folder;
  return Ui().ChooseFile(request);
}

// The save path of an export that takes only files ending in ".<extension>": empty when the
// dialog was cancelled, or after message 189 when another extension was typed.
std::wstring ChooseExportPath(const PMdoc& doc, unsigned command, const std::wstring& kind, const std::wstring& pattern,
                              const std::wstring& extension) {
  const std::wstring path = ChooseSavePath(doc, command, kind, pattern, extension);
  if (path.empty()) return path;
  if (!SameWithoutCase(CMyFilePath::GetExtension(path), L"." + extension)) {
    ShowMessage(IDS_WRONG_EXTENSION);
    return {};
  }
  return path;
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

// The toolkit's print operation of the running job of `printer`; null outside a job.
GtkPrintOperation* PrintOperationOf(wxPrinter& printer) {
  auto* native = wxDynamicCast(printer.GetPrintDialogData().GetPrintData().GetNativeData(), wxGtkPrintNativeData);
  return native ? native->GetPrintJob() : nullptr;
}

// The output address of the running job of `printer` when the user chose the toolkit's "print
// to file" printer in the print dialog (only that printer puts one into the job's settings);
// empty for a printer. Read from the job through the toolkit's print library, which the program
// has loaded.
std::string PrintJobOutputUri(wxPrinter& printer) {
  GtkPrintOperation* job = PrintOperationOf(printer);
  if (!job) return {};
  using SettingsOf = void* (*)(GtkPrintOperation*);
  using ValueOf = const char* (*)(void*, const char*);
  static const auto settingsOf =
      reinterpret_cast<SettingsOf>(dlsym(RTLD_DEFAULT, "gtk_print_operation_get_print_settings"));
  static const auto valueOf = reinterpret_cast<ValueOf>(dlsym(RTLD_DEFAULT, "gtk_print_settings_get"));
  if (!settingsOf || !valueOf) return {};
  void* settings = settingsOf(job);
  const char* uri = settings ? valueOf(settings, "output-uri") : nullptr;
  return uri ? uri : "";
}

// The pattern's printout, noting where the job goes and showing its pages.
class PatternJobPrintout : public PatternPrintout {
 public:
  PatternJobPrintout(PMdoc* doc, JobDestination& destination) : PatternPrintout(doc, false), destination_(destination) {}
  void OnBeginPrinting() override {
    PatternPrintout::OnBeginPrinting();
    destination_.Note();
  }
  bool OnBeginDocument(int startPage, int endPage) override {
    destination_.BeginPages(startPage, endPage);
    return PatternPrintout::OnBeginDocument(startPage, endPage);
  }
  bool OnPrintPage(int page) override {
    if (!destination_.NextPage(page)) return false;
    return PatternPrintout::OnPrintPage(page);
  }

 private:
  JobDestination& destination_;
};

// The print command's own name, "印刷".
std::wstring PrintJobTitle() { return CommandTitle(ID_PRINT); }

std::wstring FormattedPages(const wchar_t* format, int a, int b) {
  wchar_t buffer[128];
  const int n = std::swprintf(buffer, 128, format, a, b);
  return n > 0 ? std::wstring(buffer, n) : std::wstring();
}

}  // namespace

void JobDestination::Note() {
  if (printer) outputUri = PrintJobOutputUri(*printer);
}

void JobDestination::BeginPages(int first, int last) {
  firstPage = first;
  lastPage = std::max(first, last);
  if (progress) return;
  const std::wstring title = PrintJobTitle();
  progress = Ui().CreateProgress(title, false);
  if (!progress) return;
  progress->BeginModal(title, true);
  progress->SetRange(0, lastPage - firstPage + 1, 1);
}

bool JobDestination::NextPage(int page) {
  if (progress && !cancelled) {
    const int done = std::clamp(page - firstPage, 0, lastPage - firstPage + 1);
    progress->SetText(FormattedPages(kPrintingPage, done + 1, lastPage - firstPage + 1));
    progress->SetPos(done);
    // The window shows the page, and its Cancel button answers, before the page is drawn.
    progress->PumpMessages(true);
  }
  if (progress && progress->IsCancelled()) Cancel();
  return !cancelled;
}

void JobDestination::Cancel() {
  cancelled = true;
  GtkPrintOperation* job = printer ? PrintOperationOf(*printer) : nullptr;
  if (!job) return;
  using CancelJob = void (*)(GtkPrintOperation*);
  static const auto cancel = reinterpret_cast<CancelJob>(dlsym(RTLD_DEFAULT, "gtk_print_operation_cancel"));
  if (cancel) cancel(job);
}

std::unique_ptr<wxPrintout> MakePatternJobPrintout(PMdoc* doc, JobDestination& destination) {
  return std::make_unique<PatternJobPrintout>(doc, destination);
}

bool RunPrintJob(wxPrinter& printer, wxWindow* parent, wxPrintout& printout, JobDestination& destination,
                 bool prompt) {
  destination.printer = &printer;
  destination.outputUri.clear();
  destination.cancelled = false;
  bool printed;
  {
    // The toolkit draws the pages from its own event loop, with the program's windows up.
    OutputJob job([&destination] { destination.Cancel(); });
    wxLogNull quiet;
    printed = printer.Print(parent, &printout, prompt);
    destination.progress.reset();
  }
  destination.printer = nullptr;
  if (destination.cancelled) return false;
  if (!printed && wxPrinter::GetLastError() == wxPRINTER_ERROR) ShowMessage(PrintFailureText(destination.outputUri));
  return printed;
}

namespace {

void RunPrint(PMdoc* doc, wxWindow* parent) {
  if (!doc || !PreparePages(doc)) return;
  wxPrintData& data = PatternPrintData();
  wxPrintDialogData dialogData(PrintJobData(*doc));
  dialogData.SetMinPage(1);
  dialogData.SetMaxPage(g_printPageCount);
  dialogData.SetFromPage(1);
  dialogData.SetToPage(g_printPageCount);
  wxPrinter printer(&dialogData);
  JobDestination destination;
  PatternJobPrintout printout(doc, destination);
  if (RunPrintJob(printer, parent, printout, destination)) data = printer.GetPrintDialogData().GetPrintData();
}

// The preview's own words where the toolkit has none in the user's language.
bool Untranslated(const wxString& english) { return wxGetTranslation(english) == english; }

}  // namespace

std::wstring ApplicationTitle() {
  return CommandStatusText(AFX_IDS_APP_TITLE);
}

wxRect PreviewFrameRect(wxWindow* parent) {
  int index = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
  if (index == wxNOT_FOUND) index = 0;
  wxRect area = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
  if (area.width <= 0 || area.height <= 0) area = wxRect(0, 0, 800, 600);
  // Most of the work area, with a border of the desktop round it, over the main window wherever
  // it was moved to.
  const wxSize size(std::max(1, area.width * 9 / 10), std::max(1, area.height * 9 / 10));
  return CentredOver(parent ? parent->GetScreenRect() : area, size, area);
}

void LabelPreviewControls(wxWindow& controlBar) {
  struct Label {
    int id;
    const char* english;  // the toolkit's own text of the control
    const wchar_t* japanese;
    bool tip;  // a button's tool tip rather than its label
  };
  static const Label kLabels[] = {
      {wxID_PREVIEW_PRINT, "Print", kPreviewPrint, true},
      {wxID_PREVIEW_FIRST, "First page", kPreviewFirst, true},
      {wxID_PREVIEW_PREVIOUS, "Previous page", kPreviewPrevious, true},
      {wxID_PREVIEW_NEXT, "Next page", kPreviewNext, true},
      {wxID_PREVIEW_LAST, "Last page", kPreviewLast, true},
      {wxID_PREVIEW_ZOOM_OUT, "Zoom Out", kPreviewZoomOut, true},
      {wxID_PREVIEW_ZOOM_IN, "Zoom In", kPreviewZoomIn, true},
      {wxID_PREVIEW_CLOSE, "&Close", kPreviewClose, false},
  };
  for (const Label& l : kLabels) {
    wxWindow* control = controlBar.FindWindow(l.id);
    if (!control || !Untranslated(wxString::FromUTF8(l.english))) continue;
    if (l.tip)
      control->SetToolTip(wxString(l.japanese));
    else
      control->SetLabel(wxString(l.japanese));
  }
  controlBar.Layout();
}

namespace {

// The toolkit's preview with its status line ("page n of N") in Japanese when the toolkit's
// translation lacks it. Its Print button runs a print job as the Print command does.
class PatternPrintPreview : public wxPrintPreview {
 public:
  PatternPrintPreview(PMdoc* doc, wxPrintData* data, std::unique_ptr<JobDestination> destination)
      : wxPrintPreview(new PatternPrintout(doc, true), MakePatternJobPrintout(doc, *destination).release(), data),
        destination_(std::move(destination)) {}
  bool UpdatePageRendering() override {
    // The first page waits until the canvas has been painted once (see WaitForFirstPaint).
    if (waitForPaint_) return false;
    const bool rendered = wxPrintPreview::UpdatePageRendering();
    if (rendered) SayPage();
    return rendered;
  }
  // The shown page drawn again into the picture it is shown in. The toolkit's way (a change of
  // page) would give the preview the focus, and the window manager would raise it over the
  // window the command came from.
  void DrawPageAgain() {
    if (!GetCanvas() || !RenderPage(GetCurrentPage())) return;
    SayPage();
    GetCanvas()->Refresh(false);
  }
  // A large pattern takes seconds to draw, and the canvas draws its page at its first idle
  // time, before the first paint of a new window has come: the page waits until the canvas
  // has been painted once (the controls and a blank page), so the window never stands
  // unpainted over the main window meanwhile. Called once the frame has made its canvas.
  void WaitForFirstPaint() {
    wxPreviewCanvas* canvas = GetCanvas();
    if (!canvas) return;
    waitForPaint_ = true;
    canvas->Bind(wxEVT_PAINT, [this, canvas](wxPaintEvent& e) {
      e.Skip();
      if (!waitForPaint_ || paintSeen_) return;
      paintSeen_ = true;
      // After this paint has been handled and sent: the page is drawn at the next turn.
      canvas->CallAfter([this, canvas] {
        waitForPaint_ = false;
        canvas->Refresh(false);
      });
    });
  }
  bool Print(bool interactive) override {
    wxPrintout* printout = GetPrintoutForPrinting();
    if (!printout) return false;
    wxPrinter printer(&GetPrintDialogData());
    if (!RunPrintJob(printer, GetFrame(), *printout, *destination_, interactive)) return false;
    PatternPrintData() = printer.GetPrintDialogData().GetPrintData();
    return true;
  }

 private:
  void SayPage() {
    if (GetFrame() && Untranslated(wxS("Page %d of %d")))
      GetFrame()->SetStatusText(wxString::Format(wxString(kPreviewPageOf), GetCurrentPage(), GetMaxPage()));
  }
  // Where the job of the Print button goes; its printout notes it.
  std::unique_ptr<JobDestination> destination_;
  bool waitForPaint_ = false, paintSeen_ = false;
};

// The preview's frame: its control bar labelled in Japanese where the toolkit's translation
// lacks a label. It stays while a print job of its Print button draws from its printout.
class PatternPreviewFrame : public wxPreviewFrame {
 public:
  PatternPreviewFrame(wxPrintPreviewBase* preview, wxWindow* parent, const wxString& title, const wxPoint& pos,
                      const wxSize& size)
      : wxPreviewFrame(preview, parent, title, pos, size) {
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
      if (OutputJob::Running() && e.CanVeto())
        e.Veto();
      else
        e.Skip();
    });
  }
  void CreateControlBar() override {
    wxPreviewFrame::CreateControlBar();
    if (m_controlBar) LabelPreviewControls(*m_controlBar);
  }
};

// The print preview open now (at most one). It stays open beside the main window, whose
// display commands it follows: every hint draws its page again from the job it keeps.
struct OpenPreview {
  PatternPreviewFrame* frame = nullptr;
  PatternPrintPreview* preview = nullptr;
  PatternPrintout* printout = nullptr;
  PatternPrintout* printoutForPrinting = nullptr;
  std::vector<PrintPageCell> pages;  // the page list it was opened with
  wxWindow* parent = nullptr;
  bool redrawPending = false;  // its page is to be drawn again
};
OpenPreview g_openPreview;

// The main window's modeless panels kept above `over` (an open preview over the main window)
// or, without one, above the main window again.
void KeepPanelsOf(wxWindow* main, wxTopLevelWindow* over) {
  if (!main || main->IsBeingDeleted()) return;
  if (wxTopLevelWindow* owner = over ? over : dynamic_cast<wxTopLevelWindow*>(main))
    KeepPanelsAbove(*main, *owner);
}

void ClosePreview() {
  if (!g_openPreview.frame) return;
  PatternPreviewFrame* frame = g_openPreview.frame;
  KeepPanelsOf(g_openPreview.parent, nullptr);
  // The frame goes at the next idle time; until then it draws nothing.
  g_openPreview.printout->Detach();
  g_openPreview.printoutForPrinting->Detach();
  frame->Hide();
  frame->Close(true);
  g_openPreview = {};
  g_inPrintPreview = false;
}

// Opens the preview of `doc` beside `parent`. `activate` false leaves the focus where it is
// (a preview opened again by an update rather than by its command).
void RunPreview(PMdoc* doc, wxWindow* parent, bool activate = true) {
  if (!doc) return;
  if (g_openPreview.frame) {
    g_openPreview.frame->Raise();
    return;
  }
  {
    WaitCursor wait;
    if (!PreparePages(doc)) return;
  }
  wxPrintData& data = PatternPrintData();
  CopyPaperToPrintData(*doc, data);
  g_inPrintPreview = true;
  auto* preview = new PatternPrintPreview(doc, &data, std::make_unique<JobDestination>());
  auto* printout = static_cast<PatternPrintout*>(preview->GetPrintout());
  auto* printoutForPrinting = static_cast<PatternPrintout*>(preview->GetPrintoutForPrinting());
  if (!preview->IsOk()) {
    delete preview;
    g_inPrintPreview = false;
    ShowMessage(IDS_PRINTER_FAILED);
    return;
  }
  // Made hidden at the toolkit's size, laid out, then placed and sized once and shown: the same
  // way every time, whatever the toolkit has learnt of the window manager's frames so far.
  const wxRect place = PreviewFrameRect(parent);
  auto* frame = new PatternPreviewFrame(preview, parent, wxString(ApplicationTitle()), wxDefaultPosition,
                                        wxDefaultSize);
  g_openPreview = {frame, preview, printout, printoutForPrinting, g_printPageList, parent};
  // The toolkit has no end-of-preview hook: the frame's end is the preview's end.
  frame->Bind(wxEVT_DESTROY, [frame](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == frame) {
      if (g_openPreview.frame == frame) {
        KeepPanelsOf(g_openPreview.parent, nullptr);
        g_openPreview = {};
      }
      g_inPrintPreview = g_openPreview.frame != nullptr;
    }
    e.Skip();
  });
  // Over the main window, like the preview inside the main window of old: the display
  // commands stay at hand and the preview follows them. The main window's panels stand above
  // the preview as they stand above the main window, those it shows later as well.
  frame->InitializeWithModality(wxPreviewFrame_NonModal);
  preview->WaitForFirstPaint();
  if (auto* main = dynamic_cast<wxTopLevelWindow*>(parent)) TakeFrameSizeOf(*frame, *main);
  frame->SetSize(place);
  KeepPanelsOf(parent, frame);
  frame->Bind(wxEVT_IDLE, [frame](wxIdleEvent& e) {
    if (g_openPreview.frame == frame && frame->IsShown()) KeepPanelsOf(g_openPreview.parent, frame);
    e.Skip();
  });
  // The window manager has the last word on where a new window goes: should it put the preview
  // elsewhere than asked as it maps it (a title bar's height lower, the bottom border off the
  // screen), the preview is put back where it was asked to stand. Only its first move is
  // looked at: later ones are the user's.
  auto placed = std::make_shared<bool>(false);
  frame->Bind(wxEVT_MOVE, [frame, place, placed](wxMoveEvent& e) {
    e.Skip();
    if (*placed || !frame->IsShown()) return;
    *placed = true;
    if (frame->GetPosition() != place.GetPosition()) frame->CallAfter([frame, place] { frame->SetSize(place); });
  });
  if (activate)
    frame->Show(true);
  else
    frame->ShowWithoutActivating();
}

}  // namespace

void RefreshOpenPreview(int hint) {
  if (!g_openPreview.frame) return;
  PMdoc* doc = g_openPreview.printout->document();
  if (hint == kHintNewDocument || !doc) {
    ClosePreview();
    return;
  }
  // What only moves the views (their camera, zoom, tool or selection), and the fold animation's
  // every step, changes nothing on the printed page. While the animation's panel is open and
  // stopped, display changes still reach the page.
  if (FoldAnimationStepDrawing()) return;
  switch (hint) {
    case kHintProjection:
    case kHintResetView:
    case kHintFitPattern:
    case kHintClearSelection:
    case kHintAxisChanged:
    case kHintAxisChangedTilt:
    case kHintToolChanged:
      return;
    default:
      break;
  }
  wxWindow* focus = wxWindow::FindFocus();
  BuildPrintPageList(doc);
  if (g_printPageList != g_openPreview.pages) {
    // Other pages (the paper, the grid or the blank-page option changed): a new preview. With
    // no page left the preview just goes: a message box from inside the update would take the
    // focus in the middle of the command that sent it.
    wxWindow* parent = g_openPreview.parent;
    const bool focusInPreview = focus && wxGetTopLevelParent(focus) == g_openPreview.frame;
    ClosePreview();
    if (g_printPageCount <= 0) return;
    RunPreview(doc, parent, focusInPreview);
    // The focus stays where the command came from.
    if (focus && !focusInPreview) focus->SetFocus();
    return;
  }
  // The same page drawn again, once for the hints of one command, and the focus left where the
  // command came from.
  if (g_openPreview.redrawPending) return;
  g_openPreview.redrawPending = true;
  PatternPreviewFrame* frame = g_openPreview.frame;
  frame->CallAfter([frame] {
    if (g_openPreview.frame != frame) return;
    g_openPreview.redrawPending = false;
    g_openPreview.preview->DrawPageAgain();
  });
}

bool PreviewIsOpen() { return g_openPreview.frame != nullptr; }

namespace {

// One page for the cutter, drawn on the printer's own Cairo context (its origin at the paper
// corner, in printer dots).
class CutterPrintout : public wxPrintout {
 public:
  CutterPrintout(PMdoc* doc, int page, JobDestination& destination)
      : wxPrintout(wxS("Tavelund Pattern")), doc_(doc), page_(page), destination_(destination) {}
  void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override {
    *minPage = *maxPage = *pageFrom = *pageTo = 1;
  }
  bool HasPage(int page) override { return page == 1; }
  void OnBeginPrinting() override {
    wxPrintout::OnBeginPrinting();
    destination_.Note();
    destination_.BeginPages(1, 1);
  }
  bool OnPrintPage(int) override {
    if (!destination_.NextPage(1)) return false;
    wxDC* dc = GetDC();
    if (!doc_ || !dc || !dc->GetImpl()) return false;
    auto* cr = static_cast<cairo_t*>(dc->GetImpl()->GetCairoContext());
    int ppiX = 0, ppiY = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    if (!cr || ppiX <= 0 || ppiY <= 0) return false;
    int w = 0, h = 0;
    GetPageSizePixels(&w, &h);
    gdi::CairoDrawContext context(cr, gdi::DeviceCaps{ppiX, ppiY, 0, 0});
    PaintCutterPage(context, *doc_, page_, h);
    return true;
  }

 private:
  PMdoc* doc_;
  int page_;
  JobDestination& destination_;
};

// The printer chosen for the last cut is offered again for the next one.
wxPrintDialogData& CutterPrintDialogData() {
  static wxPrintDialogData data;
  return data;
}

void PrintPageToCutter(PMdoc* doc, int page, wxWindow* parent) {
  if (!doc) return;
  wxPrintDialogData& dialogData = CutterPrintDialogData();
  CopyPaperToPrintData(*doc, dialogData.GetPrintData());
  dialogData.SetMinPage(1);
  dialogData.SetMaxPage(1);
  dialogData.SetFromPage(1);
  dialogData.SetToPage(1);
  dialogData.EnablePageNumbers(false);
  dialogData.EnableSelection(false);
  wxPrinter printer(&dialogData);
  JobDestination destination;
  CutterPrintout printout(doc, page, destination);
  if (RunPrintJob(printer, parent, printout, destination)) dialogData = printer.GetPrintDialogData();
}

bool AskCutPage(wxWindow* parent, int pageCount, int& index) {
  CCutPageDialog dialog(parent, pageCount);
  if (!dialog.DoModal()) return false;
  index = dialog.pageIndex();
  return true;
}

// Whether the toolkit has put the window on the screen (mapped it), from the toolkit itself
// (true where it cannot tell).
bool IsOnScreen(wxWindow& window) {
  using Mapped = int (*)(void*);
  static const auto mapped = reinterpret_cast<Mapped>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
  if (!mapped || !window.GetHandle()) return window.IsShown();
  return mapped(window.GetHandle()) != 0;
}

// Sends what the program has drawn to the display now.
void FlushDisplay() {
  using Default = void* (*)();
  using Flush = void (*)(void*);
  static const auto display = reinterpret_cast<Default>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
  static const auto flush = reinterpret_cast<Flush>(dlsym(RTLD_DEFAULT, "gdk_display_flush"));
  if (display && flush)
    if (void* d = display()) flush(d);
}

// The PDF export's progress window: which page is being drawn, then the file saved, the bar
// moving with every tile of a page and every page image written. Its Cancel stops the export.
class PdfExportProgress {
 public:
  PdfExportProgress() : window_(Ui().CreateProgress(Title(), false)) {
    if (window_) window_->BeginModal(Title(), true);
  }
  bool Update(const ExporterPDF::ProgressStep& step) {
    if (!window_) return !cancelled_;
    if (step.total != total_) {
      total_ = step.total;
      window_->SetRange(0, std::max(step.total, 1), 1);
    }
    const std::wstring text =
        step.saving ? std::wstring(kPdfSaving) : FormattedPages(kPdfDrawingPage, step.page, step.pages);
    const bool newText = text != text_;
    if (newText) {
      text_ = text;
      window_->SetText(text);
    }
    window_->SetPos(step.done);
    // Events are looked at when a page begins and otherwise every tenth of a second: often
    // enough for Cancel to answer at once and the text to follow the pages, seldom enough not
    // to slow the export.
    const auto now = std::chrono::steady_clock::now();
    if (newText || now - lastPump_ >= std::chrono::milliseconds(100)) {
      lastPump_ = now;
      window_->PumpMessages(true);
    }
    return !cancelled_ && !window_->IsCancelled();
  }
  // Ends the export at its next step, as its Cancel button does.
  void Cancel() { cancelled_ = true; }

  // Before the export's work: the windows settle. The file dialog that chose the file is gone
  // and its place repainted, and the progress window is on the screen and painted, its Cancel
  // button with it, so the user sees from the start what runs and how to stop it.
  void Settle() {
    if (!window_) return;
    window_->Show();
    // Until every window shown is on the screen and nothing is left to handle (the paints of
    // what was uncovered and of what was shown among it), for a second and a half at most.
    auto allOnScreen = [] {
      for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown() && !IsOnScreen(*w)) return false;
      return true;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int quiet = 0;  // rounds with every window on the screen and nothing left to handle
    do {
      window_->PumpMessages(false);
      if (!wxTheApp) break;
      quiet = allOnScreen() && !wxTheApp->Pending() ? quiet + 1 : 0;
      if (quiet < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (quiet < 2 && std::chrono::steady_clock::now() < end);
    FlushDisplay();
    lastPump_ = std::chrono::steady_clock::now();
  }

 private:
  // The command's own name, "PDFファイルへの出力".
  static std::wstring Title() {
    const std::wstring text = LoadResString(ID_EXPORT_PDF);
    return text.substr(0, text.find(L'\n'));
  }
  std::unique_ptr<IProgressWindow> window_;
  bool cancelled_ = false;
  int total_ = -1;
  std::wstring text_;
  std::chrono::steady_clock::time_point lastPump_{};
};

bool AskShrinkPercent(wxWindow* parent, int& percent) {
  CScaleForZENTADialog dialog(parent, percent);
  if (!dialog.DoModal()) return false;
  percent = dialog.percent();
  return true;
}

}  // namespace

void StopFoldAnimationOf(wxWindow& frame) {
  PMdoc* doc = g_pmdoc;
  if (!doc || !doc->animRunning) return;
  for (wxWindow* child : frame.GetChildren()) {
    if (auto* panel = dynamic_cast<CUnfoldAnimationDialog*>(child)) {
      panel->Hide();
      panel->StopAnimation();
    }
  }
  if (doc->animRunning) StopFoldAnimation(doc);
}

void HideTextureSettingsOf(wxWindow& frame) {
  for (wxWindow* child : frame.GetChildren())
    if (auto* materials = dynamic_cast<CMaterialListDialog*>(child)) materials->Hide();
}

std::wstring PrintFailureText(const std::string& outputUri) {
  return outputUri.empty() ? LoadResString(IDS_PRINTER_FAILED) : std::wstring(kPrintFileNotWritten);
}

wxPrintData PrintJobData(const PMdoc& doc) {
  wxPrintData data = PatternPrintData();
  CopyPaperToPrintData(doc, data);
  return data;
}

bool ShowPrinterSetupDialog(wxWindow* parent, wxPageSetupDialogData& setup) {
  // The toolkit's dialog is no window of its own until it runs, so its title is set directly.
  class TitledPageSetupDialog : public wxGtkPageSetupDialog {
   public:
    TitledPageSetupDialog(wxWindow* parent, wxPageSetupDialogData* data) : wxGtkPageSetupDialog(parent, data) {
      m_title = kPrinterSetupTitle;
    }
  };
  TitledPageSetupDialog dialog(parent, &setup);
  if (dialog.ShowModal() != wxID_OK) return false;
  setup = dialog.GetPageSetupDialogData();
  return true;
}

void RunPrinterSetup(wxWindow* parent, const PrinterSetupDialog& dialog) {
  wxPageSetupDialogData setup(g_pmdoc ? PrintJobData(*g_pmdoc) : PatternPrintData());
  if (!(dialog ? dialog : ShowPrinterSetupDialog)(parent, setup)) return;
  PatternPrintData() = setup.GetPrintData();
}

void OnCutPattern(PMdoc* doc, const OutputCommandHooks& hooks) {
  if (!doc || !doc->sheet) return;
  if (bFirstCut) {
    ShowMessage(IDS_FIRST_CUT, MB_OK | MB_ICONINFORMATION);
    if (hooks.openCutHelp) hooks.openCutHelp();
    bFirstCut = false;
  }
  g_printScale = 1;
  g_printOriginX = g_printOriginY = 0;
  BuildPrintPageList(doc);
  int index = 0;
  if (hooks.askCutPage) {
    if (!hooks.askCutPage(g_printPageCount, index)) return;
  } else if (!AskCutPage(hooks.parent ? hooks.parent() : nullptr, g_printPageCount, index)) {
    return;
  }
  const int page = index + 1;
  if (hooks.printCutPage)
    hooks.printCutPage(doc, page);
  else
    PrintPageToCutter(doc, page, hooks.parent ? hooks.parent() : nullptr);
}

void OnExportDxf(PMdoc* doc) {
  if (!doc || !doc->sheet) return;
  const std::wstring path = ChooseExportPath(*doc, ID_EXPORT_DXF, L"DXF ", L"(*.dxf)|*.dxf||", L"dxf");
  if (path.empty()) return;
  WaitCursor wait;
  ExporterDXF exporter(path, doc);
  if (exporter.Write() != 0) ShowMessage(IDS_EXPORT_FAILED);
}

void OnExportEmf(PMdoc* doc, const gdi::EmfReference& reference, const std::function<void()>& hideTextureSettings) {
  if (!doc || !doc->sheet) return;
  if (hideTextureSettings) hideTextureSettings();
  const std::wstring path = ChooseExportPath(*doc, ID_EXPORT_EMF, L"EMF ", L"(*.emf)|*.emf||", L"emf");
  if (path.empty()) return;
  WaitCursor wait;
  gdi::EmfDrawContext emf(std::filesystem::path(WideToUtf8(path)), reference);
  PatternRenderer renderer(doc);
  renderer.DrawVectorLines(emf, reference.logPixelsX / 25.4, reference.logPixelsY / 25.4);
  renderer.Clear();
  // A file that could not be written is said, not passed over.
  if (!emf.Close()) ShowMessage(IDS_EXPORT_FAILED);
}

std::wstring CutterPagePath(const std::wstring& chosen, int page) {
  return CutterPageFileName(LowerExtension(chosen), page);
}

void OnExportPdf(PMdoc* doc) {
  if (!doc) return;
  std::wstring path = ChooseSavePath(*doc, ID_EXPORT_PDF, L"PDF ", L"(*.pdf)|*.pdf||", L"pdf");
  if (path.empty()) return;
  if (!SameWithoutCase(CMyFilePath::GetExtension(path), L".pdf")) path += L".pdf";
  ExporterPDF exporter(path, doc);
  bool failed = false;
  {
    // The progress window lets the program's windows repaint while the pages are drawn.
    OutputJob job;
    PdfExportProgress progress;
    progress.Settle();
    job.SetCancel([&progress] { progress.Cancel(); });
    exporter.SetProgress([&progress](const ExporterPDF::ProgressStep& step) { return progress.Update(step); });
    failed = exporter.Write() != 0;
  }
  // A cancel is the user's own choice: no message, and an older file stays as it was. A
  // pattern the file cannot hold is told why.
  if (failed && !exporter.Cancelled())
    ShowMessage(exporter.Refusal().empty() ? LoadResString(IDS_EXPORT_FAILED)
                                           : LoadResString(IDS_EXPORT_FAILED) + L"\n" + exporter.Refusal());
}

void OnExportCutterDxf(PMdoc* doc) {
  if (!doc || !doc->sheet) return;
  const std::wstring path = ChooseExportPath(*doc, ID_EXPORT_CUTTER_DXF, L"DXF ", L"(*.dxf)|*.dxf||", L"dxf");
  if (path.empty()) return;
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
    } else if (!AskShrinkPercent(parent(), percent)) {
      return;
    }
    if (!ApplyCutShrink(*doc, percent)) return;
    if (hooks.updateAllViews) hooks.updateAllViews(kHintPatternResized);
    if (hooks.statusRefresh) hooks.statusRefresh();
  });
  frame.Connect(ID_CUT_PATTERN, [=, &frame] {
    OutputCommandHooks h = hooks;
    h.parent = parent;
    if (!h.openCutHelp) h.openCutHelp = [&frame] {
      if (frame.Handles(ID_CUT_HELP)) frame.Run(ID_CUT_HELP);
    };
    OnCutPattern(document(), h);
  });
  frame.Connect(ID_EXPORT_DXF, [document] { OnExportDxf(document()); });
  frame.Connect(ID_EXPORT_EMF, [document, hide = hooks.hideTextureSettings] {
    gdi::EmfReference reference;
    const wxSize ppi = wxScreenDC().GetPPI();
    if (ppi.x > 0 && ppi.y > 0) {
      reference.logPixelsX = ppi.x;
      reference.logPixelsY = ppi.y;
    }
    const wxSize screen = wxGetDisplaySize();
    if (screen.x > 0 && screen.y > 0) {
      reference.widthPx = screen.x;
      reference.heightPx = screen.y;
    }
    reference.description = std::u16string(u"Tavelund Designer\0Tavelund Designer image\0\0", 43);
    OnExportEmf(document(), reference, hide);
  });
  // The bitmap exports of the editing edition have no body here; where the bitmap export
  // commands are connected (before or after these), theirs are kept.
  for (unsigned id : {ID_EXPORT_BMP, ID_EXPORT_PAGE_BMPS})
    if (!frame.Handles(id)) frame.Connect(id, [] {});
}

OutputCommandHooks FrameOutputHooks(CMainFrame& frame, CModelviewerDoc& doc) {
  ResetCutShrinkOnNewDocument(doc);
  doc.AddHintListener([](int hint) { RefreshOpenPreview(hint); });
  doc.AddReleaseHook([](PMdoc*, PMdoc*) { ClosePreview(); });
  OutputCommandHooks hooks;
  hooks.hideTextureSettings = [&frame] { HideTextureSettingsOf(frame); };
  hooks.parent = [&frame]() -> wxWindow* { return &frame; };
  hooks.updateAllViews = [&doc](int hint) { doc.UpdateAllViews(hint); };
  hooks.statusRefresh = [&frame] { frame.OnSetMessageString(AFX_IDS_IDLEMESSAGE); };
  hooks.stopAnimation = [&frame] { StopFoldAnimationOf(frame); };
  return hooks;
}

void ResetCutShrinkOnNewDocument(CModelviewerDoc& doc) {
  doc.AddReleaseHook([](PMdoc*, PMdoc*) { g_cutShrinkPercent = 100; });
  // The sheet a percentage referred to is gone after these: a new or added document, an
  // unfolding, an undo or a redo put another one in its place.
  doc.AddHintListener([](int hint) {
    if (hint == kHintNewDocument || hint == kHintUnfolded || hint == kHintUndoRedo) g_cutShrinkPercent = 100;
  });
}

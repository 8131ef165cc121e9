#pragma once
// The main frame's commands that bring the pattern out of the program: print and print
// preview, the PDF file, one cutter DXF file per page, the direct cut of one page through the
// cutter's printer, the single DXF and EMF files, the shrink for cutting and the copy of the
// pattern to the clipboard.

#include <functional>
#include <memory>
#include <string>

#include "platform/UiServices.h"

class CMainFrame;
class CModelviewerDoc;
class CommandTarget;
class PMdoc;
class wxPageSetupDialogData;
class wxPrintData;
class wxRect;
class wxPrinter;
class wxPrintout;
class wxWindow;
namespace gdi {
struct EmfReference;
}

// The shrink percentage the pattern was last scaled to for cutting (100 = as unfolded). A new
// sheet starts again at 100.
extern int g_cutShrinkPercent;

struct OutputCommandHooks {
  // The document; g_pmdoc when empty.
  std::function<PMdoc*()> document;
  // Parent of the print dialogs and preview frame.
  std::function<wxWindow*()> parent;
  // Stops a running fold animation before printing; nothing when empty.
  std::function<void()> stopAnimation;
  // Redraws the views with a hint; nothing when empty.
  std::function<void(int hint)> updateAllViews;
  // Asks the shrink percentage (50..100); false on Cancel. The shrink dialog when empty.
  std::function<bool(int& percent)> askShrinkPercent;
  // Rewrites the status bar's assembled size after the shrink; nothing when empty.
  std::function<void()> statusRefresh;
  // Opens the cutting help page (first cut only); nothing when empty.
  std::function<void()> openCutHelp;
  // Asks which of `pageCount` pages to cut (zero-based index, line kinds through its
  // button); false on Cancel. The cut-page dialog when empty.
  std::function<bool(int pageCount, int& index)> askCutPage;
  // Lets the user pick the cutter's printer and sends page `page` to it; the printer road
  // when empty.
  std::function<void(PMdoc* doc, int page)> printCutPage;
  // Hides the texture-settings panel (the EMF export); nothing when empty.
  std::function<void()> hideTextureSettings;
};

// Connects print and preview to the frame and the 2D view, and the PDF, cutter DXF, shrink
// and clipboard commands to the frame.
void ConnectOutputCommands(CommandTarget& frame, CommandTarget& patternView, OutputCommandHooks hooks = {});

// The hooks of the main frame: its window as parent, its document's views; also starts the
// shrink percentage again whenever the document is replaced.
OutputCommandHooks FrameOutputHooks(CMainFrame& frame, CModelviewerDoc& doc);
// Hides the fold animation panel among `frame`'s children and stops a running animation, so
// that printing draws the pattern unfolded.
void StopFoldAnimationOf(wxWindow& frame);
// Hides the texture-settings window among the children of `frame` (when it was made).
void HideTextureSettingsOf(wxWindow& frame);
// Sets g_cutShrinkPercent back to 100 whenever the sheet is replaced: `doc` installs another
// document, or tells the views of a new or added document, an unfolding, an undo or a redo.
void ResetCutShrinkOnNewDocument(CModelviewerDoc& doc);

// The printer set-up (57606): the toolkit's page set-up, where the printer is chosen too, opened
// on the current document's paper. The printer and its settings chosen there are kept for the
// run, and every later print job and preview of the pattern starts from them.
using PrinterSetupDialog = std::function<bool(wxWindow* parent, wxPageSetupDialogData& setup)>;
void RunPrinterSetup(wxWindow* parent, const PrinterSetupDialog& dialog = {});
// The toolkit's page set-up dialog titled with the command's text; false on Cancel.
bool ShowPrinterSetupDialog(wxWindow* parent, wxPageSetupDialogData& setup);
// What a print job starts from: the printer and settings kept for the run, with the paper (size
// and orientation) of `doc`.
wxPrintData PrintJobData(const PMdoc& doc);
// The open print preview (it stays open beside the main window) follows hint `hint`: closed for
// a new document; when the page list changed, opened again (the focus stays where the command
// came from) or, with no page left, closed without a word; else its page drawn again with what
// its job prepared and the changes of the document. A step of the fold animation changes
// nothing on the printed page and leaves it as it is.
void RefreshOpenPreview(int hint);
// True while a print preview is open.
bool PreviewIsOpen();
// The application's title, the main window's: the title of the print preview's window.
std::wstring ApplicationTitle();
// Where the print preview opens: most of the work area of the screen `parent` is shown on (the
// first screen without a parent), centred on `parent` as far as the work area allows.
wxRect PreviewFrameRect(wxWindow* parent);
// Japanese tips and labels on the print preview's control bar where the toolkit's translation
// has none in the user's language.
void LabelPreviewControls(wxWindow& controlBar);
// What a failed print job is said to be: a file that could not be written when the job printed
// to a file (its output address is given), else a printer that could not be started (254).
std::wstring PrintFailureText(const std::string& outputUri);

// A print job while `printer` runs it: where it goes (the output address of a job printed to a
// file, the print dialog's "print to file"; empty for a printer), noted by the job's printout
// once the print dialog has been answered, and the progress window of its pages.
struct JobDestination {
  wxPrinter* printer = nullptr;
  std::string outputUri;
  void Note();
  // The pages from `first` to `last` are about to be drawn: the progress window shows them.
  void BeginPages(int first, int last);
  // Page `page` is about to be drawn: the progress window says so. False once the job has been
  // cancelled (its Cancel button, or Cancel below): the page is not drawn.
  bool NextPage(int page);
  // Ends the running job at its next page; nothing more is drawn.
  void Cancel();
  bool cancelled = false;
  std::unique_ptr<IProgressWindow> progress;
  int firstPage = 1, lastPage = 0;
};
// The pattern's printout for a print job, noting the job's destination as it begins and showing
// its pages in the job's progress window.
std::unique_ptr<wxPrintout> MakePatternJobPrintout(PMdoc* doc, JobDestination& destination);
// Runs a job through `printer`, with its print dialog unless `prompt` is false. While it runs it
// is an OutputJob: the main window takes no command and a close ends the job first. The
// toolkit's own note of a failed job (naming no cause) is kept back; a failure is said once, in
// the program's words, naming the file for a job printed to a file. A cancelled job says
// nothing. True when it printed.
bool RunPrintJob(wxPrinter& printer, wxWindow* parent, wxPrintout& printout, JobDestination& destination,
                 bool prompt = true);

// The handlers without windows of their own. Each returns at once without a document.
// PDF: appends ".pdf" to a path with another extension; a failed export says so (204), a
// pattern without pages too. A progress window shows the export; its Cancel stops it without
// a message and leaves an older file as it was.
void OnExportPdf(PMdoc* doc);
// One DXF file per listed page, named by CutterPagePath; stops at the first failure (204).
void OnExportCutterDxf(PMdoc* doc);
// Folder + name of `chosen` + "_%03d" of `page` + its extension in lower case.
std::wstring CutterPagePath(const std::wstring& chosen, int page);
// The direct cut: on the first cut the help note (250) and page; print scale 1 at origin 0;
// the page list; the page chosen; then that page to the cutter's printer.
void OnCutPattern(PMdoc* doc, const OutputCommandHooks& hooks);
// The whole pattern into one DXF file (no page window); 189 for another extension, 204 when
// it cannot be written.
void OnExportDxf(PMdoc* doc);
// The pattern's vector lines into an EMF file at the reference device's pixels per mm; 189
// for another extension, 204 when it cannot be written.
void OnExportEmf(PMdoc* doc, const gdi::EmfReference& reference,
                 const std::function<void()>& hideTextureSettings = {});
// Scales the sheet from the current shrink percentage to `percent` and the paper's margins
// with it about the page centre (never below 0). False when nothing was changed.
bool ApplyCutShrink(PMdoc& doc, int percent);

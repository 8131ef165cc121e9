#pragma once
// The main frame's commands that bring the pattern out of the program: print and print
// preview, the PDF file, one cutter DXF file per page, the shrink for cutting and the copy of
// the pattern to the clipboard.

#include <functional>
#include <string>

class CMainFrame;
class CModelviewerDoc;
class CommandTarget;
class PMdoc;
class wxWindow;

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
  // Asks the shrink percentage (50..100); false on Cancel. A number dialog when empty.
  std::function<bool(int& percent)> askShrinkPercent;
};

// Connects print and preview to the frame and the 2D view, and the PDF, cutter DXF, shrink
// and clipboard commands to the frame.
void ConnectOutputCommands(CommandTarget& frame, CommandTarget& patternView, OutputCommandHooks hooks = {});

// The hooks of the main frame: its window as parent, its document's views; also starts the
// shrink percentage again whenever the document is replaced.
OutputCommandHooks FrameOutputHooks(CMainFrame& frame, CModelviewerDoc& doc);
// Sets g_cutShrinkPercent back to 100 whenever `doc` installs another document.
void ResetCutShrinkOnNewDocument(CModelviewerDoc& doc);

// The handlers without windows of their own. Each returns at once without a document.
// PDF: appends ".pdf" to a path with another extension; a failed export says so (204).
void OnExportPdf(PMdoc* doc);
// One DXF file per listed page, named by CutterPagePath; stops at the first failure (204).
void OnExportCutterDxf(PMdoc* doc);
// Folder + name of `chosen` + "_%03d" of `page` + its extension in lower case.
std::wstring CutterPagePath(const std::wstring& chosen, int page);
// Scales the sheet from the current shrink percentage to `percent` and the paper's margins
// with it about the page centre (never below 0). False when nothing was changed.
bool ApplyCutShrink(PMdoc& doc, int percent);

#pragma once
// The main window: menu 108, accelerators and tool bar built from the command table, the status
// bar with the assembled-size pane, the 1 x 2 splitter with the 3D view left and the 2D view
// right, and the saving of placement and settings when it closes.

#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandDispatcher.h"

class CModelviewerDoc;
class CModelviewerView;
class CTenkaizuView;
class ToolPanels;
class wxSplitterWindow;
class wxSplitterEvent;

// Adds a reported font face to `names` unless it is already there (exact comparison) or is a
// vertical-writing variant (its name begins with '@').
void AppendFontName(std::vector<std::wstring>& names, const std::wstring& face);

// The saved window rectangle (left, top, right, bottom as stored) brought onto the work area of
// a display, as the window system does when it places a window: no larger than the area and
// moved inside it. A rectangle larger than any screen made the views fail to create their
// pictures, and one far off hid the window.
wxRect FitWindowRect(long left, long top, long right, long bottom, const wxRect& workArea);

// Width of the 3D pane as a fraction of the frame's client width.
extern double g_splitterRatio;

class CMainFrame : public wxFrame {
 public:
  CMainFrame(CModelviewerDoc& doc, CommandDispatcher& dispatcher);
  ~CMainFrame() override;

  // The creation sequence: settings, window, menu, views, tool bar, status bar, placement,
  // splash. False when the window, the tool bar or the status bar cannot be made.
  bool Create();

  // Status texts: id 57345 (the idle id) writes the idle text, any other the text given.
  void OnSetMessageString(unsigned id, const std::wstring& text = {});

  CommandTarget& commands() { return commands_; }
  CModelviewerView* modelView() const { return modelView_; }
  CTenkaizuView* patternView() const { return patternView_; }
  // The editing tools' panels (edge colour, subdivision, shape, flap), kept for the frame's life.
  ToolPanels& toolPanels() { return *toolPanels_; }
  wxSplitterWindow* splitter() const { return splitter_; }

  // The window id that menu items, keys and buttons of `command` carry.
  static int WindowIdOf(unsigned command);

  // Shows the recent files in place of the File menu's placeholder (the placeholder when none).
  void UpdateRecentFileMenu(const std::vector<std::wstring>& files);

  // Files dropped on the window, as the desktop hands them over: a "text/uri-list". Each local
  // file is opened in turn by its bytes; an address that names no local file is said to be
  // unusable, by name.
  void OpenDroppedFiles(std::string_view uriList);

  // Applies g_splitterRatio to the current width of the split area; the 3D view is shown only
  // while its pane has width.
  void ApplySplitterRatio();

  // True once the window has been painted and put at its saved place and split. The saved
  // rectangle (fitted to the work area) is set before the window is shown and once more after
  // its first paint: a window manager places a new window where it likes, but it honours a move
  // of a window it already manages.
  bool IsPlaced() const { return placed_; }

  // While the start-up waits for the window to be placed and painted before its own steps (the
  // first-start questions, the document named on the command line), the window takes no command
  // and no dropped file, as while a long operation runs.
  void SetStarting(bool starting) { starting_ = starting; }
  bool Busy() const;

  // The model-replacement timer (id 101, 1000 ms): started by a model import, stopped when a
  // document is opened. Its ticks are left to the default processing.
  static constexpr int kReloadTimerId = 101;
  void StartReloadTimer() { reloadTimer_.Start(1000); }
  void StopReloadTimer() { reloadTimer_.Stop(); }
  bool IsReloadTimerRunning() const { return reloadTimer_.IsRunning(); }

 protected:
  void DoGiveHelp(const wxString& text, bool show) override;

 private:
  bool OnCreateClient();
  bool CreateMainToolbar();
  wxMenuBar* BuildMenuBar();
  void RestoreWindowRect();
  void SaveWindowPlacement();
  void OnCommand(wxCommandEvent& event);
  void OnUpdateCommand(wxUpdateUIEvent& event);
  void OnSizeEvent(wxSizeEvent& event);
  void OnMoveEvent(wxMoveEvent& event);
  void OnCloseEvent(wxCloseEvent& event);
  void OnSplitterSize(wxSizeEvent& event);
  void OnSplitterLeftUp(wxMouseEvent& event);
  void OnFirstPaint(wxPaintEvent& event);
  void OnDropFiles(wxDropFilesEvent& event);
  void RememberNormalRect();
  void ShowModelPaneByWidth();

  CModelviewerDoc& doc_;
  CommandDispatcher& dispatcher_;
  CommandTarget commands_{CmdOwner::Frame};
  CommandTarget patternViewCommands_{CmdOwner::View2D};
  wxSplitterWindow* splitter_ = nullptr;
  CModelviewerView* modelView_ = nullptr;
  CTenkaizuView* patternView_ = nullptr;
  wxRect normalRect_;
  wxRect savedRect_;
  bool placedAfterShow_ = false;
  bool placed_ = false;
  bool starting_ = false;
  std::unique_ptr<ToolPanels> toolPanels_;
  wxTimer reloadTimer_{this, kReloadTimerId};
};
